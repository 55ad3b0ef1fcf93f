// DXT1 blocks built by hand: both block modes, every index, the edges of sizes that are not
// multiples of four.
#include <gtest/gtest.h>

#include "platform/imaging/dds_codec.h"

namespace imaging {
namespace {

TEST(Dxt1Block, FourColourMode)
{
    // colour 0 pure red (0xF800) above colour 1 pure blue (0x001F); row r uses index r everywhere.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
    uint32_t out[16];
    decodeDxt1Block(block, out);
    const uint32_t rowColour[4] = {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], rowColour[i / 4]) << i;
}

TEST(Dxt1Block, ThreeColourModeHasTransparentBlack)
{
    // colour 0 blue not above colour 1 red: index 2 is the midpoint, index 3 transparent.
    const uint8_t block[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4}; // indexes 0,1,2,3 per row
    uint32_t out[16];
    decodeDxt1Block(block, out);
    EXPECT_EQ(out[0], 0xFF0000FFu);
    EXPECT_EQ(out[1], 0xFFFF0000u);
    EXPECT_EQ(out[2], 0xFF7F007Fu);
    EXPECT_EQ(out[3], 0x00000000u);
}

TEST(Dxt1Surface, ClipsEdgeBlocks)
{
    std::vector<uint8_t> file{'D', 'D', 'S', ' ', 124, 0, 0, 0, 0x07, 0x10, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0};
    file.resize(76, 0);
    file.insert(file.end(), {32, 0, 0, 0, 4, 0, 0, 0, 'D', 'X', 'T', '1'});
    file.resize(128, 0);
    // Two blocks across: the left one all white, the right one opaque black.
    file.insert(file.end(), {0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0});
    const auto image = decodeDds(file.data(), file.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 5);
    EXPECT_EQ(image->height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image->pixels[y * 5 + x], x < 4 ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
}

} // namespace
} // namespace imaging
