#pragma once
// Steps the mouse handlers share: status texts, the nearest segment of the split, profile and
// merge picks, and making a point pick the selection.
#include <cstdint>
#include <limits>
#include <string>

#include "terrakit/model/records.h"
#include "terrakit/view/map_picks.h"

namespace terrakit {

// The host's status bar and the map's status message both show text.
void tellStatus(const std::string& text, uint32_t durationMs);

struct SegmentPick {
    int32_t layer = -1, track = -1, point = -1;
    double distance = std::numeric_limits<double>::infinity();
    bool found() const { return layer >= 0; }
};
// The nearest segment of the enabled layers' tracks whose first point is not flagged deleted,
// shown or not; visibleOnly keeps to tracks whose bounds meet the view.
SegmentPick nearestTrackSegment(double lat, double lon, bool visibleOnly);

// Makes the pick the one selected position (its layer flagged, its position saved for a move).
// keepWaypointIndex: the waypoint's index goes to selectedPointIndex (the hover), else -1.
void selectPickedPoint(const MapPick& pick, bool keepWaypointIndex);
// The selected positions copied to savedPoints.
void saveSelectedPoints();

} // namespace terrakit
