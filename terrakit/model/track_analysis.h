#pragma once
// The moving test and the elevation smoothing that statistics, the renderer and the analysis
// tools share.
#include <cstdint>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// True when the step from a to b is faster than displaySettings.minSpeed, or when both points
// carry the same time (fractions included); a speed equal to minSpeed is stopped.
bool isMoving(const TrackPoint& a, const TrackPoint& b);

// Whether a point took part in the track with an elevation of its own: deleted points and
// points the file gave no elevation hold none.
inline bool hasMeasuredElevation(const TrackPoint& p) { return !p.isDeleted() && p.ele != kNoElevation; }

// Whether a list flagged with elevations has a point that holds one: a reader may set the flag for
// a format with room for elevations the file left empty.
bool anyPointMeasured(const PointList& list);

// Whether every point of a list flagged with elevations holds one: its elevations can then be
// smoothed point by point (windowMeanElevation) without a copy.
bool everyPointMeasured(const PointList& list);

// The mean elevation of points[k - halfWidth .. k + halfWidth], the window cut at both ends. Only
// for points that all hold an elevation (everyPointMeasured).
double windowMeanElevation(const std::vector<TrackPoint>& points, size_t k, int halfWidth);

// Carries a track's elevations across its gaps. values holds one value per point, read only at the
// points with a measured elevation (their own, or smoothed); walk lists the points that take part
// in the track, in track order. Each of them without a measured elevation that lies between two
// measured ones gets the value on the straight line, along the track, between them: a gap then
// adds no climb of its own and its steps take the grade of the measured points that bound it.
// Returns which points hold a value: those before the first and after the last measured point of
// the walk, and those not walked, hold none.
std::vector<uint8_t> bridgeElevationGaps(
    const std::vector<TrackPoint>& points, const std::vector<size_t>& walk, std::vector<double>& values);

// The indexes of the points that are not deleted, in order: the walk of a track as the profile
// and the smoothing take it.
std::vector<size_t> pointsNotDeleted(const std::vector<TrackPoint>& points);

// A track's elevations as its figures take them: one value per point, and which points hold one.
struct SmoothedElevations {
    std::vector<double> values;
    std::vector<uint8_t> known;
};

// The elevations of the walked points (see bridgeElevationGaps) with the gaps bridged first and
// then smoothed by a centred running mean over up to halfWidth walked points on either side that
// hold a value (the window shrinks at the first and the last of them): a steady ramp with a gap
// stays that ramp, however long the gap. Across a step many times longer than the steps around it,
// where the receiver recorded nothing, the window takes points on the straight line across the step
// at the spacing around it, so a ramp recorded with a lost fix stays that ramp too. A track whose
// walk holds every point, each measured, and no such step gets the values of windowMeanElevation.
SmoothedElevations smoothedAcrossGaps(
    const std::vector<TrackPoint>& points, const std::vector<size_t>& walk, int halfWidth);

// Whether successive points hold a step that smoothedAcrossGaps carries a window across: a track
// without one may be smoothed by windowMeanElevation alone.
bool holdsLongStep(const std::vector<TrackPoint>& points, int halfWidth);

// Fills out with a copy of list whose measured elevations are smoothed as above, over the points
// that are not deleted; points without an elevation keep none. 0. -1, with out untouched, when
// the list has no elevations.
int smoothProfile(const PointList& list, PointList& out, int halfWidth);

} // namespace terrakit
