/*
 * Works out tick positions and label texts for both axes of the chart without drawing anything;
 * text sizes come from the caller's measure function. Each axis turns its pixel spacing into a
 * density in display units, picks a round step from a shared table, and converts that step back to
 * stored units. Labels are then counted in stored units from the multiple of the step at or before
 * the visible start. The x axis also corrects the shared ProfileOffset before it counts, so its
 * labels belong to the corrected offset.
 */
#include "app/profile/profile_axes.h"

#include <array>
#include <cmath>

#include "platform/forms/format.h"

#include "app/profile/profile_data.h"
#include "app/profile/profile_units.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

constexpr double kMetresPerMile = 1609.344;
constexpr double kNauticalMilesPerMile = 0.868976242;
constexpr double kMetresPerFoot = 0.3048;
constexpr double kMilesPerKm = 0.621371192;
constexpr double kPercent = 0.01;
constexpr double kPixelsPerXLabel = 110;
constexpr double kPixelsPerYLabel = 45;
constexpr int kTickLength = 5;
constexpr int kEndLabelGap = 5;
constexpr std::array<double, 18> kSteps{
    0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000};
// The last entry searched only closes the final bracket, so the largest step found is 5000 on the
// x axis and 20000 on the y axis.
constexpr int kXSteps = 16;
constexpr int kYSteps = 18;

// Metres in one display unit: a mile for 0, a kilometre for 1, otherwise a nautical mile of about
// 1852 metres.
double distanceFactor(int16_t units)
{
    if (units == 0)
        return kMetresPerMile;
    if (units == 1)
        return 1000;
    return kMetresPerMile / kNauticalMilesPerMile;
}

double xFactor(const AxisInputs& in) { return in.xAxis == kAxisTime ? kSecondsPerHour : distanceFactor(in.units); }

// Stored amount that makes one display unit. Elevation in feet uses 0.3048 metres, a grade of one
// percent is 0.01, and one per mile of pace equals 0.621371 per kilometre.
double yFactor(const AxisInputs& in)
{
    switch (in.yAxis) {
    case kQuantityElevation: return in.units == 0 ? kMetresPerFoot : 1;
    case kQuantityGrade: return kPercent;
    case kQuantitySpeed: return distanceFactor(in.units);
    case kQuantityPace: return in.units == 0 ? kMilesPerKm : 1;
    default: return 1;
    }
}

// The step of the table that brackets the density, in stored units; `fallback` otherwise.
double bracketStep(double density, double f, int tableSize, double fallback)
{
    for (int i = 0; i + 1 < tableSize; ++i)
        if (kSteps[static_cast<size_t>(i)] <= density && density < kSteps[static_cast<size_t>(i) + 1])
            return kSteps[static_cast<size_t>(i)] * f;
    return fallback;
}

std::string yText(int16_t quantity, double value)
{
    switch (quantity) {
    case kQuantityElevation: return FormatElevation(value);
    case kQuantityGrade: return FormatPercent(value);
    case kQuantitySpeed: return FormatSpeed(value, false);
    case kQuantityPace: return FormatPace(value);
    case kQuantityHeartRate: return FormatHeartRate(value);
    case kQuantityCadence: return FormatCadence(value);
    case kQuantityPower: return FormatPower(value);
    default: return FormatTemperature(value);
    }
}

// The label is divided by f for display, while durations are formatted from the stored seconds.
// Steps under one unit need a decimal, and so does the closing label, which seldom falls on a
// whole unit.
std::string xText(const AxisInputs& in, double label, double step, double f, bool last)
{
    if (in.xAxis == kAxisTime)
        return FormatDuration(label);
    const char* pattern = "0";
    if (step / f < 1 || last)
        pattern = "0.0";
    if (step / f < 0.1)
        pattern = "0.00";
    return forms::Format(label / f, pattern);
}

} // namespace

