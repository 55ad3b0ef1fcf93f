/*
 * Checks how far apart grid lines are placed and where they land in the window. The spacing
 * functions are tested as plain tables; the drawing tests render a frame and probe its pixels,
 * which must wait until the frame has ended. Drawing also fills a GridResult with the first line
 * and the spacing, and the edge numbers are made from that result, so it is checked even when no
 * line is visible.
 */
#include "terrakit/view/map_grids.h"

#include <string>
#include <vector>

#include "terrakit/core/display_settings.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/view/overlay_steps.h"
#include "terrakit/view/view_grid.h"

#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using namespace testing;

// With setting 1 the spacing follows the zoom, and in these rows the lines are 100 pixels apart:
// 10 m per pixel gives 1000 m, 0.5 gives 50 m. Settings 2 to 6 each name a spacing of their own.
TEST(MapGrids, UtmSpacingBySettingAndZoom)
{
    struct Case {
        int setting;
        double metresPerPixel, spacing;
    };
    const Case cases[] = {{1, 10, 1000}, {1, 1, 100}, {0, 1, 100}, {1, 0.1, 10}, {1, 0.5, 50}, {1, 100, 10000},
        {2, 1, 5000}, {3, 1, 1000}, {4, 1, 100}, {5, 1, 50}, {6, 1, 25}};
    for (const Case& c : cases)
        EXPECT_EQ(utmGridSpacing(c.setting, c.metresPerPixel), c.spacing) << c.setting << " at " << c.metresPerPixel;
}

// The spacings chosen by zoom are a degree or a binary fraction of it, 1/8 and 1/32 here, which
// doubles hold exactly. Settings 5 and 6 are one minute and half a minute of arc. The comparison
// is exact.
TEST(MapGrids, LatLonSpacingBySettingAndZoom)
{
    struct Case {
        int setting;
        double degreesPerPixel, spacing;
    };
    const Case cases[] = {{1, 0.0001, 0.03125}, {1, 0.001, 0.125}, {0, 0.01, 1}, {2, 1, 1}, {3, 1, 0.5}, {4, 1, 0.25},
        {5, 1, 1.0 / 60}, {6, 1, 1.0 / 120}};
    for (const Case& c : cases)
        EXPECT_EQ(latLonGridSpacing(c.setting, c.degreesPerPixel), c.spacing) << c.setting;
}

using GridDrawTest = testing::OverlayTest;

TEST_F(GridDrawTest, UtmLinesEveryHundredMetresWithTicks)
{
    displaySettings.datumIndex = kWgs84Datum;
    GridResult result;
    beginFrame();
    drawUtmGrid(width(), height(), 1, result);
    endFrame();
    EXPECT_EQ(result.spacingX, 100);
    EXPECT_EQ(result.spacingY, 100);
    // The view starts on a round hundred, yet the first vertical line is the next one inside,
    // while the line on the top edge itself counts as the first horizontal one.
    EXPECT_EQ(result.firstX, kViewLeftX + 100);
    EXPECT_EQ(result.firstY, kViewTopY);
    for (int x : {100, 200, 300})
        EXPECT_TRUE(inked(x, 50)) << "vertical line at " << x;
    for (int y : {100, 200})
        EXPECT_TRUE(inked(50, y)) << "horizontal line at " << y;
    EXPECT_FALSE(inked(150, 50));
    EXPECT_FALSE(inked(50, 150));
    EXPECT_TRUE(inked(110, 50)) << "a major tick crosses the vertical line";
    EXPECT_TRUE(inked(50, 108)) << "a major tick crosses the horizontal line";
    // The tick reaches 8 pixels past the line but not 15, which tells it from a vertical line.
    EXPECT_FALSE(inked(50, 115));
}

TEST_F(GridDrawTest, TooDenseOrInvisibleGrids)
{
    displaySettings.datumIndex = kWgs84Datum;
    displaySettings.utmGridSetting = 4; // 100 m at 10 m per pixel: 10 pixels apart
    GridResult result;
    beginFrame();
    drawUtmGrid(width(), height(), 10, result);
    endFrame();
    // A spacing of -1 tells the caller that there is no grid to number.
    EXPECT_EQ(result.spacingX, -1);
    EXPECT_EQ(result.spacingY, -1);
    EXPECT_EQ(inkedIn(0, 0, width(), height()), 0);

    // Back to a spacing chosen by zoom, so only the line width of 0 keeps the grid invisible.
    displaySettings.utmGridSetting = 0;
    overlaySettings.gridWidth = 0;
    beginFrame();
    drawUtmGrid(width(), height(), 1, result);
    endFrame();
    EXPECT_EQ(result.spacingX, 100) << "the numbers still get their spacing";
    EXPECT_EQ(inkedIn(0, 0, width(), height()), 0);
}

