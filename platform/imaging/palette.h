#pragma once
// Colour tables of the indexed formats. Every table has all 256 entries, so any 8-bit index is
// inside it: entries a file does not define read as opaque black.
#include <array>

#include "platform/imaging/byte_reader.h"

namespace imaging {

using Palette = std::array<uint32_t, 256>;

inline Palette blackPalette()
{
    Palette palette;
    palette.fill(bgra(0, 0, 0));
    return palette;
}

// The index of pixel x in a row of packed 1-, 2-, 4- or 8-bit values, the leftmost pixel in the
// byte's high bits.
inline uint8_t packedIndex(const uint8_t* row, int x, int bits)
{
    const int perByte = 8 / bits;
    const int shift = 8 - bits * (x % perByte + 1);
    return static_cast<uint8_t>((row[x / perByte] >> shift) & ((1 << bits) - 1));
}

// A channel of `max` steps (31 for five bits) on the 8-bit scale, rounded to the nearest as the
// public suites' reference pictures are: 5-bit 3 is 25. BMP and TGA share it.
inline uint8_t expandChannel(uint64_t value, uint64_t max)
{
    return static_cast<uint8_t>((value * 255 + max / 2) / max);
}

} // namespace imaging
