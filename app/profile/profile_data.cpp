/*
 * Turns the stored track points into what the chart and the statistics show: an elevation for each
 * point, speeds, grades, paces, and the place of a value within its range. A scan over the points
 * gathers the extremes, and its apply step publishes them in shared variables that HeightRange
 * reads back, so the scan must run before heights are asked for. Ratios pass from QuantityValue
 * and a range through rangeRatio, then are limited by the caller. Elevations between measured
 * points are bridged once and kept until the samples change.
 */
#include "app/profile/profile_data.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "app/profile/profile_state.h"
#include "app/profile/profile_units.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

// A flat profile still needs a grade range to divide by.
constexpr double kFlatGradeSpan = 0.0001;

const ProfilePoint& point(int32_t i) { return ProfilePoints[static_cast<size_t>(i)]; }

// ProfilePointCount and the vector's size are separate values, so an index is tested against the
// vector itself.
bool pointStored(int32_t i) { return i >= 0 && static_cast<size_t>(i) < ProfilePoints.size(); }

// Minutes per kilometre from metres per hour: 12000 gives 5. Standing still gives infinity, which
// rangeRatio caps at 1 for a finite pace range.
double paceOf(double metresPerHour)
{
    if (metresPerHour == 0)
        return std::numeric_limits<double>::infinity();
    return kMinutesPerHourMetresPerKm / metresPerHour;
}

// The ratio of a value in a range, for pace tested on the speed range.
double rangeRatio(int16_t quantity, double value, QuantityRange range, double speedSpan, const ProfileValidity& valid)
{
    // Zero span is answered before the division below. Other quantities may leave 0..1 here, so
    // both callers apply limits of their own.
    const double span = quantity == kQuantityPace ? speedSpan : range.max - range.min;
    if (span == 0 || !QuantityAvailable(quantity, valid))
        return 0;
    double r = (value - range.min) / (range.max - range.min);
    if (quantity == kQuantityPace && r > 1)
        r = 1;
    return r;
}

// Fills values[from .. to - 1] along the straight line, by distance, from point `from - 1` to point
// `to`, both with a value.
void bridgeGap(std::vector<double>& values, int32_t from, int32_t to)
{
    // With 10 at 100 m and 30 at 300 m, a point at 150 m has share 0.25 and gets 15. When both
    // ends lie at the same distance the share is 0 and the lower index's value is held.
    const int32_t before = from - 1;
    const double span = point(to).Dist - point(before).Dist;
    const double low = values[static_cast<size_t>(before)], high = values[static_cast<size_t>(to)];
    for (int32_t g = from; g < to; ++g) {
        const double share = span > 0 ? (point(g).Dist - point(before).Dist) / span : 0;
        values[static_cast<size_t>(g)] = low + share * (high - low);
    }
}

// The line's elevation at every point, worked out once for the samples held: kept while they
// stay, as the chart keeps its columns.
struct KeptLine {
    // The first three fields are the key the values were built for; a count of -1 matches no real
    // profile, so the first call builds.
    uint64_t samples = 0;
    int32_t count = -1;
    size_t stored = 0;
    std::vector<double> values;
};

const std::vector<double>& lineElevations()
{
    static KeptLine kept;
    if (kept.samples == ProfileSamplesVersion() && kept.count == ProfilePointCount &&
        kept.stored == ProfilePoints.size())
        return kept.values;
    kept = {ProfileSamplesVersion(), ProfilePointCount, ProfilePoints.size(), {}};
    // The smaller of the two sizes keeps point(i) inside the vector.
    const int32_t n = std::min<int32_t>(ProfilePointCount, static_cast<int32_t>(ProfilePoints.size()));
    std::vector<double>& values = kept.values;
    for (int32_t i = 0; i < n; ++i)
        values.push_back(point(i).Ele);
    // Index of the latest measured point, -1 until one is met. Points before the first measured
    // one take its elevation, and those after the last take the last's. With none measured, the
    // stored values stay as they are.
    int32_t last = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (!MeasuredElevation(point(i).Ele))
            continue;
        if (last < 0)
            std::fill(values.begin(), values.begin() + i, values[static_cast<size_t>(i)]);
        else
            bridgeGap(values, last + 1, i);
        last = i;
    }
    if (last >= 0)
        std::fill(values.begin() + last + 1, values.end(), values[static_cast<size_t>(last)]);
    return values;
}

} // namespace

double LineElevation(int32_t i)
{
    if (!pointStored(i))
        return 0;
    const double own = point(i).Ele;
    if (MeasuredElevation(own))
        return own;
    const std::vector<double>& line = lineElevations();
    return static_cast<size_t>(i) < line.size() ? line[static_cast<size_t>(i)] : own;
}

