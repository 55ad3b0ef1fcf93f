#pragma once
// Windows colour values (0x00BBGGRR) as the device's colours, the shading ramp of tracks and the
// red/blue swap of the file writers.
#include <cstdint>

namespace terrakit {

// Bits and shift of each channel in a device colour; chosen once the display format is known.
// Written at device start-up under sceneLock, read by every drawing pass.
struct ColorLayout {
    int redSize = 8, redShift = 16;
    int greenSize = 8, greenShift = 8;
    int blueSize = 8, blueShift = 0;
    bool colorFormatKnown = false;
    // The 32-bit layout: the GIF decoder writes its pixels as they are.
    bool is32Bit = false;
};

extern ColorLayout colorLayout;

// Display format numbers of Direct3D that choose a layout when no conversion from X8R8G8B8 exists.
inline constexpr int kFormatX8R8G8B8 = 22;
inline constexpr int kFormatX1R5G5B5 = 24;

void setColorFormat(int displayFormat, bool convertible);
// A Windows colour value 0x00BBGGRR (alpha byte passed through) as a device colour; 0 until the
// layout is known.
uint32_t toDeviceColor(uint32_t colour);
// The colour of a shading value (0 to 1) on the five-stop ramp of defaultColors slots 5 to 9;
// alpha 0. 0 while the engine is not running.
uint32_t shadeColor(double value);
// 0x00BBGGRR to 0x00RRGGBB and back; the top byte becomes 0.
uint32_t swapRedBlue(uint32_t colour);

} // namespace terrakit
