#pragma once
// The bold, transparent labels the splash and About windows set over their pictures.
#include <cstdint>

#include "platform/forms/text_controls.h"

namespace mapwright {

inline void StyleLabelOverPicture(forms::Label& label, const char* font, float points, uint32_t color)
{
    label.BackStyleTransparent(true);
    label.FontName(font);
    label.FontSize(points);
    label.FontBold(true);
    label.ForeColor(color);
}

} // namespace mapwright
