/*
 * Keeps seven rows in step with the overlays on the map: a row's tick shows its overlay, and the
 * text in its path box tells which file that is. Ticking a box from code runs layercheck_Click
 * just as a press does, so loading, downloading and browsing all open a file by setting the path
 * first and the tick second. A download runs inside one long control call, during which events
 * still arrive, and the visible progress bar is the only record that it is running. Paths and
 * ticks go back to LayerPaths and ShowLayerBits when the window unloads.
 */
#include "app/mapsources/frmLayer.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "platform/port/safe_file.h"

#include "app/files/file_question.h"
#include "app/files/open_formats.h"
#include "app/main/frmMain.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/frmSplash.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

struct GisLayerRow {
    const char* caption;
    const char* fileName;
};
// A row's position is also its index in LayerPaths and its bit in ShowLayerBits, so reordering the
// rows would attach stored paths and ticks to other overlays.
const std::array<GisLayerRow, kGisLayerRows> kGisRows = {{
    {"US State Boundaries", "states.gpx"},
    {"Major NA Cities", "city-small.gpx"},
    {"Major US Roads (8 Mb)", "roads-small.gpx"},
    {"World Continents", "continents.gpx"},
    {"All US Cities (2.5 Mb)", "city-large.gpx"},
    {"All US Roads (30 Mb)", "roads-large.gpx"},
    {"Wilderness Boundaries (5 Mb)", "wilderness.gpx"},
}};

// Doubles as a marker: Form_Unload stores it in LayerPaths like a path, and gisNamesAFile
// recognises it by its exact text. After a rewording, a stored copy of the old text would pass for
// a file name.
const char* const kGisNoFile = "Not present, use Download";
const char* const kGisSiteFolder = "GIS/";
const char* const kGisLocalFolder = "GIS";
// Explorer style, file and path must exist, the current folder kept, no read-only box.
constexpr long kGisOpenFlags = 530444;

// Ends a download without a message; runDownload also starts from this value.
constexpr int kGisDownloadCancelled = -5;
// The file came, or was about to, but could not be written: the system's reason says why.
constexpr int kGisFileNotWritten = -7;
constexpr float kGisPathPoints = 7;
constexpr float kGisFindPoints = 10;

// Row 0 gives 1 and row 2 gives 4, so a ShowLayerBits of 5 means those two rows are ticked.
int gisRowBit(int row) { return 1 << row; }

bool gisNamesAFile(const std::string& path) { return !path.empty() && path != kGisNoFile; }

std::string gisLocalFolder() { return (std::filesystem::path(DefaultTrackDirectory) / kGisLocalFolder).string(); }

std::string gisLocalTarget(const std::string& fileName)
{
    return (std::filesystem::path(gisLocalFolder()) / fileName).string();
}

// The code alone tells the user little: the message names what was fetched and where it was to go,
// and that a failed download left the file there as it was.
void showGisDownloadFailed(int result, const std::string& sitePath, const std::string& target)
{
    // Only a failed write has a system reason to look up; other codes pass an empty one.
    const std::string reason = result == kGisFileNotWritten ? port::lastSaveFailure() : std::string();
    forms::MsgBox("Error = " + std::to_string(result) + "\r\n" + sitePath + " could not be downloaded into " + target +
            "; the file there is unchanged." + port::writeFailureLine(target, reason),
        forms::vbCritical);
}

} // namespace

frmLayerForm::frmLayerForm() : Form("frmLayer")
{
    Caption("GIS Layers");
    BorderStyle(forms::vbFixedSingle);
    MinButton(true);
    MaxButton(false);
    lblShow.Caption("Show");
    for (int i = 0; i < kGisLayerRows; ++i) {
        layercheck(i).Caption(kGisRows[static_cast<size_t>(i)].caption);
        pathbox(i).Locked(true);
        pathbox(i).FontName("Tahoma");
        pathbox(i).FontSize(kGisPathPoints);
        pathbox(i).Text(kGisNoFile);
        download(i).Caption("Download");
        findbutton(i).Caption("...");
        findbutton(i).FontName("Arial");
        findbutton(i).FontSize(kGisFindPoints);
        findbutton(i).FontBold(true);
    }
    progressbar.Visible(false);
    layercheck.on(&forms::CheckBox::Click, [this](int Index) { layercheck_Click(Index); });
    download.on(&forms::CommandButton::Click, [this](int Index) { download_Click(Index); });
    findbutton.on(&forms::CommandButton::Click, [this](int Index) { findbutton_Click(Index); });
}

