/*
 * Holds the two display settings, each starting from its default.
 */
#include "app/text/text_style.h"

namespace mapwright {

int16_t Units = kDefaultUnits;
int16_t CoordinateType = kDefaultCoordinateType;

} // namespace mapwright
