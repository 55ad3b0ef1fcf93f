/*
 * Breaks packed colours into channels and blends between neighbouring shading stops. ColorRamp
 * goes through SplitRGB, which goes through TranslateColor, so a stop set to a system colour is
 * resolved before it is mixed.
 */
#include "app/shell/color_helpers.h"

#include <algorithm>
#include <cmath>

#include "platform/forms/colors.h"

#include "app/shell/settings_vars.h"

namespace mapwright {

int32_t TranslateColor(int32_t color)
{
    const auto value = static_cast<uint32_t>(color);
    if (!forms::IsSystemColor(value))
        return color;
    return static_cast<int32_t>(forms::FromQColor(forms::ToQColor(value)));
}

void SplitRGB(int32_t color, ColorParts& parts)
{
    const int32_t c = TranslateColor(color);
    parts.Blue = static_cast<int16_t>(c / 65536);
    parts.Green = static_cast<int16_t>((c % 65536) / 256);
    parts.Red = static_cast<int16_t>(c % 256);
}

int32_t ColorRamp(double ratio)
{
    const double x = std::min(std::fabs(ratio), 1.0);
    // Ratio 0.6 gives segment 2 and t = 0.4, between Colors[7] and Colors[8]. The cap at 3 matters
    // at ratio 1, where segment 4 would blend past the last stop; there t becomes 1 and yields
    // Colors[9].
    const int segment = std::min(static_cast<int>(x * 4), 3);
    const double t = (x - segment * 0.25) * 4;
    ColorParts from, to;
    SplitRGB(Colors[5 + segment], from);
    SplitRGB(Colors[6 + segment], to);
    // Halves go to the even neighbour, as the default rounding mode does.
    auto mix = [t](int16_t a, int16_t b) { return static_cast<int32_t>(std::nearbyint(a + t * (b - a))); };
    return mix(from.Red, to.Red) + mix(from.Green, to.Green) * 256 + mix(from.Blue, to.Blue) * 65536;
}

} // namespace mapwright
