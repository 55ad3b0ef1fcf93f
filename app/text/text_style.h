#pragma once
// The user's choices that every measured value and coordinate follows. They are settings: the
// shell reads and writes them with the others (app/shell/setting_declarations.h), from the
// defaults given here.
#include <cstdint>

namespace mapwright {

// The unit system of measured values (unit_text.h): 0 standard (feet and miles), 1 metric, 2 nautical.
inline constexpr int16_t kDefaultUnits = 0;
extern int16_t Units;
// The style of written coordinates (coordinate_text.h): 0 UTM, 1 decimal degrees, 2 degrees and
// minutes, 3 degrees, minutes and seconds, 4 signed degrees without hemisphere letters.
inline constexpr int16_t kDefaultCoordinateType = 1;
extern int16_t CoordinateType;

} // namespace mapwright
