// Malformed and hostile images: each fails with a clear error text, or decodes within its
// bounds where a lenient reading is the sound one. Under ASan any read or write outside a
// buffer fails the test on its own.
#include "platform/imaging/dds_reader.h"
#include "platform/imaging/gif_reader.h"
#include "platform/imaging/image.h"
#include "platform/imaging/pcx_reader.h"
#include "platform/imaging/tga_reader.h"
#include "tests/platform/imaging/fixture_files.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <functional>

namespace imaging {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::readFixture;

void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A BMP with a 40-byte header, `paletteEntries` grey entries (all of them used unless
// `colorsUsed` says otherwise), then `pixels`.
Bytes bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& pixels,
          uint32_t paletteEntries = 0, int64_t colorsUsed = -1, int64_t offsetOverride = -1)
{
    Bytes b{'B', 'M'};
    const uint32_t offset = offsetOverride >= 0 ? uint32_t(offsetOverride) : 14 + 40 + paletteEntries * 4;
    put32(b, offset + uint32_t(pixels.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, uint32_t(width));
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, bits);
    put32(b, compression);
    put32(b, uint32_t(pixels.size()));
    put32(b, 0);
    put32(b, 0);
    put32(b, colorsUsed >= 0 ? uint32_t(colorsUsed) : paletteEntries);
    put32(b, 0);
    for (uint32_t i = 0; i < paletteEntries; ++i)
        b.insert(b.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    return b + pixels;
}

// A PCX header with the given window, layout and encoding, followed by `data`.
Bytes pcx(int xmax, int ymax, uint8_t bits, uint8_t planes, uint16_t bytesPerLine, const Bytes& data,
          uint8_t encoding = 1, int xmin = 0)
{
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = encoding;
    b[3] = bits;
    b[4] = uint8_t(xmin);
    b[5] = uint8_t(xmin >> 8);
    b[8] = uint8_t(xmax);
    b[9] = uint8_t(xmax >> 8);
    b[10] = uint8_t(ymax);
    b[11] = uint8_t(ymax >> 8);
    b[65] = planes;
    b[66] = uint8_t(bytesPerLine);
    b[67] = uint8_t(bytesPerLine >> 8);
    return b + data;
}

Bytes tga(uint8_t type, uint16_t width, uint16_t height, uint8_t bits, const Bytes& rest, uint8_t mapType = 0,
          uint16_t mapLength = 0, uint8_t idLength = 0)
{
    Bytes b{idLength, mapType, type, 0, 0, uint8_t(mapLength), uint8_t(mapLength >> 8), uint8_t(mapType ? 24 : 0),
            0,        0,       0,    0};
    put16(b, width);
    put16(b, height);
    b.push_back(bits);
    b.push_back(0x20);  // rows top first
    return b + rest;
}

// A GIF whose LZW stream clears the table before every pixel, so every code stays 3 bits wide.
Bytes gifLzw(const Bytes& indexes, bool truncate = false)
{
    std::vector<int> codes{4};
    for (uint8_t i : indexes) {
        codes.push_back(i);
        codes.push_back(4);
    }
    codes.push_back(5);
    Bytes packed;
    uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
        acc |= uint32_t(c) << bits;
        bits += 3;
        while (bits >= 8) {
            packed.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        packed.push_back(uint8_t(acc));
    if (truncate)
        packed.resize(packed.size() / 2);
    Bytes b{2, uint8_t(packed.size())};
    b.insert(b.end(), packed.begin(), packed.end());
    if (!truncate)
        b.insert(b.end(), {0, ';'});
    return b;
}

Bytes gif(uint16_t screenW, uint16_t screenH, bool globalTable, uint16_t left, uint16_t top, uint16_t w, uint16_t h,
          const Bytes& lzw)
{
    Bytes b{'G', 'I', 'F', '8', '9', 'a'};
    put16(b, screenW);
    put16(b, screenH);
    b.insert(b.end(), {uint8_t(globalTable ? 0x80 : 0x00), 0, 0});  // a 2-entry table when present
    if (globalTable)
        b.insert(b.end(), {255, 0, 0, 0, 0, 255});
    b.push_back(',');
    put16(b, left);
    put16(b, top);
    put16(b, w);
    put16(b, h);
    b.push_back(0);
    return b + lzw;
}

Bytes dds(uint32_t width, uint32_t height, const char* fourCc, size_t blockBytes)
{
    Bytes b{'D', 'D', 'S', ' '};
    put32(b, 124);
    put32(b, 0x1007);
    put32(b, height);
    put32(b, width);
    b.resize(4 + 72, 0);
    put32(b, 32);
    put32(b, 0x4);
    b.insert(b.end(), fourCc, fourCc + 4);
    b.resize(4 + 124, 0);
    b.resize(b.size() + blockBytes, 0x55);
    return b;
}

Bytes pngChunk(const char* type, const Bytes& data, bool breakCrc = false);

Bytes pngWithHeader(uint32_t width, uint32_t height, bool breakCrc = false)
{
    Bytes ihdr;
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            ihdr.push_back(uint8_t(v >> s));
    };
    be32(width);
    be32(height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} + pngChunk("IHDR", ihdr, breakCrc);
}

uint32_t crc32(const Bytes& data)
{
    uint32_t c = 0xFFFFFFFF;
    for (uint8_t byte : data) {
        c ^= byte;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFF;
}

Bytes pngChunk(const char* type, const Bytes& data, bool breakCrc)
{
    Bytes b;
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(data.size() >> s));
    Bytes typed(type, type + 4);
    typed = typed + data;
    uint32_t crc = crc32(typed) ^ (breakCrc ? 1u : 0u);
    b = b + typed;
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(crc >> s));
    return b;
}

Bytes jpegWithSize(uint16_t width, uint16_t height)
{
    Bytes b = readFixture("grey-5x3.jpg");
    for (size_t i = 0; i + 8 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
            b[i + 5] = uint8_t(height >> 8);
            b[i + 6] = uint8_t(height);
            b[i + 7] = uint8_t(width >> 8);
            b[i + 8] = uint8_t(width);
            break;
        }
    return b;
}

Bytes cut(Bytes b, size_t size)
{
    b.resize(std::min(size, b.size()));
    return b;
}

struct FailingCase {
    const char* name;
    Bytes data;
    const char* error;  // a substring of the error text
};

TEST(HostileInput, FailsWithAnErrorText)
{
    const Bytes row24(16, 0x80);  // one padded row of 5 pixels at 24 bits
    const FailingCase cases[] = {
        {"empty", {}, "no image data"},
        {"unknown magic", {'X', 'Y', 'Z', 0, 0, 0}, "unknown image format"},
        {"bmp header cut", {'B', 'M', 1, 2}, "BMP: header truncated"},
        {"bmp unknown header size", cut(bmp(5, 1, 24, 0, row24), 14) + Bytes{20, 0, 0, 0} + Bytes(40, 0),
         "unknown header size"},
        {"bmp zero width", bmp(0, 1, 24, 0, row24), "image has no pixels"},
        {"bmp huge", bmp(100000, 100000, 24, 0, row24), "image too large"},
        {"bmp most negative height", bmp(5, int32_t(0x80000000u), 24, 0, row24), "image too large"},
        {"bmp pixels cut", bmp(5, 3, 24, 0, row24), "BMP: pixel data truncated"},
        {"bmp pixel offset past the end", bmp(5, 1, 24, 0, row24, 0, 0, 100000), "pixel data outside the file"},
        {"bmp colour table cut", cut(bmp(4, 1, 8, 0, Bytes(4, 1), 256), 14 + 40 + 100), "colour table truncated"},
        {"bmp jpeg inside", bmp(5, 1, 24, 4, row24), "unsupported compression"},
        {"bmp 7 bits", bmp(5, 1, 7, 0, row24), "unsupported layout"},
        {"bmp rle8 top-down", bmp(4, -1, 8, 1, {4, 1, 0, 1}, 2), "unsupported layout"},
        {"bmp rle8 run past the row", bmp(4, 2, 8, 1, {5, 1, 0, 1}, 2), "RLE run outside the image"},
        {"bmp rle8 literal past the row", bmp(4, 2, 8, 1, {0, 6, 1, 1, 1, 1, 1, 1, 0, 1}, 2),
         "RLE run outside the image"},
        {"bmp rle8 rows past the last", bmp(4, 1, 8, 1, {0, 0, 4, 1, 0, 1}, 2), "RLE run outside the image"},
        {"bmp rle8 move past the image", bmp(4, 2, 8, 1, {0, 2, 9, 0, 0, 1}, 2), "RLE move outside the image"},
        {"bmp rle8 literal cut", bmp(4, 2, 8, 1, {0, 4, 1}, 2), "RLE data truncated"},
        {"bmp rle8 stream ends early", bmp(4, 2, 8, 1, {4, 1}, 2), "RLE data truncated"},
        {"bmp rle4 run past the row", bmp(3, 1, 4, 2, {4, 0x12, 0, 1}, 16), "RLE run outside the image"},
        {"pcx rle cut", pcx(1, 1, 8, 1, 2, {0xC3, 1}), "PCX: pixel data truncated"},
        {"pcx plain cut", pcx(9, 9, 8, 1, 10, Bytes(50, 1), 0), "PCX: pixel data truncated"},
        {"pcx short scan line", pcx(9, 0, 8, 1, 4, {0xCA, 1}), "scan line shorter"},
        {"pcx window upside down", pcx(9, 0, 8, 1, 10, {0xCA, 1}, 1, 20), "bad image window"},
        {"pcx huge", pcx(7999, 7999, 8, 1, 8000, {0xFF, 1}), "image data too short"},
        {"pcx 2 bits in 4 planes", pcx(9, 0, 2, 4, 10, {0xCA, 1}), "unsupported layout"},
        {"tga colour map cut", tga(1, 2, 1, 8, {1, 2, 3}, 1, 4), "TGA: colour map truncated"},
        {"tga id past the end", tga(2, 2, 1, 24, {1, 2}, 0, 0, 200), "TGA: header truncated"},
        {"tga plain cut", tga(2, 4, 4, 24, Bytes(20, 1)), "TGA: pixel data truncated"},
        {"tga rle packet past the image", tga(10, 2, 1, 24, {0x82, 1, 2, 3}), "packet past the end"},
        {"tga rle cut", tga(10, 4, 1, 24, {0x03, 1, 2, 3}), "TGA: pixel data truncated"},
        {"tga rle huge", tga(10, 60000, 60000, 8 * 3, {0xFF, 1, 2, 3}), "image too large"},
        {"tga rle tall from nothing", tga(10, 8000, 8000, 24, {0xFF, 1, 2, 3}), "image data too short"},
        {"gif header only", {'G', 'I', 'F', '8', '9', 'a'}, "GIF: "},
        {"gif without a colour table", gif(2, 1, false, 0, 0, 2, 1, gifLzw({0, 1})), "GIF: no colour table"},
        {"gif lzw cut", gif(2, 2, true, 0, 0, 2, 2, gifLzw({0, 1, 1, 0}, true)), "GIF: "},
        {"gif ends after the frame header", cut(gif(2, 1, true, 0, 0, 2, 1, gifLzw({0, 1})), 29),
         "GIF: data truncated or corrupt"},
        {"gif huge frame", gif(2, 2, true, 0, 0, 8000, 8000, gifLzw({0})), "image data too short"},
        {"gif no image", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, "GIF: no image in the file"},
        {"png signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "PNG: "},
        {"png bad header crc", pngWithHeader(5, 3, true), "PNG: "},
        {"png huge from nothing", pngWithHeader(8000, 8000) + pngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00}), "image data too short"},
        {"png too large", pngWithHeader(30000, 30000) + pngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00}), "image too large"},
        {"png past the side limit", pngWithHeader(40000, 1), "PNG: "},
        {"png without data", pngWithHeader(5, 3) + pngChunk("IEND", {}), "PNG: "},
        {"jpeg markers only", {0xFF, 0xD8, 0xFF, 0xD9}, "JPEG: "},
        {"jpeg huge", jpegWithSize(65000, 65000), "image too large"},
        {"jpeg cut in the scan", cut(readFixture("blocks-64x64.jpg"), 700), "JPEG: "},
        {"dds not dxt1", dds(4, 4, "DXT5", 16), "only DXT1"},
        {"dds blocks cut", dds(8, 8, "DXT1", 24), "DDS: pixel data truncated"},
        {"dds huge", dds(1u << 20, 1u << 20, "DXT1", 8), "image too large"},
        {"dds header cut", cut(dds(4, 4, "DXT1", 8), 60), "DDS: header truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto image = decodeImage(c.data.data(), c.data.size(), &error);
        EXPECT_FALSE(image);
        EXPECT_NE(error.find(c.error), std::string::npos) << "error was: " << error;
    }
}

