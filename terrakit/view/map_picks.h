#pragma once
// Matching a click or a hover to what is drawn under it: the nearest track point, track
// segment or waypoint, measured in degrees, and whether it lies near enough to count.
//
// Map distance is the square root of the squared latitude and longitude differences, with no
// allowance for the meridians' convergence: picks only compare distances near the cursor.
// UI thread; reads layers, the visible area (viewBounds) and the current tile set.
#include <cstdint>
#include <limits>

#include "terrakit/model/records.h"

namespace terrakit {

enum class PickKind : uint8_t { None = 0, TrackPoint = 1, Waypoint = 2, PhotoWaypoint = 3 };

// Who asks: the tolerance and the scan order depend on it.
enum class PickUse {
    PointPress, // the left press of the point mode
    QueryHover, // the hover of the query mode
    ChoiceList, // the right-click list of choices (waypoints scanned before tracks)
};

struct MapPick {
    PickKind kind = PickKind::None;
    int32_t layer = -1, track = -1, point = -1;
    // Map degrees; a waypoint's weighted (a fifth of its distance) so that it wins over track
    // points up to five times nearer.
    double distance = std::numeric_limits<double>::infinity();
};

inline constexpr double kWaypointPickWeight = 0.2;
inline constexpr int kPointPickFactor = 10;
inline constexpr int kSegmentPickFactor = 20;

double mapDistance(const TrackPoint& p, double lat, double lon);
// The track's bounds meet the visible area (viewBounds); touching counts.
bool trackInView(const Track& track);
// The map distance from (lat, lon) to the segment a-b, in the plane of latitude and longitude.
double segmentDistance(const TrackPoint& a, const TrackPoint& b, double lat, double lon);
// factor x the current tile set's tile pixel in degrees ÷ zoomRatio.
double pickTolerance(int factor);

// The nearest track point or waypoint of the enabled layers; among equal distances the first
// met (layer order, then tracks before waypoints, or waypoints first for the choice list, then
// index order). Deleted points, switched-off tracks or waypoints and tracks wholly outside the
// visible area are never met.
MapPick findNearestPoint(double lat, double lon, PickUse use);
// The nearest track segment under the same rules; point is the segment's first point.
MapPick findNearestSegment(double lat, double lon);
// The pick is near enough for its use (strictly below the tolerance, weighted by its kind).
bool pickAccepted(const MapPick& pick, PickUse use);
bool segmentPickAccepted(const MapPick& pick);

} // namespace terrakit
