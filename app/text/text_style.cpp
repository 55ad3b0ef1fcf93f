#include "app/text/text_style.h"

namespace mapwright {

int16_t Units = 0;
int16_t CoordinateType = 1;

} // namespace mapwright