struct LenientCase {
    const char* name;
    Bytes data;
    int width, height;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
};

TEST(HostileInput, DecodesWithinBoundsWhereLenienceIsSound)
{
    const uint32_t black = 0xFF000000, white = 0xFFFFFFFF, red = 0xFFFF0000, blue = 0xFF0000FF, grey1 = 0xFF010101;
    const LenientCase cases[] = {
        // Indexes past the colours a file lists read as opaque black.
        {"bmp index past colours used", bmp(2, 1, 8, 0, {1, 200, 0, 0}, 2), 2, 1, {grey1, black}},
        {"gif index past its table", gif(2, 1, true, 0, 0, 2, 1, gifLzw({1, 3})), 2, 1, {blue, black}},
        {"tga index past its map",
         tga(1, 2, 1, 8, Bytes{0, 0, 255, 0, 255, 0} + Bytes{1, 7}, 1, 2), 2, 1, {0xFF00FF00, black}},
        // A frame reaching past the logical screen widens the canvas; the rest stays transparent.
        {"gif frame past the screen", gif(1, 1, true, 1, 0, 1, 1, gifLzw({0})), 2, 1, {0, red}},
        // RLE8 without its end marker, once every row is filled, is complete.
        {"bmp rle8 without end marker", bmp(2, 1, 8, 1, {2, 1}, 2), 2, 1, {grey1, grey1}},
        // A move leaves pixels unset: transparent black.
        {"bmp rle8 move", bmp(2, 2, 8, 1, {0, 2, 1, 1, 1, 1, 0, 1}, 2), 2, 2, {0, grey1, 0, 0}},
        // A PCX run may spill past the last line's end: the spill is dropped.
        {"pcx run past the end", pcx(1, 0, 8, 1, 2, {0xFF, 7}), 2, 1, {0xFF070707, 0xFF070707}},
        // 1-bit PCX is black and white, whatever its header table holds.
        {"pcx mono", pcx(1, 0, 1, 1, 2, {0xC2, 0x40}), 2, 1, {black, white}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto image = decodeImage(c.data.data(), c.data.size(), &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->pixels, c.pixels);
    }
}

std::vector<std::string> fixtureNames()
{
    std::vector<std::string> names;
    const std::string folder = testing::fixturePath("");
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (formatFromFileName(name) != FileFormat::Unknown)
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Every prefix of every fixture: a clean failure, or an image whose size matches its pixels.
// Cut in half, all but the PCX files (whose palette may simply be absent) must fail.
TEST(HostileInput, TruncatedFixturesFailCleanly)
{
    const auto names = fixtureNames();
    ASSERT_GT(names.size(), 30u);
    for (const auto& name : names) {
        const Bytes whole = readFixture(name);
        for (size_t size = 0; size < whole.size(); size += std::max<size_t>(1, whole.size() / 97)) {
            const Bytes part(whole.begin(), whole.begin() + size);
            std::string error;
            const auto image = decodeImage(part.data(), part.size(), &error);
            if (image) {
                EXPECT_EQ(image->pixels.size(), size_t(image->width) * image->height) << name << " at " << size;
            } else {
                EXPECT_FALSE(error.empty()) << name << " at " << size;
            }
            if (size == whole.size() / 2 && formatFromFileName(name) != FileFormat::Pcx) {
                EXPECT_FALSE(image) << name << " cut in half decoded";
            }
        }
    }
}

TEST(HostileInput, ReadersRefuseOtherFormats)
{
    const Bytes png = readFixture("rgb-5x3.png");
    std::string error;
    EXPECT_FALSE(decodeGif(png.data(), png.size(), &error));
    EXPECT_EQ(error, "not a GIF file");
    EXPECT_FALSE(decodeDds(png.data(), png.size(), &error));
    EXPECT_EQ(error, "not a DDS file");
    EXPECT_FALSE(decodeTga(png.data(), png.size(), &error));
    EXPECT_EQ(error, "not a TGA file");
    EXPECT_FALSE(decodePcx(png.data(), png.size(), &error));
    EXPECT_EQ(error, "not a PCX file");
}

} // namespace
} // namespace imaging
