#pragma once
// The user's choices that every measured value and coordinate follows. They are settings: the
// shell reads and writes them with the others (app/shell/settings_vars.h).
#include <cstdint>

namespace mapwright {

// The unit system of measured values (unit_text.h).
extern int16_t Units;
// The style of written coordinates (coordinate_text.h).
extern int16_t CoordinateType;

} // namespace mapwright
