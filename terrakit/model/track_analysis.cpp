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

namespace {

// The longest of up to w steps on either side of step s of stepCount, their lengths given by
// stepAt; 0 where it has none or they are all 0.
template <typename StepAt>
double spacingAround(const StepAt& stepAt, size_t stepCount, size_t s, size_t w)
{
    double longest = 0;
    const size_t from = s >= w ? s - w : 0;
    const size_t to = std::min(stepCount - 1, s + w);
    for (size_t i = from; i <= to; ++i)
        if (i != s)
            longest = std::max(longest, stepAt(i));
    return longest;
}

template <typename StepAt>
bool isLongStep(const StepAt& stepAt, size_t stepCount, size_t s, size_t w)
{
    const double spacing = spacingAround(stepAt, stepCount, s, w);
    return spacing > 0 && stepAt(s) > kLongStepFactor * spacing;
}

double spacingAround(const std::vector<double>& steps, size_t s, size_t w)
{
    return spacingAround([&](size_t i) { return steps[i]; }, steps.size(), s, w);
}

bool isLongStep(const std::vector<double>& steps, size_t s, size_t w)
{
    return isLongStep([&](size_t i) { return steps[i]; }, steps.size(), s, w);
}

// The values a running mean of half-width w takes along a walk: the points' own, and across each
// long step points at the spacing around it on the straight line between its ends, as many as a
// window can reach from either end. A steady ramp with a stretch recorded as one step then stays
// that ramp, where the points beyond the step, far along the track, would pull the mean.
struct ValuesAlong {
    std::vector<double> values;
    std::vector<size_t> ownAt; // where each point's own value lies in values
};

void addLineAcross(std::vector<double>& values, double from, double to, double length, double spacing, size_t w)
{
    const double within = std::ceil(length / spacing) - 1;
    auto at = [&](double x) { values.push_back(from + (to - from) * x / length); };
    if (within <= static_cast<double>(2 * w)) {
        const auto count = static_cast<size_t>(within);
        for (size_t j = 1; j <= count; ++j)
            at(length * static_cast<double>(j) / static_cast<double>(count + 1));
        return;
    }
    for (size_t j = 1; j <= w; ++j)
        at(spacing * static_cast<double>(j));
    for (size_t j = w; j >= 1; --j)
        at(length - spacing * static_cast<double>(j));
}

std::vector<double> stepLengths(const std::vector<TrackPoint>& points, const std::vector<size_t>& along)
{
    std::vector<double> steps;
    steps.reserve(along.size());
    for (size_t m = 0; m + 1 < along.size(); ++m)
        steps.push_back(pointDistance(points[along[m]], points[along[m + 1]]));
    return steps;
}

ValuesAlong valuesAlong(const std::vector<TrackPoint>& points, const std::vector<size_t>& held,
    const std::vector<double>& bridged, size_t w)
{
    const std::vector<double> steps = stepLengths(points, held);
    ValuesAlong out;
    out.values.reserve(held.size());
    for (size_t m = 0; m < held.size(); ++m) {
        out.ownAt.push_back(out.values.size());
        out.values.push_back(bridged[held[m]]);
        if (m < steps.size() && w > 0 && isLongStep(steps, m, w))
            addLineAcross(out.values, bridged[held[m]], bridged[held[m + 1]], steps[m], spacingAround(steps, m, w), w);
    }
    return out;
}

} // namespace

