/*
 * Checks the rules that turn a requested zoom into a tile set, along with the coordinate clamping,
 * id predicates, zoom settings and Mercator formula around them. The level tests set the
 * active-set masks or a starting tile set, write the zoom into the global view, call
 * selectTileLevel and read the choice back from the view. That call can also change the shared
 * catalog, so the fixture rebuilds it for each test.
 */
#include "terrakit/view/view_state.h"

#include <gtest/gtest.h>
#include <limits>

#include "terrakit/tiles/tile_catalog.h"

#include "tests/support/recording_sink.h"

namespace terrakit {
namespace {

class ViewStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initTileSetCatalog();
        resetViewState();
    }
    testing_support::RecordingSink sink;
};

TEST_F(ViewStateTest, ClampLatLon)
{
    struct Case {
        double lat, lon, wantLat, wantLon;
    };
    // Longitude wraps by 360, so -190 becomes 170, while latitude is cut off at uneven limits,
    // -89.5 and 90. Both 180 and -180 are kept as they are.
    const Case cases[] = {{-90, -190, -89.5, 170}, {91, 190, 90, -170}, {45, 180, 45, 180}, {-89.5, -180, -89.5, -180}};
    for (const Case& c : cases) {
        double lat = c.lat, lon = c.lon;
        clampLatLon(lat, lon);
        EXPECT_DOUBLE_EQ(lat, c.wantLat);
        EXPECT_DOUBLE_EQ(lon, c.wantLon);
    }
}

TEST_F(ViewStateTest, LayoutPredicates)
{
    // Ids 36 and 37 sit on either side of a boundary, and 64 shows that the geographic ids are not
    // one open-ended range.
    EXPECT_FALSE(isGeographicTileSet(36));
    EXPECT_FALSE(isGeographicTileSet(64));
    EXPECT_TRUE(isGeographicTileSet(37));
    EXPECT_TRUE(isGeographicTileSet(2003));
    EXPECT_TRUE(isElevationTileSet(2370));
    EXPECT_FALSE(isElevationTileSet(2381));
    EXPECT_EQ(tileScaleFactor(2365), 1);
    EXPECT_EQ(tileScaleFactor(40), 1000);
    EXPECT_EQ(tileScaleFactor(20), 100000);
}

// Topo levels 1-4 (2, 4, 8, 16 m per pixel in the text's example are ids 0-3).
TEST_F(ViewStateTest, LevelChoiceKeepsAShrunkLevelAboveTheLimit)
{
    setTileSetFlags(0b1111, 0, false);
    view.zoomLimit = 0.5;
    view.UTMzoom = 9;
    view.TileSet = 0;
    selectTileLevel(false);
    // At zoom 9 the 8 m level is drawn at 8/9 = 0.89 of its size, above the 0.5 limit. The 4 m
    // level would shrink to 0.44, and 16 m would be magnified.
    EXPECT_EQ(view.TileSet, 2);
    EXPECT_NEAR(view.zoomRatio, 8.0 / 9.0, 1e-12);

    view.UTMzoom = 1.5;
    selectTileLevel(false);
    EXPECT_EQ(view.TileSet, 0) << "finer levels are taken while magnified";
}

TEST_F(ViewStateTest, ComboAndNoMapKeepTheirIds)
{
    // -1 sets each bit of both masks, so the ids below are kept even though other sets are
    // available.
    setTileSetFlags(-1, -1, false);
    view.TileSet = kComboTileSet;
    view.UTMzoom = 3;
    selectTileLevel(false);
    EXPECT_EQ(view.TileSet, kComboTileSet);

    view.TileSet = kNoMapTileSet;
    view.UTMzoom = 7.5;
    selectTileLevel(false);
    EXPECT_EQ(view.TileSet, kNoMapTileSet);
    EXPECT_EQ(view.zoomRatio, 1);
    EXPECT_EQ(tileSetCatalog[kNoMapTileSet].metresPerPixel, 7.5);
}

TEST_F(ViewStateTest, InactiveLevelFallsBackToTheFirstActiveSetAndFiresOnce)
{
    setTileSetFlags(1 << 9, 0, false);
    view.TileSet = 3;
    view.UTMzoom = 1;
    // Passing true requests the event. Set 3 has no bit in the mask, so the choice moves to 9, the
    // only one set.
    selectTileLevel(true);
    EXPECT_EQ(view.TileSet, 9);
    // ASSERT stops the test here if nothing was recorded, before events[0] is read from an empty
    // list.
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].id, EventId::updateTileSet);
    EXPECT_EQ(std::get<int32_t>(sink.events[0].args[0]), 9);
}

TEST_F(ViewStateTest, TemplateLevelsStepByTwoZoomsAndCarryTheCredit)
{
    view.TileSet = 2003; // OSM zoom 17
    view.UTMzoom = 40;   // about zoom 12
    selectTileLevel(false);
    // Steps of two from 17 reach 15, 13 and 11 but never 12. On the equator zoom 13 is about 19 m
    // per pixel and zoom 11 about 76, on either side of the requested 40.
    EXPECT_EQ(templateZoomOf(view.TileSet), 11);
    EXPECT_EQ(view.templateTiles, 1);
    EXPECT_EQ(view.showAttribution, 1);
    EXPECT_EQ(view.attributionText, "Maps cc-by-sa OpenStreetMap contributors");
}

TEST_F(ViewStateTest, ZoomSettingsOutsideTheirRangesAreIgnored)
{
    setZoomSettings(0.7, 0.25, 5);
    EXPECT_EQ(view.zoomLimit, 0.7);
    EXPECT_EQ(view.zoomAmount, 0.25);
    EXPECT_EQ(view.numZoomSteps, 5);
    setZoomSettings(1.5, -1, 100);
    EXPECT_EQ(view.zoomLimit, 0.7);
    EXPECT_EQ(view.zoomAmount, 0.25);
    EXPECT_EQ(view.numZoomSteps, 5);
    // Arguments are judged separately: the zero step count is dropped, yet both 0.5 values are
    // stored, as the loop below relies on.
    setZoomSettings(0.5, 0.5, 0);
    EXPECT_EQ(view.numZoomSteps, 5);
    // An amount that is no finite number would step the zoom to infinity or to no number at all.
    for (double amount : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        setZoomSettings(std::numeric_limits<double>::quiet_NaN(), amount, 5);
        EXPECT_EQ(view.zoomAmount, 0.5) << amount;
        EXPECT_EQ(view.zoomLimit, 0.5);
    }
}

TEST_F(ViewStateTest, MercatorYOfKnownLatitudes)
{
    EXPECT_NEAR(mercatorY(0), 0, 1e-12);
    // ln(tan(45 deg) + sec(45 deg)) = asinh(1), in degrees.
    EXPECT_NEAR(mercatorY(45), 50.498986711, 1e-8);
    // The latitude where the square Web Mercator map ends, at Y = 180. Y grows about 11.6 times as
    // fast as latitude here, which magnifies the rounding of the input, hence the wider tolerance.
    EXPECT_NEAR(mercatorY(85.0511287798), 180, 1e-6);
}

} // namespace
} // namespace terrakit
