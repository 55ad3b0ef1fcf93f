#pragma once
// What the GPS windows take from the main window beyond the control's numeric calls.
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace mapwright {

// The folder of a receiver found as a removable drive during the last transfer (the main
// window keeps it from the control's event).
extern std::string RemovableDrivePath;

} // namespace mapwright
