#include "app/mapsources/frmWMS.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/forms/errors.h"
#include "platform/forms/shell.h"

#include "app/files/listed_tile_sets.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/mapsources/wms_numbers.h"
#include "app/mapsources/wms_server_text.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/shell/web_pages.h"
#include "app/text/form_helpers.h"

namespace mapwright {
namespace {

constexpr int kMaxWmsServers = 255;
constexpr int kNameLength = 10;
constexpr int kServerLength = 300;
constexpr int kRequestLength = 7000;
const char* const kSpecialRequest = "special";
const char* const kWmsHelpPage = "/wms.php";

const char* const kTooManyServers =
    "Sorry, no more than 255 servers are allowed.  Email us to request that we add support for more than 255 "
    "servers!  (it can be done, but would require converting your Mapindex.dat file).";
const char* const kFillFields = "Please fill out the server and request fields first!";

// The list's columns: the names take what their widest needs beside the check box, the servers
// the rest of the list less room for its scroll bar, each never below its own least width.
constexpr forms::Twips kListWidth = 6840;
constexpr forms::Twips kNameColumnLeast = 1600;
constexpr forms::Twips kServerColumnLeast = 2400;
constexpr forms::Twips kCheckBoxAndPadding = 720;
constexpr forms::Twips kScrollBarRoom = 420;

// The editing frame and what stands in it below the request box, in twips.
constexpr forms::Twips kWindowWidth = 7200;
constexpr forms::Twips kFrameTop = 3180;
constexpr forms::Twips kNoteTop = 2300;
constexpr forms::Twips kGapBelowNote = 80;
constexpr forms::Twips kShortcutHeight = 360;
constexpr forms::Twips kShortcutStep = 400;
constexpr forms::Twips kSaveBelowShortcut = 140;
constexpr forms::Twips kFrameBottomMargin = 100;
// The window's title bar and border below and above the frame.
constexpr forms::Twips kBelowFrame = 500;

WmsServerRecord& server(int record) { return WmsServers[static_cast<size_t>(record)]; }

// The note of what the control adds to every request. Its parameters make one long word, which
// a line may break after each "&" (a zero-width space there), else its end is cut in the window.
std::string requestNote()
{
    constexpr std::string_view kSeparator = "&&";
    constexpr std::string_view kLineBreakChance = "\u200B";
    std::string note = "Automatically added to request: BBOX=x,x,x,x&&WIDTH=512&&HEIGHT=512&&service=WMS&&"
                       "request=getmap&&SRS=EPSG:4326";
    for (size_t at = note.find(kSeparator); at != std::string::npos; at = note.find(kSeparator, at)) {
        at += kSeparator.size();
        note.insert(at, kLineBreakChance);
    }
    return note;
}

} // namespace

frmWMSForm::frmWMSForm() : Form("frmWMS")
{
    Caption("Custom WMS Servers");
    BorderStyle(forms::vbFixedSingle);
    MaxButton(false);
    ShowInTaskbar(false);
    cmdAddClick.Caption("Add new server");
    cmdRemove.Caption("Remove Selected Server");
    Label3.Caption("Name");
    Label1.Caption("Server");
    Label2.Caption("Request");
    nametext.MaxLength(kNameLength);
    serverText.MaxLength(kServerLength);
    requestText.MaxLength(kRequestLength);
    numText.Visible(false);
    Label6.WordWrap(true);
    Label6.Caption(requestNote());
    Label6.Visible(false);
    cmdUpdate.Caption("Save Changes");
    cmdHelp.Caption("Help!");
    cmdshort1.Caption("Set as shortcut key 1");
    cmdshort2.Caption("Set as shortcut key 2");
    wmsLV.Checkboxes(true);
    wmsLV.FullRowSelect(true);
    // A server is renamed in the name box, which Save Changes keeps; the row takes no new name.
    wmsLV.LabelEdit(forms::lvwManual);

    wmsLV.ItemClick = [this](forms::ListItem&) { wmsLV_Click(); };
    wmsLV.ItemCheck = [this](forms::ListItem& item) { wmsLV_ItemCheck(item); };
    cmdAddClick.Click = [this] { cmdAddClick_Click(); };
    cmdUpdate.Click = [this] { cmdUpdate_Click(); };
    cmdRemove.Click = [this] { cmdRemove_Click(); };
    cmdshort1.Click = [this] { setShortcut(1); };
    cmdshort2.Click = [this] { setShortcut(2); };
    cmdHelp.Click = [] { ShowWebPage(ProductPage(kWmsHelpPage)); };
    requestText.GotFocus = [this] { Label6.Visible(true); };
    // Enter, the main key or the keypad's, types no line break into the request.
    requestText.KeyPress = [](int& KeyAscii) {
        if (KeyAscii == forms::vbKeyReturn)
            KeyAscii = 0;
    };
}

void frmWMSForm::Form_Load()
{
    wmsLV.Move(120, 120, kListWidth, 2400);
    cmdAddClick.Move(120, 2640, 2400, 400);
    cmdRemove.Move(2640, 2640, 2400, 400);
    Label3.Move(120, 300, 900, 255);
    nametext.Move(1080, 260, 1800, 315);
    Label1.Move(120, 700, 900, 255);
    serverText.Move(1080, 660, 5520, 315);
    Label2.Move(120, 1100, 900, 255);
    requestText.Move(1080, 1060, 5520, 1200);
    numText.Move(6000, 260, 600, 315);
    placeBelowRequestNote();
    wmsLV.ColumnHeaders.Add(0, "name", "Tileset Name", 1600);
    wmsLV.ColumnHeaders.Add(0, "server", "Server", 4000);
    enableEditing(false);
    for (int n = 0; n < WmsServerCount; ++n)
        if (server(n).Request != kSpecialRequest)
            addServerRow(n);
    fitColumns();
}

// The note under the request box (shown once the box has had the focus) has room for every line
// it wraps to in the window's font, and the buttons stand below it.
void frmWMSForm::placeBelowRequestNote()
{
    Label6.Move(1080, kNoteTop, 5520, Label6.Height());
    Label6.Height(WrappedLabelHeight(Label6));
    const forms::Twips shortcutsTop = kNoteTop + static_cast<forms::Twips>(Label6.Height()) + kGapBelowNote;
    cmdshort1.Move(3820, shortcutsTop, 2780, kShortcutHeight);
    cmdshort2.Move(3820, shortcutsTop + kShortcutStep, 2780, kShortcutHeight);
    cmdUpdate.Move(1080, shortcutsTop + kSaveBelowShortcut, 1500, 400);
    cmdHelp.Move(2700, shortcutsTop + kSaveBelowShortcut, 1000, 400);
    const forms::Twips frameHeight = shortcutsTop + kShortcutStep + kShortcutHeight + kFrameBottomMargin;
    Frame1.Move(120, kFrameTop, 6840, frameHeight);
    Move(Left(), Top(), kWindowWidth, kFrameTop + frameHeight + kBelowFrame);
}

void frmWMSForm::fitColumns()
{
    float widestName = 0;
    for (int row = 1; row <= wmsLV.ListItems.Count(); ++row)
        widestName = std::max(widestName, TextWidth(wmsLV.ListItems(row).Text()));
    const float name = std::max<float>(kNameColumnLeast, widestName + kCheckBoxAndPadding);
    wmsLV.ColumnHeaders(1).Width(name);
    wmsLV.ColumnHeaders(2).Width(std::max<float>(kServerColumnLeast, kListWidth - name - kScrollBarRoom));
}

void frmWMSForm::enableEditing(bool on)
{
    for (forms::Control* c : std::initializer_list<forms::Control*>{&Frame1, &cmdHelp, &cmdUpdate, &nametext,
             &serverText, &requestText, &Label3, &Label1, &Label2, &cmdshort1, &cmdshort2})
        c->Enabled(on);
}

void frmWMSForm::addServerRow(int record)
{
    forms::IgnoreErrors([&] {
        forms::ListItem& row = wmsLV.ListItems.Add(0, {}, server(record).DispName);
        row.SubItems(1, server(record).Server);
        row.Checked(server(record).Active != 0);
        rowRecords_.push_back(record);
    });
}

int frmWMSForm::recordOfRow(int row) const
{
    if (row < 1 || row > static_cast<int>(rowRecords_.size()))
        return -1;
    return rowRecords_[static_cast<size_t>(row - 1)];
}

void frmWMSForm::sendServer(int record, int16_t active)
{
    const WmsServerRecord& s = server(record);
    SendWmsServer(s, active);
}

void frmWMSForm::setupTilesets()
{
    if (frmMainForm* main = MainWindow())
        main->refillTileSetCombo();
    ReselectActiveTileSets();
}

void frmWMSForm::wmsLV_Click()
{
    forms::ListItem* row = wmsLV.SelectedItem();
    const int record = row ? recordOfRow(row->Index()) : -1;
    if (record < 0)
        return;
    editIndex_ = record;
    enteringNew_ = false;
    requestText.Text(server(record).Request);
    serverText.Text(server(record).Server);
    numText.Text(std::to_string(server(record).InternalNum));
    nametext.Text(server(record).DispName);
    enableEditing(true);
}

void frmWMSForm::wmsLV_ItemCheck(forms::ListItem& item)
{
    const int record = recordOfRow(item.Index());
    if (record < 0)
        return;
    server(record).Active = item.Checked() ? 1 : 0;
    sendServer(record, server(record).Active);
    item.Selected(true);
    setupTilesets();
    RepaintMap();
}

void frmWMSForm::cmdAddClick_Click()
{
    const std::optional<int16_t> number = WmsServerCount >= kMaxWmsServers ? std::nullopt : FreeWmsInternalNumber();
    if (!number) {
        forms::MsgBox(kTooManyServers, forms::vbOKOnly);
        return;
    }
    enteringNew_ = true;
    editIndex_ = WmsServerCount;
    numText.Text(std::to_string(*number));
    requestText.Text("");
    serverText.Text("");
    nametext.Text("NewWMS");
    enableEditing(true);
}

void frmWMSForm::cmdUpdate_Click()
{
    if (numText.Text().empty() || nametext.Text().empty() || WmsRequestLine(requestText.Text()).empty() ||
        serverText.Text().empty()) {
        forms::MsgBox(kFillFields, forms::vbOKOnly);
        return;
    }
    if (const std::string refusal = WmsServerTextRefusal(serverText.Text()); !refusal.empty()) {
        forms::MsgBox(refusal, forms::vbExclamation);
        return;
    }
    int record = editIndex_;
    if (enteringNew_) {
        record = WmsServerCount;
        if (static_cast<size_t>(record) >= WmsServers.size())
            WmsServers.resize(static_cast<size_t>(record) + 1);
    } else if (record < 0 || record >= WmsServerCount) {
        return;
    }
    WmsServerRecord& s = server(record);
    s.Server = serverText.Text();
    s.Request = WmsRequestLine(requestText.Text());
    s.DispName = nametext.Text();
    s.InternalNum = static_cast<int16_t>(std::stoi(numText.Text()));
    s.Active = 1;
    if (enteringNew_) {
        ++WmsServerCount;
        addServerRow(record);
        enteringNew_ = false;
        enableEditing(false);
    } else {
        auto row = std::find(rowRecords_.begin(), rowRecords_.end(), record);
        if (row != rowRecords_.end()) {
            forms::ListItem& item = wmsLV.ListItems(static_cast<int>(row - rowRecords_.begin()) + 1);
            item.Text(s.DispName);
            item.SubItems(1, s.Server);
        }
    }
    fitColumns();
    sendServer(record, 1);
    setupTilesets();
}

void frmWMSForm::cmdRemove_Click()
{
    int row = 0;
    for (int r = 1; r <= wmsLV.ListItems.Count() && row == 0; ++r)
        if (wmsLV.ListItems(r).Selected())
            row = r;
    const int record = recordOfRow(row);
    if (record < 0)
        return;
    // The question names the server that goes, whatever the Name box holds.
    const std::string question = "Are you sure you wish to remove WMS Server " + server(record).DispName +
        "?  (If you have downloaded significant tilesets this is not recommended.  Better "
        "to just disable and add a new server)";
    if (forms::MsgBox(question, forms::vbQuestion | forms::vbYesNo) != forms::vbYes)
        return;
    const int16_t number = server(record).InternalNum;
    WmsServers.erase(WmsServers.begin() + record);
    WmsServers.emplace_back();
    --WmsServerCount;
    forgetServer(number);
    RepaintMap();
    wmsLV.ListItems.Remove(row);
    rowRecords_.erase(rowRecords_.begin() + (row - 1));
    for (int& r : rowRecords_)
        if (r > record)
            --r;
    enteringNew_ = false;
    editIndex_ = -1;
    enableEditing(false);
    setupTilesets();
}

// The control keeps no server the user has removed: a map on its tiles goes to a set that exists
// (and the tile-set list, which follows the control, names it), and its entry is emptied, so that
// the number key once bound to it changes nothing and no tile is asked of the server any more.
void frmWMSForm::forgetServer(int16_t number)
{
    if (IsRemovedWmsTileSet(CurrentTileSet))
        SetTileSet(TileSetInPlaceOfRemoved(), TileSetSwitch::KeepZoom);
    WmsServerRecord emptied;
    emptied.InternalNum = number;
    SendWmsServer(emptied, 0);
}

void frmWMSForm::setShortcut(int16_t key)
{
    // A server still being entered has no record to bind yet.
    if (enteringNew_ || editIndex_ < 0 || editIndex_ >= WmsServerCount)
        return;
    for (int n = 0; n < WmsServerCount; ++n)
        if (server(n).Shortcut == key)
            server(n).Shortcut = 0;
    server(editIndex_).Shortcut = key;
    BindWmsServerKey(server(editIndex_).InternalNum, key);
    setupTilesets();
}

} // namespace mapwright
