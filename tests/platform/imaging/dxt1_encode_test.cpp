// The DXT1 block encoder: one colour, gradients, a map-like picture, transparent texels and
// pictures whose sides are not multiples of four, each checked by decoding what it wrote.
#include <gtest/gtest.h>

#include "platform/imaging/dxt1.h"

#include "tests/platform/imaging/dxt1_checks.h"
#include "tests/platform/imaging/photo_like.h"

namespace imaging {
namespace {

using testing::channelError;
using testing::dxt1RoundTrip;

// One compressed block as it is stored: two 5:6:5 colours with the low byte first, then one byte
// of 2-bit indexes per row. Bytes 0x00, 0xF8 read as c0 0xF800, pure red.
struct Block {
    uint8_t bytes[8];
    uint16_t c0() const { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
    uint16_t c1() const { return static_cast<uint16_t>(bytes[2] | bytes[3] << 8); }
    // Texel 0 sits in the lowest two bits of byte 4. Texel 6 is row 1, column 2: byte 5 shifted
    // right by 4, then masked to 0..3.
    int index(int texel) const { return bytes[4 + texel / 4] >> (2 * (texel % 4)) & 3; }
};

Block encoded(const std::vector<uint32_t>& texels)
{
    Block b;
    encodeDxt1Block(texels.data(), b.bytes);
    return b;
}

std::vector<uint32_t> decoded(const Block& b)
{
    std::vector<uint32_t> out(16);
    decodeDxt1Block(b.bytes, out.data());
    return out;
}

TEST(Dxt1Encode, OneColourComesBackWithinOneStepOfEachChannel)
{
    // 0xFF848284 is exact because 5-bit code 16 widens to 132 (0x84) and 6-bit code 32 to 130
    // (0x82). Grey 128 falls between the 5-bit codes 15 and 16, which widen to 123 and 132, so it
    // may be off by one.
    struct Case {
        const char* name;
        uint32_t colour;
        bool exact; // 5:6:5 holds it
    } cases[] = {
        {"black", 0xFF000000, true},
        {"white", 0xFFFFFFFF, true},
        {"pure red", 0xFFFF0000, true},
        {"5:6:5 grey", 0xFF848284, true},
        {"between codes", 0xFF808080, false},
        {"odd colour", 0xFF123456, false},
        {"pale", 0xFFFEDCBA, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> solid(16, c.colour);
        const std::vector<uint32_t> back = decoded(encoded(solid));
        if (c.exact) {
            EXPECT_EQ(back, solid);
        }
        EXPECT_LE(channelError(back, solid).largest, 1);
    }
    // Every grey level: the ends and their two-to-one mix reach each within one.
    for (uint32_t level = 0; level < 256; ++level) {
        const std::vector<uint32_t> solid(16, 0xFF000000u | level * 0x010101u);
        const Block b = encoded(solid);
        EXPECT_LE(channelError(decoded(b), solid).largest, 1) << level;
        // Colour 0 above colour 1 selects four opaque colours. Equal colours pass too: that is the
        // three-colour mode, where only index 3 is transparent, and its black would fail the error
        // check above for all but the darkest greys.
        EXPECT_TRUE(b.c0() >= b.c1()) << level << ": opaque blocks never take the transparent index";
    }
}

TEST(Dxt1Encode, GradientsStayClose)
{
    struct Case {
        const char* name;
        int width, height;
        uint32_t (*pixel)(int x, int y);
        double meanBound;
        int largestBound;
    } cases[] = {
        {"grey ramp across", 64, 4, [](int x, int) { return 0xFF000000u | static_cast<uint32_t>(x * 4) * 0x010101u; },
            1.5, 4},
        {"red to blue down", 4, 64,
            [](int, int y) {
                return 0xFF000000u | static_cast<uint32_t>(255 - y * 4) << 16 | static_cast<uint32_t>(y * 4);
            },
            1.2, 4},
        {"diagonal in two channels", 32, 32,
            [](int x, int y) {
                // Green grows with x alone and blue with x + y, so a block's colours do not lie on
                // the one line its two end colours span; hence the looser bounds. Both channels
                // top out at 248.
                return 0xFF000000u | static_cast<uint32_t>(x * 8) << 8 | static_cast<uint32_t>((x + y) * 4);
            },
            2.2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> picture;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                picture.push_back(c.pixel(x, y));
        const auto error = channelError(dxt1RoundTrip(c.width, c.height, picture), picture);
        EXPECT_LT(error.mean, c.meanBound);
        EXPECT_LE(error.largest, c.largestBound);
    }
}

TEST(Dxt1Encode, MapLikePictureKeepsItsMeanErrorLow)
{
    // 256 x 256 as the map tiles come. The encoder gives a mean of 1.97 per channel here; without
    // its refinement step it would be over 2.2.
    const Image tile = testing::photoLike(256, 256);
    const auto error = channelError(dxt1RoundTrip(tile.width, tile.height, tile.pixels), tile.pixels);
    EXPECT_LT(error.mean, 2.2);
}

TEST(Dxt1Encode, TransparentTexelsTakeTheThreeColourMode)
{
    // Clear is white with alpha 0, so any colour that survived would show, since the decoder must
    // return a plain zero.
    constexpr uint32_t Red = 0xFFFF0000, Blue = 0xFF0000FF, Clear = 0x00FFFFFF;
    struct Case {
        const char* name;
        // Alpha 0x7F is the highest that counts as transparent and 0x80 the lowest that counts as
        // opaque; both sides of the limit are here.
        std::vector<uint32_t> texels;
    } cases[] = {
        {"half transparent",
            {Red, Clear, Red, Clear, Blue, Clear, Blue, Clear, Red, Clear, Red, Clear, Blue, Clear, Blue, Clear}},
        {"one transparent texel",
            {Red, Red, Red, Red, Red, Red, Red, Red, Red, Red, Red, Red, Red, Red, Red, 0x7FFF0000}},
        {"alpha at 128 is opaque", std::vector<uint32_t>(16, 0x80FF0000)},
        {"all transparent", std::vector<uint32_t>(16, Clear)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Block b = encoded(c.texels);
        const auto back = decoded(b);
        bool anyTransparent = false;
        for (int i = 0; i < 16; ++i) {
            const bool clear = c.texels[i] < 0x80000000u;
            anyTransparent |= clear;
            if (clear) {
                EXPECT_EQ(back[i], 0u) << i;
                EXPECT_EQ(b.index(i), 3) << i;
            } else {
                EXPECT_EQ(back[i], c.texels[i] | 0xFF000000u) << i << ": red and blue are 5:6:5 colours";
            }
        }
        // Index 3 means transparent only while colour 0 is not above colour 1. A block of red and
        // blue must therefore store blue, 0x001F, first and red, 0xF800, second.
        if (anyTransparent) {
            EXPECT_LE(b.c0(), b.c1()) << "three-colour mode";
        }
    }
}

TEST(Dxt1Encode, SidesNotMultiplesOfFourRepeatTheEdge)
{
    struct Case {
        int width, height;
    } cases[] = {{1, 1}, {5, 3}, {7, 6}, {200, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Image picture = testing::photoLike(c.width, c.height, 7);
        const auto blocks = encodeDxt1(picture.pixels.data(), c.width, c.height, c.width);
        // Sides round up to whole blocks of 8 bytes: 5 x 3 gives 2 x 1 blocks, 16 bytes; 7 x 6
        // gives 2 x 2, 32 bytes.
        EXPECT_EQ(blocks.size(), static_cast<size_t>((c.width + 3) / 4) * ((c.height + 3) / 4) * 8);
        EXPECT_LT(channelError(dxt1RoundTrip(c.width, c.height, picture.pixels), picture.pixels).mean, 3.0);
    }
    // A last column of its own colour makes solid edge blocks: exact, not blended with what lies outside.
    std::vector<uint32_t> striped(5 * 3, 0xFF0000FF);
    for (int y = 0; y < 3; ++y)
        striped[y * 5 + 4] = 0xFFFF0000;
    EXPECT_EQ(dxt1RoundTrip(5, 3, striped), striped);
}

TEST(Dxt1Encode, PitchSkipsTheRestOfEachRow)
{
    const Image wide = testing::photoLike(12, 8);
    std::vector<uint32_t> left;
    for (int y = 0; y < 8; ++y)
        left.insert(left.end(), wide.pixels.begin() + y * 12, wide.pixels.begin() + y * 12 + 8);
    // The pitch counts pixels from one row's start to the next: row 1 begins at pixel 12 though
    // only 8 are encoded. Using the width instead would start row 1 at column 8 of row 0, and the
    // blocks would differ.
    EXPECT_EQ(encodeDxt1(wide.pixels.data(), 8, 8, 12), encodeDxt1(left.data(), 8, 8, 8));
}

} // namespace
} // namespace imaging
