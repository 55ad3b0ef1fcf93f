// DDS files: DXT1 and 32-bit files written and read back, 32-bit layouts other writers use (one
// of them ImageMagick's), and the layouts we refuse.
#include "platform/imaging/dds_codec.h"

#include <gtest/gtest.h>

#include "tests/platform/imaging/dxt1_checks.h"
#include "tests/platform/imaging/image_builders.h"
#include "tests/platform/imaging/photo_like.h"

namespace imaging {
namespace {

using namespace testing;

// Reads a little-endian 32-bit header field at a byte offset, which must leave four bytes in the
// buffer. The top byte is widened to unsigned first, since shifting 0x80 or more by 24 would not
// fit a signed int.
uint32_t read32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(DdsCodec, Dxt1FileHoldsTheBlocksAndReadsBack)
{
    // Neither side is a multiple of 4, so the block count has to round up: 3 x 2 blocks, 48 bytes.
    const Image picture = photoLike(10, 7);
    const std::vector<uint8_t> blocks = encodeDxt1(picture.pixels.data(), 10, 7, 10);
    std::vector<uint8_t> file;
    ASSERT_TRUE(encodeDdsDxt1(10, 7, blocks, file));
    // The pixel data starts at 128: the 4-byte magic and the 124-byte header, whose size field
    // counts only itself.
    ASSERT_EQ(file.size(), 128 + blocks.size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "DDS ");
    EXPECT_EQ(read32(file, 4), 124u);
    EXPECT_EQ(read32(file, 8), 0x81007u) << "caps, height, width, pixel format, linear size";
    // For compressed data this field holds the size of all the blocks, 48 here. The uncompressed
    // files below put the length of one row in the same place.
    EXPECT_EQ(read32(file, 20), blocks.size());
    EXPECT_EQ(read32(file, 80), 0x4u) << "FourCC";
    EXPECT_EQ(std::string(file.begin() + 84, file.begin() + 88), "DXT1");
    EXPECT_EQ(read32(file, 108), 0x1000u) << "a texture";

    const auto layout = readDdsLayout(file.data(), file.size());
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->dxt1);
    // The pitch of DXT1 data is one row of blocks: 10 texels round up to 3 blocks of 8 bytes.
    EXPECT_EQ(layout->pitch, 3u * 8);
    EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), layout->data));
    const auto image = decodeImage(file.data(), file.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 10);
    EXPECT_EQ(image->height, 7);
    // DXT1 loses detail, so the reference is the picture after encoding and decoding, not the
    // picture itself.
    EXPECT_EQ(image->pixels, dxt1RoundTrip(10, 7, picture.pixels));

    // A block count that does not fit the size is refused, and the output is emptied even though
    // it still held the good file from above.
    EXPECT_FALSE(encodeDdsDxt1(10, 7, std::vector<uint8_t>(blocks.size() - 8), file)) << "one block short";
    EXPECT_TRUE(file.empty());
}

TEST(DdsCodec, Rgb32FileReadsBackWithOrWithoutAlpha)
{
    // Alphas from 0 to 0xFF, with colour under the transparent pixel, show that colours are stored
    // as they are and not multiplied by alpha.
    const Image picture{3, 2, {0x80123456, 0x00FFFFFF, 0xFF000000, 0x01020304, 0xFFFFFFFF, 0x7F7F7F7F}};
    struct Case {
        const char* name;
        bool withAlpha;
        uint32_t formatFlags, alphaMask;
    } cases[] = {{"A8R8G8B8", true, 0x41, 0xFF000000}, {"X8R8G8B8", false, 0x40, 0}};
    // The formats differ in one flag bit, 0x1 for alpha beside 0x40 for RGB, and in the alpha
    // mask. The colour masks are the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file;
        ASSERT_TRUE(encodeDdsRgb32(picture, c.withAlpha, file));
        ASSERT_EQ(file.size(), 128u + 6 * 4);
        EXPECT_EQ(read32(file, 8), 0x100Fu) << "caps, height, width, pitch, pixel format";
        EXPECT_EQ(read32(file, 20), 12u) << "pitch";
        EXPECT_EQ(read32(file, 80), c.formatFlags);
        EXPECT_EQ(read32(file, 88), 32u);
        EXPECT_EQ(read32(file, 92), 0x00FF0000u);
        EXPECT_EQ(read32(file, 104), c.alphaMask);
        const auto image = decodeImage(file.data(), file.size());
        ASSERT_TRUE(image);
        // Without alpha in the file the pixels read back opaque, whatever alpha the picture had.
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            EXPECT_EQ(image->pixels[i], c.withAlpha ? picture.pixels[i] : picture.pixels[i] | 0xFF000000u) << i;
    }
}

