#include "terrakit/view/frame_passes.h"

#include "tests/support/map_engine_fixture.h"

namespace terrakit {
namespace {

using LogoStampTest = testing::MapEngineTest;

TEST_F(LogoStampTest, LogoSitsInTheBottomLeftCornerEightyPixelsHigh)
{
    setTileSetFlags(-1, -1, false);
    view.TileSet = kNoMapTileSet;
    selectTileLevel(false);
    paintInputs.logoStamp = true;
    Paint(1);
    ASSERT_EQ(sink.presents, 1);
    // 320 x 240: 0.14 of the height is below 80, so the logo is 80 high, its margin 5 x 80 / 64.
    EXPECT_GT(sink.inkedPixels(6, 153, 87, 234), 1500);
    EXPECT_EQ(sink.inkedPixels(90, 0, 320, 240), 0);
    EXPECT_EQ(sink.inkedPixels(0, 0, 320, 150), 0);
    const uint32_t ring = sink.pixel(46, 157);
    EXPECT_LT((ring >> 16) & 0xFF, 0x60u) << "the blue ring at the logo's top";
    EXPECT_GT(ring & 0xFF, 0xB0u);
    paintInputs.logoStamp = false;
}

} // namespace
} // namespace terrakit
