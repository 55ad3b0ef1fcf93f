// The per-file window's editing commands on its rows: deleting points, waypoints and tracks,
// turning a point into a waypoint, opening the waypoint and track editors and a waypoint's link,
// and copying waypoints dragged from another per-file window.
//
// The control only flags what is deleted and renumbers the file's points, waypoints and tracks
// when it next compacts it; from then on a row kept from before would name another object. So
// every deleting command refills the lists it changed, which also compacts the file at once.
#include <string>
#include <vector>

#include "app/shell/control_call.h"
#include "app/text/form_helpers.h"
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

void frmTrackForm::mnuDelPoints_Click()
{
    const int32_t shown = points.ListItems.Count() > 0 ? pointTrackIndex(points, 1) : -1;
    {
        DeletionScope scope(points);
        const std::vector<int> selected = points.SelectedIndexes();
        for (auto i = selected.rbegin(); i != selected.rend(); ++i)
            deleteCall(fileArgument(), pointTrackIndex(points, *i), pointIndex(points, *i));
        deleteCall(fileArgument(), kCloseDeletionTrack, kCloseDeletionPoint);
        removeSelectedRows(points);
    }
    refillTracksKeepingLabel();
    if (shown >= 0 && tracks.ListItems.Find("a" + std::to_string(shown)))
        refillShownPoints(shown);
    else
        emptyPointList();
}

void frmTrackForm::mnuDelWp_Click()
{
    {
        DeletionScope scope(wpoints);
        for (int i = wpoints.ListItems.Count(); i >= 1; --i) {
            forms::ListItem& row = wpoints.ListItems(i);
            if (row.Selected() && RowKeyIndex(row) >= 0)
                deleteCall(fileArgument(), kFileWaypoints, RowKeyIndex(row));
        }
        deleteCall(fileArgument(), kCloseDeletionTrack, kCloseDeletionPoint);
        removeSelectedRows(wpoints);
    }
    refillWaypoints();
}

void frmTrackForm::mnuDeleteTrack_Click()
{
    const int32_t shown = points.ListItems.Count() > 0 ? pointTrackIndex(points, 1) : shownTrack_;
    int32_t shownAfter = shown;
    for (int i = tracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = tracks.ListItems(i);
        const int32_t index = RowKeyIndex(row);
        if (!row.Selected() || index < 0)
            continue;
        DeleteTrack(lblPath.Caption(), index);
        tracks.ListItems.Remove(i);
        if (index == shown)
            shownAfter = -1;
        else if (index < shown && shownAfter >= 0)
            --shownAfter;
    }
    refillTracksKeepingLabel();
    forms::ListItem* shownRow = shownAfter >= 0 ? tracks.ListItems.Find("a" + std::to_string(shownAfter)) : nullptr;
    if (!shownRow) {
        emptyPointList();
        shownTrack_ = -1;
        tracknamelbl.Caption("");
        return;
    }
    if (shownAfter != shown) {
        tracknamelbl.Caption("Track #" + std::to_string(shownAfter + 1) + " - " + shownRow->Text());
        refillShownPoints(shownAfter);
    }
}

void frmTrackForm::mnuConvWaypoint_Click()
{
    for (int i : points.SelectedIndexes())
        CallControl("convertTrackPointToWaypoint",
            {TextArg(fileArgument()), I4Arg(pointTrackIndex(points, i)), I4Arg(pointIndex(points, i))});
}

void frmTrackForm::mnuEdWp_Click()
{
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
    const std::string from = source->fileArgument();
    const std::string to = fileArgument();
    for (const std::string& key : Data.keys) {
        const forms::ListItem* row = source->wpoints.ListItems.Find(key);
        if (!row)
            continue;
        makeCurrentTarget();
        CallControl("copyWaypoint", {TextArg(from), TextArg(to), I4Arg(RowKeyIndex(*row))});
    }
}

} // namespace mapwright
