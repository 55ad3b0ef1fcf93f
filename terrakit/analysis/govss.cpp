#include "terrakit/analysis/govss.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

#include "platform/port/numbers.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/track_analysis.h"

namespace terrakit {

AthleteSettings athlete;

namespace {

constexpr int kGovssWindow = 120;
constexpr double kDefaultThresholdPower = 400;
constexpr double kJoulesPerKcal = 4186.8;

// Running cost per kilogram and metre on slope i (rise over run), as the GOVSS model fits it.
double runningCost(double i)
{
    return 155.4 * std::pow(i, 5) - 30.4 * std::pow(i, 4) - 43.3 * std::pow(i, 3) + 46.3 * i * i + 19.5 * i + 3.6;
}

double efficiencyCost(double i, double v) { return runningCost(i) * (0.25 + 0.054 * v) * (1 - 0.5 * v / 8.33); }

// The elevations a run's grades take: a point's own, or across a gap the one on the straight line
// along the track between the measured points around it. A step with an end before the first or
// after the last measured elevation, or a run without any, is level.
class RunElevations {
public:
    explicit RunElevations(const std::vector<TrackPoint>& points)
    {
        values_.reserve(points.size());
        for (const TrackPoint& p : points)
            values_.push_back(p.ele);
        std::vector<size_t> walk(points.size());
        std::iota(walk.begin(), walk.end(), size_t{0});
        known_ = bridgeElevationGaps(points, walk, values_);
    }

