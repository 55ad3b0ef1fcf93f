#include "terrakit/model/track_analysis.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

bool anyPointMeasured(const PointList& list)
{
    return list.hasEle && std::any_of(list.points.begin(), list.points.end(), hasMeasuredElevation);
}

bool everyPointMeasured(const PointList& list)
{
    return list.hasEle && std::all_of(list.points.begin(), list.points.end(), hasMeasuredElevation);
}

std::vector<uint8_t> bridgeElevationGaps(
    const std::vector<TrackPoint>& points, const std::vector<size_t>& walk, std::vector<double>& values)
{
    std::vector<uint8_t> known(points.size(), 0);
    struct Unmeasured {
        size_t index;
        double along;
    };
    std::vector<Unmeasured> gap;
    std::optional<size_t> lastMeasured;
    const TrackPoint* previous = nullptr;
    double along = 0, alongLastMeasured = 0;
    for (size_t k : walk) {
        if (previous)
            along += pointDistance(*previous, points[k]);
        previous = &points[k];
        if (!hasMeasuredElevation(points[k])) {
            if (lastMeasured)
                gap.push_back({k, along});
            continue;
        }
        known[k] = 1;
        for (const Unmeasured& g : gap) {
            const double span = along - alongLastMeasured;
            const double share = span > 0 ? (g.along - alongLastMeasured) / span : 0;
            values[g.index] = values[*lastMeasured] + share * (values[k] - values[*lastMeasured]);
            known[g.index] = 1;
        }
        gap.clear();
        lastMeasured = k;
        alongLastMeasured = along;
    }
    return known;
}

SmoothedElevations smoothedAcrossGaps(
    const std::vector<TrackPoint>& points, const std::vector<size_t>& walk, int halfWidth)
{
    std::vector<double> bridged(points.size(), kNoElevation);
    for (size_t k : walk)
        bridged[k] = points[k].ele;
    SmoothedElevations out{std::vector<double>(points.size(), kNoElevation), {}};
    out.known = bridgeElevationGaps(points, walk, bridged);
    std::vector<size_t> held;
    for (size_t k : walk)
        if (out.known[k])
            held.push_back(k);
    const size_t w = static_cast<size_t>(std::max(halfWidth, 0));
    // Summed as windowMeanElevation sums, so a track without gaps gives the same values either way.
    for (size_t m = 0; m < held.size(); ++m) {
        const size_t from = m >= w ? m - w : 0;
        const size_t to = std::min(held.size() - 1, m + w);
        double sum = 0;
        for (size_t i = from; i <= to; ++i)
            sum += bridged[held[i]];
        out.values[held[m]] = sum / static_cast<double>(to - from + 1);
    }
    return out;
}

std::vector<size_t> pointsNotDeleted(const std::vector<TrackPoint>& points)
{
    std::vector<size_t> walk;
    walk.reserve(points.size());
    for (size_t k = 0; k < points.size(); ++k)
        if (!points[k].isDeleted())
            walk.push_back(k);
    return walk;
}

int smoothProfile(const PointList& list, PointList& out, int halfWidth)
{
    if (!list.hasEle)
        return -1;
    out = list;
    const SmoothedElevations smoothed = smoothedAcrossGaps(list.points, pointsNotDeleted(list.points), halfWidth);
    for (size_t k = 0; k < list.points.size(); ++k)
        if (hasMeasuredElevation(list.points[k]))
            out.points[k].ele = smoothed.values[k];
    return 0;
}

} // namespace terrakit