void frmLayerForm::layOut()
{
    constexpr int kRowHeight = 400;
    constexpr int kFirstRow = 360;
    constexpr int kPathLeft = 3720;
    constexpr int kPathWidth = 3900;
    Move(Left(), Top(), 9900, kFirstRow + kGisLayerRows * kRowHeight + 480);
    lblShow.Move(120, 60, 800, 255);
    for (int i = 0; i < kGisLayerRows; ++i) {
        const int top = kFirstRow + i * kRowHeight;
        layercheck(i).Move(120, top, 3540, 315);
        pathbox(i).Move(kPathLeft, top, kPathWidth, 315);
        download(i).Move(kPathLeft + kPathWidth + 60, top - 20, 1100, 355);
        findbutton(i).Move(kPathLeft + kPathWidth + 1220, top - 20, 600, 355);
    }
    progressbar.Move(kPathLeft, kFirstRow, kPathWidth, 315);
}

void frmLayerForm::Form_Load()
{
    layOut();
    loading = true;
    for (int i = 0; i < kGisLayerRows; ++i)
        loadRow(i);
    loading = false;
}

void frmLayerForm::loadRow(int row)
{
    const std::string& stored = LayerPaths[row];
    if (gisNamesAFile(stored))
        pathbox(row).Text(stored);
    else
        layercheck(row).Enabled(false);
    if ((ShowLayerBits & gisRowBit(row)) == 0)
        return;
    // Naming the file on the splash window is a courtesy: an error there must not keep the overlay
    // from being opened below.
    forms::IgnoreErrors([&] {
        if (forms::IsFormLoaded(frmSplash)) {
            frmSplash->Label1.Caption("Loading " + pathbox(row).Text());
            forms::DoEvents();
        }
    });
    layercheck(row).Value(forms::vbChecked);
}

// The path box identifies the overlay both ways, so when a row is unticked its box must still hold
// the path it was ticked with. AddTrack is told whether to repaint, while hiding needs its own
// RepaintMap.
void frmLayerForm::layercheck_Click(int Index)
{
    const std::string path = pathbox(Index).Text();
    if (layercheck(Index).Value() == forms::vbChecked) {
        const double result = AddTrack(path, {.repaint = !loading, .referenceLayer = true});
        if (!loading)
            ShowAddTrackResult(result, path, false, AddTrackMessages::UnreadableOnly,
                "Make sure the file exists, or use Download button.");
        return;
    }
    ToggleTrack(path);
    RepaintMap();
}

void frmLayerForm::download_Click(int Index)
{
    // The running row's button is the only one left enabled and reads "Cancel", so a press during
    // a download lands here. The first download_Click is still waiting in runDownload and finishes
    // with the result of the ended call.
    if (downloading()) {
        CallControl("downloadFromMW", {TextArg("cancel"), TextArg("")});
        return;
    }
    // A folder that cannot be made shows later: the control cannot create the file there.
    std::error_code ignored;
    std::filesystem::create_directories(gisLocalFolder(), ignored);
    forms::ErrorTrap trap("frmLayer", "download_click");
    trap([&] {
        // Unticking hides the old overlay by the path still in the box, so it comes before the
        // download and before the box gets its new path. After a cancel or a failure the row stays
        // unticked.
        layercheck(Index).Value(forms::vbUnchecked);
        const std::string fileName = kGisRows[static_cast<size_t>(Index)].fileName;
        const std::string target = gisLocalTarget(fileName);
        const int result = runDownload(Index, fileName);
        // Closed while the file came: the window's rows were saved as it unloaded.
        if (result == kGisDownloadCancelled || !IsLoaded())
            return;
        if (result != 0) {
            showGisDownloadFailed(result, kGisSiteFolder + fileName, target);
            return;
        }
        // The path goes in before the tick, because the tick's handler reads the box to know what
        // to open. LayerPaths itself is updated on unload.
        pathbox(Index).Text(target);
        layercheck(Index).Enabled(true);
        layercheck(Index).Value(forms::vbChecked);
    });
}