TEST(DdsCodec, Rgb32LayoutsOfOtherWriters)
{
    // With red in the low byte, 11 22 33 44 is red 0x11, green 0x22, blue 0x33 and alpha 0x44, so
    // the pixel is 0x44112233. With red in the third byte the same bytes give 0x44332211.
    const Bytes twoPixels{0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD};
    // In the padded case a row is 8 bytes for one 4-byte pixel, so AA BB CC DD is padding and the
    // second pixel comes from the 0x99 bytes. The last row has no padding, and those 12 bytes must
    // be enough.
    struct Case {
        const char* name;
        Bytes file;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"red in the low byte", rgbDds(2, 1, 0, 0x41, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, twoPixels),
            {0x44112233, 0xDDAABBCC}},
        {"alpha mask without the alpha flag is ignored",
            rgbDds(2, 1, 0, 0x40, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, twoPixels), {0xFF332211, 0xFFCCBBAA}},
        {"padded rows follow the pitch",
            rgbDds(1, 2, 8, 0x41, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, twoPixels + Bytes(4, 0x99)),
            {0x44332211, 0x99999999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decodeImage(c.file.data(), c.file.size());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixels, c.pixels);
    }
}

TEST(DdsCodec, AnotherWritersUncompressedFileHoldsItsSourcePixels)
{
    // ImageMagick's 32-bit file of rgba-5x3.png (see fixtures/make_fixtures.py): lossless, so the
    // same pixels as the PNG, transparent ones included.
    const Bytes dds = readFixture("rgba-uncompressed-5x3.dds"), png = readFixture("rgba-5x3.png");
    // decodeImage() gets only the bytes, so it finds the format of each file from its content.
    const auto fromDds = decodeImage(dds.data(), dds.size()), fromPng = decodeImage(png.data(), png.size());
    ASSERT_TRUE(fromDds);
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(fromDds->width, 5);
    EXPECT_EQ(fromDds->height, 3);
    EXPECT_EQ(fromDds->pixels, fromPng->pixels);
}

TEST(DdsCodec, RefusesOtherLayouts)
{
    // Usual red, green and blue masks without alpha, so that a case using them is refused for its
    // other fields alone.
    const uint32_t rgb[4] = {0xFF0000, 0xFF00, 0xFF, 0};
    // A 32-bit depth is not enough: the masks and the RGB flag must fit too. In the truncated
    // cases, 2 x 2 pixels need 16 bytes and get 15, and with a pitch of 64 the second row would
    // start far beyond the 8 bytes given.
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    } cases[] = {
        {"24-bit", rgbDds(1, 1, 0, 0x40, 24, rgb, Bytes(4, 0)), "only DXT1 and 32-bit RGB"},
        {"5:6:5 masks", rgbDds(1, 1, 0, 0x40, 32, {0xF800, 0x7E0, 0x1F, 0}, Bytes(4, 0)), "only DXT1 and 32-bit RGB"},
        {"luminance", rgbDds(1, 1, 0, 0x20000, 32, rgb, Bytes(4, 0)), "only DXT1 and 32-bit RGB"},
        {"rows cut", rgbDds(2, 2, 0, 0x40, 32, rgb, Bytes(15, 0)), "DDS: pixel data truncated"},
        {"pitch past the data", rgbDds(1, 2, 64, 0x40, 32, rgb, Bytes(8, 0)), "DDS: pixel data truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(decodeImage(c.file.data(), c.file.size(), &error));
        // Looks for the text within the message, so the decoder may add words around it.
        EXPECT_NE(error.find(c.error), std::string::npos) << "error was: " << error;
    }
}

} // namespace
} // namespace imaging
