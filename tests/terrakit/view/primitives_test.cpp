/*
 * Draws the basic overlay shapes (rectangles, discs, range rings, arrows) into a small frame and
 * checks single pixels for ink or colour. Drawing happens between beginFrame() and endFrame(), and
 * the pixels are read after that. Points just inside and just outside a shape pin down its size
 * and direction. The last test draws nothing and checks a side effect of loading the sprite
 * sheets.
 */
#include "terrakit/view/primitives.h"

#include "terrakit/view/frame_passes.h"
#include "terrakit/view/surfaces.h"

#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using PrimitivesTest = testing::OverlayTest;

TEST_F(PrimitivesTest, RectangleHasDiscsOnItsCorners)
{
    beginFrame();
    dx.lineDrawer->setWidth(2);
    dx.lineDrawer->begin();
    drawRect(0xFF0000FFu, 50, 50, 150, 100);
    dx.lineDrawer->end();
    endFrame();
    EXPECT_TRUE(inked(100, 50));
    EXPECT_TRUE(inked(150, 75));
    EXPECT_FALSE(inked(100, 75)) << "the inside stays clear";
    for (auto [x, y] : {std::pair{47, 50}, {153, 50}, {153, 100}, {47, 100}})
        EXPECT_TRUE(inked(x, y)) << "corner disc beyond the sides at " << x << "," << y;
    EXPECT_FALSE(inked(47, 75));
}

TEST_F(PrimitivesTest, DiscsAreOpaqueWhateverTheirAlpha)
{
    beginFrame();
    drawDisc(0x00FF0000u, 100, 100, 15);
    drawPointSymbol(0, 0x0000FF, pixelPoint(200, 100));
    endFrame();
    EXPECT_EQ(at(100, 100), 0xFFFF0000u);
    EXPECT_EQ(at(200, 100), 0xFFFF0000u) << "a COLORREF converted; size 0 draws size 4";
    EXPECT_FALSE(inked(204, 100));
    EXPECT_TRUE(inked(106, 100)) << "size 15: the sprite at its own size, disc radius 9";
    EXPECT_FALSE(inked(111, 100));
}

TEST_F(PrimitivesTest, RangeRingsLieSpacingMetresApart)
{
    beginFrame();
    drawRangeRings(100, 0x0000FF, pixelPoint(200, 150));
    endFrame();
    EXPECT_TRUE(inked(300, 150));
    EXPECT_TRUE(inked(200, 50));
    // 71 is about 100 / sqrt(2), so this point is some 100.4 pixels from the centre, on the
    // diagonal.
    EXPECT_TRUE(inked(200 + 71, 150 - 71)) << "on the circle of radius 100";
    EXPECT_FALSE(inked(250, 150));
    EXPECT_FALSE(inked(200, 150));
    EXPECT_EQ(dx.lineDrawer->width(), 2.0f);
}

TEST_F(PrimitivesTest, ArrowIsCentredOnItsPointAndTurnsWithTheBearing)
{
    overlaySettings.ArrowSize = 1; // the sprite at its own size
    beginFrame();
    // Bearings are in radians clockwise from north, and screen y grows downwards, so a southward
    // tip lies at y + 16.
    drawArrow(100, 100, M_PI / 2, 0xFF000000u); // east: the sprite as drawn
    drawArrow(300, 100, M_PI, 0xFF000000u);     // south
    endFrame();
    EXPECT_TRUE(inked(100 + 16, 100)) << "the tip points east";
    EXPECT_FALSE(inked(100 - 17, 100)) << "the notch at the back";
    EXPECT_TRUE(inked(300, 100 + 16)) << "the tip points south";
    EXPECT_FALSE(inked(300 + 16, 100));
}

TEST_F(PrimitivesTest, ReloadingTheSheetsResetsTheProfileHeading)
{
    // Starts from a nonzero heading so that the zero below can only come from the reload.
    profileMarker.profileMarkerHeading = 1.2;
    ASSERT_TRUE(loadSpriteSheets());
    EXPECT_EQ(profileMarker.profileMarkerHeading, 0);
}

} // namespace
} // namespace terrakit