std::vector<AxisLabel> XAxisLabels(const AxisInputs& in, const TextMeasure& measure)
{
    std::vector<AxisLabel> labels;
    if (in.xAxis == kAxisTime && !in.valid.timevalid)
        return labels;
    const double f = xFactor(in);
    const double span = in.W * in.wRatio;
    // This reduces to 110 * wRatio / f. With 20 metres a pixel and kilometres it is 2.2, so the
    // step is 2 km, or 100 pixels.
    const double density = span / (in.W / kPixelsPerXLabel) / f;
    const double step = bracketStep(density, f, kXSteps, 0.1 * f);
    // The right limit is applied before the zero limit: when the profile is shorter than the view,
    // the first correction gives a negative offset and the second brings it back to 0.
    if (ProfileTotalDistance - in.W * ProfileXScale < ProfileOffset)
        ProfileOffset = ProfileTotalDistance - in.W * ProfileXScale;
    if (ProfileOffset < 0)
        ProfileOffset = 0;
    // The first label can lie left of the chart: offset 6500 with step 2000 starts at 6000.
    double label = std::floor(ProfileOffset / step) * step;
    bool last = false;
    while (label <= ProfileOffset + span) {
        AxisLabel out;
        out.text = xText(in, label, step, f, last);
        const auto [tw, th] = measure(out.text);
        double x = (label - ProfileOffset) / in.wRatio;
        out.tickX1 = out.tickX2 = RoundPixel(x);
        out.tickY1 = in.H + 1;
        out.tickY2 = in.H - kTickLength;
        // A label at the very start is moved right to begin at the chart's edge instead of being
        // cut in half; its tick is already set and stays at 0.
        if (x == 0)
            x = tw / 2;
        out.left = RoundPixel(x - tw / 2);
        out.top = in.H + 1;
        labels.push_back(out);
        label += step;
        // When the next regular label would pass the end and there is room for another text, one
        // more label goes exactly at the end. Example: W = 550, 20 metres a pixel, step 2000:
        // after 10000 at pixel 500 follows 11000 at pixel 550, shown as 11.0. The step added after
        // it ends the loop.
        if (x < in.W - tw - kEndLabelGap && label > ProfileOffset + span) {
            label = ProfileOffset + span;
            last = true;
        }
    }
    return labels;
}

std::vector<AxisLabel> YAxisLabels(const AxisInputs& in, const TextMeasure& measure)
{
    std::vector<AxisLabel> labels;
    if (!QuantityAvailable(in.yAxis, in.valid) && in.yAxis <= kQuantityPace)
        return labels;
    const double f = yFactor(in);
    const double spanY = in.H * in.hRatio;
    // In feet with 0.5 metres a pixel the density is 45 * 0.5 / 0.3048, about 73.8, so the step is
    // 50 feet, about 30 pixels.
    const double density = spanY / (in.H / kPixelsPerYLabel) / f;
    // Outside the table the step is the density itself, in the units shown, so that labels stay
    // 45 pixels apart (a constant speed would otherwise print thousands over each other).
    const double step = bracketStep(density, f, kYSteps, density * f);
    // A reversed or empty range (no readings at all) has no step to count labels by.
    if (!(step > 0))
        return labels;
    const QuantityRange range = HeightRange(in.yAxis);
    double label = std::floor(range.min / step) * step;
    const double end = in.yAxis == kQuantityGrade ? spanY : range.max + spanY;
    for (; label < end; label += step) {
        const int y = RoundPixel(in.H - (label - range.min) / in.hRatio);
        // Rounding the start down can put the first label under the chart: a minimum of 103 with
        // step 20 starts at 100. Such labels are skipped, while those above the top edge stay in
        // the list with a negative y.
        if (y > in.H)
            continue;
        AxisLabel out;
        out.text = yText(in.yAxis, label);
        const auto [tw, th] = measure(out.text);
        out.left = in.W + 2;
        out.top = RoundPixel(y - th / 2);
        // The label of a tick at the chart's top edge stays whole below the edge, beside its tick.
        if (y >= 0 && out.top < 0)
            out.top = 0;
        out.tickX1 = in.W + 1;
        out.tickX2 = in.W - kTickLength;
        out.tickY1 = out.tickY2 = y;
        labels.push_back(out);
    }
    return labels;
}

} // namespace mapwright
