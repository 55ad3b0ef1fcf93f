#include "terrakit/core/display_settings.h"

namespace terrakit {
DisplaySettings displaySettings;
} // namespace terrakit