double computeSpeed(int32_t cur)
{
    // Point 0 has no step before it, so its speed is 0.
    if (cur <= 0 || cur > ProfilePointCount || !pointStored(cur))
        return 0;
    const ProfilePoint& p = point(cur);
    const ProfilePoint& q = point(cur - 1);
    if (p.Time == q.Time)
        return 0;
    // Metres per hour over the single step that ends at this point: 10 m in 4 s gives 9000.
    return kSecondsPerHour * (p.Dist - q.Dist) / static_cast<double>(p.Time - q.Time);
}

namespace {

// The grade of the step from point i - 1 to point i; none where the step has no length or either
// end no elevation (a point without one gives no grade to the steps on either side of it).
std::optional<double> stepGrade(int32_t i)
{
    if (i < 1 || i > ProfilePointCount - 1 || !pointStored(i))
        return std::nullopt;
    const double d = point(i).Dist - point(i - 1).Dist;
    // The negated test also turns away a distance that is not a number, besides zero and backward
    // steps.
    if (!(d > 0) || !MeasuredElevation(point(i).Ele) || !MeasuredElevation(point(i - 1).Ele))
        return std::nullopt;
    return (point(i).Ele - point(i - 1).Ele) / d;
}

// The grade at a point from the grades of the steps before it, to it and after it, in that order.
double gradeOfSteps(const std::optional<double> (&steps)[3])
{
    // A step of grade 1 or steeper, up or down, adds nothing to the sum but still counts in the
    // divisor: 0.1, 2 and 0.2 give 0.3 / 3 = 0.1. Missing steps count in neither.
    double sum = 0;
    int n = 0;
    for (const std::optional<double>& g : steps) {
        if (!g)
            continue;
        ++n;
        if (*g > -1 && *g < 1)
            sum += *g;
    }
    return n > 0 ? sum / n : 0;
}

} // namespace

// Averaging three steps draws on the points from cur - 2 to cur + 1, which smooths the grade.
double computeGrade(int32_t cur) { return gradeOfSteps({stepGrade(cur - 1), stepGrade(cur), stepGrade(cur + 1)}); }

void ProfileRangeScan::add(int32_t i)
{
    // Points must come in rising order without holes, because the step grades are carried from one
    // call to the next. A call out of turn adds nothing and is only noted.
    if (i != next_) {
        inOrder_ = false;
        return;
    }
    ++next_;
    if (i == 1) {
        grades_[0] = stepGrade(0);
        grades_[1] = stepGrade(1);
    } else {
        // The window slides by one step, so each step's grade is worked out once and the average
        // equals computeGrade(i).
        grades_[0] = grades_[1];
        grades_[1] = grades_[2];
    }
    // Point i + 1 must already be stored unless i is the last, since this grade is not worked out
    // again.
    grades_[2] = stepGrade(i + 1);
    const ProfilePoint& p = point(i);
    if (p.Time > 0)
        timeValid_ = true;
    if (p.HeartRate != kNoHeartRate && p.HeartRate > heartRateMax_)
        heartRateMax_ = p.HeartRate;
    // A 0 means no reading and would otherwise become the minimum.
    if (p.HeartRate != 0 && p.HeartRate < heartRateMin_)
        heartRateMin_ = p.HeartRate;
    const double s = computeSpeed(i);
    const double g = gradeOfSteps(grades_);
    if (g < gradeMin_)
        gradeMin_ = g;
    if (g > gradeMax_)
        gradeMax_ = g;
    if (s < speedMin_)
        speedMin_ = s;
    // SpeedLimit is in km/h and a negative one switches the test off. At 50, speeds of 50000 m/h
    // and above cannot set the maximum; the minimum is not limited.
    if (s > speedMax_ && (SpeedLimit < 0 || s < SpeedLimit * 1000))
        speedMax_ = s;
}

void ProfileRangeScan::apply(ProfileValidity& valid) const
{
    // Only timevalid is set here; the other flags keep what they held.
    valid.timevalid = timeValid_;
    RangeHRMax = heartRateMax_;
    RangeHRMin = heartRateMin_;
    ProfileGradeMin = gradeMin_;
    ProfileGradeMax = gradeMax_ == gradeMin_ ? gradeMin_ + kFlatGradeSpan : gradeMax_;
    ProfileSpeedMin = speedMin_;
    ProfileSpeedMax = speedMax_;
    ProfilePaceMin = 0;
    // A slowest speed of 0, as from a stop, has no finite pace, so the limit constant stands in,
    // as it does for paces beyond kSlowestPace.
    ProfilePaceMax = ProfileSpeedMin > 0 ? kMinutesPerHourMetresPerKm / ProfileSpeedMin : kNoPaceLimit;
    if (ProfilePaceMax > kSlowestPace)
        ProfilePaceMax = kNoPaceLimit;
}

