// Malformed and hostile images: each fails with a clear error text, or decodes within its
// bounds where a lenient reading is the sound one. Under ASan any read or write outside a
// buffer fails the test on its own.
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>

#include "platform/imaging/dds_codec.h"
#include "platform/imaging/gif_reader.h"
#include "platform/imaging/image.h"
#include "platform/imaging/pcx_reader.h"
#include "platform/imaging/tga_reader.h"

#include "tests/platform/imaging/image_builders.h"
#include "tests/platform/imaging/known_pixels.h"

namespace imaging {
namespace {

using namespace testing;

// One malformed file and the text its failure must contain. Matching a part leaves the rest of the
// message free to change.
struct FailingCase {
    const char* name;
    Bytes data;
    const char* error; // a substring of the error text
};

// Everything goes through decodeImage, so format detection is tested along with the readers.
TEST(HostileInput, FailsWithAnErrorText)
{
    const Bytes row24(16, 0x80); // one padded row of 5 pixels at 24 bits
    // A typical row takes a sound layout and makes one field or length wrong. The 5 x 3 bitmap
    // with row24 claims 48 bytes of pixels and holds 16; TGA packet 0x82 repeats a pixel three
    // times in a picture of two; 0x03 announces four raw pixels and one follows. The size cases
    // meet two limits: 30000 x 30000 is too large outright, whereas 8000 x 8000 is allowed but
    // cannot come from a few bytes, so it fails as too short. Height 0x80000000 has no positive
    // counterpart in 32 bits.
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
        {"png huge from nothing", pngWithHeader(8000, 8000) + pngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00}),
            "image data too short"},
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
        // The empty case passes size 0 and perhaps a null pointer, as data() of an empty vector
        // may be null.
        const auto image = decodeImage(c.data.data(), c.data.size(), &error);
        EXPECT_FALSE(image);
        EXPECT_NE(error.find(c.error), std::string::npos) << "error was: " << error;
    }
}

TEST(HostileInput, DecodesWithinBoundsWhereLenienceIsSound)
{
    // grey1 is entry 1 of the builder's bitmap tables, where entry i is the grey (i, i, i).
    const uint32_t black = 0xFF000000, white = 0xFFFFFFFF, red = 0xFFFF0000, blue = 0xFF0000FF, grey1 = 0xFF010101;
    // In the RLE8 move, {0, 2, 1, 1} steps one right and one up from the bottom left, so the
    // single pixel that follows lands top right. PCX byte 0xFF is a run of 63 for a line of 2
    // bytes. In the mono case 0xC2 repeats 0x40 twice; its top bits 0 and 1 give black, then
    // white, and the second byte is padding. The GIF frame at column 1 of a screen one pixel wide
    // makes the canvas 2 x 1, with column 0 never drawn.
    const KnownPixels cases[] = {
        // Indexes past the colours a file lists read as opaque black.
        {"bmp index past colours used", bmp(2, 1, 8, 0, {1, 200, 0, 0}, 2), 2, 1, {grey1, black}},
        {"gif index past its table", gif(2, 1, true, 0, 0, 2, 1, gifLzw({1, 3})), 2, 1, {blue, black}},
        {"tga index past its map", tga(1, 2, 1, 8, Bytes{0, 0, 255, 0, 255, 0} + Bytes{1, 7}, 1, 2), 2, 1,
            {0xFF00FF00, black}},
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
    for (const auto& c : cases)
        expectKnownPixels(c);
}

// Lists the image files among the fixtures, in whatever order the folder gives them. A folder that
// cannot be opened gives an empty list, which the count check in the test below turns into a
// failure.
std::vector<std::string> fixtureNames()
{
    std::vector<std::string> names;
    // An empty name yields the path of the folder itself.
    const std::string folder = testing::fixturePath("");
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            // Copied because the next readdir may overwrite the entry.
            const std::string name = e->d_name;
            // Also drops "." and "..", which have no image ending.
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
    // Without this an empty list would let the loops below pass having tested nothing.
    ASSERT_GT(names.size(), 30u);
    for (const auto& name : names) {
        const Bytes whole = readFixture(name);
        // Files under 194 bytes go in steps of one byte, longer ones in 97 to 145 prefixes: 5000
        // bytes give steps of 51 and 99 prefixes. Size 0 is included and the whole file is not.
        for (size_t size = 0; size < whole.size(); size += std::max<size_t>(1, whole.size() / 97)) {
            // The copy is exactly as long as the prefix, so under ASan a read past its end is
            // caught; a pointer into the whole file with a smaller size would hide it.
            const Bytes part(whole.begin(), whole.begin() + size);
            std::string error;
            const auto image = decodeImage(part.data(), part.size(), &error);
            if (image) {
                // A cut file may still decode; the pixel count must then agree with the sides,
                // since pixels are indexed by them. The cast makes the product a size_t, not an
                // int that could overflow.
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

// Calling the readers directly skips detectFormat, so each has to recognise a foreign file by
// itself.
TEST(HostileInput, ReadersRefuseOtherFormats)
{
    const Bytes png = readFixture("rgb-5x3.png");
    // The same string is reused, so each exact comparison also shows that the reader replaced the
    // text left by the one before.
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
