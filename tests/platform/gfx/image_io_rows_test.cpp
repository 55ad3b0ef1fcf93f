// Surfaces saved from their own rows: the same file bytes as from a copy of their pixels, for
// every picture format, with and without alpha, whole or in part.
#include <gtest/gtest.h>

#include "platform/gfx/image_io.h"

namespace gfx {
namespace {

// A gradient with a stripe of every kind of alpha, written past the surface's own encoding, so
// that a surface without alpha holds pixels whose stored alpha is not 0xFF.
void paintRowsTestPattern(Surface& s)
{
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            const uint32_t alpha = x % 7 == 0 ? 0x00u : x % 7 == 1 ? 0x80u : 0xFFu;
            s.row(y)[x] = alpha << 24 | static_cast<uint32_t>(x * 5 % 256) << 16 |
                static_cast<uint32_t>(y * 3 % 256) << 8 | static_cast<uint32_t>((x + y) % 256);
        }
}

TEST(ImageIoRows, SavedFromTheRowsAsFromACopyOfThePixels)
{
    const struct {
        const char* name;
        Format format;
        bool opaquePixels; // every stored alpha 0xFF
        int width, height;
        Rect rect; // empty: the whole surface
    } cases[] = {
        {"no alpha, stored alpha varies", Format::X8R8G8B8, false, 37, 23, {}},
        {"alpha kept", Format::A8R8G8B8, false, 37, 23, {}},
        {"alpha everywhere opaque", Format::A8R8G8B8, true, 16, 9, {}},
        {"part of a wider surface", Format::X8R8G8B8, false, 41, 19, {3, 2, 30, 17}},
        {"part with alpha", Format::A8R8G8B8, false, 41, 19, {5, 1, 6, 19}},
    };
    const imaging::FileFormat formats[] = {
        imaging::FileFormat::Bmp, imaging::FileFormat::Png, imaging::FileFormat::Jpeg};
    for (const auto& c : cases) {
        auto surface = Surface::create(c.width, c.height, c.format, Pool::SystemMem, UsageNone);
        ASSERT_TRUE(surface) << c.name;
        paintRowsTestPattern(*surface);
        if (c.opaquePixels)
            surface->fill(surface->bounds(), 0xFF336699u);
        const Rect* rect = c.rect.empty() ? nullptr : &c.rect;
        const imaging::Image copy = surfaceToImage(*surface, rect);
        for (imaging::FileFormat format : formats) {
            std::vector<uint8_t> fromRows, fromCopy;
            ASSERT_EQ(saveSurfaceToMemory(format, *surface, fromRows, rect), D3D_OK) << c.name;
            ASSERT_TRUE(imaging::encodeImage(copy, format, fromCopy)) << c.name;
            EXPECT_EQ(fromRows, fromCopy) << c.name << " format " << static_cast<int>(format);
        }
    }
}

TEST(ImageIoRows, RowsWithoutPixelsAreRefused)
{
    auto depth = Surface::create(8, 8, Format::D16, Pool::Default, UsageDepthStencil);
    auto colour = Surface::create(8, 8, Format::X8R8G8B8, Pool::SystemMem, UsageNone);
    ASSERT_TRUE(depth && colour);
    std::vector<uint8_t> out;
    EXPECT_EQ(saveSurfaceToMemory(imaging::FileFormat::Png, *depth, out), D3DERR_INVALIDCALL);
    const Rect outside{20, 20, 30, 30};
    EXPECT_EQ(saveSurfaceToMemory(imaging::FileFormat::Jpeg, *colour, out, &outside), D3DERR_INVALIDCALL);
    EXPECT_FALSE(surfaceRows(*colour, &outside).valid());
    // An image whose size does not match its pixels gives no rows to encode.
    imaging::Image broken;
    broken.width = 4;
    broken.height = 4;
    broken.pixels.assign(3, 0xFF000000u);
    EXPECT_FALSE(imaging::ImageRows(broken).valid());
    EXPECT_FALSE(imaging::encodeImage(broken, imaging::FileFormat::Bmp, out));
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace gfx
