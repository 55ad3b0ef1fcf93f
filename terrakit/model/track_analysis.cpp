#include "terrakit/model/track_analysis.h"

#include <algorithm>
#include <cmath>

#include "terrakit/core/display_settings.h"
#include "terrakit/model/geodesy.h"

namespace terrakit {

bool isMoving(const TrackPoint& a, const TrackPoint& b)
{
    const double seconds =
        std::fabs((static_cast<double>(b.time) + b.fraction) - (static_cast<double>(a.time) + a.fraction));
    if (seconds == 0)
        return true;
    return pointDistance(a, b) / seconds > displaySettings.minSpeed.load();
}

double windowMeanElevation(const std::vector<TrackPoint>& points, size_t k, int halfWidth)
{
    const size_t w = static_cast<size_t>(std::max(halfWidth, 0));
    const size_t from = k >= w ? k - w : 0;
    const size_t to = std::min(points.size() - 1, k + w);
    double sum = 0;
    for (size_t i = from; i <= to; ++i)
        sum += points[i].ele;
    return sum / static_cast<double>(to - from + 1);
}

int smoothProfile(const PointList& list, PointList& out, int halfWidth)
{
    if (!list.hasEle)
        return -1;
    out = list;
    for (size_t k = 0; k < list.points.size(); ++k)
        out.points[k].ele = windowMeanElevation(list.points, k, halfWidth);
    return 0;
}

} // namespace terrakit
