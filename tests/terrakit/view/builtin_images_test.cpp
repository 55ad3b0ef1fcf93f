/*
 * Checks pixels of the built-in images fetched by resource number through builtinImage.
 * Placeholder tiles must join their neighbours without a visible seam, and sprites and logo must
 * carry the right alpha and colour. The tests read the images through one small helper and change
 * nothing.
 */
#include "terrakit/view/builtin_images.h"

#include <gtest/gtest.h>

namespace terrakit {
namespace {

// Pixels are stored row by row. There is no range check, so x and y must lie inside the image.
uint32_t pixel(const imaging::Image& image, int x, int y)
{
    return image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
}

// Laid side by side, a placeholder tile's grid lines stay 32 pixels apart across the join.
TEST(BuiltinImages, PlaceholderGridJoinsWithoutADoubleCell)
{
    for (int resource : {DownloadingTile, DownloadFailedTile, NoDataTile}) {
        SCOPED_TRACE(resource);
        const imaging::Image& tile = *builtinImage(resource);
        // Pixel 3,3 lies between grid lines, so it gives the background colour that everything
        // else is compared with.
        const uint32_t paper = pixel(tile, 3, 3);
        std::vector<int> columns, rows;
        for (int i = 0; i < kPlaceholderTileSize; ++i) {
            if (pixel(tile, i, 3) != paper)
                columns.push_back(i);
            if (pixel(tile, 3, i) != paper)
                rows.push_back(i);
        }
        // The last line is at 224 and the next tile's first falls at 256, again 32 further on. A
        // line at 255 would make a double line at the join.
        const std::vector<int> lines = {0, 32, 64, 96, 128, 160, 192, 224};
        EXPECT_EQ(columns, lines);
        // This tile has scribbled rows instead of straight horizontal lines; the next test covers
        // them.
        if (resource != NoDataTile) {
            EXPECT_EQ(rows, lines);
        }
    }
}

TEST(BuiltinImages, StripesAndScribblesRunOnIntoTheNeighbouringTile)
{
    const imaging::Image& deprecated = *builtinImage(DeprecatedTile);
    for (int y = 0; y < kPlaceholderTileSize; ++y)
        for (int x = 0; x < 32; ++x) {
            // The first 32 columns must equal the last 32, and likewise for rows below, so the
            // stripes continue across a join.
            ASSERT_EQ(pixel(deprecated, x, y), pixel(deprecated, x + 224, y)) << x << "," << y;
            ASSERT_EQ(pixel(deprecated, y, x), pixel(deprecated, y, x + 224)) << y << "," << x;
        }
    // Every scribbled row reaches both edges, at the same height on either side of the join.
    const imaging::Image& noData = *builtinImage(NoDataTile);
    const uint32_t paper = pixel(noData, 3, 3);
    for (int row = 16; row < kPlaceholderTileSize; row += 32) {
        auto inkedNear = [&](int x) {
            std::vector<int> ys;
            for (int y = row - 8; y <= row + 8; ++y)
                if (pixel(noData, x, y) != paper)
                    ys.push_back(y);
            return ys;
        };
        // Column 1 is used because column 0 is a grid line.
        const std::vector<int> left = inkedNear(1), right = inkedNear(254);
        ASSERT_FALSE(left.empty()) << row;
        ASSERT_FALSE(right.empty()) << row;
        EXPECT_NEAR(left.front(), right.front(), 2) << row;
    }
}

TEST(BuiltinImages, SpriteRimsKeepTheirColourAtPartialAlpha)
{
    // The heading arrow of cell 9 has a white outer rim: every partly covered pixel is white.
    const imaging::Image& sheet = *builtinImage(SpriteSheet);
    const SheetCell& cell = spriteCells[9];
    int partial = 0;
    for (int y = cell.y; y < cell.y + cell.height; ++y)
        for (int x = cell.x; x < cell.x + cell.width; ++x) {
            const uint32_t p = pixel(sheet, x, y);
            if (p == kSheetColourKey || p >> 24 == 0xFF)
                continue;
            ++partial;
            // Colour must not be scaled by alpha: half-covered white stays FFFFFF, not 808080.
            EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
        }
    // Guards against the loop passing because it found no partly covered pixel.
    EXPECT_GT(partial, 10);
    const imaging::Image& point = *builtinImage(PointSprite);
    for (uint32_t p : point.pixels)
        if (p != kSpriteColourKey && p >> 24 != 0xFF) {
            EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
        }
}

TEST(BuiltinImages, LogoHasAlphaWhereItIsDrawn)
{
    const imaging::Image& logo = *builtinImage(Logo);
    EXPECT_EQ(pixel(logo, 0, 0) >> 24, 0u) << "transparent corner";
    EXPECT_GE(pixel(logo, 32, 50) >> 24, 0xE0u) << "the disc";
    EXPECT_EQ(pixel(logo, 32, 3) >> 24, 0xFFu) << "the opaque ring";
    EXPECT_EQ(pixel(logo, 32, 3) & 0xFFFFFF, 0x2F6FD0u);
}

} // namespace
} // namespace terrakit
