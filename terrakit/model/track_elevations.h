#pragma once
// A track's elevations as its figures take them: the statistics and the profile both walk a track
// through this one shape, at(k) and stepTo(previous, k).
#include <cstddef>
#include <optional>
#include <vector>

#include "terrakit/model/geodesy.h"
#include "terrakit/model/records.h"
#include "terrakit/model/track_analysis.h"

namespace terrakit {

// The elevations of a track's points smoothed over kFiguresHalfWidth walked points on either side,
// with the step lengths between them. A track whose every point holds an elevation is smoothed point
// by point as the walk goes (StreamedSmoothing, each step measured once for the smoothing and the
// distance alike); any other is smoothed aside with its gaps bridged (smoothedAcrossGaps). Before
// the first and after the last measured point, and on a list without elevations, none is known.
class TrackElevations {
public:
    // list must outlive this.
    explicit TrackElevations(const PointList& list);

    // Point k's elevation, for k in order along the walk.
    std::optional<double> at(size_t k)
    {
        if (streamed_)
            return streamed_->at(k);
        if (smoothed_.known.empty() || !smoothed_.known[k])
            return std::nullopt;
        return smoothed_.values[k];
    }
    // The length of the walk's step to point k from previous, the point it took before k (point
    // k - 1 wherever every point holds an elevation).
    double stepTo(const TrackPoint& previous, size_t k)
    {
        return streamed_ ? streamed_->stepLength(k - 1) : pointDistance(previous, points_[k]);
    }

private:
    const std::vector<TrackPoint>& points_;
    std::optional<StreamedSmoothing> streamed_;
    SmoothedElevations smoothed_;
};

} // namespace terrakit
