/*
 * Decides by speed whether a step between two points is movement, and smooths elevation profiles
 * with a moving average.
 */
#include "terrakit/analysis/track_analysis.h"

#include <algorithm>
#include <cmath>

#include "terrakit/display_settings.h"
#include "terrakit/model/geodesy.h"

namespace terrakit {

bool isMoving(const TrackPoint& a, const TrackPoint& b)
{
    const double seconds = std::fabs((static_cast<double>(b.time) + b.fraction) - (static_cast<double>(a.time) + a.fraction));
    // Without elapsed time there is no speed to divide out, so the step counts as moving.
    if (seconds == 0)
        return true;
    return pointDistance(a, b) / seconds > displaySettings.minSpeed.load();
}

int smoothProfile(const PointList& list, PointList& out, int halfWidth)
{
    if (!list.hasEle)
        return -1;
    out = list;
    // Averages read the untouched input, so out must be another object than list.
    const auto& source = list.points;
    const auto count = static_cast<long long>(source.size());
    const long long w = std::max(halfWidth, 0);
    for (long long k = 0; k < count; ++k) {
        const long long from = std::max(0LL, k - w);
        const long long to = std::min(count - 1, k + w);
        double sum = 0;
        for (long long i = from; i <= to; ++i)
            sum += source[static_cast<size_t>(i)].ele;
        // The window shrinks at the ends: with halfWidth 2, point 0 averages three values and
        // point 1 four.
        out.points[static_cast<size_t>(k)].ele = sum / static_cast<double>(to - from + 1);
    }
    return 0;
}

} // namespace terrakit