int frmLayerForm::runDownload(int row, const std::string& fileName)
{
    progressbar.Move(pathbox(row).Left(), pathbox(row).Top(), pathbox(row).Width(), pathbox(row).Height());
    progressbar.Value(0);
    progressbar.Visible(true);
    download(row).Caption("Cancel");
    for (int i = 0; i < kGisLayerRows; ++i)
        if (i != row)
            download(i).Enabled(false);
    int result = kGisDownloadCancelled;
    // Drops the reason left by an earlier save, so that a failure message can't quote it for this
    // download.
    port::forgetLastSaveFailure();
    try {
        result = static_cast<int>(
            CallControl("downloadFromMW", {TextArg(kGisSiteFolder + fileName), TextArg(gisLocalTarget(fileName))}));
    } catch (...) {
        // The bar must be hidden on an error too: left visible, downloading() would stay true and
        // each later press on a download button would be taken as a cancel.
        endDownload(row);
        throw;
    }
    endDownload(row);
    return result;
}

// Hiding the bar is what makes downloading() false again.
void frmLayerForm::endDownload(int row)
{
    download(row).Caption("Download");
    for (int i = 0; i < kGisLayerRows; ++i)
        download(i).Enabled(true);
    progressbar.Visible(false);
}

void frmLayerForm::findbutton_Click(int Index)
{
    const std::optional<std::string> asked =
        AskFileName({.kind = FileQuestion::Kind::Open, .filter = OpenFilterOf(kOverlayDialog), .flags = kGisOpenFlags});
    if (!asked)
        return;
    const std::string chosen = *asked;
    // A ticked row would otherwise keep the previous file on the map under the new name: that
    // overlay is hidden and the chosen file opened in its place.
    const bool wasTicked = layercheck(Index).Value() == forms::vbChecked;
    // The old overlay is toggled off by its old path, so this precedes the change of the box.
    // Choosing the same file again skips the toggle.
    if (wasTicked && pathbox(Index).Text() != chosen)
        ToggleTrack(pathbox(Index).Text());
    LayerPaths[Index] = chosen;
    pathbox(Index).Text(chosen);
    layercheck(Index).Enabled(true);
    // A box already ticked would not change by being ticked again, so its handler is called
    // directly to open the new file.
    if (wasTicked)
        layercheck_Click(Index);
    else
        layercheck(Index).Value(forms::vbChecked);
}

void frmLayerForm::showDownloadProgress(int percent)
{
    progressbar.Enabled(true);
    // A percentage outside 0 to 100 leaves the bar where it was.
    if (percent >= 0 && percent <= 100)
        progressbar.Value(static_cast<float>(percent));
    // Lets the bar redraw and a press on "Cancel" or a close of the window get through while the
    // control call is still running.
    forms::DoEvents();
}

void frmLayerForm::Form_Unload(int& /*Cancel*/)
{
    // Closed while a download runs: the download ends, as a press on "Cancel" would end it.
    if (downloading())
        CallControl("downloadFromMW", {TextArg("cancel"), TextArg("")});
    // Rebuilt from zero, as each ticked row adds its bit once: rows 0 and 2 give 1 + 4 = 5.
    // Without the reset, bits from the last session would be added to again.
    ShowLayerBits = 0;
    for (int i = 0; i < kGisLayerRows; ++i) {
        const std::string text = pathbox(i).Text();
        // An emptied box leaves the stored path as it was.
        if (!text.empty())
            LayerPaths[i] = text;
        if (layercheck(i).Value() == forms::vbChecked)
            ShowLayerBits += gisRowBit(i);
    }
}

} // namespace mapwright
