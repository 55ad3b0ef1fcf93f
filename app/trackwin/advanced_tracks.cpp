/*
 * Runs a window that applies one of seven operations to the tracks or waypoints of a loaded file
 * and lists that file's tracks. OpenAdvancedTrackTools fills two parallel lists, names in
 * LayerCombo and paths in hiddenfilenames, and LayerCombo_Click keeps their indexes together so
 * that chosenPath finds the file to work on. Picking a tool prepares the controls;
 * cmdProceed_Click does the work through performSelectedAction and then asks for the track rows
 * again, which enter by AddAdvancedTrackRow. The flag running_ bars a second action, and a refresh
 * after an undo, while one is in progress.
 */
#include "app/trackwin/advanced_tracks.h"

#include <algorithm>

#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/control_events.h"
#include "app/shell/engine_calls.h"
#include "app/shell/form_subclass.h"
#include "app/text/form_helpers.h"
#include "app/text/list_sort.h"
#include "app/text/unit_text.h"
#include "app/text/widest_text.h"
#include "app/trackwin/track_calls.h"
#include "app/trackwin/track_windows.h"

namespace mapwright {
namespace {

struct TrackToolEntry {
    const char* caption;
    const char* description;
};

// The order matters: Form_Load adds the captions to the combo in this order, typecombo_Click takes
// the description by the combo's index, and trackToolOfEntry casts that same index to TrackTool.
// An entry moved or added here needs the same change in the enumeration, and an added one a higher
// upper bound in the clamp.
constexpr TrackToolEntry kTrackTools[] = {
    {"Strip Time/Power/Heartrate/Cadence data",
        "Removes extra data from all tracks.  Time stamps, heart rate, cadence and power data are stripped.  For "
        "event and race files it is highly recommended to remove this data before before releasing."},
    {"Highlight Track Noise",
        "Highlights points in track that may be sources of error or noise.  For example: standstill errors when "
        "stopped and short out/back sections that are easily missed.  See main Mapwright map to see them highlighted "
        "and investigate from there.  Yellow dots highlight areas where a track (locally) intersects itself.  Blue "
        "dots show sharp angles, indicating possible 'standstill' GPS error locations.  Use the checkbox to keep "
        "updating the noise analysis as you move and delete points in the track."},
    {"Simplify Tracks - Full File",
        "Simplifies every track within the file to the specified number of points.  Mapwright's simplify algorithm "
        "is one of the best and has been trusted for 10+ years to produce quality resolution tracks. Warning: this "
        "may be slow if you are dealing with large files.  Be patient!  A single track within a file can be "
        "simplified by right clicking on it in the map and choosing Simplify/Spline"},
    {"Interpolate to minimum distance",
        "Useful for making a track have a consistent resolution, especially with long straight segments.  Distance "
        "parameter is in meters.  Makes sure the distance between points on each track segment meets a minimum "
        "distance.  If not, this function will interpolate points along the straight line, adding them to the "
        "track.  In other words, any long straight lines will have intermediate points added to it."},
    {"Reorder waypoints based on Track",
        "Reorder (sort) all waypoints in a file based on a track.  Changes the order waypoints are stored in the "
        "file based on the FIRST track in the file.  Make sure first track is stored in order desired and that it's "
        "the FIRST (doesn't have to be the only track).  Note that this isn't intended for routes with significant "
        "out and back travel (i.e. repeating)."},
    {"Add elevation to track (download)",
        "Adds elevation to file from downloaded (or cached) data.  Use checkbox to use highest detail data (often "
        "not needed).  Add elevation functions elsewhere in Mapwright do not use highest detail.  Warning: may be "
        "slow, see main window status bar for updates.  Old elevation data is rewritten."},
    {"Smooth elevation data",
        "Performs a nearest neighbor (5 point window) averaging on elevation data.  Recommend one or two "
        "applications of this function for any downloaded elevation data."},
};

// The captions of the value box and of the check box, one for each tool that shows them.
constexpr const char* kTargetPointsCaption = "Number of Points";
constexpr const char* kSpacingCaption = "Minimum distance between points";
constexpr const char* kKeepNoiseCaption = "Keep Noise updated (don't use with large files)";
constexpr const char* kMaxDetailCaption = "Use Max DEM Detail";

constexpr const char* kDefaultTargetPoints = "10000";
constexpr const char* kDefaultSpacing = "100";
constexpr int kMinTargetPoints = 2;

// Layout (twips): the table grows with the window above the two frames.
constexpr float kTableTopMargin = 4045, kMinInnerHeight = 4080, kSideMargin = 200, kMinInnerWidth = 250;
// The action row's right part (twips): the value's caption, then its box; the check box below
// them, moved left where its caption would reach past the frame's right margin.
constexpr float kCaptionLeft = 6420, kCaptionToBox = 80, kFrameRightMargin = 120;
// Room beside a caption's text (pixels): a label's margins; a check box's indicator, its gap and
// its margins.
constexpr int kLabelPaddingPixels = 4;
constexpr int kCheckIndicatorPixels = 28;

void clearTrackNoiseMarks() { SendDebugCommand(DebugCommand::ClearNoiseMarks); }

// The clamp keeps the cast within the seven entries: an index of 9 gives entry 6, and -1, a combo
// with nothing chosen, gives entry 0.
TrackTool trackToolOfEntry(int index) { return static_cast<TrackTool>(std::clamp(index, 0, 6)); }

// Carries the selection of the main window's file list over to LayerCombo. It walks from the
// bottom row up, so with everySelectedRow set the topmost selected file stays chosen; otherwise
// the first selected row met ends the search, even when its file is not found. The index found
// among the layers serves as the combo's index, which holds because the combo is filled in the
// order of Layers.
void selectListedTrackFile(frmAdvancedTrackForm& window, bool everySelectedRow)
{
    frmMainForm* main = MainWindow();
    if (!main)
        return;
    forms::ListItems& rows = main->activeTracks.ListItems;
    for (int row = rows.Count(); row >= 1; --row) {
        if (!rows(row).Selected())
            continue;
        const int index = FindLayerIndex(rows(row).Key());
        if (index >= 0)
            window.LayerCombo.ListIndex(index);
        if (!everySelectedRow)
            return;
    }
}

} // namespace

frmAdvancedTrackForm::frmAdvancedTrackForm() : ToolWindowForm("frmAdvancedTrack", Refill::WhileOpen)
{
    Caption("Advanced Track Tools");
    Label3.Caption("File for processing");
    pathlabel.FontName("Tahoma");
    pathlabel.FontSize(7);
    Label1.Caption("Action to Perform");
    typecombo.FontName("MS Sans Serif");
    typecombo.FontSize(10);
    distbox.Visible(false);
    chkMaxDetail.Visible(false);
    cmdProceed.Caption("Proceed");
    cmdProceed.FontName("MS Sans Serif");
    cmdProceed.FontSize(12);
    cmdProceed.FontBold(true);
    cmdCancel.Caption("Cancel");
    cmdCancel.Visible(false);
    cmdCancel.Cancel(true);
    Frame1.Caption("");
    Frame2.Caption("Action Description");
    actionDescBox.Locked(true);
    trackView.FullRowSelect(true);
    trackView.MultiSelect(true);
    trackView.LabelEdit(forms::lvwManual);
    Move(Left(), Top(), 11340, 6150);
    Label3.Move(120, 120, 1800, 285);
    LayerCombo.Move(1920, 90, 4200, 315);
    pathlabel.Move(6240, 120, 4800, 285);
    trackView.Move(120, 480, 10920, 2000);
    Frame1.Move(120, 2520, 10920, 900);
    Label1.Move(120, 200, 1600, 285);
    typecombo.Move(1800, 160, 4560, 360);
    // Must follow the move of Frame1, because the check box is placed by the frame's width.
    placeActionCaptions();
    cmdProceed.Move(1800, 500, 1600, 375);
    cmdCancel.Move(3600, 500, 1200, 375);
    Frame2.Move(120, 3440, 10920, 1800);
    actionDescBox.Move(120, 300, 10680, 1380);

    typecombo.Click = [this] { typecombo_Click(); };
    cmdProceed.Click = [this] { cmdProceed_Click(); };
    // Ticking or clearing the box runs the chosen tool at once, with the box's new state, just as
    // the Proceed button does.
    chkMaxDetail.Click = [this] { cmdProceed_Click(); };
    // This button stops a long action and leaves the window open.
    cmdCancel.Click = [this] { stopLongActions(); };
    trackView.DblClick = [this] { trackView_DblClick(); };
    trackView.ColumnClick = [this](forms::ColumnHeader& column) { trackView_ColumnClick(column); };
}

void frmAdvancedTrackForm::Form_Load()
{
    for (const TrackToolEntry& tool : kTrackTools)
        typecombo.AddItem(tool.caption);
    CurrentTrackWindow = -1;
    typecombo.ListIndex(0);
    // The columns must stay in this order, since addTrackRow fills them by number, with the track
    // name as the row's own text and the others as sub-items 1 to 5. The captions "Num Points" and
    // "Track #" are also compared in trackView_ColumnClick to choose the way of sorting.
    trackView.ColumnHeaders.Add(0, "", "Track Name", 3600);
    trackView.ColumnHeaders.Add(0, "", "Num Points", 1200);
    trackView.ColumnHeaders.Add(0, "", "Time Data?", 1200);
    trackView.ColumnHeaders.Add(0, "", "Elevation Data?", 1720);
    trackView.ColumnHeaders.Add(0, "", "Climbing", 1100);
    trackView.ColumnHeaders.Add(0, "", "Track #", 960);
    // Undone by UnsubclassForm in Form_Unload, so the two calls must stay a pair.
    SubclassForm(*this);
    LayerCombo_Click();
}

// The captions take the width of the longest each may show in the desktop's font, which may be
// wider than the one the window was laid out for.
void frmAdvancedTrackForm::placeActionCaptions()
{
    const auto tpp = static_cast<float>(forms::Screen.TwipsPerPixelX());
    // Text is measured in pixels and controls are placed in twips. At 15 twips a pixel, a widest
    // caption of 160 pixels gives (160 + 8) * 15 = 2520 twips, and the value box then starts at
    // 6420 + 2520 + 80 = 9020. A new caption for this label must join the measured list, or it may
    // be cut off.
    const float captionWidth = tpp *
        static_cast<float>(WidestTextPixels(Label2.widget()->font(), {kTargetPointsCaption, kSpacingCaption}) +
            2 * kLabelPaddingPixels);
    Label2.Move(kCaptionLeft, 200, captionWidth, 285);
    distbox.Move(Label2.Left() + captionWidth + kCaptionToBox, 160, 1000, 315);
    const float checkWidth = tpp *
        static_cast<float>(WidestTextPixels(chkMaxDetail.widget()->font(), {kKeepNoiseCaption, kMaxDetailCaption}) +
            kCheckIndicatorPixels);
    // With the frame 10920 twips wide, a check box of 4000 could start as far right as 6800 and so
    // stays at 6420, while one of 5000 is moved left to 5800.
    chkMaxDetail.Move(std::min(kCaptionLeft, Frame1.Width() - kFrameRightMargin - checkWidth), 520, checkWidth, 285);
}

// Reads the path at the index LayerCombo_Click last set. The result is empty when nothing is
// chosen or the list raises an error, and refreshTracks then asks for no rows.
std::string frmAdvancedTrackForm::chosenPath()
{
    std::string path;
    forms::IgnoreErrors([&] {
        const int index = hiddenfilenames.ListIndex();
        if (index >= 0)
            path = hiddenfilenames.List(index);
    });
    return path;
}

void frmAdvancedTrackForm::LayerCombo_Click()
{
    const int index = LayerCombo.ListIndex();
    // The hidden list follows the visible one before anything else, because refreshTracks below
    // takes its path from there. An index the hidden list refuses is ignored.
    forms::IgnoreErrors([&] { hiddenfilenames.ListIndex(index); });
    if (index < 0)
        pathlabel.Caption("");
    else
        forms::IgnoreErrors([&] { pathlabel.Caption("Path: " + hiddenfilenames.List(index)); });
    refreshTracks();
}

void frmAdvancedTrackForm::refreshTracks()
{
    // The old rows go first, so that those of another file, or from before an action, are not
    // mixed with the new. The new rows are not added here: they come one at a time through
    // addTrackRow.
    trackView.ListItems.Clear();
    CurrentTrackWindow = -1;
    const std::string path = chosenPath();
    if (!path.empty())
        RequestLayerRows(path, LayerRows::TracksOnly);
}

void frmAdvancedTrackForm::addTrackRow(const EventArgs& t)
{
    // filename, length, numPoints, color, time, climb, descend, avgspeed, ddate, tracknum, ...
    const int32_t trackNumber = static_cast<int32_t>(t.number(9));
    // The key holds the track's number counted from 0 behind a letter, and the last column shows
    // it counted from 1: track 0 has the key "a0" and reads "1". trackView_DblClick takes the
    // number back from the key, so both must change together.
    forms::ListItem& row = trackView.ListItems.Add(0, "a" + std::to_string(trackNumber), t.text(0));
    row.SubItems(1, std::to_string(t.i4(2)));
    row.SubItems(2, t.text(8).empty() ? "No" : "Yes");
    // Elevation data is judged by the climb alone: a missing climb of -1 gives "No" here and "No
    // Data" in the next column.
    row.SubItems(3, t.number(5) > 0 ? "Yes" : "No");
    row.SubItems(4, FormatElevation(t.number(5)));
    row.SubItems(5, std::to_string(trackNumber + 1));
}

void frmAdvancedTrackForm::editUndone()
{
    // A running action lists the tracks itself once it ends.
    if (!running_)
        refreshTracks();
}

// Hides and blanks all that belongs to a single tool, then shows what the chosen one uses, so
// nothing is left over from the tool before. Each choice of a tool with a value puts its default
// back in the box, replacing what was typed.
void frmAdvancedTrackForm::typecombo_Click()
{
    distbox.Visible(false);
    chkMaxDetail.Visible(false);
    cmdCancel.Visible(false);
    Label2.Caption("");
    const int index = typecombo.ListIndex();
    if (index < 0)
        return;
    // The table is indexed directly, without the clamp of trackToolOfEntry, so the return for a
    // negative index above must stay ahead of this line.
    actionDescBox.Text(kTrackTools[index].description);
    const TrackTool tool = trackToolOfEntry(index);
    if (tool == TrackTool::Highlight) {
        chkMaxDetail.Caption(kKeepNoiseCaption);
        chkMaxDetail.Visible(true);
    } else if (tool == TrackTool::Simplify) {
        Label2.Caption(kTargetPointsCaption);
        distbox.Text(kDefaultTargetPoints);
        distbox.Visible(true);
        cmdCancel.Visible(true);
    } else if (tool == TrackTool::Interpolate) {
        Label2.Caption(kSpacingCaption);
        distbox.Text(kDefaultSpacing);
        distbox.Visible(true);
    } else if (tool == TrackTool::AddElevation) {
        chkMaxDetail.Caption(kMaxDetailCaption);
        chkMaxDetail.Visible(true);
        cmdCancel.Visible(true);
    }
    // The marks belong to the highlighting tool, so choosing any other takes them off the map. A
    // failure to do so does not disturb the choice.
    if (tool != TrackTool::Highlight)
        forms::IgnoreErrors([] { clearTrackNoiseMarks(); });
}

// Sends the chosen tool's command for the chosen file. It returns false when the typed value is
// refused, after telling the user, and nothing has been sent then. refresh is set before the value
// is checked, so the caller must look at both: it is true for every tool but the highlighting one,
// even when the result is false.
bool frmAdvancedTrackForm::performSelectedAction(bool& refresh)
{
    const std::string path = chosenPath();
    const TrackTool tool = trackToolOfEntry(typecombo.ListIndex());
    refresh = tool != TrackTool::Highlight;
    auto debug = [&](DebugCommand command, double value) { SendDebugCommand(command, path, value); };
    switch (tool) {
    case TrackTool::Strip: debug(DebugCommand::StripTimeAndSensors, 0); break;
    case TrackTool::Highlight:
        debug(DebugCommand::HighlightNoise, chkMaxDetail.Value() == forms::vbChecked ? 1 : 0);
        break;
    case TrackTool::Simplify:
    case TrackTool::Interpolate: {
        // This test must come before the number is read, because the result of ParseUserNumber is
        // used below without looking whether it holds one.
        if (!forms::IsNumeric(distbox.Text())) {
            forms::MsgBox("Number of points must be numeric!", forms::vbCritical);
            return false;
        }
        const double value = *forms::ParseUserNumber(distbox.Text());
        // A track simplified below two points is lost, and points no distance apart never end.
        if (tool == TrackTool::Simplify && value < kMinTargetPoints) {
            forms::MsgBox("Number of points must be greater than 1.", forms::vbCritical);
            return false;
        }
        // The two limits differ: a count of 1.5 is refused and 2 passes, while a spacing of 0.5 is
        // accepted.
        if (tool == TrackTool::Interpolate && value <= 0) {
            forms::MsgBox("Minimum distance between points must be greater than 0.", forms::vbCritical);
            return false;
        }
        debug(tool == TrackTool::Simplify ? DebugCommand::SimplifyFile : DebugCommand::InterpolateSegments, value);
        break;
    }
    case TrackTool::Reorder: debug(DebugCommand::ReorderWaypoints, 0); break;
    // The last argument is the check box turned round: it is false when the box for the highest
    // detail is ticked.
    case TrackTool::AddElevation: AssignElevations(path, 1, chkMaxDetail.Value() != forms::vbChecked); break;
    case TrackTool::Smooth: debug(DebugCommand::SmoothElevation, 0); break;
    }
    return true;
}

void frmAdvancedTrackForm::cmdProceed_Click()
{
    // The long actions let the window answer while they run; a second action started then would
    // run inside the first.
    if (running_)
        return;
    // The flag is needed besides the disabled button, because the check box also calls this method
    // and stays enabled while the action runs.
    running_ = true;
    cmdProceed.Enabled(false);
    typecombo.Enabled(false);
    LayerCombo.Enabled(false);
    bool refresh = false;
    bool done = false;
    try {
        done = performSelectedAction(refresh);
    } catch (...) {
        running_ = false;
        // The window may have been closed during the action, so its controls are touched only if
        // it is still loaded. The error then goes on to the caller, with the flag cleared and the
        // window usable again.
        if (IsLoaded()) {
            cmdProceed.Enabled(true);
            typecombo.Enabled(true);
            LayerCombo.Enabled(true);
        }
        throw;
    }
    running_ = false;
    // Closed while the action ran: the window's lists are gone and nothing is left to show.
    if (!IsLoaded())
        return;
    // A refused value changed nothing, so the rows are listed again only after an action that was
    // carried out and asks for it.
    if (done && refresh)
        refreshTracks();
    cmdProceed.Enabled(true);
    typecombo.Enabled(true);
    LayerCombo.Enabled(true);
}

// Sends both stop requests without asking which action is running, since the Cancel button and
// Form_Unload do not know. The path and the numbers sent with Discard are left empty and zero.
void frmAdvancedTrackForm::stopLongActions()
{
    CancelElevationAssignment();
    SendSplineCommand("", 0, SplineCommand::Discard, 0, 0);
}

void frmAdvancedTrackForm::Form_Unload(int& /*Cancel*/)
{
    // Each step ignores its own errors, so that a failure in one skips neither the next nor the
    // release of the subclassing at the end.
    forms::IgnoreErrors([] { clearTrackNoiseMarks(); });
    forms::IgnoreErrors([&] { stopLongActions(); });
    UnsubclassForm(*this);
}

// The order of the moves matters: the table gets its height, then its width, then Frame1 goes
// under the table's new bottom edge and Frame2 under Frame1. With an inner height of 6045 the
// table is 2000 high from 480, Frame1 starts at 2490 and, being 900 high, puts Frame2 at 3390.
void frmAdvancedTrackForm::Form_Resize()
{
    if (WindowState() == forms::vbMinimized)
        return;
    const float innerHeight = ScaleHeight(), innerWidth = ScaleWidth();
    // The limit lies just above the margin taken off, so the table's height stays positive, at
    // least 35 twips. In a lower window the table keeps the height it had.
    if (innerHeight > kMinInnerHeight)
        trackView.Move(trackView.Left(), trackView.Top(), trackView.Width(), innerHeight - kTableTopMargin);
    if (innerWidth > kMinInnerWidth)
        trackView.Move(trackView.Left(), trackView.Top(), innerWidth - kSideMargin, trackView.Height());
    Frame1.Move(Frame1.Left(), trackView.Top() + trackView.Height() + 10, innerWidth - kSideMargin, Frame1.Height());
    Frame2.Move(Frame2.Left(), Frame1.Top() + Frame1.Height(), innerWidth - kSideMargin, Frame2.Height());
}

void frmAdvancedTrackForm::trackView_DblClick()
{
    const std::string path = chosenPath();
    // List rows count from 1. With several rows selected the map is centred on each in turn, so
    // the lowest selected row is the one it is left on.
    for (int i = 1; i <= trackView.ListItems.Count(); ++i) {
        forms::ListItem& row = trackView.ListItems(i);
        if (!row.Selected())
            continue;
        const int32_t track = std::stoi(row.Key().substr(1));
        CentreMapOnPoint(path, track, kWholeTrack);
    }
}

void frmAdvancedTrackForm::trackView_ColumnClick(forms::ColumnHeader& column)
{
    const int clicked = column.SubItemIndex();
    // A second click on the same column turns the order round, and another column starts
    // ascending. Taking the order from 1 works because ascending and descending are 0 and 1.
    sortOrder_ = clicked == sortColumn_ ? 1 - sortOrder_ : forms::lvwAscending;
    const std::string& caption = column.Text();
    if (caption == "Track #")
        SortListByUnitValue(trackView, clicked, sortOrder_, 0);
    else if (caption == "Num Points")
        SortListByNumber(trackView, clicked, sortOrder_);
    else {
        trackView.SortKey(clicked);
        trackView.SortOrder(sortOrder_);
        // Sorting is switched on and straight off again, so that the click sorts the present rows
        // once and leaves no lasting sort behind.
        trackView.Sorted(true);
        trackView.Sorted(false);
    }
    sortColumn_ = clicked;
}

void OpenAdvancedTrackTools(bool everySelectedRow)
{
    if (LayerCount <= 0) {
        forms::MsgBox("Please load a file before selecting Advanced Track Tools.", forms::vbCritical);
        return;
    }
    frmAdvancedTrackForm& window = *frmAdvancedTrack;
    // A window already open still holds the files from the last call, which would otherwise be
    // listed twice.
    if (window.Visible()) {
        window.hiddenfilenames.Clear();
        window.LayerCombo.Clear();
    }
    // Both lists are filled in the same pass, which gives a name and its path the same index. The
    // loop stops at the smaller of LayerCount and the size of Layers, so it never reads past the
    // end should the two differ.
    for (int i = 0; i < LayerCount && i < static_cast<int>(Layers.size()); ++i) {
        window.hiddenfilenames.AddItem(Layers[static_cast<size_t>(i)].Path);
        window.LayerCombo.AddItem(Layers[static_cast<size_t>(i)].Name);
    }
    window.Show(forms::vbModeless);
    // The first file is the fallback for when no loaded file is selected in the main window.
    window.LayerCombo.ListIndex(0);
    // The file picked in the loaded-file list: the selected row lowest in the list.
    selectListedTrackFile(window, false);
    // Brings the path label and the track list in line with the file now chosen.
    window.LayerCombo_Click();
    // From the file row's own menu every selected row is chosen in turn, the topmost last.
    if (everySelectedRow)
        selectListedTrackFile(window, true);
}

// Passes one listed track on to the window. The test comes before the window is used, so a row
// that arrives after it was closed is dropped.
void AddAdvancedTrackRow(const EventArgs& track)
{
    if (forms::IsFormLoaded(frmAdvancedTrack))
        frmAdvancedTrack->addTrackRow(track);
}

void FollowUndoInAdvancedTrackTools()
{
    if (forms::IsFormLoaded(frmAdvancedTrack))
        frmAdvancedTrack->editUndone();
}

} // namespace mapwright
