/*
 * Runs the window that geotags the photos of a loaded file: it gathers folders, a clock offset and
 * choices, and passes them to the control through CallControl. ShowGeosnap fills two parallel
 * lists, visible names and hidden paths; choosing a row asks the control for that file's settings,
 * which come back through showPicProps. The placement and page buttons check their input, raise
 * GeosnapBusy through setBusy and start the work. showProgress then takes the reports and, at -1,
 * frees the window again. Offsets travel as seconds, with ParseTimeOffset and TimeOffsetText
 * converting them from and to text.
 */
#include "app/photos/frmGeosnap.h"

#include <array>
#include <cmath>
#include <limits>

#include "app/main/frmMain.h"
#include "app/photos/frmExifTool.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace mapwright {

// Raised and lowered through setBusy, which also greys the buttons, except where the window may
// already be gone; there the flag is cleared directly.
bool GeosnapBusy = false;

namespace {

struct TimeZonePreset {
    const char* name;
    const char* offset;
};
// Form_Load adds these in order and the Click handler of cmbTimeZone uses the list row as the
// index here, so the list must stay unsorted.
constexpr std::array<TimeZonePreset, 6> kTimeZones{{
    {"(GMT-08:00) Pacific Time (US & Canada)", "-8:00:00"},
    {"(GMT-07:00) Arizona (No Daylight Savings)", "-7:00:00"},
    {"(GMT-07:00) Mountain Time (US & Canada)", "-7:00:00"},
    {"(GMT-06:00) Central Time (US & Canada)", "-6:00:00"},
    {"(GMT-05:00) Eastern Time (US & Canada)", "-5:00:00"},
    {"(GMT-00:00) Greenwich Mean Time", "0:00:00"},
}};

// setPicProps' placement modes.
constexpr int kStoreOnly = 0;
// The smallest thumbnail side, in pixels.
constexpr double kSmallestThumbnailSide = 1;
constexpr int kZoneSecondsPerHour = 3600;
constexpr int kLastMinute = 59;
constexpr uint32_t kGreyBox = 0xE0E0E0;
// The lowest byte of a colour is its red part, so 0x000080 is dark red and not navy.
constexpr uint32_t kDarkRed = 0x000080;

constexpr const char* kInvalidOffsetMessage =
    "Invalid time offset.  Format is hh:mm:ss, and can be negative or positive.";

// Starts with one empty field, so the count is the number of colons plus one: "5:30" gives two
// fields, "5::30" three with an empty middle. ParseTimeOffset relies on this to demand exactly
// three.
std::vector<std::string> splitAtColons(const std::string& text)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ':')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// A field that is not numeric counts as 0 and does not refuse the whole text; a fraction is cut
// off toward zero.
int64_t wholeField(const std::string& field)
{
    return forms::IsNumeric(field) ? static_cast<int64_t>(std::trunc(forms::Val(field))) : 0;
}

} // namespace

int32_t ParseTimeOffset(const std::string& text)
{
    // The sign is taken from the text because an hour field of "-0" becomes plain 0: "-0:30:00"
    // would otherwise turn into plus half an hour.
    const bool negative = !text.empty() && text.front() == '-';
    const std::vector<std::string> fields = splitAtColons(text);
    if (fields.size() != 3)
        return kInvalidTimeOffset;
    const int64_t hours = wholeField(fields[0]);
    const int64_t minutes = wholeField(fields[1]);
    const int64_t seconds = wholeField(fields[2]);
    if (minutes < 0 || minutes > kLastMinute || seconds < 0 || seconds > kLastMinute)
        return kInvalidTimeOffset;
    // The hours carry their own sign, while minutes and seconds take the sign of the text:
    // "-7:30:00" gives -25200 - 1800 = -27000.
    const int64_t total = hours * kZoneSecondsPerHour + (negative ? -1 : 1) * (minutes * 60 + seconds);
    // An offset past the 32-bit range is no offset at all.
    if (total < std::numeric_limits<int32_t>::min() || total > std::numeric_limits<int32_t>::max())
        return kInvalidTimeOffset;
    return static_cast<int32_t>(total);
}

