/*
 * Checks the scale bar in two stages: first the pure choice of label and length for a window
 * width, metres per pixel and unit system, then the bar drawn into a frame. The table cases need
 * no device. The drawing cases set the shared unit system, draw between beginFrame and endFrame,
 * and then read both the recorded label and the pixels.
 */
#include "terrakit/view/scale_bar.h"

#include "terrakit/core/display_settings.h"

#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

TEST(ScaleBar, TextsAndLengthsInTheThreeUnitSystems)
{
    struct Case {
        const char* name;
        int units;
        float metresPerPixel;
        const char* text;
        double pixels;
    };
    // The bar aims at a fifth of the width, 200 of 1000 pixels, and mostly rounds down: 2.7 m a
    // pixel gives 540 m, so 500 m and 185.2 pixels. From 0.85 mile it rounds up to 1 mi, making
    // the bar longer than 200 pixels.
    const Case cases[] = {
        {"metres", UnitsMetric, 1, "200 m.", 200},
        {"metres below a hundred", UnitsMetric, 0.25f, "50 m.", 200},
        {"hundreds of metres", UnitsMetric, 2.7f, "500 m.", 500 / 2.7},
        {"a fraction of a metre", UnitsMetric, 0.001f, "0.20 m.", 200},
        {"one kilometre", UnitsMetric, 7, "1 km.", 1000 / 7.0},
        {"twenty kilometres", UnitsMetric, 100, "20 km.", 200},
        {"multiples of twenty kilometres", UnitsMetric, 290, "40 km.", 40000 / 290.0},
        {"one mile", UnitsStatute, 10, "1 mi.", 160.9344},
        {"0.85 mile is still a mile", UnitsStatute, 6.84f, "1 mi.", 1609.344 / 6.84},
        {"feet below 0.85 mile", UnitsStatute, 5, "3200 ft.", 3200 / 3.28084 / 5},
        {"feet below a hundred", UnitsStatute, 0.1f, "65 ft.", 65 / 3.28084 / 0.1},
        {"a fraction of a foot", UnitsStatute, 0.001f, "0.66 ft.", 200},
        {"twenty miles", UnitsStatute, 200, "20 mi.", 160.9344},
        {"one nautical mile is 1852 m", UnitsNautical, 10, "1 nm.", 185.2},
        {"nautical feet", UnitsNautical, 2, "1300 ft.", 1300 / 3.28084 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScaleBarLength bar = scaleBarLength(1000, c.metresPerPixel, c.units);
        EXPECT_EQ(bar.text, c.text);
        EXPECT_NEAR(bar.pixels, c.pixels, 0.05);
    }
}

using ScaleBarDrawTest = testing::OverlayTest;

TEST_F(ScaleBarDrawTest, BarEndsTwentyPixelsFromTheRightWithItsLabelCentred)
{
    displaySettings.unitSystem = UnitsMetric;
    beginFrame();
    drawScaleBar(width(), height(), 1);
    endFrame();
    // A fifth of 400 pixels at 1 m each is 80 m, so the bar runs from 300 to 380.
    EXPECT_EQ(scaleBarLabel.scaleBarText, "80 m.");
    EXPECT_EQ(scaleBarLabel.scaleBarLabelX, (300 + 380) / 2);
    const int y = height() - 22;
    EXPECT_LT(at(340, y - 3) & 0xFF, 150u) << "black rim";
    EXPECT_GT(at(340, y) & 0xFF, 200u) << "white core";
    EXPECT_FALSE(inked(340, y - 8));
    EXPECT_FALSE(inked(385, y)) << "the bar ends at the margin";
    EXPECT_TRUE(inked(302, y));
    EXPECT_FALSE(inked(296, y));
    displaySettings.unitSystem = UnitsStatute;
}

TEST_F(ScaleBarDrawTest, LowWindowGetsTheTextButNoBar)
{
    displaySettings.unitSystem = UnitsMetric;
    beginFrame();
    // Only the height passed in is low; the frame keeps its full size, so the ink count covers all
    // of it.
    drawScaleBar(width(), 24, 1);
    endFrame();
    EXPECT_EQ(scaleBarLabel.scaleBarText, "80 m.");
    EXPECT_EQ(inkedIn(0, 0, width(), height()), 0);
    displaySettings.unitSystem = UnitsStatute;
}

} // namespace
} // namespace terrakit
