#pragma once
// The moving test and the elevation smoothing that statistics, the renderer and the analysis
// tools share.
#include "terrakit/model/records.h"

namespace terrakit {

// True when the step from a to b is faster than displaySettings.minSpeed, or when both points
// carry the same time (fractions included); a speed equal to minSpeed is stopped.
bool isMoving(const TrackPoint& a, const TrackPoint& b);

// The mean elevation of points[k - halfWidth .. k + halfWidth], the window cut at both ends.
double windowMeanElevation(const std::vector<TrackPoint>& points, size_t k, int halfWidth);

// Fills out with a copy of list whose elevations are the mean over each point and up to
// halfWidth points on either side (the window shrinks at the ends); 0. -1, with out untouched,
// when the list has no elevations.
int smoothProfile(const PointList& list, PointList& out, int halfWidth);

} // namespace terrakit