    // The rise over run of the step from point k - 1 to point k, d metres long.
    double grade(size_t k, double d) const
    {
        if (!known_[k - 1] || !known_[k])
            return 0;
        return (values_[k] - values_[k - 1]) / d;
    }

private:
    std::vector<double> values_;
    std::vector<uint8_t> known_;
};

double windowPower(int64_t t, const std::vector<TrackPoint>& points, const RunElevations& elevations)
{
    size_t n = points.size();
    size_t i = 0;
    while (i + 1 < n && !(points[i].time <= t && t < points[i + 1].time))
        ++i;
    if (i + 1 >= n)
        return 0;
    double speedSum = 0, gradeSum = 0;
    int64_t previous = t;
    for (size_t k = i + 1; k < n && points[k].time < t + kGovssWindow; ++k) {
        double w = static_cast<double>(points[k].time - previous);
        double d = pointDistance(points[k - 1], points[k]);
        if (d > 0) {
            int64_t dt = points[k].time - points[k - 1].time;
            double speed = dt != 0 ? d / static_cast<double>(dt) : 1;
            double grade = std::clamp(elevations.grade(k, d), -0.5, 0.5);
            speedSum += w * speed;
            gradeSum += w * grade;
        }
        previous = points[k].time;
    }
    double v = speedSum / kGovssWindow;
    double i2 = gradeSum / kGovssWindow;
    if (v == 0)
        return 0;
    double W = athlete.weight, H = athlete.height;
    return W * v * (v / kGovssWindow + efficiencyCost(i2, v) + 0.0025 * v * v * v / (W * H * H * H));
}

} // namespace

void setAthleteValues(const AthleteEntry& e)
{
    athlete.age = e.age;
    athlete.sex = e.sex;
    athlete.height = e.height;
    athlete.weight = e.weight;
    athlete.thresholdType = e.type;
    athlete.thresholdDistance = e.dist;
    athlete.thresholdSlope = e.slope;
    athlete.thresholdTime = e.time;
    athlete.thresholdFile = e.filename.substr(0, 255);
    if (e.type != 0) {
        athlete.thresholdPower = static_cast<double>(std::strtol(e.filename.c_str(), nullptr, 10));
        return;
    }
    athlete.thresholdPower = kDefaultThresholdPower;
    // A run without a positive duration has no speed to work from.
    if (e.time <= 0)
        return;
    double v = static_cast<double>(e.dist) * 1000 / e.time;
    if (v < 0)
        return;
    double w = athlete.weight;
    float h3 = athlete.height * athlete.height * athlete.height;
    float inverse = 1.0f / (h3 * athlete.weight);
    double air = 0.25 * 0.01 * v * v * v * inverse;
    double kinetic = v / kGovssWindow;
    athlete.thresholdPower = w * v * (efficiencyCost(e.slope, v) + air + kinetic);
}

double windowPower(int64_t t, const std::vector<TrackPoint>& points)
{
    return windowPower(t, points, RunElevations(points));
}

namespace {

// A window's power as a point holds it: a fix that jumped gives powers past what the field holds,
// which are kept at its end rather than wrapped.
int16_t storedPower(double watts)
{
    constexpr double kLowest = std::numeric_limits<int16_t>::min(), kHighest = std::numeric_limits<int16_t>::max();
    if (std::isnan(watts))
        return 0;
    return static_cast<int16_t>(std::clamp(watts, kLowest, kHighest));
}

} // namespace

bool trackGOVSS(PointList& list, TrackLoad& load)
{
    if (list.points.empty() || !list.hasTime)
        return false;
    int64_t t0 = list.points.front().time, t1 = list.points.back().time;
    double span = static_cast<double>(t1 - t0);
    if (span <= kGovssWindow)
        return false;
    const RunElevations elevations(list.points);
    double sum = 0, fourth = 0;
    size_t current = 0;
    for (int64_t t = t0 + 1; t < t1 - kGovssWindow; ++t) {
        double p = windowPower(t, list.points, elevations);
        list.points[current].power = storedPower(p);
        if (list.points[current].time < t && current + 1 < list.points.size())
            ++current;
        sum += p;
        fourth += p * p * p * p;
    }
    double windows = span - kGovssWindow;
    load.averagePower = sum / windows;
    load.lactateAdjustedPower = std::pow(fourth / windows, 0.25);
    load.intensity = athlete.thresholdPower > 0 ? load.lactateAdjustedPower / athlete.thresholdPower : 0;
    load.energyKcal = span * load.lactateAdjustedPower / kJoulesPerKcal;
    double reference = athlete.thresholdPower * athlete.thresholdTime;
    load.score = reference > 0 ? 100 * span * load.lactateAdjustedPower * load.intensity / reference : 0;
    return true;
}

std::string govssReport(const TrackLoad& mean, bool thresholdKnown)
{
    std::string score = thresholdKnown ? port::cformat("%.2f", mean.score) : "n/a";
    return port::cformat("GOVSS Score        = %s\r\nLactate Adj. Power = %.2f W\r\nAverage Power      = %.2f "
                         "W\r\nKCal Expended      = %.2f",
        score.c_str(), mean.lactateAdjustedPower, mean.averagePower, mean.energyKcal);
}

double calcGOVSS(const char* path)
{
    TrackLoad mean;
    int32_t id = 0;
    {
        EngineGuard lock(sceneLock);
        int index = findLayerByPath(path);
        if (index < 0)
            return -1;
        Layer& layer = layers[static_cast<size_t>(index)];
        id = layer.id;
        // The means are taken over the tracks that have a score: a track without times, or no
        // longer than one window, has none, and counting it as a zero would lower the score of
        // every timed run recorded in the same file; neither is it marked as having power.
        int counted = 0;
        for (Track& t : layer.tracks) {
            TrackLoad load;
            if (!trackGOVSS(t.list, load))
                continue;
            mean.score += load.score;
            mean.averagePower += load.averagePower;
            mean.lactateAdjustedPower += load.lactateAdjustedPower;
            mean.intensity += load.intensity;
            mean.energyKcal += load.energyKcal;
            t.list.hasPower = 1;
            ++counted;
        }
        if (counted > 0) {
            mean.score /= counted;
            mean.averagePower /= counted;
            mean.lactateAdjustedPower /= counted;
            mean.intensity /= counted;
        }
        layer.stats.govss = mean.score;
        layer.stats.avePower = mean.averagePower;
        layer.stats.lap = mean.lactateAdjustedPower;
        layer.stats.iwf = mean.intensity;
    }
    bool known = athlete.thresholdPower > 0 && athlete.thresholdTime > 0;
    raise(EventId::returnGOVSS, govssReport(mean, known), mean.score, static_cast<int16_t>(0));
    // The host's handler may let window messages run and close the file: find it again by id.
    EngineGuard lock(sceneLock);
    int index = findLayerById(id);
    if (index >= 0)
        refreshLayer(layers[static_cast<size_t>(index)]);
    return mean.score;
}

} // namespace terrakit