void ScanProfileRanges(ProfileValidity& valid)
{
    ProfileRangeScan scan;
    // Starts at 1 because speed and grade need a point before. With fewer than two points, the
    // scan's initial values are published.
    for (int32_t i = 1; i < ProfilePointCount; ++i)
        scan.add(i);
    scan.apply(valid);
}

double MetresAtPointIndex(double index)
{
    // The negated test sends an index that is not a number to the start as well.
    if (ProfilePointCount <= 0 || !(index > 0))
        return 0;
    const int32_t last = ProfilePointCount - 1;
    const int32_t i = std::min(static_cast<int32_t>(index), last);
    const double share = index - i;
    if (i >= last || share <= 0)
        return point(i).Dist;
    // Index 2.25 between points at 100 m and 140 m gives 110 m.
    return point(i).Dist + share * (point(i + 1).Dist - point(i).Dist);
}

QuantityRange HeightRange(int16_t quantity)
{
    switch (quantity) {
    case kQuantityElevation: return {PointsMinElevation, PointsMaxElevation};
    case kQuantityGrade: return {ProfileGradeMin, ProfileGradeMax};
    case kQuantitySpeed: return {ProfileSpeedMin, ProfileSpeedMax};
    case kQuantityPace: return {ProfilePaceMin, ProfilePaceMax};
    case kQuantityHeartRate: return {RangeHRMin, RangeHRMax};
    case kQuantityCadence: return {RangeCadMin, RangeCadMax};
    case kQuantityPower: return {RangePowerMin, RangePowerMax};
    case kQuantityTemperature: return {RangeTempMin, RangeTempMax};
    default: return {};
    }
}

// The quantities listed here have colour ranges apart from their height ranges; the others share
// one range for both.
QuantityRange ColourRange(int16_t quantity)
{
    switch (quantity) {
    case kQuantityElevation: return {RangeElevMin, RangeElevMax};
    case kQuantityGrade: return {RangeGradeMin, RangeGradeMax};
    case kQuantitySpeed: return {RangeSpeedMin, RangeSpeedMax};
    case kQuantityPace: return {RangePaceMin, RangePaceMax};
    default: return HeightRange(quantity);
    }
}

double QuantityValue(int16_t quantity, int32_t i)
{
    if (!pointStored(i))
        return 0;
    const ProfilePoint& p = point(i);
    switch (quantity) {
    // Elevation comes from the bridged line, while grade uses measured elevations only.
    case kQuantityElevation: return LineElevation(i);
    case kQuantityGrade: return computeGrade(i);
    case kQuantitySpeed: return computeSpeed(i);
    case kQuantityPace: return paceOf(computeSpeed(i));
    case kQuantityHeartRate: return p.HeartRate;
    case kQuantityCadence: return p.Cadence;
    case kQuantityPower: return p.Power;
    case kQuantityTemperature: return p.Temperature;
    default: return 0;
    }
}

bool QuantityAvailable(int16_t quantity, const ProfileValidity& valid)
{
    switch (quantity) {
    case kQuantityElevation:
    case kQuantityGrade: return valid.elevvalid;
    case kQuantitySpeed:
    case kQuantityPace: return valid.timevalid;
    case kQuantityHeartRate: return valid.hrvalid;
    case kQuantityCadence: return valid.cadvalid;
    case kQuantityPower: return valid.powervalid;
    case kQuantityTemperature: return valid.tempvalid;
    default: return false;
    }
}

double getHeightRatio(int32_t& pos, int16_t quantity, const ProfileValidity& valid)
{
    // The caller's index is itself changed when it lies past the count.
    if (pos > ProfilePointCount)
        pos = ProfilePointCount;
    const double r = rangeRatio(
        quantity, QuantityValue(quantity, pos), HeightRange(quantity), ProfileSpeedMax - ProfileSpeedMin, valid);
    // Rows count downwards, so the ratio is turned over: 150 in a range of 100 to 500 gives 1 -
    // 0.125 = 0.875 of the plot height. An unavailable quantity lands on the bottom row.
    double a = 1 - r;
    if (a > 1)
        a = 1;
    // Written as a negation so that a value that is not a number becomes 0 too.
    if (!(a >= 0))
        a = 0;
    return a;
}

double getColorRatio(int32_t& pos, int16_t quantity, const ProfileValidity& valid)
{
    if (pos > ProfilePointCount)
        pos = ProfilePointCount;
    double r =
        rangeRatio(quantity, QuantityValue(quantity, pos), ColourRange(quantity), RangeSpeedMax - RangeSpeedMin, valid);
    // Only the top is limited: in a range of 5000 to 15000, 20000 gives 1 but 2500 gives -0.25,
    // which callers must expect.
    if (r > 1)
        r = 1;
    return r;
}

} // namespace mapwright
