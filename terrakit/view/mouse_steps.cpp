/*
 * Gives the mouse handlers a shared way to report text, to find the track segment nearest a
 * position and to turn a pick into the selection. A pick is selected by pointing slot 0 of
 * selectedPoints at the layer's own data and then copying that position to savedPoints. A drag
 * offsets from those copies, so they have to be taken after the selection is set and before the
 * points move.
 */
#include "terrakit/view/mouse_steps.h"

#include "terrakit/core/events.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/view/map_edits.h"
#include "terrakit/view/status_message.h"

namespace terrakit {

void tellStatus(const std::string& text, uint32_t durationMs)
{
    raise(EventId::updateStatusBar, text);
    showStatusMessage(text, durationMs);
}

SegmentPick nearestTrackSegment(double lat, double lon, bool visibleOnly)
{
    SegmentPick best;
    for (size_t l = 0; l < layers.size(); ++l) {
        const Layer& layer = layers[l];
        if (!layer.enabled)
            continue;
        for (size_t t = 0; t < layer.tracks.size(); ++t) {
            const Track& track = layer.tracks[t];
            if (visibleOnly && !trackInView(track))
                continue;
            const std::vector<TrackPoint>& points = track.list.points;
            // Writing i + 1 < size keeps an empty list from wrapping below zero; a single point
            // forms no segment.
            for (size_t i = 0; i + 1 < points.size(); ++i) {
                if (points[i].isDeleted())
                    continue;
                const double d = segmentDistance(points[i], points[i + 1], lat, lon);
                // On equal distances the segment found first stays; point is the index of the
                // segment's first end.
                if (d < best.distance)
                    best = {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(i), d};
            }
        }
    }
    return best;
}

void selectPickedPoint(const MapPick& pick, bool keepWaypointIndex)
{
    Layer& layer = layers[static_cast<size_t>(pick.layer)];
    if (selection.selectedPoints.empty())
        selection.selectedPoints.resize(1);
    selection.selectedLayerIndex = pick.layer;
    selection.hoverWaypoint = nullptr;
    if (pick.kind == PickKind::TrackPoint) {
        selection.selectionKind = kTrackPointSelection;
        selection.selectedTrackIndex = pick.track;
        selection.selectedPointIndex = pick.point;
        selection.selectedPoints[0] =
            &layer.tracks[static_cast<size_t>(pick.track)].list.points[static_cast<size_t>(pick.point)];
    } else {
        Waypoint& waypoint = layer.waypoints[static_cast<size_t>(pick.point)];
        selection.selectedTrackIndex = -1;
        selection.selectedPointIndex = keepWaypointIndex ? pick.point : -1;
        // This points into the layer's waypoint array, so it holds only while that array is not
        // reallocated.
        selection.selectedPoints[0] = &waypoint.position;
        selection.selectionKind = pick.kind == PickKind::PhotoWaypoint ? kPhotoSelection : kWaypointSelection;
        if (pick.kind == PickKind::PhotoWaypoint)
            selection.hoverWaypoint = &waypoint;
    }
    layer.selected = 1;
    selection.numSelected = 1;
    saveSelectedPoints();
}

void saveSelectedPoints()
{
    const size_t count =
        std::min(static_cast<size_t>(std::max(selection.numSelected, 0)), selection.selectedPoints.size());
    edits.savedPoints.resize(count);
    // A null entry is skipped but keeps its place, so index i means the same point in both arrays.
    for (size_t i = 0; i < count; ++i)
        if (selection.selectedPoints[i])
            edits.savedPoints[i] = *selection.selectedPoints[i];
    edits.numSavedPoints = static_cast<int32_t>(count);
}

} // namespace terrakit
