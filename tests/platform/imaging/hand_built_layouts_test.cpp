// Layouts that neither Pillow nor ImageMagick write, built byte by byte with known pixels:
// 15/16-bit and right-to-left TGA, grey-alpha TGA, OS/2 bitmaps, RLE4, planar 16-colour PCX.
#include <gtest/gtest.h>

#include "platform/imaging/image.h"

#include "tests/platform/imaging/image_builders.h"
#include "tests/platform/imaging/known_pixels.h"

namespace imaging {
namespace {

using namespace testing;

// An OS/2 bitmap: 12-byte header, 3-byte colour table entries.
Bytes os2Bitmap(uint16_t width, uint16_t height, const Bytes& palette, const Bytes& pixels)
{
    Bytes b{'B', 'M'};
    // Pixels start after the 14-byte file header, the 12-byte info header and the table: two
    // entries of 3 bytes give offset 32.
    const uint32_t offset = uint32_t(14 + 12 + palette.size());
    put32(b, offset + uint32_t(pixels.size()));
    put32(b, 0);
    put32(b, offset);
    // The size field of 12 is what marks the old header; width and height after it take 16 bits
    // each, not 32.
    put32(b, 12);
    put16(b, width);
    put16(b, height);
    put16(b, 1);
    put16(b, 8);
    return b + palette + pixels;
}

// A 16-colour PCX whose header table gives entry i the colour (10i, 10i+10, 10i+20).
Bytes sixteenColourPcx(uint8_t bits, uint8_t planes, const Bytes& lines)
{
    // The window's maxima are inclusive, so 1 and 0 mean 2 x 1 pixels. Each plane's line takes 2
    // bytes, and the last 0 marks the data as not run-length coded.
    Bytes b = pcx(1, 0, bits, planes, 2, lines, 0);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            b[16 + 3 * i + c] = uint8_t(10 * i + 10 * c);
    return b;
}

TEST(HandBuiltLayouts, DecodeToTheirKnownPixels)
{
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;
    // Each row gives a file, its width and height, and its pixels from the top left as 0xAARRGGBB.
    // In the TGA descriptor bit 0x20 means top row first, 0x10 right to left, and the low four
    // bits count alpha bits. So 0xFC00 under 0x21 is opaque red, while 0x001F is blue with alpha
    // 0. TGA packet 0x81 repeats one pixel twice, and the RLE4 run {5, 0x12} alternates its two
    // nibbles: 1, 2, 1, 2, 1.
    const KnownPixels cases[] = {
        {"tga 16-bit with an alpha bit", tga(2, 2, 1, 16, {0x00, 0xFC, 0x1F, 0x00}, 0, 0, 0, 0x21), 2, 1,
            {red, 0x000000FF}},
        {"tga 16-bit without alpha bits", tga(2, 2, 1, 16, {0x00, 0xFC, 0x1F, 0x00}, 0, 0, 0, 0x20), 2, 1, {red, blue}},
        {"tga right to left", tga(2, 2, 1, 24, {0, 0, 255, 255, 0, 0}, 0, 0, 0, 0x30), 2, 1, {blue, red}},
        {"tga bottom up", tga(2, 1, 2, 24, {0, 0, 255, 255, 0, 0}, 0, 0, 0, 0x00), 1, 2, {blue, red}},
        {"tga grey with alpha", tga(3, 1, 1, 16, {0x80, 0x40}), 1, 1, {0x40808080}},
        {"tga 15-bit colour map", tga(1, 2, 1, 8, Bytes{0x00, 0x7C, 0xE0, 0x03} + Bytes{1, 0}, 1, 2, 0, 0x20, 15), 2, 1,
            {green, red}},
        {"tga rle run and raw packets", tga(10, 3, 1, 24, {0x81, 0, 0, 255, 0x00, 255, 0, 0}), 3, 1, {red, red, blue}},
        {"os2 bitmap", os2Bitmap(2, 1, {0, 0, 255, 255, 0, 0}, {1, 0, 0, 0}), 2, 1, {blue, red}},
        {"bmp rle4 run", bmp(5, 1, 4, 2, {5, 0x12, 0, 1}, 16), 5, 1,
            {0xFF010101, 0xFF020202, 0xFF010101, 0xFF020202, 0xFF010101}},
        {"bmp rle4 literal", bmp(3, 1, 4, 2, {0, 3, 0x34, 0x50, 0, 1}, 16), 3, 1, {0xFF030303, 0xFF040404, 0xFF050505}},
        {"bmp 32-bit ignores the fourth byte", bmp(1, 1, 32, 0, {1, 2, 3, 0}), 1, 1, {0xFF030201}},
        {"bmp 16-bit is 5-5-5", bmp(1, 1, 16, 0, {0x00, 0x7C, 0, 0}), 1, 1, {red}},
        {"bmp 1-bit", bmp(9, 1, 1, 0, {0xA5, 0x80, 0, 0}, 2), 9, 1,
            {0xFF010101, 0xFF000000, 0xFF010101, 0xFF000000, 0xFF000000, 0xFF010101, 0xFF000000, 0xFF010101,
                0xFF010101}},
        // Pixel 0 is index 5 (planes 0 and 2 set), pixel 1 index 10 (planes 1 and 3).
        {"pcx 16 colours in 4 planes", sixteenColourPcx(1, 4, {0x80, 0, 0x40, 0, 0x80, 0, 0x40, 0}), 2, 1,
            {0xFF323C46, 0xFF646E78}},
        {"pcx rgba in 4 planes", pcx(1, 0, 8, 4, 2, {10, 20, 30, 40, 50, 60, 128, 255}, 0), 2, 1,
            {0x800A1E32, 0xFF14283C}},
        {"pcx 4-bit packed", sixteenColourPcx(4, 1, {0x12, 0}), 2, 1, {0xFF0A141E, 0xFF141E28}},
    };
    for (const auto& c : cases)
        expectKnownPixels(c);
}

} // namespace
} // namespace imaging
