// Whole frames through the fast paths of the rasterisers, pinned by a fingerprint of every pixel:
// bilinear tiles at a non-integer scale, a long antialiased polyline, labels with shadows, and a
// lit, textured, depth-tested terrain with a translucent ball. The expected values were taken
// from the straightforward per-pixel rasterisers; any optimisation must reproduce them exactly.
#include <gtest/gtest.h>

#include "tests/platform/gfx/frame_scenes.h"

namespace gfx {
namespace {

TEST(FrameFingerprint, MapFrameOfTilesTrackAndLabels)
{
    test::DeviceFixture f(400, 260);
    test::drawMapFrame(f);
    EXPECT_GT(test::coverage(*f.backBuffer), 0.8);
    EXPECT_EQ(test::fingerprint(*f.backBuffer), 5923037047804273068ull);
}

TEST(FrameFingerprint, LitTexturedTerrainWithTranslucentBall)
{
    test::DeviceFixture f(320, 180);
    test::drawTerrainFrame(f);
    EXPECT_GT(test::coverage(*f.backBuffer), 0.8);
    EXPECT_EQ(test::fingerprint(*f.backBuffer), 9071478992907986175ull);
}

} // namespace
} // namespace gfx
