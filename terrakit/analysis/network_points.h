#pragma once
// Point helpers of the trail network that other tools use too: the nearest point on a track and
// the thinning of a point list to its most telling points.
#include <cstddef>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// A thinned list keeps this many live points.
inline constexpr size_t kSimplifiedPointCount = 50;

struct PolylineNearest {
    TrackPoint point{};
    size_t segment = 0; // the index of the segment's first point
};
// The point of the polyline nearest p, each segment's nearest point measured on latitude and
// longitude (the first of equals). Fewer than two points: p itself on segment 0.
PolylineNearest nearestPointOnPolyline(const TrackPoint& p, const std::vector<TrackPoint>& points);
TrackPoint nearestPointOnTrack(const TrackPoint& p, const std::vector<TrackPoint>& points);

// Metres from live point i to the chord between the live points on either side of it; the
// caller makes sure there is one on each side.
double chordDeviation(size_t i, const std::vector<TrackPoint>& points);

// Flags points deleted, the one that deviates least from its neighbours' chord first, until
// kSimplifiedPointCount are left; the live ends stay. 0, or -1 (nothing changed) when the list
// has no live point.
int simplifyPointList(std::vector<TrackPoint>& points);

} // namespace terrakit
