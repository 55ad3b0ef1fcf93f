// The Options dialog's handlers of the column list, the zoom keys, the GPS page, the folder
// boxes, the tile expiry and the two notes.
#include <utility>

#include "app/options/frmOptions.h"
#include "app/options/options_scales.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/receiver_kinds.h"
#include "app/shell/settings_vars.h"
#include "app/shell/web_pages.h"

namespace mapwright {
namespace {

// Positions in BaudCombo's list, not rates; GPSCombo_Click selects one of the two each time it
// runs.
constexpr int kBaud4800Entry = 1;
constexpr int kBaud9600Entry = 2;
// Row 24 is the lowest a column can reach: cmdMoveDown_Click still moves row 23 but leaves row 24
// in place.
constexpr int kLastColumnRow = 24;
constexpr char kNameColumnCaption[] = "Name";

// KeyStr searches these entries by code once letters, digits and F1 to F12 have been handled by
// range.
struct KeyName {
    int code;
    const char* name;
};
constexpr KeyName kKeyNames[] = {
    {13, "Enter"},
    {9, "Tab"},
    {27, "Esc"},
    {192, "~"},
    {187, "="},
    {189, "-"},
    {219, "["},
    {220, "\\"},
    {221, "]"},
    {186, ";"},
    {222, "'"},
    {188, ","},
    {190, "."},
    {191, "/"},
    {16, "Shift"},
    {20, "Caps Lock"},
    {144, "Num Lock"},
    {145, "Scr Lock"},
    {17, "Ctrl"},
    {18, "Alt"},
    {32, "Space"},
    {45, "Ins"},
    {46, "Del"},
    {33, "Pg Up"},
    {34, "Pg Dn"},
    {8, "Back"},
    {36, "Home"},
    {35, "End"},
    {37, "Left Arrow"},
    {38, "Up Arrow"},
    {39, "Right Arrow"},
    {40, "Down Arrow"},
    {106, "* [Num Pad]"},
    {107, "+ [Num Pad]"},
    {111, "/ [Num Pad]"},
    {109, "- [Num Pad]"},
};

} // namespace

std::string frmOptionsForm::KeyStr(int keyCode)
{
    // These key codes equal the ASCII characters, so 65 becomes "A" by a plain cast.
    if ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9'))
        return std::string(1, static_cast<char>(keyCode));
    constexpr int kF1 = 112;
    constexpr int kF12 = 123;
    // Code 116 gives 116 - 112 + 1, hence "F5".
    if (keyCode >= kF1 && keyCode <= kF12)
        return "F" + std::to_string(keyCode - kF1 + 1);
    for (const KeyName& key : kKeyNames)
        if (key.code == keyCode)
            return key.name;
    // A key without a name is still accepted: captureKey has stored its code before asking for the
    // text.
    return "!";
}

void frmOptionsForm::connectListHandlers()
{
    listCols.ItemClick = [this](forms::ListItem&) { listCols_Click(); };
    listCols.ItemCheck = [this](forms::ListItem& item) { listCols_ItemCheck(item); };
    cmdMoveUp.Click = [this] { cmdMoveUp_Click(); };
    cmdMoveDown.Click = [this] { cmdMoveDown_Click(); };
    txtColWidth.Change = [this] { txtColWidth_Change(); };
    // A click only shows the prompt; the stored key stays until KeyDown brings a new one.
    zoomInText.MouseUp = [this](int, int, float, float) { zoomInText.Text("Hit key to assign"); };
    zoomOutText.MouseUp = [this](int, int, float, float) { zoomOutText.Text("Hit key to assign"); };
    // A key captured is the box's alone: Enter and Escape close nothing there.
    zoomInText.KeyDown = [this](int& KeyCode, int) {
        captureKey(zoomInText, ZoomInKey, KeyCode);
        // KeyCode is a reference, so it is cleared after captureKey has read it; the other way
        // round, 0 would be stored as the key.
        KeyCode = 0;
    };
    zoomOutText.KeyDown = [this](int& KeyCode, int) {
        captureKey(zoomOutText, ZoomOutKey, KeyCode);
        KeyCode = 0;
    };
    GPSCombo.Click = [this] { GPSCombo_Click(); };
    // A port the user picks from the list or types is chosen now, with the device it stands for
    // now: the list shows bare numbers, and the same number may stand for another device than it
    // did when it was chosen before.
    PortCombo.Click = [this] { portChosen_ = true; };
    PortCombo.KeyPress = [this](int&) { portChosen_ = true; };
    cmdChooseMapData.Click = [this] { chooseFolder(txtMapData, MapDataDirectory); };
    cmdChooseTracksDir.Click = [this] { chooseFolder(txtTracksDir, DefaultTrackDirectory); };
    cmdChooseDEMDir.Click = [this] { chooseFolder(txtDEMDir, DEMDirectory); };
    // Expiring needs a chosen set: without one the command would name no set at all.
    cmbExpire.Click = [this] { cmd_invalidateOSM.Enabled(cmbExpire.ListIndex() >= 0); };
    cmd_invalidateOSM.Click = [this] { cmd_invalidateOSM_Click(); };
    mapquestinfo.Click = [this] { mapquestinfo_Click(); };
}

// The row number leads through colOrder to the column, and the column to its width, so a width
// stays with its column when rows are moved.
void frmOptionsForm::listCols_Click()
{
    const forms::ListItem* row = listCols.SelectedItem();
    if (!row)
        return;
    txtColWidth.Text(std::to_string(colWidths[static_cast<size_t>(colOrder[static_cast<size_t>(row->Index())])]));
}

void frmOptionsForm::listCols_ItemCheck(forms::ListItem& item)
{
    // The name column cannot be switched off: its tick is put back, and the list does not count as
    // changed.
    if (item.Text() == kNameColumnCaption) {
        item.Checked(true);
        return;
    }
    columnsChanged = true;
}

// The two rows stay where they are and exchange caption, tick and colOrder entry. colWidths needs
// no exchange because it is indexed by column, not by row.
void frmOptionsForm::swapColumnRows(int r, int other)
{
    forms::ListItem& a = listCols.ListItems(r);
    forms::ListItem& b = listCols.ListItems(other);
    const std::string text = a.Text();
    const bool ticked = a.Checked();
    a.Text(b.Text());
    a.Checked(b.Checked());
    b.Text(text);
    b.Checked(ticked);
    std::swap(colOrder[static_cast<size_t>(r)], colOrder[static_cast<size_t>(other)]);
    // The selection follows the moved column, so repeated clicks on a move button carry the same
    // column further.
    listCols.SelectedItem(&b);
    b.Selected(true);
}

// Rows count from 1 and row 1 is the name column, so row 3 is the first that can go up.
// columnsChanged is set even when nothing moves.
void frmOptionsForm::cmdMoveUp_Click()
{
    columnsChanged = true;
    const forms::ListItem* row = listCols.SelectedItem();
    // The name column stays first.
    if (!row || row->Index() < 3)
        return;
    swapColumnRows(row->Index(), row->Index() - 1);
}

void frmOptionsForm::cmdMoveDown_Click()
{
    columnsChanged = true;
    const forms::ListItem* row = listCols.SelectedItem();
    // Row 1 stays first, and the last row has nothing below it: with 10 rows, row 9 can move down
    // and row 10 cannot.
    if (!row || row->Index() < 2 || row->Index() >= kLastColumnRow || row->Index() >= listCols.ListItems.Count())
        return;
    swapColumnRows(row->Index(), row->Index() + 1);
}

void frmOptionsForm::txtColWidth_Change()
{
    columnsChanged = true;
    const std::optional<double> width = forms::ParseUserNumber(txtColWidth.Text());
    const forms::ListItem* row = listCols.SelectedItem();
    // Checked before rounding because RoundHalfEven turns huge values into 0, which would then be
    // stored as a width. The negated test also refuses NaN.
    if (!width || !row || !(*width >= INT16_MIN - 0.5 && *width <= INT16_MAX + 0.5))
        return;
    const int rounded = RoundHalfEven(*width);
    // 32767.5 passes the test above but rounds to 32768, which int16_t cannot hold.
    if (rounded < INT16_MIN || rounded > INT16_MAX)
        return;
    colWidths[static_cast<size_t>(colOrder[static_cast<size_t>(row->Index())])] = static_cast<int16_t>(rounded);
}

// Writes the key straight into the setting passed by reference, without waiting for the dialog to
// be confirmed.
void frmOptionsForm::captureKey(forms::TextBox& box, int16_t& key, int keyCode)
{
    key = static_cast<int16_t>(keyCode);
    box.Text(KeyStr(keyCode));
    // Moving the focus away ends the capture, so the next key does not overwrite this one. A
    // failure to move it is ignored, as the key is already stored.
    forms::IgnoreErrors([&] { trksegCheck.SetFocus(); });
}

void frmOptionsForm::GPSCombo_Click()
{
    const int entry = GPSCombo.ListIndex();
    BaudCombo.Enabled(TakesBaudRate(entry));
    BaudCombo.ListIndex(TakesBaudRate(entry) ? kBaud4800Entry : kBaud9600Entry);
    if (IsUsbKind(entry)) {
        PortCombo.Enabled(false);
        PortCombo.Text("USB");
        return;
    }
    PortCombo.Enabled(true);
    // "USB" marks a port text set by the branch above; it gives way to the stored port, while a
    // number already in the box is kept.
    if (PortCombo.Text() == "USB")
        PortCombo.Text(std::to_string(GPSPort));
}

void frmOptionsForm::chooseFolder(forms::TextBox& box, const std::string& setting)
{
    const std::string chosen = forms::BrowseForFolder(this, "Select Directory", setting);
    // An empty result keeps the old text. The setting itself is only read here; the choice lives
    // in the box.
    if (!chosen.empty())
        box.Text(chosen);
}

void frmOptionsForm::cmd_invalidateOSM_Click()
{
    const int server = NamedOnlineTileSet(cmbExpire.ListIndex());
    // A negative number means the entry names no online set, so neither the question nor the
    // command follows.
    if (server < 0)
        return;
    const int answer = forms::MsgBox("This function will force re-download of all " + cmbExpire.Text() +
            " tiles.  Are you sure you wish to proceed?  (Be patient, this may take a few minutes)",
        forms::vbYesNo | forms::vbQuestion);
    if (answer != forms::vbYes)
        return;
    // Expires every cached tile of that online set, at all zoom levels.
    SendDebugCommand(DebugCommand::ExpireTileSet, "", server);
}

void frmOptionsForm::cmdHelp_Click() { ShowWebPage(ProductPage("/manual.php#preferences")); }

void frmOptionsForm::mapquestinfo_Click()
{
    forms::MsgBox("Power users who want to be on a separate 15,000 tile allocation for Mapquest tiles (Open Aerial, "
                  "Open Topo Map) should sign up for their own API key.  Sign up is here:  " +
        MapQuestSignupPage);
}

} // namespace mapwright
