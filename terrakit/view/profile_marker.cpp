/*
 * Walks a track's undeleted points, adding up their distances until the segment that contains the
 * wanted distance is found.
 */
#include "terrakit/view/profile_marker.h"

#include "terrakit/model/geodesy.h"

namespace terrakit {

double profileIndexAtDistance(const PointList& list, double metres)
{
    int previous = -1;
    double covered = 0;
    for (int i = 0; i < list.count(); ++i) {
        const TrackPoint& point = list.points[static_cast<size_t>(i)];
        if (point.isDeleted())
            continue;
        if (previous < 0) {
            if (metres <= 0)
                return i;
            previous = i;
            continue;
        }
        const double step = pointDistance(list.points[static_cast<size_t>(previous)], point);
        // If point 4 lies at 300 m and the next at 400 m, 325 m gives 4.25.
        if (metres < covered + step)
            return previous + (step > 0 ? (metres - covered) / step : 0.0);
        covered += step;
        previous = i;
    }
    return previous < 0 ? 0.0 : previous;
}

} // namespace terrakit
