#pragma once
// Colour values of the forms runtime as the windows and the control take them.
#include <cstdint>

namespace mapwright {

struct ColorParts {
    int16_t Red = 0, Green = 0, Blue = 0;
};

// 0x00BBGGRR; a system colour (high bit set) becomes the colour the system shows for it.
int32_t TranslateColor(int32_t color);
void SplitRGB(int32_t color, ColorParts& parts);
// The shading colour at a ratio: the five stops Colors[5] to Colors[9] at 0, 0.25, 0.5, 0.75
// and 1; the ratio's magnitude counts, capped at 1.
int32_t ColorRamp(double ratio);

} // namespace mapwright
