/*
 * Checks which waypoints get labels, what text they show and where the pixels of a label land. The
 * first tests call plain functions that return a stride or a string. The drawing tests render
 * between beginFrame and endFrame and then probe single pixels or count inked ones. Positions are
 * worked out from the font's own measurements, so they do not depend on one exact font size.
 */
#include "terrakit/view/labels.h"

#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using namespace testing;

TEST(Labels, ReferenceLayerStrideThinsLargeLayersByZoom)
{
    struct Case {
        const char* name;
        size_t waypoints;
        double zoom;
        int previous, step;
    };
    // A layer that needs no thinning of its own hands back the previous stride, which is why 100
    // waypoints at zoom 5000 give 8. The cap of 128 also replaces a negative stride: -4 becomes
    // 128 even for 10 waypoints at zoom 10.
    const Case cases[] = {
        {"5000 waypoints at 1000 m per pixel", 5000, 1000, 1, 8},
        {"3500 waypoints just past 400", 3500, 450, 1, 2},
        {"2000 waypoints at 1300", 2000, 1300, 1, 2},
        {"2000 waypoints at 1000 keep the stride", 2000, 1000, 1, 1},
        {"a small layer keeps the previous layer's stride", 100, 5000, 8, 8},
        {"very far out is capped", 5000, 100000, 1, 128},
        {"just at the cap", 5000, 3000, 1, 128},
        {"a bad previous stride is capped", 10, 10, -4, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(referenceLabelStep(c.waypoints, c.zoom, c.previous), c.step) << c.name;
}

TEST(Labels, WaypointTextByDisplayField)
{
    Waypoint w;
    w.name = "Summit";
    w.cmt = "windy";
    w.symbol = "Flag, Blue";
    struct Case {
        int16_t field;
        const char* text;
    };
    // The description is still empty in this loop, so field 2 gives a single space, as does the
    // unknown field 7. The description is filled in afterwards to show the other outcome.
    for (Case c : {Case{0, "Summit"}, Case{1, "windy"}, Case{2, " "}, Case{3, "Flag, Blue"}, Case{7, " "}}) {
        overlaySettings.waypointDisplayField = c.field;
        EXPECT_EQ(waypointLabelText(w), c.text) << c.field;
    }
    w.desc = "top of the ridge";
    overlaySettings.waypointDisplayField = 2;
    EXPECT_EQ(waypointLabelText(w), "top of the ridge");
    // The settings are global and this test has no fixture to restore them.
    overlaySettings = {};
}

using LabelDrawTest = testing::OverlayTest;

// Pixels of column x that are not white: the box rim's height there.
int columnInk(const LabelDrawTest& test, int x, int height)
{
    int count = 0;
    for (int y = 0; y < height; ++y)
        count += test.inked(x, y);
    return count;
}

TEST_F(LabelDrawTest, BoxedLabelIsWhiteWithABlackRim)
{
    beginFrame(0xFF336699u);
    const int width = drawLabel(0, 0, "Summit", 100, 100, {.boxed = true}, 0xFF000000u);
    endFrame();
    gfx::Font& font = *dx.labelFonts[0];
    // The returned width covers the text alone, without the box around it.
    EXPECT_EQ(width, font.textExtent("Summit").x);
    const int middle = 100 + font.lineHeight() / 2;
    // The rim is the fourth pixel out on both sides. On the left that is 100 - 4 = 96. On the
    // right the text's last pixel is 100 + width - 1, so the rim falls at 100 + width + 3.
    EXPECT_EQ(at(96, middle), 0xFF000000u) << "rim left of the text";
    EXPECT_EQ(at(98, middle), kWhitePixel) << "white box";
    EXPECT_EQ(at(100 + width + 2, middle), kWhitePixel);
    EXPECT_EQ(at(100 + width + 3, middle), 0xFF000000u);
    EXPECT_EQ(at(90, middle), 0xFF336699u) << "the map shows beside the box";
    EXPECT_GT(inkedIn(100, 100, 100 + width, 100 + font.lineHeight()), 20) << "the text inside";
}

TEST_F(LabelDrawTest, TwoLinesTakeTheWiderLineAndBothHeights)
{
    gfx::Font& font = *dx.labelFonts[0];
    beginFrame();
    const int one = drawLabel(0, 0, "Camp", 50, 40, {.boxed = true}, 0);
    const int two = drawLabel(0, 0, "Camp\nwater at the spring", 50, 140, {.boxed = true}, 0);
    endFrame();
    EXPECT_EQ(one, font.textExtent("Camp").x);
    EXPECT_EQ(two, font.textExtent("water at the spring").x);
    // Column 46 is the left rim of both boxes, 4 pixels before x 50. The first count stops at row
    // 120, above the second label at 140, so subtracting it from the full column leaves the second
    // box alone.
    const int oneHigh = columnInk(*this, 46, 120), twoHigh = columnInk(*this, 46, height()) - oneHigh;
    EXPECT_NEAR(oneHigh, font.lineHeight() + 2, 1);
    EXPECT_NEAR(twoHigh, 2 * font.lineHeight() + 2, 1);
}

TEST_F(LabelDrawTest, LabelsOutsideTheWindowAreNotDrawn)
{
    beginFrame();
    // A return of 0 means nothing was drawn. The three calls cover a label left of the window, one
    // below it and a font slot that does not exist.
    EXPECT_EQ(drawLabel(0, 0, "Gone", -200, 50, {.boxed = true}, 0), 0);
    EXPECT_EQ(drawLabel(0, 0, "Gone", 50, height() + 1, {.boxed = true}, 0), 0);
    EXPECT_EQ(drawLabel(9, 0, "No such slot", 50, 50, {}, 0), 0);
    endFrame();
    EXPECT_EQ(inkedIn(0, 0, width(), height()), 0);
}

TEST_F(LabelDrawTest, CentredShadowedLabelAroundItsPoint)
{
    gfx::Font& font = *dx.labelFonts[1];
    const int textWidth = font.textExtent("Pass").x;
    beginFrame(0xFF808080u);
    drawLabel(1, 0xFF000000u, "Pass", 200, 150, {.centred = true, .shadowed = true}, 0xFFFFFFFFu);
    endFrame();
    // The label's point is its middle, so half the text size is taken off to find the corner. The
    // scan reaches one pixel beyond the text on each side to take in the shadow.
    const int left = 200 - textWidth / 2, top = 150 - font.lineHeight() / 2;
    int white = 0, black = 0;
    for (int y = top - 1; y <= top + font.lineHeight(); ++y)
        for (int x = left - 1; x <= left + textWidth; ++x) {
            white += at(x, y) == kWhitePixel;
            black += at(x, y) == 0xFF000000u;
        }
    EXPECT_GT(white, 10);
    EXPECT_GT(black, 10) << "the shadow rings the text";
    // Grey counts as ink because it is not white, so an untouched 50 x 50 corner gives 2500.
    EXPECT_EQ(inkedIn(0, 0, 50, 50), 2500) << "grey ground untouched away from the label";
}

TEST_F(LabelDrawTest, WaypointLabelSitsRightOfAndBelowItsPosition)
{
    Waypoint w;
    w.name = "Spring";
    w.position = pixelPoint(120, 80);
    beginFrame();
    drawWaypointLabel(0, {.boxed = true}, 0xFF000000u, 0, w);
    endFrame();
    gfx::Font& font = *dx.labelFonts[0];
    // The waypoint is at 120,80 and the text starts at 124,82. The 4-pixel box margin brings the
    // rim back to x 120.
    const int middle = 82 + font.lineHeight() / 2;
    EXPECT_EQ(at(120, middle), 0xFF000000u) << "the rim 4 pixels left of the text";
    EXPECT_EQ(at(122, middle), kWhitePixel);
    EXPECT_FALSE(inked(110, middle));
}

} // namespace
} // namespace terrakit
