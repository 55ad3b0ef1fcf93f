#pragma once
// Angles between track positions: the turn at a vertex, the grid bearing of a step and the
// great-circle bearing between two positions.
#include "terrakit/model/records.h"

namespace terrakit {

// The angle at p2 between the directions to p1 and to p3, in radians (0 to pi), from eastings
// and northings; 0 when either neighbour lies on p2.
double vertexAngle(const TrackPoint& p1, const TrackPoint& p2, const TrackPoint& p3);
// The grid bearing of the step from p1 to p2: radians clockwise from grid north, 0 to 2 pi.
double turnAngle(const TrackPoint& p1, const TrackPoint& p2);
// The great-circle bearing from p1 to p2 in degrees, from latitudes and longitudes, 0 to 360.
double computeBearing(const TrackPoint& p1, const TrackPoint& p2);

} // namespace terrakit
