/*
 * Runs the user map window and keeps three things in step: the records in UserMaps, the rows of
 * the list and the images held by the control. The file name joins them, and the caption of Frame1
 * holds the file name of the map being edited, so slider, calibration and reset act on whatever
 * that caption names. Changes to a map go to the control through SendUserMap, usually followed by
 * a repaint. Records count only up to UserMapCount; the vector may be longer, with spare slots
 * behind.
 */
#include "app/mapsources/frmUserMaps.h"

#include "platform/forms/errors.h"
#include "platform/forms/shell.h"

#include "app/files/file_question.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_mouse_tools.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/web_pages.h"
#include "app/text/form_helpers.h"
#include "app/text/path_helpers.h"

namespace mapwright {
namespace {

// The library's table holds records 0 to 1000.
constexpr int kUserMapCapacity = 1001;
// Opacity a newly added map starts with, on the slider's scale of 0 to 255.
constexpr int16_t kNewMapAlpha = 200;
constexpr int kMaxAlpha = 255;
const char* const kNoMapSelected = "No Map Selected";
// Doubles as state: cmdP_Click compares a button's caption with this text to tell whether its
// calibration is running.
const char* const kCancelCaption = "Cancel Calibration";
const char* const kImageFilter = "Jpeg Images (*.jpg)|*.jpg|PNG Images (*.png)|*.png|BMP Images (*.bmp)|*.bmp|";
constexpr int32_t kOpenFlags = 530444;
const char* const kUserMapsHelpPage = "/usermaps.php";
const char* const kLibraryFull = "The user map library is full (1,001 maps).  Remove a map before adding another.";

void repaint() { RepaintMap(); }

// Turns the zero-based button index into the number shown, so index 0 reads "Calibrate Point 1".
std::string calibrateCaption(int index) { return "Calibrate Point " + std::to_string(index + 1); }

void selectPointTool()
{
    if (frmMainForm* main = MainWindow())
        SetMouseTool(*main, "point");
    FocusMapControl();
}

// Does no range check, so the caller must pass an index below the vector's size; -1 from
// findUserMapIndex has to be turned away first.
UserMapRecord& record(int index) { return UserMaps[static_cast<size_t>(index)]; }

} // namespace

int16_t findUserMapIndex(const std::string& filename)
{
    int16_t found = -1;
    // Runs to the end without stopping at a match, which is why the last of several equal names
    // wins. The bound is UserMapCount, not the vector's size, so spare slots are not searched.
    for (int n = 0; n < UserMapCount; ++n)
        if (record(n).FileName == filename)
            found = static_cast<int16_t>(n);
    return found;
}

bool addUserMap(const std::string& filename, int16_t alpha)
{
    if (UserMapCount >= kUserMapCapacity)
        return false;
    // Grows the vector only when no spare slot is left. This must come before the reference below
    // is taken, since a resize can move the records.
    if (UserMaps.size() < static_cast<size_t>(UserMapCount) + 1)
        UserMaps.resize(static_cast<size_t>(UserMapCount) + 1);
    UserMapRecord& map = record(UserMapCount);
    // Enabled is not set here; a caller that wants the map on sets it afterwards, as
    // addPickedImage does.
    map.Alpha = alpha;
    map.FileName = filename;
    map.Name = GetFilename(filename, 2);
    // Raised last, because until then UserMapCount is the index of the slot being filled.
    ++UserMapCount;
    return true;
}

frmUserMapsForm::frmUserMapsForm() : Form("frmUserMaps")
{
    Caption("User Map Library");
    BorderStyle(forms::vbFixedSingle);
    MaxButton(false);
    cmdAdd.Caption("Add User Map");
    cmdRemove.Caption("Remove Map");
    cmdDisable.Caption("Disable All");
    cmdEnable.Caption("Enable All");
    Frame1.Caption(kNoMapSelected);
    for (int i = 0; i < 3; ++i)
        cmdP(i).Caption(calibrateCaption(i));
    cmdByHand.Caption("Calibrate by Hand");
    cmdReset.Caption("Reset Calibration");
    cmdHelp.Caption("Help!");
    lblTransparent.Caption("Transparent");
    lblOpaque.Caption("Opaque");
    alphaSlider.Min(0);
    alphaSlider.Max(kMaxAlpha);
    alphaSlider.LargeChange(25);
    alphaSlider.SmallChange(1);
    alphaSlider.TickFrequency(26);
    // Set before the slider's handlers are attached below, so this starting value is not sent for
    // any map.
    alphaSlider.Value(kNewMapAlpha);
    userMapsLV.Checkboxes(true);
    userMapsLV.FullRowSelect(true);
    // A map is named by its image file: its row takes no new name.
    userMapsLV.LabelEdit(forms::lvwManual);

    userMapsLV.ItemClick = [this](forms::ListItem&) { userMapsLV_Click(); };
    userMapsLV.ItemCheck = [this](forms::ListItem& row) { rowChecked(row); };
    userMapsLV.DblClick = [this] {
        if (forms::ListItem* row = userMapsLV.SelectedItem())
            goToMapOf(*row);
    };
    userMapsLV.ColumnClick = [this](forms::ColumnHeader& header) {
        // Header positions count from 1 and sort keys from 0: the second header, Filename, gives
        // key 1. A click on the column already sorted by flips the order; another column starts
        // ascending.
        const int column = header.Index() - 1;
        if (userMapsLV.SortKey() == column)
            userMapsLV.SortOrder(
                userMapsLV.SortOrder() == forms::lvwAscending ? forms::lvwDescending : forms::lvwAscending);
        else {
            userMapsLV.SortKey(column);
            userMapsLV.SortOrder(forms::lvwAscending);
        }
        // Sorting is switched on just long enough to order the rows. Left on, it would place a new
        // row by its name, while addPickedImage expects it at the end.
        userMapsLV.Sorted(true);
        userMapsLV.Sorted(false);
    };
    cmdAdd.Click = [this] { cmdAdd_Click(); };
    cmdRemove.Click = [this] { cmdRemove_Click(); };
    cmdDisable.Click = [this] { setAllEnabled(false); };
    cmdEnable.Click = [this] { setAllEnabled(true); };
    cmdP.on(&forms::CommandButton::Click, [this](int index) { cmdP_Click(index); });
    cmdByHand.Click = [] {
        forms::MsgBox("Adjust calibration points with mouse.  This can also be done by using the 'select points' "
                      "tool.",
            forms::vbOKOnly);
        selectPointTool();
    };
    cmdReset.Click = [this] { cmdReset_Click(); };
    cmdHelp.Click = [] { ShowWebPage(ProductPage(kUserMapsHelpPage)); };
    // Change and Scroll share one handler, so the map's opacity follows the thumb while it is
    // being dragged.
    alphaSlider.Change = [this] { alphaSlider_Change(); };
    alphaSlider.Scroll = [this] { alphaSlider_Change(); };
}

void frmUserMapsForm::Form_Load()
{
    Move(Left(), Top(), 9000, 6500);
    userMapsLV.Move(120, 120, 8640, 2400);
    cmdAdd.Move(120, 2640, 1800, 400);
    cmdRemove.Move(2040, 2640, 1800, 400);
    cmdDisable.Move(5040, 2640, 1800, 400);
    cmdEnable.Move(6960, 2640, 1800, 400);
    Frame1.Move(120, 3180, 8640, 2280);
    for (int i = 0; i < 3; ++i)
        cmdP(i).Move(240 + i * 2160, 360, 2040, 400);
    cmdByHand.Move(6720, 360, 1800, 400);
    cmdReset.Move(240, 900, 2040, 400);
    cmdHelp.Move(6840, 5520, 1800, 400);
    lblTransparent.Move(240, 1560, 1200, 255);
    alphaSlider.Move(1440, 1440, 5160, 500);
    lblOpaque.Move(6720, 1560, 1200, 255);
    userMapsLV.ColumnHeaders.Add(0, "name", "Name", 1600);
    userMapsLV.ColumnHeaders.Add(0, "file", "Filename", 8000);
    // The frame's controls stay off until a map is chosen; the click at the end of loading
    // switches them on if the list already has a selected row.
    enableMapControls(false);
    for (int n = 0; n < UserMapCount; ++n)
        addUserMapRow(n);
    userMapsLV.SortKey(0);
    userMapsLV.SortOrder(forms::lvwAscending);
    userMapsLV.Sorted(true);
    userMapsLV.Sorted(false);
    userMapsLV_Click();
}

void frmUserMapsForm::enableMapControls(bool on)
{
    Frame1.Enabled(on);
    alphaSlider.Enabled(on);
    for (int i = 0; i < 3; ++i)
        cmdP(i).Enabled(on);
    cmdReset.Enabled(on);
    cmdByHand.Enabled(on);
}

// The row's key and its second column both hold the file name, and either is used to find the
// record again. If the row cannot be added, the record stays without one; the inner guards let the
// tick still be set when filling the column fails.
void frmUserMapsForm::addUserMapRow(int index)
{
    const UserMapRecord& map = record(index);
    forms::IgnoreErrors([&] {
        forms::ListItem& row = userMapsLV.ListItems.Add(0, map.FileName, GetFilename(map.FileName, 2));
        forms::IgnoreErrors([&] { row.SubItems(1, map.FileName); });
        forms::IgnoreErrors([&] { row.Checked(map.Enabled); });
    });
}

// Gives -1 when the caption names no record, as with the text shown before a map is chosen.
int frmUserMapsForm::selectedRecord() const { return findUserMapIndex(Frame1.Caption()); }

void frmUserMapsForm::resetCalibrateButtons()
{
    for (int i = 0; i < 3; ++i)
        cmdP(i).Caption(calibrateCaption(i));
}

void frmUserMapsForm::userMapsLV_Click()
{
    forms::ListItem* row = userMapsLV.SelectedItem();
    if (!row)
        return;
    const int index = findUserMapIndex(row->SubItems(1));
    if (index < 0)
        return;
    // The caption comes before the slider value: alphaSlider_Change finds its record through the
    // caption, so in the other order a change raised here would write this map's opacity into the
    // map chosen before.
    Frame1.Caption(record(index).FileName);
    alphaSlider.Value(record(index).Alpha);
    enableMapControls(true);
}

void frmUserMapsForm::rowChecked(forms::ListItem& row)
{
    const int index = findUserMapIndex(row.Key());
    if (index < 0)
        return;
    // The tick is the source of the new state: the control gets it first, then the record. Opacity
    // is sent along unchanged, as the command applies both.
    SendUserMap(row.Key(), record(index).Alpha, row.Checked(), UserMapCommand::ApplyAlphaAndState);
    record(index).Enabled = row.Checked();
    row.Selected(true);
    repaint();
}

void frmUserMapsForm::goToMapOf(forms::ListItem& row)
{
    const int index = findUserMapIndex(row.SubItems(1));
    if (index < 0)
        return;
    record(index).Enabled = true;
    // The tick is set before rowChecked, which reads it from the row and passes it on; only then
    // is the control told to go to the map.
    row.Checked(true);
    rowChecked(row);
    SendUserMap(record(index).FileName, 0, false, UserMapCommand::GoToMap);
}

void frmUserMapsForm::setAllEnabled(bool on)
{
    // Rows count from 1. Each goes through rowChecked, so the control, the record and the tick
    // change together, with a repaint per row.
    for (int r = 1; r <= userMapsLV.ListItems.Count(); ++r) {
        forms::ListItem& row = userMapsLV.ListItems(r);
        row.Checked(on);
        rowChecked(row);
    }
}

void frmUserMapsForm::cmdAdd_Click()
{
    const std::optional<std::string> chosen =
        AskFileName({.kind = FileQuestion::Kind::Open, .filter = kImageFilter, .flags = kOpenFlags});
    // Without a chosen file nothing happens, and an error while adding ends the attempt without a
    // message.
    if (chosen)
        forms::IgnoreErrors([&] { addPickedImage(*chosen); });
}

void frmUserMapsForm::addPickedImage(const std::string& path)
{
    // Checked before the control takes the image, so that the control and the library never part.
    if (UserMapCount >= kUserMapCapacity) {
        forms::MsgBox(kLibraryFull, forms::vbExclamation);
        return;
    }
    // Any result but 0 means the image was not taken, and then neither record nor row is made.
    if (SendUserMap(path, kNewMapAlpha, true, UserMapCommand::AddImage) != 0)
        return;
    addUserMap(path, kNewMapAlpha);
    // Must precede addUserMapRow, which takes the row's tick from this field.
    record(UserMapCount - 1).Enabled = true;
    addUserMapRow(UserMapCount - 1);
    // The list is not kept sorted, so the row just added is the last one.
    const int last = userMapsLV.ListItems.Count();
    if (last > 0) {
        userMapsLV.ListItems(last).Selected(true);
        userMapsLV.SelectedItem(&userMapsLV.ListItems(last));
    }
    Frame1.Caption(path);
    alphaSlider.Value(record(UserMapCount - 1).Alpha);
    enableMapControls(true);
    repaint();
}

void frmUserMapsForm::cmdRemove_Click()
{
    forms::ListItem* row = nullptr;
    for (int r = 1; r <= userMapsLV.ListItems.Count() && !row; ++r)
        if (userMapsLV.ListItems(r).Selected())
            row = &userMapsLV.ListItems(r);
    if (!row)
        return;
    const int index = findUserMapIndex(row->SubItems(1));
    if (index < 0)
        return;
    // The question names the map that goes: the one the frame's caption names, as its row is chosen.
    const std::string question =
        "Are you sure you wish to remove user map " + record(index).FileName + "?  (Calibration info will be lost)";
    if (forms::MsgBox(question, forms::vbQuestion | forms::vbYesNo) != forms::vbYes)
        return;
    // Sent while the record still exists, since the file name is read from it.
    SendUserMap(record(index).FileName, 0, false, UserMapCommand::RemoveImage);
    // Later records move down one place and an empty slot is added at the end, so the vector keeps
    // its length while the count drops. With five maps, removing index 2 moves 3 and 4 to 2 and 3
    // and leaves a count of 4. Indexes found earlier no longer hold after this.
    UserMaps.erase(UserMaps.begin() + index);
    UserMaps.emplace_back();
    --UserMapCount;
    repaint();
    userMapsLV.ListItems.Remove(row->Index());
    // No map is chosen now: the frame names none.
    Frame1.Caption("");
    enableMapControls(false);
}

void frmUserMapsForm::cmdP_Click(int index)
{
    const std::string file = Frame1.Caption();
    const int16_t alpha = static_cast<int16_t>(alphaSlider.Value());
    // The same button starts and cancels a calibration, told apart by its caption. When the
    // control reports a calibration point, resetCalibrateButtons puts the captions back.
    if (cmdP(index).Caption() == kCancelCaption) {
        SendUserMap(file, alpha, true, UserMapCommand::CancelCalibration);
        cmdP(index).Caption(calibrateCaption(index));
        return;
    }
    const int map = findUserMapIndex(file);
    if (map < 0)
        return;
    if (forms::ListItem* row = userMapsLV.ListItems.Find(record(map).FileName))
        row->Checked(true);
    // The map is switched on in row, record and control before the point is asked for, so a
    // disabled map is shown while it is being calibrated.
    record(map).Enabled = true;
    cmdP(index).Caption(kCancelCaption);
    SendUserMap(file, alpha, true, UserMapCommand::ApplyAlphaAndState);
    repaint();
    selectPointTool();
    // For this command the second argument carries the zero-based point, 0 to 2, instead of an
    // opacity.
    SendUserMap(file, static_cast<int16_t>(index), true, UserMapCommand::CalibratePoint);
}

void frmUserMapsForm::alphaSlider_Change()
{
    const int index = selectedRecord();
    if (index < 0)
        return;
    const int16_t alpha = static_cast<int16_t>(alphaSlider.Value());
    // Passes the record's own on/off state, so moving the slider does not switch a disabled map
    // on.
    SendUserMap(Frame1.Caption(), alpha, record(index).Enabled, UserMapCommand::ApplyAlphaAndState);
    record(index).Alpha = alpha;
    repaint();
}

void frmUserMapsForm::cmdReset_Click()
{
    const std::string question = "Are you sure you wish to reset map calibration for map " + Frame1.Caption() +
        "? (it will be reset to fit in current map view)";
    // Any answer but Yes leaves the calibration untouched.
    if (forms::MsgBox(question, forms::vbQuestion | forms::vbYesNo) != forms::vbYes)
        return;
    SendUserMap(Frame1.Caption(), kNewMapAlpha, true, UserMapCommand::ResetCalibration);
    repaint();
}

} // namespace mapwright