// The view starts 0.01 degrees west of -111, which is 100 pixels at 0.0001 degrees each. Both -111
// and 33 are multiples of 1/32 degree, so they are grid lines, and the next ones lie 312.5 pixels
// further on, leaving pixel (250, 250) blank.
TEST_F(GridDrawTest, LatLonLinesOnADegreeView)
{
    displaySettings.datumIndex = kWgs84Datum;
    view.geographicTiles = 1;
    viewGrid.viewLeftLon = -111.01;
    viewGrid.viewTopLat = 33.01;
    viewGrid.viewDegPerPixel = 0.0001;
    GridResult result;
    beginFrame();
    drawLatLonGrid(width(), height(), result);
    endFrame();
    EXPECT_EQ(result.spacingX, 0.03125);
    EXPECT_DOUBLE_EQ(result.firstX, -111.0);
    EXPECT_DOUBLE_EQ(result.firstY, 33.0);
    EXPECT_TRUE(inked(100, 250)) << "the meridian of -111 lies 100 pixels in";
    // 33.01 - 33 is a hair below 0.01 in doubles: the truncated row is 99.
    EXPECT_TRUE(inked(250, 99)) << "the parallel of 33 lies 100 pixels down";
    EXPECT_FALSE(inked(250, 250));
}

// In a view measured in degrees a line of constant easting need not be a straight column, so it is
// probed at three heights. The expected pixel comes from worldToScreen, as a metre here is only
// roughly a pixel.
TEST_F(GridDrawTest, UtmLinesFollowTheirEastingOnADegreeView)
{
    displaySettings.datumIndex = kWgs84Datum;
    view.geographicTiles = 1;
    const TrackPoint corner = pixelPoint(0, 0);
    viewGrid.viewLeftLon = corner.lon;
    viewGrid.viewTopLat = corner.lat;
    viewGrid.viewDegPerPixel = 1.0 / 111000; // about a metre per pixel north-south
    GridResult result;
    beginFrame();
    drawUtmGrid(width(), height(), 1, result);
    endFrame();
    ASSERT_EQ(result.spacingX, 100);
    // The line of easting firstX runs through the window position of that easting.
    for (int row : {40, 150, 260}) {
        TrackPoint p = pixelPoint(100, row);
        int x = 0, y = 0;
        worldToScreen(x, y, p);
        bool near = false;
        // Accepts two pixels to either side, since the line and the probed point are rounded on
        // separate paths.
        for (int dx = -2; dx <= 2; ++dx)
            near = near || inked(x + dx, y);
        EXPECT_TRUE(near) << row;
    }
}

// A view across the 180th meridian runs on past it in longitude; the numbers along the top name
// the world's meridians, from either side: a quarter-degree grid over 0.8 degrees.
TEST_F(GridDrawTest, LongitudeNumbersAcrossTheDateLineNameTheWorldsMeridians)
{
    struct Side {
        const char* name;
        double leftLon;
    };
    // From 179.6 the lines fall at 179.75, 180 and 180.25, and the last is the meridian 179.75 on
    // the other side. From -180.4 they fall at -180.25, -180 and -179.75 and must give the same
    // three texts.
    const std::vector<std::string> expected = {printCoordinate(179.75), printCoordinate(180), printCoordinate(179.75)};
    displaySettings.datumIndex = kWgs84Datum;
    // Setting 4 is a quarter of a degree, 125 pixels at this scale.
    displaySettings.llGridSetting = 4;
    view.geographicTiles = 1;
    viewGrid.viewTopLat = -16.8;
    viewGrid.viewDegPerPixel = 0.002;
    for (const Side& side : {Side{"from the east", 179.6}, Side{"from the west", -180.4}}) {
        SCOPED_TRACE(side.name);
        viewGrid.viewLeftLon = side.leftLon;
        GridResult result;
        beginFrame();
        drawLatLonGrid(width(), height(), result);
        endFrame();
        std::vector<std::string> alongTop;
        for (const GridNumber& number : gridNumbers(result, 10))
            if (number.alongTop)
                alongTop.push_back(number.text);
        EXPECT_EQ(alongTop, expected);
    }
    // Put back by hand so that a later test gets its spacing from the zoom again.
    displaySettings.llGridSetting = 0;
}

} // namespace
} // namespace terrakit
