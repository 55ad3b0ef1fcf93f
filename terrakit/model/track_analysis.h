#pragma once
// The moving test and the elevation smoothing that statistics, the renderer and the analysis
// tools share.
#include <algorithm>
#include <cstddef>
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
// for points that all hold an elevation (everyPointMeasured). Inline: walks call it for every point.
inline double windowMeanElevation(const std::vector<TrackPoint>& points, size_t k, int halfWidth)
{
    const size_t w = static_cast<size_t>(std::max(halfWidth, 0));
    const size_t from = k >= w ? k - w : 0;
    const size_t to = std::min(points.size() - 1, k + w);
    double sum = 0;
    for (size_t i = from; i <= to; ++i)
        sum += points[i].ele;
    return sum / static_cast<double>(to - from + 1);
}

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

// The values smoothedAcrossGaps gives a track whose every point holds a measured elevation
// (everyPointMeasured), worked out point by point from the steps around each, long steps
// included, in place of arrays as long as the track: for a walk along a long track. Each step's
// length (pointDistance) is measured once and kept while the walk is near it, so a walk that also
// adds up the distance takes it from here.
class StreamedSmoothing {
public:
    // points must outlive this and hold at least one point.
    StreamedSmoothing(const std::vector<TrackPoint>& points, int halfWidth);
    // The smoothed elevation of point k; k never goes back along the track.
    double at(size_t k)
    {
        const size_t firstStep = k >= w_ ? k - w_ : 0;
        const size_t endStep = std::min(k + w_, points_.size() - 1);
        if (endStep > decided_)
            decideThrough(endStep - 1);
        // The long steps are decided in order: one inside k's window is the last one found.
        if (lastLongStep_ == kNoStep || lastLongStep_ < firstStep)
            return windowMeanElevation(points_, k, static_cast<int>(w_));
        return acrossLongSteps(k);
    }
    // The length of the step from point s to point s + 1 (metres), for s from two half-widths
    // before the last point asked of at() on.
    double stepLength(size_t s)
    {
        if (s >= measured_)
            measureThrough(s);
        return lengths_[s & mask_];
    }

private:
    static constexpr size_t kNoStep = static_cast<size_t>(-1);
    void measureThrough(size_t s);
    void decideThrough(size_t s);
    bool longStep(size_t s) const { return longSteps_[s & mask_] != 0; }
    double acrossLongSteps(size_t k);
    // Fills across_ with the values a window takes across long step s.
    void lineAcross(size_t s);

    const std::vector<TrackPoint>& points_;
    size_t w_;
    // The steps kept: the last mask_ + 1 measured, and whether each is long.
    size_t mask_ = 0;
    std::vector<double> lengths_;
    std::vector<uint8_t> longSteps_;
    size_t measured_ = 0, decided_ = 0;
    size_t lastLongStep_ = kNoStep;
    std::vector<double> across_, before_, after_;
};

// Fills out with a copy of list whose measured elevations are smoothed as above, over the points
// that are not deleted; points without an elevation keep none. 0. -1, with out untouched, when
// the list has no elevations.
int smoothProfile(const PointList& list, PointList& out, int halfWidth);

} // namespace terrakit
