#pragma once
// The units and rounding the profile's pieces share.
#include <cmath>

namespace mapwright {

inline constexpr double kSecondsPerHour = 3600;
// Minutes per km = this / metres per hour.
inline constexpr double kMinutesPerHourMetresPerKm = 60000;
// The pace range's end (minutes per km) when no speed gives one, and the slowest pace shown.
inline constexpr double kNoPaceLimit = 15;
inline constexpr double kSlowestPace = 20;

// To the nearest whole pixel, halves to the even one.
inline int RoundPixel(double v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace mapwright