bool holdsLongStep(const std::vector<TrackPoint>& points, int halfWidth)
{
    if (points.size() < 2 || halfWidth <= 0)
        return false;
    std::vector<size_t> all(points.size());
    for (size_t k = 0; k < all.size(); ++k)
        all[k] = k;
    const std::vector<double> steps = stepLengths(points, all);
    for (size_t s = 0; s < steps.size(); ++s)
        if (isLongStep(steps, s, static_cast<size_t>(halfWidth)))
            return true;
    return false;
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
    const ValuesAlong along = valuesAlong(points, held, bridged, w);
    const size_t last = along.values.size() - 1;
    // Summed as windowMeanElevation sums, so a track without gaps or long steps gives the same
    // values either way.
    for (size_t m = 0; m < held.size(); ++m) {
        const size_t at = along.ownAt[m];
        const size_t from = at >= w ? at - w : 0;
        const size_t to = std::min(last, at + w);
        double sum = 0;
        for (size_t i = from; i <= to; ++i)
            sum += along.values[i];
        out.values[held[m]] = sum / static_cast<double>(to - from + 1);
    }
    return out;
}

StreamedSmoothing::StreamedSmoothing(const std::vector<TrackPoint>& points, int halfWidth)
    : points_(points), w_(static_cast<size_t>(std::max(halfWidth, 0))), steps_(points.size() - 1)
{
    // A point's value looks at the steps from 2w before it to 2w after it.
    size_t kept = 1;
    while (kept < 4 * w_ + 2)
        kept *= 2;
    mask_ = kept - 1;
    lengths_.assign(kept, 0);
    longSteps_.assign(kept, 0);
}

bool StreamedSmoothing::decideLong(size_t s)
{
    return isLongStep([this](size_t i) { return stepLength(i); }, points_.size() - 1, s, w_);
}

void StreamedSmoothing::lineAcross(size_t s)
{
    const double spacing = spacingAround([this](size_t i) { return stepLength(i); }, points_.size() - 1, s, w_);
    across_.clear();
    addLineAcross(across_, points_[s].ele, points_[s + 1].ele, stepLength(s), spacing, w_);
}

double StreamedSmoothing::acrossLongSteps(size_t k)
{
    const size_t last = points_.size() - 1;
    // The values before k's own, nearest first: across each step the line's points, then the
    // point it starts from; after it, in order, the line's points and the point the step ends at.
    before_.clear();
    for (size_t s = k; s > 0 && before_.size() < w_; --s) {
        if (longStep(s - 1)) {
            lineAcross(s - 1);
            for (auto v = across_.rbegin(); v != across_.rend() && before_.size() < w_; ++v)
                before_.push_back(*v);
        }
        if (before_.size() < w_)
            before_.push_back(points_[s - 1].ele);
    }
    after_.clear();
    for (size_t s = k; s < last && after_.size() < w_; ++s) {
        if (longStep(s)) {
            lineAcross(s);
            for (auto v = across_.begin(); v != across_.end() && after_.size() < w_; ++v)
                after_.push_back(*v);
        }
        if (after_.size() < w_)
            after_.push_back(points_[s + 1].ele);
    }
    // Summed in track order, as smoothedAcrossGaps sums its window.
    double sum = 0;
    for (auto v = before_.rbegin(); v != before_.rend(); ++v)
        sum += *v;
    sum += points_[k].ele;
    for (double v : after_)
        sum += v;
    return sum / static_cast<double>(before_.size() + 1 + after_.size());
}

size_t firstWalked(const std::vector<TrackPoint>& points)
{
    const auto first = std::find_if(points.begin(), points.end(), [](const TrackPoint& p) { return p.isWalked(); });
    return static_cast<size_t>(first - points.begin());
}

std::vector<size_t> walkedPoints(const std::vector<TrackPoint>& points)
{
    std::vector<size_t> walk;
    walk.reserve(points.size());
    for (size_t k = 0; k < points.size(); ++k)
        if (points[k].isWalked())
            walk.push_back(k);
    return walk;
}

int smoothProfile(const PointList& list, PointList& out, int halfWidth)
{
    if (!list.hasEle)
        return -1;
    out = list;
    const SmoothedElevations smoothed = smoothedAcrossGaps(list.points, walkedPoints(list.points), halfWidth);
    for (size_t k = 0; k < list.points.size(); ++k)
        if (hasMeasuredElevation(list.points[k]))
            out.points[k].ele = smoothed.values[k];
    return 0;
}

} // namespace terrakit
