/*
 * Fills in the time and sensor values of a point placed between two track points, by linear
 * interpolation over the share f. Integer values share one rounding template that takes a test for
 * a usable value, while temperature stays a float. The time is rebuilt through setPointTime, which
 * keeps the fraction from 0 to below 1.
 */
#include "terrakit/analysis/point_between.h"

#include <cmath>

namespace terrakit {
namespace {

template <typename T, typename Has>
T between(T a, T b, double f, T none, Has has)
{
    if (!has(a) || !has(b))
        return none;
    return static_cast<T>(std::lround(static_cast<double>(a) + (static_cast<double>(b) - a) * f));
}

} // namespace

void setPointTime(TrackPoint& p, double seconds)
{
    // Floor rather than truncation keeps the fraction from going negative: -0.25 becomes second -1
    // and fraction 0.75.
    const double whole = std::floor(seconds);
    p.time = static_cast<int64_t>(whole);
    p.fraction = static_cast<float>(seconds - whole);
    // A fraction just below 1 that a float rounds up is the next second.
    if (p.fraction >= 1.0f) {
        ++p.time;
        p.fraction = 0;
    }
}

void setTimeBetween(TrackPoint& p, const TrackPoint& a, const TrackPoint& b, double f)
{
    p.fraction = 0;
    if (a.time == kNoTime || b.time == kNoTime) {
        p.time = kNoTime;
        return;
    }
    // Seconds from a's whole second on, so that a time far from 1970 keeps its fraction.
    const double span = static_cast<double>(b.time - a.time) + (b.fraction - a.fraction);
    // From 10.5 s to 12.25 s at f 0.5 the offset is 0.5 + 0.875 = 1.375, so the point gets second
    // 11 and fraction 0.375.
    TrackPoint offset{};
    setPointTime(offset, a.fraction + span * f);
    p.time = a.time + offset.time;
    p.fraction = offset.fraction;
}

void setSensorsBetween(TrackPoint& p, const TrackPoint& a, const TrackPoint& b, double f)
{
    p.hr = between(a.hr, b.hr, f, kNoHeartRateAlt, [](uint8_t v) { return v != kNoHeartRate && v != kNoHeartRateAlt; });
    p.cad = between(a.cad, b.cad, f, kNoCadence, [](uint8_t v) { return v != kNoCadence; });
    p.power = between(a.power, b.power, f, kNoPower, [](int16_t v) { return v >= 0; });
    p.temp =
        hasTemperature(a) && hasTemperature(b) ? a.temp + static_cast<float>((b.temp - a.temp) * f) : kNoTemperature;
}

} // namespace terrakit
