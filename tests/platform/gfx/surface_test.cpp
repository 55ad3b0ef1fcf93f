// Surfaces and textures: formats and alpha, locking, uploads of 16-bit and DXT1 data, mip chains.
#include "platform/gfx/surface.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/gfx/texture.h"

#include "tests/platform/gfx/gfx_test_support.h"
#include "tests/platform/imaging/photo_like.h"

namespace gfx {
namespace {

// Each case writes one raw 32-bit value through a lock and reads it back with row() after
// unlockRect(), so the expected value is what the surface holds once the lock has ended. The two
// DXT1 cases sit on either side of the alpha threshold: 0x80 becomes 0xFF with the colour kept,
// while 0x7F clears the colour as well as the alpha.
TEST(Surface, FormatsWithoutAlphaReadOpaqueAndDxt1KeepsOneBit)
{
    struct Case {
        const char* name;
        Format format;
        uint32_t written, stored;
    } cases[] = {
        {"A8R8G8B8 keeps alpha", Format::A8R8G8B8, 0x12345678, 0x12345678},
        {"X8R8G8B8 reads opaque", Format::X8R8G8B8, 0x12345678, 0xFF345678},
        {"DXT1 half alpha is opaque", Format::DXT1, 0x80345678, 0xFF345678},
        {"DXT1 low alpha is transparent black", Format::DXT1, 0x7F345678, 0x00000000},
    };
    for (const Case& c : cases) {
        auto s = Surface::create(2, 2, c.format, Pool::Managed, UsageNone);
        ASSERT_TRUE(s) << c.name;
        LockedRect lr;
        ASSERT_EQ(s->lockRect(lr), D3D_OK) << c.name;
        // Pixels under a lock are 32-bit whatever the format, DXT1 included, so four bytes fill
        // exactly the first pixel. The other three pixels of the 2 x 2 surface are not looked at.
        std::memcpy(lr.bits, &c.written, 4);
        ASSERT_EQ(s->unlockRect(), D3D_OK) << c.name;
        EXPECT_EQ(s->row(0)[0], c.stored) << c.name;
    }
}

TEST(Surface, LockChecksRectangleAndNesting)
{
    auto s = Surface::create(4, 4, Format::A8R8G8B8, Pool::Managed, UsageNone);
    LockedRect lr;
    // The right edge is 5 on a surface 4 wide: a lock rectangle that reaches outside is refused,
    // not clipped as fill() does.
    Rect outside{2, 2, 5, 4};
    EXPECT_EQ(s->lockRect(lr, &outside), D3DERR_INVALIDCALL);
    Rect inner{1, 2, 3, 4};
    // This lock can succeed only if the refused one before it left the surface unlocked.
    ASSERT_EQ(s->lockRect(lr, &inner), D3D_OK);
    // The pitch is that of the whole surface, 4 pixels x 4 bytes, and not of the locked part,
    // which is 2 pixels wide. The pointer, though, starts at the rectangle's own corner, column 1
    // of row 2.
    EXPECT_EQ(lr.pitch, 16);
    EXPECT_EQ(static_cast<uint32_t*>(lr.bits), s->row(2) + 1);
    // One lock at a time: the second is refused without ending the first, since the unlock after
    // it still succeeds. A further unlock has no lock to end and is an error.
    EXPECT_EQ(s->lockRect(lr), D3DERR_INVALIDCALL);
    EXPECT_EQ(s->unlockRect(), D3D_OK);
    EXPECT_EQ(s->unlockRect(), D3DERR_INVALIDCALL);
}

TEST(Surface, NewSurfacesAreClearedAndDepthStartsFar)
{
    auto x8 = Surface::create(3, 1, Format::X8R8G8B8, Pool::Default, UsageRenderTarget);
    // Cleared means zero colour, but a format without alpha still reads opaque, hence 0xFF in the
    // top byte.
    EXPECT_EQ(x8->row(0)[2], 0xFF000000u);
    auto depth = Surface::create(3, 1, Format::D16, Pool::Default, UsageDepthStencil);
    // 0xFFFF is the largest 16-bit depth, the far end of the range, so the first thing drawn can
    // pass a nearer-than test without a separate clear.
    EXPECT_EQ(depth->depth()[1], 0xFFFF);
    // A side of zero gives a null surface instead of an empty one.
    EXPECT_FALSE(Surface::create(0, 4, Format::A8R8G8B8, Pool::Managed, UsageNone));
}

TEST(Surface, UploadDecodesSixteenBitAndPackedLayouts)
{
    // One surface serves all the cases. Each upload covers both pixels, so nothing of the case
    // before is left to be compared.
    auto s = Surface::create(2, 1, Format::A8R8G8B8, Pool::Managed, UsageNone);
    // The 16-bit values are little-endian: {0x00, 0xF8} is 0xF800, full red in R5G6B5. Narrow
    // channels widen by repeating their top bits: green 32 of 63 in 0x0400 gives 32 x 4 + 2 = 130,
    // or 0x82, and 63 gives 255. A clear alpha bit keeps the colour, so 0x001F in A1R5G5B5 is
    // 0x000000FF.
    struct Case {
        const char* name;
        SourceFormat layout;
        std::vector<uint8_t> bytes;
        uint32_t first, second;
    } cases[] = {
        {"R5G6B5 red and blue", SourceFormat::R5G6B5, {0x00, 0xF8, 0x1F, 0x00}, 0xFFFF0000, 0xFF0000FF},
        {"R5G6B5 mid green", SourceFormat::R5G6B5, {0x00, 0x04, 0xE0, 0x07}, 0xFF008200, 0xFF00FF00},
        {"X1R5G5B5 ignores the top bit", SourceFormat::X1R5G5B5, {0x00, 0x7C, 0x1F, 0x00}, 0xFFFF0000, 0xFF0000FF},
        {"A1R5G5B5 top bit is alpha", SourceFormat::A1R5G5B5, {0x00, 0xFC, 0x1F, 0x00}, 0xFFFF0000, 0x000000FF},
        {"B8G8R8 rows", SourceFormat::B8G8R8, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 0xFF030201, 0xFF060504},
        {"B8G8R8X8 forces alpha", SourceFormat::B8G8R8X8, {1, 2, 3, 0, 4, 5, 6, 0}, 0xFF030201, 0xFF060504},
    };
    for (const Case& c : cases) {
        // The surface is one row high, so the size of the data is also its pitch.
        ASSERT_EQ(s->uploadPixels(c.layout, c.bytes.data(), static_cast<int>(c.bytes.size())), D3D_OK) << c.name;
        EXPECT_EQ(s->row(0)[0], c.first) << c.name;
        EXPECT_EQ(s->row(0)[1], c.second) << c.name;
    }
}

TEST(Surface, UploadDecodesDxt1Blocks)
{
    // Opaque block: colour 0 pure red, colour 1 pure blue (c0 > c1), indices 0,1,2,3 on row 0.
    const uint8_t opaque[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // Transparent-capable block: c0 <= c1, index 3 is transparent black.
    const uint8_t keyed[8] = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
    // Two blocks side by side, so the pitch of 16 bytes is one row of blocks, not one row of
    // texels.
    auto s = Surface::create(8, 4, Format::DXT1, Pool::Managed, UsageNone);
    uint8_t both[16];
    std::memcpy(both, opaque, 8);
    std::memcpy(both + 8, keyed, 8);
    ASSERT_EQ(s->uploadPixels(SourceFormat::DXT1, both, 16), D3D_OK);
    // Index byte 0xE4 is 11 10 01 00 in binary, and the lowest two bits belong to the leftmost
    // texel, so each row reads colours 0, 1, 2, 3. Two thirds of 255 is 170, or 0xAA, and one
    // third is 85, or 0x55.
    EXPECT_EQ(s->row(0)[0], 0xFFFF0000u);
    EXPECT_EQ(s->row(0)[1], 0xFF0000FFu);
    EXPECT_EQ(s->row(0)[2], 0xFFAA0055u); // 2/3 red + 1/3 blue
    EXPECT_EQ(s->row(0)[3], 0xFF5500AAu);
    EXPECT_EQ(s->row(3)[3], 0xFF5500AAu);
    // Column 5 is the second texel of the keyed block. Its index bytes are all 0xFF, so index 3
    // applies throughout.
    EXPECT_EQ(s->row(2)[5], 0x00000000u);
}

TEST(Surface, FillWritesExactlyItsRectangle)
{
    // Whole rows (one run end to end), rows cut on either side, a rectangle reaching past the
    // surface, on an odd width; every pixel outside keeps its value.
    struct Case {
        const char* name;
        Rect rect;
        Rect filled;
    } cases[] = {
        {"whole surface", {0, 0, 13, 7}, {0, 0, 13, 7}},
        {"whole rows in the middle", {0, 2, 13, 5}, {0, 2, 13, 5}},
        {"one whole row at the bottom", {0, 6, 13, 7}, {0, 6, 13, 7}},
        {"rows cut at the left", {1, 1, 13, 3}, {1, 1, 13, 3}},
        {"rows cut at the right", {0, 1, 12, 3}, {0, 1, 12, 3}},
        {"past every edge", {-3, -2, 20, 3}, {0, 0, 13, 3}},
        {"one pixel", {12, 6, 13, 7}, {12, 6, 13, 7}},
    };
    // Opaque, so that the value is stored alike in both formats and one constant serves for the
    // pixels outside.
    constexpr uint32_t kBefore = 0xFF5A5A5A;
    for (const Case& c : cases) {
        for (Format format : {Format::A8R8G8B8, Format::X8R8G8B8}) {
            auto s = Surface::create(13, 7, format, Pool::Managed, UsageNone);
            s->fill(s->bounds(), kBefore);
            s->fill(c.rect, 0x40123456);
            // The fill colour has alpha 0x40, which shows whether fill() applies the format's
            // alpha rule: kept in A8R8G8B8, forced to 0xFF in X8R8G8B8.
            const uint32_t expected = format == Format::A8R8G8B8 ? 0x40123456u : 0xFF123456u;
            for (int y = 0; y < s->height(); ++y)
                for (int x = 0; x < s->width(); ++x) {
                    const bool inside =
                        x >= c.filled.left && x < c.filled.right && y >= c.filled.top && y < c.filled.bottom;
                    ASSERT_EQ(s->row(y)[x], inside ? expected : kBefore) << c.name << " at " << x << "," << y;
                }
        }
    }
}

TEST(Surface, Dxt1BlocksComeAsUploadedUntilTheirPixelsChange)
{
    // Blocks our encoder would not write: four colours with the indices in a rotating pattern,
    // and a three-colour block whose ends are equal.
    const uint8_t uploaded[24] = {0x00, 0xF8, 0x1F, 0x00, 0x1B, 0x6C, 0xB1, 0xC6, // red over blue
        0x10, 0x84, 0x10, 0x84, 0x00, 0x00, 0x00, 0x00,                           // one grey, three-colour
        0xE0, 0x07, 0x00, 0x00, 0x55, 0xAA, 0x55, 0xAA};                          // green and black
    auto s = Surface::create(12, 4, Format::DXT1, Pool::Managed, UsageNone);
    ASSERT_EQ(s->uploadPixels(SourceFormat::DXT1, uploaded, 24), D3D_OK);
    // The bytes must match, not merely the decoded texels: encoding the pixels again could give
    // other bytes for the same picture.
    EXPECT_EQ(s->dxt1Blocks(), std::vector<uint8_t>(uploaded, uploaded + 24));

    // Columns 4 to 7 are exactly the middle block, so its neighbours must not be affected.
    s->fill({4, 0, 8, 4}, 0xFF0000FF);
    LockedRect locked;
    // The lock spans all three blocks but only the last one is written. The first must still come
    // back byte for byte, so a lock alone must not cost a block its uploaded form.
    ASSERT_EQ(s->lockRect(locked, nullptr), D3D_OK);
    static_cast<uint32_t*>(locked.bits)[11] = 0xFFFFFFFF; // top right texel of the last block
    ASSERT_EQ(s->unlockRect(), D3D_OK);
    const std::vector<uint8_t> blocks = s->dxt1Blocks();
    EXPECT_TRUE(std::equal(uploaded, uploaded + 8, blocks.begin())) << "untouched block";
    uint32_t texels[16];
    imaging::decodeDxt1Block(&blocks[8], texels);
    // Compared after decoding, because one solid colour can be written as a block in more than one
    // way.
    EXPECT_EQ(std::vector<uint32_t>(texels, texels + 16), std::vector<uint32_t>(16, 0xFF0000FF)) << "filled block";
    imaging::decodeDxt1Block(&blocks[16], texels);
    EXPECT_EQ(std::vector<uint32_t>(texels, texels + 16), test::dxt1RoundTrip(4, 4, test::pixelsOf(*s, {8, 0, 12, 4})))
        << "locked and written block: encoded afresh";
}

TEST(Surface, CompressBlocksReplacesWholeBlocksWithTheirDecoding)
{
    // 8 x 6 makes two rows of two blocks, the lower ones cut to two texel rows by the bottom edge.
    const imaging::Image picture = imaging::testing::photoLike(8, 6);
    auto s = Surface::create(8, 6, Format::DXT1, Pool::Managed, UsageNone);
    for (int y = 0; y < 6; ++y)
        std::copy_n(&picture.pixels[static_cast<size_t>(y) * 8], 8, s->row(y));
    // The rectangle widens to the block it touches, columns 4 to 7 and rows 4 to 5. The other
    // three blocks must keep the photo's exact pixels.
    s->compressBlocks({5, 5, 6, 6}); // one texel of the bottom right block
    const auto trip = test::dxt1RoundTrip(8, 6, picture.pixels);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(s->row(y)[x], x >= 4 && y >= 4 ? trip[y * 8 + x] : picture.pixels[y * 8 + x]) << x << "," << y;

    auto plain = Surface::create(4, 4, Format::X8R8G8B8, Pool::Managed, UsageNone);
    plain->fill(plain->bounds(), 0xFF123456);
    plain->compressBlocks(plain->bounds());
    EXPECT_EQ(plain->row(3)[3], 0xFF123456u) << "only DXT1 surfaces have blocks";
}

TEST(Texture, FullChainHalvesDownToOnePixelAndAveragesBoxes)
{
    // A level count of 0 asks for the full chain: 4 x 2, 2 x 1, 1 x 1. A side already at 1 stays
    // there while the other goes on halving.
    auto t = Texture::create(4, 2, 0, UsageNone, Format::A8R8G8B8, Pool::Managed);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->levelCount(), 3);
    EXPECT_EQ(t->surfaceLevel(1)->width(), 2);
    EXPECT_EQ(t->surfaceLevel(1)->height(), 1);
    EXPECT_EQ(t->surfaceLevel(2)->width(), 1);
    EXPECT_FALSE(t->surfaceLevel(3));
    Surface& top = *t->surfaceLevel(0);
    // Each half of the top level is one 2 x 2 box. On the right the alphas are 0, 0, 0 and 255,
    // and 255 / 4 = 63.75 rounds to 64, or 0x40, where cutting off would give 0x3F.
    const uint32_t pixels[2][4] = {
        {0xFF000000, 0xFF0000FF, 0x00FFFFFF, 0x00FFFFFF}, {0xFF0000FF, 0xFF0000FF, 0x00FFFFFF, 0xFFFFFFFF}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            top.row(y)[x] = pixels[y][x];
    t->generateMipLevels();
    EXPECT_EQ(t->surfaceLevel(1)->row(0)[0], 0xFF0000BFu); // (0 + 3 x 255) / 4 rounded
    EXPECT_EQ(t->surfaceLevel(1)->row(0)[1], 0x40FFFFFFu);
    // The longer side decides: 1024 takes ten halvings to reach 1, plus the top level itself.
    EXPECT_EQ(fullMipCount(1024, 512), 11);
}

} // namespace
} // namespace gfx