std::string TimeOffsetText(int32_t seconds)
{
    // Widened to 64 bits first, since the magnitude of the lowest 32-bit value does not fit in 32
    // bits.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(seconds));
    const int64_t hours = magnitude / kZoneSecondsPerHour;
    const int64_t minutes = magnitude % kZoneSecondsPerHour / 60;
    const int64_t rest = magnitude % 60;
    char text[32];
    // The sign is printed apart from the hours so that it survives an hour part of 0: -1800
    // becomes "-0:30:00". The longest result, "-596523:14:08", fits the buffer easily.
    std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", seconds < 0 ? "-" : "", static_cast<long long>(hours),
        static_cast<long long>(minutes), static_cast<long long>(rest));
    return text;
}

frmGeosnapForm::frmGeosnapForm() : ToolWindowForm("frmGeosnap")
{
    Caption("Geosnap");
    BorderStyle(forms::vbFixedSingle);
    MinButton(false);
    Label1.Caption("GPS Track File:");
    Label15.Caption("JPEG Directory:");
    txtPicDir.Locked(true);
    txtPicDir.BackColor(kGreyBox);
    cmdSetPicDir.Caption("...");
    cmdExplore.Caption("Explore..");
    Label17.Caption("Set to Time Zone");
    Label14.Caption("GMT offset:");
    Label16.Caption("hours : minutes : seconds");
    addURLCheck.Caption("Add URL Prefix instead of local path:");
    URLbox.Text("http://");
    URLbox.Enabled(false);
    placeWaypointsCheck.Caption("Place pictures as waypoints");
    removeCheck.Caption("Replace duplicate photo waypoints on placement");
    removeCheck.Value(forms::vbChecked);
    writeEXIFCheck.Caption("Write coordinates to JPEG EXIF headers (originals saved as filename.jpg_original)");
    cmdPlacePics.Caption("Begin Geosnap");
    progressText.Locked(true);
    progressText.ForeColor(kDarkRed);
    frameGeosnap.Caption("HTML Map Page Generation");
    Label20.Caption("Thumbnail size:");
    Label21.Caption("Width");
    Label22.Caption("Height");
    txtThumbWidth.Text("160");
    txtThumbHeight.Text("120");
    Label19.Caption("Destination:");
    txtGeosnapDest.Locked(true);
    txtGeosnapDest.BackColor(kGreyBox);
    cmdSetGeosnapDest.Caption("...");
    cmdexplore2.Caption("Explore..");
    cmdGeosnap.Caption("Generate HTML ImageMap");
    PrgBarGeosnap.Min(0);
    PrgBarGeosnap.Max(100);
    cmdOK.Caption("OK");
    cmdOK.Default(true);
    cmdCancel.Caption("Cancel");
    cmdCancel.Cancel(true);

    LayerCombo.Click = [this] { LayerCombo_Click(); };
    // Copies the preset into txtOffset, which is what the buttons parse; the user can still edit
    // it there. Row -1, no choice, changes nothing.
    cmbTimeZone.Click = [this] {
        const int index = cmbTimeZone.ListIndex();
        if (index >= 0 && index < static_cast<int>(kTimeZones.size()))
            txtOffset.Text(kTimeZones[static_cast<size_t>(index)].offset);
    };
    addURLCheck.Click = [this] { URLbox.Enabled(addURLCheck.Value() == forms::vbChecked); };
    // Replacing duplicates makes sense only while placing, so removeCheck is cleared as well as
    // greyed: cmdPlacePics_Click sends its value as it stands.
    placeWaypointsCheck.Click = [this] {
        const bool placing = placeWaypointsCheck.Value() == forms::vbChecked;
        removeCheck.Enabled(placing);
        removeCheck.Value(placing ? forms::vbChecked : forms::vbUnchecked);
    };
    // Both buttons open at the folder already in their box. With an empty box the photo folder
    // starts from the last one chosen, the destination from the photo folder.
    cmdSetPicDir.Click = [this] { chooseFolder(txtPicDir, LastPicDirectory, true); };
    cmdSetGeosnapDest.Click = [this] { chooseFolder(txtGeosnapDest, txtPicDir.Text(), false); };
    cmdExplore.Click = [this] {
        if (!txtPicDir.Text().empty())
            forms::RevealInFolder(txtPicDir.Text());
    };
    cmdexplore2.Click = [this] {
        if (!txtGeosnapDest.Text().empty())
            forms::RevealInFolder(txtGeosnapDest.Text());
    };
    cmdPlacePics.Click = [this] { cmdPlacePics_Click(); };
    cmdGeosnap.Click = [this] { cmdGeosnap_Click(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { forms::Unload(*this); };
}

// Controls inside frameGeosnap, from Label20 to cmdGeosnap, are placed relative to the frame, the
// others relative to the window.
void frmGeosnapForm::placeControls()
{
    Move(Left(), Top(), 8900, 7900);
    Label1.Move(240, 240, 1500, 285);
    LayerCombo.Move(1800, 200, 5700, 315);
    hiddenfilenames.Visible(false);
    pathlabel.Move(240, 560, 7300, 285);
    pathlabel.FontSize(7);
    Label15.Move(240, 960, 1500, 285);
    txtPicDir.Move(1800, 920, 4000, 315);
    cmdSetPicDir.Move(5880, 920, 400, 315);
    cmdExplore.Move(6360, 920, 1140, 315);
    Label17.Move(240, 1400, 1560, 285);
    cmbTimeZone.Move(1800, 1360, 5700, 315);
    Label14.Move(240, 1800, 1500, 285);
    txtOffset.Move(1800, 1760, 1400, 315);
    Label16.Move(3300, 1800, 3000, 285);
    addURLCheck.Move(240, 2200, 3800, 285);
    URLbox.Move(4100, 2160, 3400, 315);
    placeWaypointsCheck.Move(240, 2560, 7200, 285);
    removeCheck.Move(600, 2860, 6800, 285);
    writeEXIFCheck.Move(240, 3160, 8500, 285);
    cmdPlacePics.Move(240, 3540, 2000, 375);
    progressText.Move(2400, 3540, 5100, 1215);
    frameGeosnap.Move(240, 4960, 7260, 1660);
    Label20.Move(120, 320, 1480, 285);
    Label21.Move(1600, 320, 600, 285);
    txtThumbWidth.Move(2200, 280, 700, 315);
    Label22.Move(3000, 320, 600, 285);
    txtThumbHeight.Move(3600, 280, 700, 315);
    Label19.Move(120, 760, 1400, 285);
    txtGeosnapDest.Move(1600, 720, 3700, 315);
    cmdSetGeosnapDest.Move(5400, 720, 400, 315);
    cmdexplore2.Move(5880, 720, 1140, 315);
    cmdGeosnap.Move(120, 1160, 2600, 375);
    PrgBarGeosnap.Move(240, 6740, 7260, 285);
    cmdOK.Move(5040, 7140, 1160, 375);
    cmdCancel.Move(6340, 7140, 1160, 375);
}

void frmGeosnapForm::Form_Load()
{
    placeControls();
    for (const TimeZonePreset& zone : kTimeZones)
        cmbTimeZone.AddItem(zone.name);
    // A starting value until the control answers for the chosen file, when showPicProps overwrites
    // it.
    txtOffset.Text(LastTimeOffset);
    writeEXIFCheck.Value(WriteExif ? forms::vbChecked : forms::vbUnchecked);
    placeWaypointsCheck.Value(PlaceWaypoints ? forms::vbChecked : forms::vbUnchecked);
    // Repeats the rule of the placeWaypointsCheck handler, so that the two boxes agree from the
    // start and not just after a click.
    removeCheck.Enabled(PlaceWaypoints);
    removeCheck.Value(PlaceWaypoints ? forms::vbChecked : forms::vbUnchecked);
}

// Refuses the window's own close box while work is running. Unloading from code, as OK and Cancel
// do, arrives with another mode and goes through.
void frmGeosnapForm::Form_QueryUnload(int& Cancel, int UnloadMode)
{
    if (GeosnapBusy && UnloadMode == forms::vbFormControlMenu) {
        forms::MsgBox("Geosnap: Still working, please wait", forms::vbInformation);
        Cancel = 1;
    }
}

std::string frmGeosnapForm::selectedPath() const
{
    const int index = hiddenfilenames.ListIndex();
    return index >= 0 ? hiddenfilenames.List(index) : std::string();
}

void frmGeosnapForm::LayerCombo_Click()
{
    // The hidden list must move first, because the path label and refreshDialog both read the path
    // from it through selectedPath.
    forms::IgnoreErrors([&] { hiddenfilenames.ListIndex(LayerCombo.ListIndex()); });
    pathlabel.Caption(LayerCombo.ListIndex() < 0 ? std::string() : "Path: " + selectedPath());
    refreshDialog();
}

void frmGeosnapForm::refreshDialog()
{
    // The settings do not come as a return value: the control raises returnPicProps, which leads
    // to showPicProps.
    forms::IgnoreErrors([&] { CallControl("getLayerPicProps", {TextArg(selectedPath())}); });
    progressText.Text("");
}

void frmGeosnapForm::showPicProps(const std::string& picDirectory, const std::string& webDirectory, int32_t offset)
{
    txtPicDir.Text(picDirectory);
    txtGeosnapDest.Text(webDirectory.empty() ? picDirectory : webDirectory);
    txtOffset.Text(TimeOffsetText(offset));
}

void frmGeosnapForm::showProgress(const std::string& text, int32_t progress)
{
    // Empty text keeps the last message. This comes before the test for -1 so that the closing
    // report is shown too.
    if (!text.empty())
        progressText.Text(text);
    if (progress == -1) {
        setBusy(false);
        Show(forms::vbModeless, MainWindow());
        return;
    }
    if (progress >= 0 && progress <= 100)
        PrgBarGeosnap.Value(static_cast<float>(progress));
    // Lets the window repaint during a run. Clicks get in as well, which is why setBusy disables
    // the buttons that start work.
    forms::DoEvents();
}

// Disabling the frame also disables cmdGeosnap inside it, so neither a placement nor a page can be
// started during a run.
void frmGeosnapForm::setBusy(bool busy)
{
    GeosnapBusy = busy;
    frameGeosnap.Enabled(!busy);
    cmdPlacePics.Enabled(!busy);
}

void frmGeosnapForm::chooseFolder(forms::TextBox& box, const std::string& fallback, bool photos)
{
    const std::string start = box.Text().empty() ? fallback : box.Text();
    const std::string chosen = forms::BrowseForFolder(this, "Select Directory", start);
    // An empty answer means the dialog was cancelled; the box and the remembered folder stay as
    // they were.
    if (chosen.empty())
        return;
    box.Text(chosen);
    if (photos)
        LastPicDirectory = chosen;
}

// Uses the same call and argument order as a placement, but with the store-only mode and with the
// replace and Exif arguments at 0. The caller decides what to do with the result and with errors.
double frmGeosnapForm::storeSettings(int32_t offset, const std::string& urlPrefix)
{
    return CallControl("setPicProps",
        {TextArg(selectedPath()), TextArg(txtPicDir.Text()), TextArg(txtGeosnapDest.Text()), I4Arg(offset),
            I2Arg(kStoreOnly), I2Arg(0), TextArg(urlPrefix), I2Arg(0)});
}

void frmGeosnapForm::cmdPlacePics_Click()
{
    if (txtPicDir.Text().empty()) {
        forms::MsgBox("Please choose a path where jpegs are stored first.");
        return;
    }
    const bool placing = placeWaypointsCheck.Value() == forms::vbChecked;
    const bool writing = writeEXIFCheck.Value() == forms::vbChecked;
    if (!placing && !writing) {
        forms::MsgBox("You must select either (or both) of \"Place pictures as waypoints\" and \"Write coordinates to "
                      "EXIF headers\".  Otherwise there's nothing to do!");
        return;
    }
    // Remembered before the checks that follow, so the choices are kept even when ExifTool is not
    // installed or the offset is refused.
    PlaceWaypoints = placing;
    WriteExif = writing;
    if (writing && !ExifToolInstalled()) {
        frmExifTool->Show(forms::vbModeless, this);
        return;
    }
    const int32_t offset = ParseTimeOffset(txtOffset.Text());
    if (offset == kInvalidTimeOffset) {
        forms::MsgBox(kInvalidOffsetMessage);
        return;
    }
    // Must come before the call: an end reported while the call is still running would otherwise
    // be overwritten and leave the window busy.
    setBusy(true);
    // Stays -1 if the call throws, so an error releases the window just as a refusal does.
    double result = -1;
    forms::IgnoreErrors([&] {
        // Mode 2 places waypoints; mode 1 is left for writing Exif headers alone, since the check
        // above has ruled out neither.
        result = CallControl("setPicProps",
            {TextArg(selectedPath()), TextArg(txtPicDir.Text()), TextArg(txtGeosnapDest.Text()), I4Arg(offset),
                I2Arg(placing ? 2 : 1), I2Arg(removeCheck.Value()),
                TextArg(addURLCheck.Value() == forms::vbChecked ? URLbox.Text() : std::string()), I2Arg(writing)});
    });
    // The low 16 bits are read as a signed number, so 65535 counts as -1. The buttons are touched
    // only if the window is still loaded, as it may have been closed during the call.
    if (static_cast<int16_t>(static_cast<int32_t>(result)) < 0 && forms::IsFormLoaded(this))
        setBusy(false);
    else if (result < 0)
        GeosnapBusy = false;
}

void frmGeosnapForm::cmdGeosnap_Click()
{
    if (txtPicDir.Text().empty()) {
        forms::MsgBox("Must set pictures directory first!", forms::vbCritical);
        return;
    }
    // A thumbnail is at least a pixel each way: a smaller size makes none to link.
    const auto usableSize = [](const std::string& text) {
        // "1" passes and "0.5" does not. A fraction above that is cut off later, so "160.9" asks
        // for 160 pixels.
        return forms::IsNumeric(text) && forms::Val(text) >= kSmallestThumbnailSide;
    };
    if (txtGeosnapDest.Text().empty() || !usableSize(txtThumbWidth.Text()) || !usableSize(txtThumbHeight.Text())) {
        forms::MsgBox("Width and Height must be numeric, Destination must be a valid directory", forms::vbCritical);
        return;
    }
    // The page call carries no offset or URL prefix, so they are stored first. An empty offset
    // skips this step and the page is still made.
    if (!txtOffset.Text().empty()) {
        const int32_t offset = ParseTimeOffset(txtOffset.Text());
        if (offset == kInvalidTimeOffset) {
            forms::MsgBox(kInvalidOffsetMessage);
            return;
        }
        storeSettings(offset, addURLCheck.Value() == forms::vbChecked ? URLbox.Text() : std::string());
    }
    try {
        const double width = forms::Val(txtThumbWidth.Text()), height = forms::Val(txtThumbHeight.Text());
        // Checked before the casts below, because converting a double outside the 32-bit range is
        // undefined.
        if (std::fabs(width) > std::numeric_limits<int32_t>::max() ||
            std::fabs(height) > std::numeric_limits<int32_t>::max())
            throw std::range_error("thumbnail size");
        setBusy(true);
        const double result = CallControl("Geosnap",
            {TextArg(selectedPath()), TextArg(txtGeosnapDest.Text()), I4Arg(static_cast<int32_t>(width)),
                I4Arg(static_cast<int32_t>(height))});
        if (const frmMainForm* main = MainWindow())
            main->handOffs().profileStreamEnded();
        // Zero or more leaves the window busy until showProgress receives -1.
        if (result < 0)
            setBusy(false);
    } catch (...) {
        forms::MsgBox("Invalid GMT offset.  Use one of the time zone presets to reset the format of the offset.  Then "
                      "edit the offset from there, keeping the same format.",
            forms::vbCritical);
    }
}

void frmGeosnapForm::cmdOK_Click()
{
    LastTimeOffset = txtOffset.Text();
    if (txtPicDir.Text().empty()) {
        forms::IgnoreErrors([&] {
            CallControl("setPicProps",
                {TextArg(selectedPath()), TextArg(""), TextArg(""), I4Arg(-1), I2Arg(kStoreOnly), I2Arg(0), TextArg(""),
                    I2Arg(0)});
        });
    } else if (!txtOffset.Text().empty()) {
        // A bad offset keeps the window open for correction, before the two choices are
        // remembered. With a photo folder but an empty offset nothing is sent and the window just
        // closes.
        const int32_t offset = ParseTimeOffset(txtOffset.Text());
        if (offset == kInvalidTimeOffset) {
            forms::MsgBox(kInvalidOffsetMessage);
            return;
        }
        forms::IgnoreErrors([&] { storeSettings(offset, ""); });
    }
    PlaceWaypoints = placeWaypointsCheck.Value() == forms::vbChecked;
    WriteExif = writeEXIFCheck.Value() == forms::vbChecked;
    forms::Unload(*this);
}

void ShowGeosnap(bool fromFileMenu)
{
    if (LayerCount == 0) {
        forms::MsgBox("Please load a GPS file before selecting Geosnap.", forms::vbCritical);
        return;
    }
    frmGeosnapForm& window = *frmGeosnap;
    window.LayerCombo.Clear();
    window.hiddenfilenames.Clear();
    // Path and name are added together, so row i of both lists is the same file; selectedPath
    // depends on that.
    for (int i = 0; i < LayerCount && i < static_cast<int>(Layers.size()); ++i) {
        window.hiddenfilenames.AddItem(Layers[static_cast<size_t>(i)].Path);
        window.LayerCombo.AddItem(Layers[static_cast<size_t>(i)].Name);
    }
    window.Show(forms::vbModeless, MainWindow());
    // Choosing the first entry runs LayerCombo_Click; a selected row of the file list may choose again.
    const bool firstChosen = window.LayerCombo.ListCount() > 0 && window.LayerCombo.ListIndex() != 0;
    if (window.LayerCombo.ListCount() > 0)
        window.LayerCombo.ListIndex(0);
    bool chosenAgain = false;
    if (frmMainForm* main = MainWindow()) {
        forms::ListItems& rows = main->activeTracks.ListItems;
        // Walks from the last row to the first. With rows 2 and 5 selected, the file menu goes on
        // to the top and ends on row 2, while the other entry stops at row 5.
        for (int i = rows.Count(); i >= 1; --i) {
            if (!rows(i).Selected())
                continue;
            // The key finds the layer because a row's position in the file list need not be its
            // index in Layers. A negative index means no such layer and the row is passed over.
            const int index = FindLayerIndex(rows(i).Key());
            if (index >= 0 && index != window.LayerCombo.ListIndex()) {
                window.LayerCombo.ListIndex(index);
                chosenAgain = true;
            }
            if (!fromFileMenu)
                break;
        }
    }
    // Each choice above already took the file; the first entry chosen before is taken here.
    if (!firstChosen && !chosenAgain)
        window.LayerCombo_Click();
}

} // namespace mapwright
