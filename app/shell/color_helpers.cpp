#include "app/shell/color_helpers.h"

#include "platform/forms/colors.h"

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

} // namespace mapwright
