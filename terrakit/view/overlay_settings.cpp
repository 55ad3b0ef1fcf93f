#include "terrakit/view/overlay_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace terrakit {

namespace {

// Larger arrows than this cover any screen many times over; the sprite's transform stays finite.
constexpr double kMaxArrowSize = 1e6;

} // namespace

OverlaySettings overlaySettings;
ProfileSettings profileSettings;

void setArrowSizeAndInterval(double size, double interval)
{
    if (!std::isnan(size))
        overlaySettings.ArrowSize = static_cast<float>(std::clamp(size, -kMaxArrowSize, kMaxArrowSize));
    if (!std::isnan(interval))
        overlaySettings.ArrowInterval = static_cast<int32_t>(std::clamp(std::trunc(interval),
            double{std::numeric_limits<int32_t>::min()}, double{std::numeric_limits<int32_t>::max()}));
}

} // namespace terrakit
