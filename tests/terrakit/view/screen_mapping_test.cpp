/*
 * Checks how world positions become window pixels, in UTM and in degree layout, and which
 * latitudes and longitudes the window spans. Cases move the view's corner by writing viewGrid
 * directly, then compare worldToScreen with worked positions or with the pixels of a track plan.
 * Bounds do not follow such a write by themselves, so computeViewLatLonBounds is called after it
 * where they matter.
 */
#include "terrakit/view/screen_mapping.h"

#include "terrakit/view/track_plan.h"

#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using namespace testing;

using ScreenMappingTest = OverlayTest;

TEST_F(ScreenMappingTest, UtmPositionsTakeTheNearestPixel)
{
    struct Case {
        double x, y;
        int px, py;
    };
    // Halves round up, also below zero: floor(v + 0.5) takes 10.5 to 11, -0.5 to 0 and -3.7 to -4.
    for (Case c :
        {Case{10.7, 20.9, 11, 21}, Case{10.5, 20.49, 11, 20}, Case{-0.5, -3.7, 0, -4}, Case{399.99, 0.2, 400, 0}}) {
        int x = 0, y = 0;
        worldToScreen(x, y, pixelPoint(c.x, c.y));
        EXPECT_EQ(x, c.px) << c.x;
        EXPECT_EQ(y, c.py) << c.y;
    }
}

// A waypoint made from a track point lies on that point's pixel wherever the view's corner falls
// between pixels: in a whole draw, and in a drag's frames drawn from the walk kept from the frame
// before, whether the corner moved by whole pixels or by a part of one.
TEST_F(ScreenMappingTest, ATrackPointAndAWaypointOnItShareTheirPixelAtAnyCorner)
{
    const PointList list =
        pixelTrack({{10.2, 20.7}, {10.5, 20.5}, {33.49, 7.51}, {-0.5, -1.5}, {200.5, 100.5}, {401.7, 299.49}});
    const TrackLook look{};
    auto expectOnePixelEach = [&](const char* frame) {
        computeViewLatLonBounds();
        TrackPlan& plan = trackPlanFor(look, false, list);
        for (int k = 0; k < list.count(); ++k) {
            int x = 0, y = 0;
            worldToScreen(x, y, list.points[static_cast<size_t>(k)]);
            const TrackPixel track = plan.pixel(k);
            EXPECT_EQ(track.x, x) << frame << ", point " << k;
            EXPECT_EQ(track.y, y) << frame << ", point " << k;
        }
    };
    // One unit is one pixel here. The point at (10.5, 20.5) falls on (11, 21) at corner 0, but on
    // (10, 20) at 0.37, where it lies at (10.13, 20.315).
    for (double corner : {0.0, 0.25, 0.37, 0.5, 0.81}) {
        SCOPED_TRACE(corner);
        viewGrid.viewLeftX = kViewLeftX + corner;
        viewGrid.viewTopY = kViewTopY - corner / 2;
        expectOnePixelEach("whole draw");
        beginMapDrag();
        DragFrame drag;
        expectOnePixelEach("press");
        viewGrid.viewLeftX -= 3;
        viewGrid.viewTopY += 2;
        expectOnePixelEach("moved by whole pixels");
        // A part of a pixel moves points unequally: at corner 0, x 10.2 has gone to 13.2 and now
        // to 13.6, so its pixel steps from 13 to 14, while 10.5 stays on 14. One whole-pixel shift
        // for the kept walk would miss this.
        viewGrid.viewLeftX -= 0.4;
        expectOnePixelEach("moved by a part of a pixel");
    }
    // The list is local, so plans made from it are dropped before it goes.
    forgetTrackPlans();
}

TEST_F(ScreenMappingTest, PointsOfAnotherZoneAreCarriedIntoTheViewZone)
{
    // A view in zone 12 reaching over the meridian into zone 13.
    TrackPoint west{}, east{};
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, 36, -108.0015, west.northing, west.easting, zone);
    ASSERT_EQ(zone, 12);
    latLongToUTM(kWgs84Ellipsoid, 36, -107.9985, east.northing, east.easting, zone);
    ASSERT_EQ(zone, 13);
    // The conversion wrote the zone to the local variable only; worldToScreen needs it in the
    // point.
    east.zone = 13;
    viewGrid.viewLeftX = west.easting - 50;
    viewGrid.viewTopY = west.northing + 100;
    int x = 0, y = 0;
    worldToScreen(x, y, east);
    EXPECT_EQ(x, static_cast<int>(std::floor(eastingInZone(36, -107.9985, 13, 12) - viewGrid.viewLeftX + 0.5)));
    EXPECT_EQ(y, static_cast<int>(std::floor(viewGrid.viewTopY - east.northing + 0.5)));
    // The points are 0.003 degrees apart, about 270 m at latitude 36, and the left edge is 50 m
    // before the western one, giving x near 320.
    EXPECT_GT(x, 300);
}

TEST_F(ScreenMappingTest, DegreeLayoutUsesLatitudeAndLongitude)
{
    view.geographicTiles = 1;
    viewGrid.viewLeftLon = -111.5;
    viewGrid.viewTopLat = 36.5;
    viewGrid.viewDegPerPixel = 0.001;
    TrackPoint p{};
    p.lon = -111.4;
    p.lat = 36.25;
    int x = 0, y = 0;
    worldToScreen(x, y, p);
    EXPECT_NEAR(x, 100, 1);
    EXPECT_NEAR(y, 250, 1);
    computeViewLatLonBounds();
    EXPECT_EQ(viewBounds.viewWestLon, -111.5);
    EXPECT_EQ(viewBounds.viewNorthLat, 36.5);
    // 400 pixels of 0.001 degree reach 0.4 east, and 300 reach 0.3 south.
    EXPECT_NEAR(viewBounds.viewEastLon, -111.1, 1e-9);
    EXPECT_NEAR(viewBounds.viewSouthLat, 36.2, 1e-9);
}

TEST_F(ScreenMappingTest, UtmViewBoundsEncloseTheWindow)
{
    // The bounds tested are those the fixture left for its starting view. Meridians and parallels
    // curve against the UTM grid, so it matters which point of an edge is compared at 1e-9
    // degrees.
    const TrackPoint topLeft = pixelPoint(0, 0), bottomRight = pixelPoint(width(), height());
    const TrackPoint middleTop = pixelPoint(width() / 2.0, 0), middleBottom = pixelPoint(width() / 2.0, height());
    EXPECT_NEAR(viewBounds.viewWestLon, topLeft.lon, 1e-9);
    EXPECT_NEAR(viewBounds.viewNorthLat, middleTop.lat, 1e-9);
    EXPECT_NEAR(viewBounds.viewSouthLat, middleBottom.lat, 1e-9);
    EXPECT_NEAR(viewBounds.viewEastLon, pixelPoint(width(), 0).lon, 1e-9);
    EXPECT_LT(viewBounds.viewWestLon, bottomRight.lon);
}

} // namespace
} // namespace terrakit
