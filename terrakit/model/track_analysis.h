#pragma once
// The moving test and the elevation smoothing that statistics, the renderer and the analysis
// tools share.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "terrakit/model/geodesy.h"
#include "terrakit/model/records.h"

namespace terrakit {

// True when the step from a to b is faster than displaySettings.minSpeed, or when both points
// carry the same time (fractions included); a speed equal to minSpeed is stopped.
bool isMoving(const TrackPoint& a, const TrackPoint& b);

// Whether a point took part in the track with an elevation of its own: points the walk does not
// take (TrackPoint::isWalked) and points the file gave no elevation hold none.
inline bool hasMeasuredElevation(const TrackPoint& p) { return p.isWalked() && p.ele != kNoElevation; }

// The index of the first point a walk takes (TrackPoint::isWalked), or points.size() when none.
size_t firstWalked(const std::vector<TrackPoint>& points);

// The indexes of the points a walk takes, in track order: the walk of a track as its length, its
// statistics, its climbs, its profile and the smoothing take it.
std::vector<size_t> walkedPoints(const std::vector<TrackPoint>& points);

// Whether a list flagged with elevations has a point that holds one: a reader may set the flag for
// a format with room for elevations the file left empty.
bool anyPointMeasured(const PointList& list);

// Whether every point of a list flagged with elevations holds one: its elevations can then be
// smoothed point by point (windowMeanElevation) without a copy.
bool everyPointMeasured(const PointList& list);

// The half-width of the window the statistics and the profile smooth their elevations over.
inline constexpr int kFiguresHalfWidth = 2;

// The mean elevation of points[k - halfWidth .. k + halfWidth], the window cut at both ends. Only
// for points that all hold an elevation (everyPointMeasured). Inline: walks call it for every point.
inline double windowMeanElevation(const std::vector<TrackPoint>& points, size_t k, int halfWidth)
{
    // The figures' own window away from the ends, summed without a loop: the same sums in the same
    // order.
    static_assert(kFiguresHalfWidth == 2, "the sum below takes two points on either side");
    if (halfWidth == kFiguresHalfWidth && k >= 2 && k + 2 < points.size()) {
        const TrackPoint* p = points.data() + k;
        double sum = 0;
        sum += p[-2].ele;
        sum += p[-1].ele;
        sum += p[0].ele;
        sum += p[1].ele;
        sum += p[2].ele;
        return sum / 5.0;
    }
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

// A step more than this many times as long as the longest step around it is a stretch the receiver
// recorded nothing of (a tunnel, a lost fix), not a change of pace.
inline constexpr double kLongStepFactor = 8;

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
    // The smoothed elevation of point k; k never goes back along the track. Always inline: a walk
    // asks it for every point.
    [[gnu::always_inline]] double at(size_t k)
    {
        const size_t endStep = std::min(k + w_, steps_);
        while (decided_ < endStep)
            decideNext();
        if (k >= longReach_)
            return windowMeanElevation(points_, k, static_cast<int>(w_));
        return acrossLongSteps(k);
    }
    // The length of the step from point s to point s + 1 (metres), for s from two half-widths
    // before the last point asked of at() on.
    double stepLength(size_t s)
    {
        while (measured_ <= s)
            measureNext();
        return lengths_[s & mask_];
    }

private:
    void measureNext()
    {
        lengths_[measured_ & mask_] = pointDistance(points_[measured_], points_[measured_ + 1]);
        ++measured_;
    }
    // Steps are decided in order, each once the steps a window around it reaches are measured.
    void decideNext()
    {
        const size_t s = decided_++;
        if (measured_ == s)
            measureNext();
        const bool isLong = mayBeLong(s) && decideLong(s);
        longSteps_[s & mask_] = isLong ? 1 : 0;
        if (isLong)
            longReach_ = s + w_ + 1;
    }
    // A step no more than kLongStepFactor times the step before it is no long step whatever the
    // steps around it: one comparison settles nearly every step. The first step has none before it.
    bool mayBeLong(size_t s) const
    {
        return s == 0 || !(lengths_[s & mask_] <= kLongStepFactor * lengths_[(s - 1) & mask_]);
    }
    // The whole test of step s against every step a window around it reaches.
    bool decideLong(size_t s);
    bool longStep(size_t s) const { return longSteps_[s & mask_] != 0; }
    double acrossLongSteps(size_t k);
    // Fills across_ with the values a window takes across long step s.
    void lineAcross(size_t s);

    const std::vector<TrackPoint>& points_;
    size_t w_;
    size_t steps_; // the track's steps, one fewer than its points
    // The steps kept: the last mask_ + 1 measured, and whether each is long.
    size_t mask_ = 0;
    std::vector<double> lengths_;
    std::vector<uint8_t> longSteps_;
    size_t measured_ = 0, decided_ = 0;
    // The first point whose window reaches no long step decided so far.
    size_t longReach_ = 0;
    std::vector<double> across_, before_, after_;
};

// Fills out with a copy of list whose measured elevations are smoothed as above, over the points
// walked; points without an elevation keep none. 0. -1, with out untouched, when
// the list has no elevations.
int smoothProfile(const PointList& list, PointList& out, int halfWidth);

} // namespace terrakit
