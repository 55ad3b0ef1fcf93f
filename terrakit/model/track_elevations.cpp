/*
 * Chooses once, at construction, between streaming the smoothing and computing it whole.
 */
#include "terrakit/model/track_elevations.h"

namespace terrakit {

TrackElevations::TrackElevations(const PointList& list) : points_(list.points)
{
    // Returning here leaves both sources empty, so at() yields nullopt.
    if (!list.hasEle || list.points.empty())
        return;
    if (everyPointMeasured(list))
        streamed_.emplace(list.points, kFiguresHalfWidth);
    else
        smoothed_ = smoothedAcrossGaps(list.points, walkedPoints(list.points), kFiguresHalfWidth);
}

} // namespace terrakit
