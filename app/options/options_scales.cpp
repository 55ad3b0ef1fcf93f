/*
 * Converts between the Options dialog's list or slider positions and the settings they stand for.
 * SettingAt scales a position up to its setting, and PositionOf goes back by way of RoundHalfEven
 * and ClampToSlider. Minimum speed and user type have conversion pairs of their own. No state is
 * kept between calls.
 */
#include "app/options/options_scales.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

constexpr double kMilesPerKilometre = 0.621371192;
constexpr int16_t kMetricUnits = 1;
constexpr double kTenths = 10;
// From this entry on the user-type list skips the icon codes 4 to 8.
constexpr int kFirstShiftedIconEntry = 4;
constexpr int kIconCodeShift = 5;

} // namespace

SliderScale OneToOneScale(const SettingRange& declared)
{
    return {static_cast<int>(declared.least), static_cast<int>(declared.most), declared.most};
}

SliderScale DEMCacheScale() { return OneToOneScale(DeclaredRange(&DEMCacheSize)); }

SliderScale TimeoutScale() { return OneToOneScale(DeclaredRange(&Timeout)); }

int RoundHalfEven(double value)
{
    // nearbyint follows the rounding mode, which is to-nearest-even unless someone changed it.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(saved);
    // Keeps the cast within int's range; NaN and infinities fail the test too and give 0.
    if (!(rounded > -2e9 && rounded < 2e9))
        return 0;
    return static_cast<int>(rounded);
}

int ClampToSlider(const SliderScale& scale, int position) { return std::clamp(position, scale.min, scale.max); }

double SettingAt(const SliderScale& scale, int position) { return position * scale.settingAtMax / scale.max; }

// With kGridWidthScale, 1.5 / 5 * 10 gives position 3; a setting of 9 gives 18 and is held at 10.
int PositionOf(const SliderScale& scale, double setting)
{
    return ClampToSlider(scale, RoundHalfEven(setting / scale.settingAtMax * scale.max));
}

double MinSpeedAt(int position, int16_t units)
{
    const double speed = position / kTenths;
    return units == kMetricUnits ? speed : speed / kMilesPerKilometre;
}

int MinSpeedPosition(double minSpeed, int16_t units)
{
    // In miles, 8 km/h becomes 49.7 tenths, hence position 50.
    const double tenths = minSpeed * kTenths * (units == kMetricUnits ? 1.0 : kMilesPerKilometre);
    return ClampToSlider(kMinSpeedScale, RoundHalfEven(tenths));
}

// Entry 3 is code 3, but entry 4 is code 9.
int IconCodeOfEntry(int entry) { return entry < kFirstShiftedIconEntry ? entry : entry + kIconCodeShift; }

int IconEntryOfCode(int code) { return code < kFirstShiftedIconEntry ? code : code - kIconCodeShift; }

} // namespace mapwright
