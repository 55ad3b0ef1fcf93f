// Fresh surfaces: what they hold before anything is drawn, small ones from the heap and large
// ones from mappings of their own, and that all of their memory is theirs to write.
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "platform/gfx/surface.h"

namespace gfx {
namespace {

bool surfaceHoldsOnly(const Surface& s, uint32_t value)
{
    for (int y = 0; y < s.height(); ++y)
        if (!std::all_of(s.row(y), s.row(y) + s.width(), [value](uint32_t p) { return p == value; }))
            return false;
    return true;
}

bool depthHoldsOnly(Surface& s, uint16_t value)
{
    const uint16_t* d = s.depth();
    return std::all_of(d, d + static_cast<size_t>(s.width()) * s.height(), [value](uint16_t v) { return v == value; });
}

TEST(SurfaceCreate, FreshSurfacesStartClearedWhateverTheirSize)
{
    struct Size {
        int width, height;
    };
    // From calloc, mapped with their pages faulted in (a pool's 512 x 512 texture, one that ends
    // inside a page), just above the huge-page size, and mappings that end inside a huge page.
    const Size sizes[] = {{3, 5}, {512, 512}, {301, 299}, {1024, 1025}, {2049, 1031}, {4001, 3001}};
    const struct {
        Format format;
        uint32_t usage;
        uint32_t cleared;
    } formats[] = {
        {Format::A8R8G8B8, UsageNone, 0u},
        {Format::X8R8G8B8, UsageRenderTarget, 0xFF000000u},
        {Format::DXT1, UsageNone, 0u},
    };
    for (const Size& size : sizes) {
        for (const auto& f : formats) {
            auto s = Surface::create(size.width, size.height, f.format, Pool::Default, f.usage);
            ASSERT_TRUE(s) << size.width << "x" << size.height;
            EXPECT_TRUE(surfaceHoldsOnly(*s, f.cleared)) << size.width << "x" << size.height;
            // The last pixel is the surface's own to write, and the first keeps what it had.
            s->row(size.height - 1)[size.width - 1] = 0xFF123456u;
            EXPECT_EQ(s->row(size.height - 1)[size.width - 1], 0xFF123456u);
            EXPECT_EQ(s->row(0)[0], f.cleared);
        }
        auto depth = Surface::create(size.width, size.height, Format::D16, Pool::Default, UsageDepthStencil);
        ASSERT_TRUE(depth);
        EXPECT_TRUE(depthHoldsOnly(*depth, 0xFFFF)) << size.width << "x" << size.height;
    }
}

long residentPages()
{
    long size = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> size >> resident;
    return resident;
}

TEST(SurfaceCreate, AReleasedSurfaceGivesItsMemoryBack)
{
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    long held = 0;
    {
        auto s = Surface::create(8000, 6000, Format::X8R8G8B8, Pool::Default, UsageRenderTarget);
        ASSERT_TRUE(s);
        s->fill(s->bounds(), 0xFF102030u);
        EXPECT_EQ(s->row(5999)[7999], 0xFF102030u);
        held = residentPages();
    }
    // The 192 MB leave with the surface.
    EXPECT_GT((held - residentPages()) * pageBytes, 150l << 20);
}

// Pool-sized surfaces share huge pages: each keeps to its own piece, a piece given back comes
// out cleared to the next surface, and the pages go back to the system with their last piece.
TEST(SurfaceCreate, SurfacesSharingHugePagesKeepToTheirOwnPieces)
{
    std::vector<std::shared_ptr<Surface>> tiles;
    for (uint32_t i = 0; i < 12; ++i) {
        tiles.push_back(Surface::create(256, 256, Format::A8R8G8B8, Pool::Managed, UsageNone));
        ASSERT_TRUE(tiles.back());
        tiles.back()->fill(tiles.back()->bounds(), 0x80000000u + i);
    }
    for (uint32_t i = 0; i < tiles.size(); ++i)
        EXPECT_TRUE(surfaceHoldsOnly(*tiles[i], 0x80000000u + i)) << i;

    tiles[3].reset();
    tiles[9].reset();
    auto again = Surface::create(256, 256, Format::A8R8G8B8, Pool::Managed, UsageNone);
    ASSERT_TRUE(again);
    EXPECT_TRUE(surfaceHoldsOnly(*again, 0u));
    auto opaque = Surface::create(256, 256, Format::X8R8G8B8, Pool::Managed, UsageNone);
    ASSERT_TRUE(opaque);
    EXPECT_TRUE(surfaceHoldsOnly(*opaque, 0xFF000000u));
    for (uint32_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i]) {
            EXPECT_TRUE(surfaceHoldsOnly(*tiles[i], 0x80000000u + i)) << i;
        }
    }
}

TEST(SurfaceCreate, HugePagesSharedBySurfacesGoBackWithTheLast)
{
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    long held = 0;
    {
        std::vector<std::shared_ptr<Surface>> textures;
        for (int i = 0; i < 64; ++i) {
            textures.push_back(Surface::create(512, 512, Format::X8R8G8B8, Pool::Managed, UsageNone));
            ASSERT_TRUE(textures.back());
            textures.back()->fill(textures.back()->bounds(), 0xFF102030u);
        }
        held = residentPages();
    }
    // The 64 MB leave with the textures.
    EXPECT_GT((held - residentPages()) * pageBytes, 48l << 20);
}

TEST(SurfaceCreate, RefusesSizesItCannotHold)
{
    EXPECT_FALSE(Surface::create(0, 10, Format::A8R8G8B8, Pool::Default, UsageNone));
    EXPECT_FALSE(Surface::create(10, -1, Format::A8R8G8B8, Pool::Default, UsageNone));
    EXPECT_FALSE(Surface::create(10, 10, Format::Unknown, Pool::Default, UsageNone));
}

} // namespace
} // namespace gfx
