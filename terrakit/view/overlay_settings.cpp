#include "terrakit/view/overlay_settings.h"

namespace terrakit {

OverlaySettings overlaySettings;
ProfileSettings profileSettings;

} // namespace terrakit
