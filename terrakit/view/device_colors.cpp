/*
 * Turns Windows colours into device colours. setColorFormat must run first: it fills colorLayout,
 * which place then reads for both toDeviceColor and shadeColor.
 */
#include "terrakit/view/device_colors.h"

#include <cmath>

#include "terrakit/core/log.h"
#include "terrakit/model/records.h"
#include "terrakit/view/master.h"

namespace terrakit {

ColorLayout colorLayout;

namespace {

constexpr int kShadeFirstSlot = 5;

// Drops each channel's low bits, then shifts it into position. In the 5-6-5 layout, r 255, g 128,
// b 0 become 31, 32, 0 and give 0xFC00.
uint32_t place(uint32_t r, uint32_t g, uint32_t b)
{
    const ColorLayout& l = colorLayout;
    return (r >> (8 - l.redSize)) << l.redShift | (g >> (8 - l.greenSize)) << l.greenShift |
        (b >> (8 - l.blueSize)) << l.blueShift;
}

uint32_t channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

} // namespace

void setColorFormat(int displayFormat, bool convertible)
{
    ColorLayout layout;
    if (!convertible && displayFormat == kFormatX1R5G5B5)
        layout = {5, 10, 5, 5, 5, 0};
    else if (!convertible && displayFormat != kFormatX8R8G8B8)
        layout = {5, 11, 5, 5, 5, 0};
    // Set after the choice, because assigning a short list puts both flags back to false.
    layout.is32Bit = layout.redSize == 8;
    layout.colorFormatKnown = true;
    logPrintf("Color Info : Sizes : R=%d, G=%d, B=%d\n", layout.redSize, layout.greenSize, layout.blueSize);
    logPrintf("Color Info : Shifts : R=%d, G=%d, B=%d\n", layout.redShift, layout.greenShift, layout.blueShift);
    colorLayout = layout;
}

uint32_t toDeviceColor(uint32_t colour)
{
    if (!colorLayout.colorFormatKnown)
        return 0;
    return place(channel(colour, 0), channel(colour, 8), channel(colour, 16)) | (colour & 0xFF000000u);
}

uint32_t shadeColor(double value)
{
    if (!paintState.engineReady)
        return 0;
    // A value of 0.6 takes stop 2 and f 0.4, so it mixes slots 7 and 8; a value of 1 takes stop 3
    // and f 1, which is exactly slot 9.
    int stop = value < 0.25 ? 0 : value < 0.5 ? 1 : value < 0.75 ? 2 : 3;
    const double f = (value - stop * 0.25) * 4;
    const auto from = static_cast<uint32_t>(defaultColors[static_cast<size_t>(kShadeFirstSlot + stop)].load());
    const auto to = static_cast<uint32_t>(defaultColors[static_cast<size_t>(kShadeFirstSlot + stop + 1)].load());
    auto mix = [&](int shift) {
        // Doubles let a falling channel have a negative difference, where unsigned values would
        // wrap.
        const double a = channel(from, shift), b = channel(to, shift);
        return static_cast<uint32_t>(static_cast<int>(f * (b - a) + a)) & 0xFFu;
    };
    return place(mix(0), mix(8), mix(16));
}

uint32_t swapRedBlue(uint32_t colour) { return (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF); }

} // namespace terrakit
