// BMP pixel offsets that point back into the headers or the colour table are refused; 5- and
// 6-bit channels round to the nearest 8-bit value in BMP and TGA alike; photos of a user's own
// decode through a scan cut short where tiles do not.
#include <gtest/gtest.h>

#include "platform/imaging/image.h"
#include "platform/imaging/jpeg_codec.h"
#include "platform/imaging/tga_reader.h"

#include "tests/platform/imaging/image_builders.h"

namespace imaging {
namespace {

using namespace testing;

TEST(BmpPixelOffset, InsideTheHeaderOrTheDeclaredColourTableIsRefused)
{
    const Bytes pixels8(4, 1);
    struct Case {
        const char* name;
        Bytes data;
        const char* error; // empty: decodes
    };
    const Case cases[] = {
        {"offset inside the info header", bmp(4, 1, 8, 0, pixels8, 4, 4, 30), "pixel offset inside the header"},
        {"offset at zero", bmp(4, 1, 24, 0, Bytes(12, 0), 0, 0, 0), "pixel offset inside the header"},
        {"offset into a declared table", bmp(4, 1, 8, 0, pixels8, 4, 4, 14 + 40 + 8), "inside the colour table"},
        {"offset just past the table", bmp(4, 1, 8, 0, pixels8, 4, 4), ""},
        // No count given: a table shorter than the bit depth allows ends where the pixels begin.
        {"short table without a count", bmp(4, 1, 8, 0, pixels8, 4, 0), ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto image = decodeImage(c.data.data(), c.data.size(), &error);
        if (*c.error == '\0') {
            EXPECT_TRUE(image) << c.name << ": " << error;
        } else {
            EXPECT_FALSE(image) << c.name;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        }
    }
}

uint32_t roundingBmpPixel(uint16_t value)
{
    const Bytes row = {uint8_t(value), uint8_t(value >> 8), 0, 0};
    const Bytes data = bmp(1, 1, 16, 0, row);
    const auto image = decodeImage(data.data(), data.size());
    return image ? image->pixels[0] : 0;
}

uint32_t roundingTgaPixel(uint16_t value)
{
    Bytes data(18, 0);
    data[2] = 2;  // uncompressed true colour
    data[12] = 1; // width 1
    data[14] = 1; // height 1
    data[16] = 16;
    data.insert(data.end(), {uint8_t(value), uint8_t(value >> 8)});
    const auto image = decodeTga(data.data(), data.size());
    return image ? image->pixels[0] : 0;
}

TEST(FiveBitChannels, RoundToTheNearestInBmpAndTga)
{
    // 5-bit v becomes round(v * 255 / 31).
    const struct {
        int five;
        int eight;
    } rows[] = {{0, 0}, {1, 8}, {3, 25}, {7, 58}, {15, 123}, {16, 132}, {30, 247}, {31, 255}};
    for (const auto& r : rows) {
        const uint16_t blue = static_cast<uint16_t>(r.five);
        EXPECT_EQ(roundingBmpPixel(blue) & 0xFF, static_cast<uint32_t>(r.eight)) << "BMP " << r.five;
        EXPECT_EQ(roundingTgaPixel(blue) & 0xFF, static_cast<uint32_t>(r.eight)) << "TGA " << r.five;
        const uint16_t red = static_cast<uint16_t>(r.five << 10);
        EXPECT_EQ(roundingBmpPixel(red) >> 16 & 0xFF, static_cast<uint32_t>(r.eight)) << "BMP red " << r.five;
        EXPECT_EQ(roundingTgaPixel(red) >> 16 & 0xFF, static_cast<uint32_t>(r.eight)) << "TGA red " << r.five;
    }
}

TEST(TolerantJpeg, AScanCutShortDecodesOnlyWhenTolerated)
{
    Image picture;
    picture.width = 64;
    picture.height = 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            picture.pixels.push_back(0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x40u);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(encodeJpeg(picture, 90, jpeg));
    // Keep the head and part of the scan, then end the file where the data should go on.
    const size_t cut = jpeg.size() * 3 / 4;
    std::vector<uint8_t> damaged(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
    damaged.insert(damaged.end(), {0xFF, 0xD9});
    std::string error;
    EXPECT_FALSE(decodeImage(damaged.data(), damaged.size(), &error));
    const auto shown = decodeImageTolerant(damaged.data(), damaged.size(), &error);
    ASSERT_TRUE(shown) << error;
    EXPECT_EQ(shown->width, 64);
    EXPECT_EQ(shown->pixels.size(), 64u * 64u);
    EXPECT_NEAR(static_cast<int>(shown->pixels[0] & 0xFF), 0x40, 8) << "the top rows are the picture's";
    const auto scaled = decodeJpegTolerant(damaged.data(), damaged.size(), 2);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 32);
    // Garbage stays garbage.
    const std::vector<uint8_t> notJpeg = {0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02};
    EXPECT_FALSE(decodeImageTolerant(notJpeg.data(), notJpeg.size()));
}

} // namespace
} // namespace imaging
