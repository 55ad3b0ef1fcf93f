#pragma once
// Whether a position lies inside a polygon of track points: the batch trip analysis's location
// polygons and the race check's speed zones.
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// 1 inside, 0 outside, by the crossing number on latitude (y) and longitude (x). The test
// point is rounded to single precision first, the polygon's points are not. An empty polygon
// contains nothing.
int pointInPolygon(const TrackPoint& point, const std::vector<TrackPoint>& polygon);

} // namespace terrakit
