// The per-file window's editing commands on its rows: deleting points, waypoints and tracks,
// turning a point into a waypoint, opening the waypoint and track editors and a waypoint's link,
// and copying waypoints dragged from another per-file window.
//
// The control only flags what is deleted, so that Undo brings it back, and renumbers the file's
// points, waypoints and tracks when it next compacts it. A deletion therefore only takes its rows
// out of the lists; before the next command names rows to the control, the window brings its rows
// to the compacted file's numbers (FlaggedRows), and Undo fills the lists again.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/text/form_helpers.h"
#include "app/text/unit_text.h"
#include "app/trackwin/frmTrack.h"
#include "app/trackwin/track_calls.h"
#include "app/trackwin/track_property_editor.h"
#include "app/trackwin/wp_dialog.h"

namespace mapwright {
namespace {

constexpr int kHourglass = 1;
constexpr int kArrow = 0;
// deletePoint's closing call: recompute the file and repaint the map.
constexpr int32_t kCloseDeletionTrack = 0;
constexpr int32_t kCloseDeletionPoint = -1;

// The cells of a point row (1-based), read where the row lives.
int32_t pointTrackIndex(const forms::ListView& points, int row)
{
    return static_cast<int32_t>(std::atol(points.CellText(row, 0).c_str()) - 1);
}

int32_t pointIndex(const forms::ListView& points, int row)
{
    return static_cast<int32_t>(std::atol(points.CellText(row, 1).c_str()) - 1);
}

void removeSelectedRows(forms::ListView& list)
{
    const std::vector<int> selected = list.SelectedIndexes();
    for (auto i = selected.rbegin(); i != selected.rend(); ++i)
        list.ListItems.Remove(*i);
}

void deleteCall(const std::string& file, int32_t track, int32_t point)
{
    CallControl("deletePoint", {TextArg(file), I4Arg(track), I4Arg(point)});
}

// Disables the list and shows the hourglass while a deletion runs.
class DeletionScope {
public:
    explicit DeletionScope(forms::ListView& list) : list_(list)
    {
        list_.Enabled(false);
        SetCursorMode(kHourglass);
    }
    ~DeletionScope()
    {
        SetCursorMode(kArrow);
        forms::IgnoreErrors([this] { list_.Enabled(true); });
    }
    DeletionScope(const DeletionScope&) = delete;
    DeletionScope& operator=(const DeletionScope&) = delete;

private:
    forms::ListView& list_;
};

} // namespace

void frmTrackForm::refillTracksKeepingLabel()
{
    const std::string label = tracknamelbl.Caption();
    tracks.ListItems.Clear();
    makeCurrentTarget();
    RequestLayerRows(fileArgument(), LayerRows::TracksOnly);
    tracknamelbl.Caption(label);
}

void frmTrackForm::refillWaypoints()
{
    wpoints.ListItems.Clear();
    makeCurrentTarget();
    RequestTrackRows(fileArgument(), kFileWaypoints);
}

int32_t frmTrackForm::trackShown() const
{
    return points.ListItems.Count() > 0 ? pointTrackIndex(points, 1) : shownTrack_;
}

void frmTrackForm::bringRowsInStep()
{
    if (!flagged_.any())
        return;
    const FlaggedRows flagged = std::exchange(flagged_, {});
    std::set<int32_t> chosenTracks, chosenWaypoints;
    std::set<std::pair<int32_t, int32_t>> chosenPoints;
    for (int i : tracks.SelectedIndexes())
        chosenTracks.insert(flagged.trackAfter(RowKeyIndex(tracks.ListItems(i))));
    for (int i : wpoints.SelectedIndexes())
        chosenWaypoints.insert(flagged.waypointAfter(RowKeyIndex(wpoints.ListItems(i))));
    for (int i : points.SelectedIndexes())
        chosenPoints.insert(flagged.pointAfter(pointTrackIndex(points, i), pointIndex(points, i)));
    const int32_t shown = trackShown() >= 0 ? flagged.trackAfter(trackShown()) : -1;
    const bool waypointsListed = wpoints.ListItems.Count() > 0 || flagged.anyWaypoint();

    refillTracksKeepingLabel();
    if (waypointsListed)
        refillWaypoints();
    if (forms::ListItem* row = shown >= 0 ? tracks.ListItems.Find("a" + std::to_string(shown)) : nullptr) {
        tracknamelbl.Caption("Track #" + std::to_string(shown + 1) + " - " + row->Text());
        refillShownPoints(shown);
    } else {
        emptyPointList();
        shownTrack_ = -1;
        tracknamelbl.Caption("");
    }
    for (int i = 1; i <= tracks.ListItems.Count(); ++i)
        if (chosenTracks.count(RowKeyIndex(tracks.ListItems(i))))
            tracks.ListItems(i).Selected(true);
    for (int i = 1; i <= wpoints.ListItems.Count(); ++i)
        if (chosenWaypoints.count(RowKeyIndex(wpoints.ListItems(i))))
            wpoints.ListItems(i).Selected(true);
    for (int i = 1; i <= points.ListItems.Count() && !chosenPoints.empty(); ++i)
        if (chosenPoints.count({pointTrackIndex(points, i), pointIndex(points, i)}))
            points.ListItems(i).Selected(true);
}

void frmTrackForm::editUndone()
{
    if (!flagged_.any())
        return;
    // Undo gives the file back every object flagged: the numbers are those the rows had before
    // the deletions, and the lists are filled again in full.
    const bool waypointsListed = wpoints.ListItems.Count() > 0 || flagged_.anyWaypoint();
    flagged_ = {};
    refillTracksKeepingLabel();
    if (waypointsListed)
        refillWaypoints();
    if (shownTrack_ >= 0 && tracks.ListItems.Find("a" + std::to_string(shownTrack_)))
        refillShownPoints(shownTrack_);
}

void frmTrackForm::mnuDelPoints_Click()
{
    bringRowsInStep();
    const int32_t shown = trackShown();
    DeletionScope scope(points);
    const std::vector<int> selected = points.SelectedIndexes();
    for (auto i = selected.rbegin(); i != selected.rend(); ++i) {
        deleteCall(fileArgument(), pointTrackIndex(points, *i), pointIndex(points, *i));
        flagged_.point(pointTrackIndex(points, *i), pointIndex(points, *i));
    }
    deleteCall(fileArgument(), kCloseDeletionTrack, kCloseDeletionPoint);
    removeSelectedRows(points);
    forms::ListItem* row = shown >= 0 ? tracks.ListItems.Find("a" + std::to_string(shown)) : nullptr;
    if (!row)
        return;
    const int32_t left = trackPointCount(shown) - flagged_.pointsOf(shown);
    // A track without points is dropped with the compaction, as a deleted track is.
    if (left <= 0) {
        flagged_.track(shown);
        tracks.ListItems.Remove(row->Index());
        shownTrack_ = -1;
        tracknamelbl.Caption("");
    } else {
        // The row shows the track as it now is; a refill would compact the file and lose the Undo.
        row->SubItems(1, FormatDistance(SendDebugCommand(DebugCommand::TrackLength, fileArgument(), shown)));
        row->SubItems(2, std::to_string(left));
    }
}

void frmTrackForm::mnuDelWp_Click()
{
    bringRowsInStep();
    DeletionScope scope(wpoints);
    for (int i = wpoints.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = wpoints.ListItems(i);
        if (row.Selected() && RowKeyIndex(row) >= 0) {
            deleteCall(fileArgument(), kFileWaypoints, RowKeyIndex(row));
            flagged_.waypoint(RowKeyIndex(row));
        }
    }
    deleteCall(fileArgument(), kCloseDeletionTrack, kCloseDeletionPoint);
    removeSelectedRows(wpoints);
}

void frmTrackForm::mnuDeleteTrack_Click()
{
    bringRowsInStep();
    const int32_t shown = trackShown();
    for (int i = tracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = tracks.ListItems(i);
        const int32_t index = RowKeyIndex(row);
        if (!row.Selected() || index < 0)
            continue;
        DeleteTrack(lblPath.Caption(), index);
        flagged_.track(index);
        tracks.ListItems.Remove(i);
        if (index == shown) {
            emptyPointList();
            shownTrack_ = -1;
            tracknamelbl.Caption("");
        }
    }
}

void frmTrackForm::mnuConvWaypoint_Click()
{
    bringRowsInStep();
    for (int i : points.SelectedIndexes())
        CallControl("convertTrackPointToWaypoint",
            {TextArg(fileArgument()), I4Arg(pointTrackIndex(points, i)), I4Arg(pointIndex(points, i))});
}

void frmTrackForm::mnuEdWp_Click()
{
    bringRowsInStep();
    for (int i = 1; i <= wpoints.ListItems.Count(); ++i) {
        forms::ListItem& row = wpoints.ListItems(i);
        const int32_t index = RowKeyIndex(row);
        if (!row.Selected() || index < 0)
            continue;
        RequestWaypointEdit(fileArgument(), index);
    }
}

void frmTrackForm::mnuGotoURL_Click()
{
    for (int i = 1; i <= wpoints.ListItems.Count(); ++i) {
        forms::ListItem& row = wpoints.ListItems(i);
        if (!row.Selected())
            continue;
        const std::string link = row.SubItems(WPurlIndex);
        if (!link.empty())
            OpenFileLink(link);
    }
}

void frmTrackForm::mnuTrackProps_Click()
{
    bringRowsInStep();
    for (int i = 1; i <= tracks.ListItems.Count(); ++i) {
        forms::ListItem& row = tracks.ListItems(i);
        const int32_t index = RowKeyIndex(row);
        if (!row.Selected() || index < 0)
            continue;
        RequestTrackProperties(lblPath.Caption(), index);
        return;
    }
}

void frmTrackForm::wpoints_OLEDragDrop(forms::DataObject& Data)
{
    // Only rows dragged out of another open per-file window's waypoint list are copied; text
    // from other programs, or rows of a window closed since, carry no known source.
    frmTrackForm* source = nullptr;
    for (const TrackWindowEntry& entry : TrackWindows) {
        auto* window = dynamic_cast<frmTrackForm*>(entry.window.get());
        if (window && Data.source && &window->wpoints == Data.source)
            source = window;
    }
    if (!source || source == this)
        return;
    // The dragged rows' waypoints, in the numbers of the source file once it is compacted.
    std::vector<int32_t> dragged;
    for (const std::string& key : Data.keys)
        if (const forms::ListItem* row = source->wpoints.ListItems.Find(key))
            dragged.push_back(source->flagged_.waypointAfter(RowKeyIndex(*row)));
    source->bringRowsInStep();
    const std::string from = source->fileArgument();
    const std::string to = fileArgument();
    for (int32_t index : dragged) {
        if (index < 0)
            continue;
        makeCurrentTarget();
        CallControl("copyWaypoint", {TextArg(from), TextArg(to), I4Arg(index)});
    }
}

} // namespace mapwright
