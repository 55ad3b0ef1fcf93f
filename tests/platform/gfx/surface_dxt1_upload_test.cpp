// DXT1 data uploaded into surfaces: every texel as the block decoder gives it, stored in the
// surface's format, for whole blocks and blocks cut by the rectangle's right and bottom edges.
#include <gtest/gtest.h>
#include <random>

#include "platform/gfx/surface.h"
#include "platform/imaging/dxt1.h"

namespace gfx {
namespace {

// Blocks of every kind: random ends in either order (four colours, or three and transparent
// black), equal ends, and all indices.
std::vector<uint8_t> dxt1UploadBlocks(int columns, int rows, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> blocks(static_cast<size_t>(columns) * rows * 8);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<uint8_t>(random());
    for (size_t b = 0; b < blocks.size(); b += 8 * 5)
        blocks[b + 2] = blocks[b], blocks[b + 3] = blocks[b + 1]; // equal ends: the three-colour mode
    return blocks;
}

TEST(SurfaceDxt1Upload, EveryTexelIsTheDecodersStoredInTheSurfacesFormat)
{
    const struct {
        const char* name;
        Format format;
        int width, height;
        Rect rect;
    } cases[] = {
        {"DXT1 whole surface", Format::DXT1, 16, 12, {0, 0, 16, 12}},
        {"DXT1 cut at the right and bottom edges", Format::DXT1, 14, 11, {0, 0, 14, 11}},
        {"DXT1 part on the grid", Format::DXT1, 24, 19, {4, 8, 24, 19}},
        {"no alpha, off the grid", Format::X8R8G8B8, 23, 19, {3, 5, 20, 18}},
        {"alpha, one texel wide", Format::A8R8G8B8, 9, 9, {2, 1, 3, 9}},
        {"alpha, cut both ways", Format::A8R8G8B8, 13, 7, {0, 0, 13, 7}},
    };
    unsigned seed = 1;
    for (const auto& c : cases) {
        auto s = Surface::create(c.width, c.height, c.format, Pool::Managed, UsageNone);
        ASSERT_TRUE(s) << c.name;
        s->fill(s->bounds(), 0xFF0000FFu);
        const int columns = (c.rect.width() + 3) / 4, rows = (c.rect.height() + 3) / 4;
        const std::vector<uint8_t> blocks = dxt1UploadBlocks(columns, rows, seed++);
        ASSERT_EQ(s->uploadPixels(SourceFormat::DXT1, blocks.data(), columns * 8, &c.rect), D3D_OK) << c.name;
        const uint32_t outside = s->encode(0xFF0000FFu);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint32_t expected = outside;
                if (x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom) {
                    const int u = x - c.rect.left, v = y - c.rect.top;
                    uint32_t texels[16];
                    imaging::decodeDxt1Block(&blocks[(static_cast<size_t>(v / 4) * columns + u / 4) * 8], texels);
                    expected = s->encode(texels[v % 4 * 4 + u % 4]);
                }
                ASSERT_EQ(s->row(y)[x], expected) << c.name << " at " << x << "," << y;
            }
    }
}

TEST(SurfaceDxt1Upload, APaletteHoldsTheFourColoursTheDecoderUses)
{
    const std::vector<uint8_t> blocks = dxt1UploadBlocks(64, 1, 7);
    for (size_t b = 0; b < blocks.size(); b += 8) {
        uint32_t palette[4], texels[16];
        imaging::dxt1BlockPalette(&blocks[b], palette);
        imaging::decodeDxt1Block(&blocks[b], texels);
        for (int t = 0; t < 16; ++t)
            EXPECT_EQ(texels[t], palette[blocks[b + 4 + t / 4] >> (2 * (t % 4)) & 3]) << "block " << b / 8;
    }
}

} // namespace
} // namespace gfx
