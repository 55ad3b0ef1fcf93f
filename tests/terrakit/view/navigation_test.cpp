/*
 * Exercises the ways the map view is moved: wheel zoom, direct zoom, panning, going to a position
 * or layer, and centring on a point or a whole track. Every route works on the global view, so the
 * tests set its fields, make one call and read the fields back. The recording sink shows which
 * events were fired and in what order. Tests about layers fill the global layer list, which
 * TearDown empties; those that select points clear the selection first, because it holds pointers
 * into the layers.
 */
#include "terrakit/view/navigation.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

#include "tests/support/recording_sink.h"

namespace terrakit {
namespace {

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initTileSetCatalog();
        resetViewState();
        setTileSetFlags(-1, 0, false);
        view.width = 800;
        view.height = 600;
        view.UTMzoom = 100;
        view.zoomAmount = 0.5;
        view.numZoomSteps = 3;
    }
    void TearDown() override { layers.clear(); }

    // One wheel notch divides or multiplies the zoom by this. With the amount 0.5 in 3 steps it is
    // (1 + 0.5/3)^3, about 1.588, so zooming in from 100 gives about 62.97.
    double notchFactor() const { return std::pow(1 + view.zoomAmount / view.numZoomSteps, view.numZoomSteps); }

    testing_support::RecordingSink sink;
};

TEST_F(NavigationTest, HalfANotchOnlyReselectsAndReportsTheZoom)
{
    // A notch is 120. Half of one is kept in the accumulator and leaves the zoom alone, yet both
    // events are still fired.
    zoomBySteps(60);
    EXPECT_DOUBLE_EQ(view.UTMzoom, 100);
    EXPECT_EQ(view.wheelAccumulator, 60);
    ASSERT_EQ(sink.ids(), (std::vector<EventId>{EventId::updateTileSet, EventId::updateZoom}));
    EXPECT_DOUBLE_EQ(std::get<double>(sink.events[1].args[0]), 100);

    // The second half completes the notch: 60 + 60 = 120 zooms once and leaves nothing over.
    zoomBySteps(60);
    EXPECT_NEAR(view.UTMzoom, 100 / notchFactor(), 1e-9);
    EXPECT_EQ(view.wheelAccumulator, 0);
    EXPECT_EQ(view.viewMoving, 0);
}

TEST_F(NavigationTest, WheelStepsAndClamps)
{
    struct Case {
        const char* name;
        int delta;
        bool reverse;
        int notchesIn; // negative: out
        int remainder;
    };
    // A single call counts at most 240 either way, so 500 gives two notches with no rest, where
    // unclamped it would give four and 20 over. 180 gives one notch and carries 60.
    const Case cases[] = {
        {"500 is clamped to two notches", 500, false, 2, 0},
        {"-500 zooms out two notches", -500, false, -2, 0},
        {"reversed wheel zooms out forward", 240, true, -2, 0},
        {"a notch and a half keeps the half", 180, false, 1, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zoom and accumulator both carry over from call to call, so each case starts them afresh.
        view.UTMzoom = 100;
        view.wheelAccumulator = 0;
        view.reverseMouseWheel = c.reverse;
        zoomBySteps(c.delta);
        // A negative exponent turns the division round: two notches out give 100 * 1.588^2, about
        // 252.
        EXPECT_NEAR(view.UTMzoom, 100 / std::pow(notchFactor(), c.notchesIn), 1e-9);
        EXPECT_EQ(view.wheelAccumulator, c.remainder);
    }
}

TEST_F(NavigationTest, ZoomingOutStopsAtTheCap)
{
    // With one step per notch the factor is 1.5, so a notch out from 20000 would reach 30000 and
    // has to be held at kMaxZoom. The second call starts on the cap and must stay there.
    view.UTMzoom = 20000;
    view.numZoomSteps = 1;
    zoomBySteps(-120);
    EXPECT_DOUBLE_EQ(view.UTMzoom, kMaxZoom);
    zoomBySteps(-240);
    EXPECT_DOUBLE_EQ(view.UTMzoom, kMaxZoom);
}

// However large the step a notch takes, the zoom stops at the finest the view can show, as it
// stops at the widest.
TEST_F(NavigationTest, ZoomingInStopsAtTheFinestZoom)
{
    view.numZoomSteps = 1;
    // At 0.5 a notch would go from 1.2 to 0.8 times kMinZoom. At 1e300 two notches together would
    // be a factor of 1e600, beyond the range of a double, and must still end on the limit.
    for (double amount : {0.5, 1e300}) {
        SCOPED_TRACE(amount);
        view.zoomAmount = amount;
        view.UTMzoom = kMinZoom * 1.2;
        zoomBySteps(120);
        EXPECT_DOUBLE_EQ(view.UTMzoom, kMinZoom);
        zoomBySteps(240);
        EXPECT_DOUBLE_EQ(view.UTMzoom, kMinZoom);
    }
}

TEST_F(NavigationTest, CtrlMakesFineSteps)
{
    // With Ctrl down the amount per notch is 0.05 instead of 0.5, so 100 becomes about 95.16
    // rather than 62.97.
    view.ctrlDown = 1;
    zoomBySteps(120);
    EXPECT_NEAR(view.UTMzoom, 100 / std::pow(1 + 0.05 / 3, 3), 1e-9);
}

TEST_F(NavigationTest, OtherViewModesAreAnsweredUnchanged)
{
    // Outside the map view the call returns before any work: not even the events that half a notch
    // fires are sent.
    view.viewMode = ViewMode::Building3d;
    EXPECT_EQ(zoomBySteps(120), 1) << "the host's number of the mode";
    EXPECT_DOUBLE_EQ(view.UTMzoom, 100);
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(NavigationTest, MoveToAPositionRecomputesTheZoneAndFiresZoomThenTileSet)
{
    // 500 km east of zone 12's meridian lies in zone 13.
    EXPECT_EQ(moveMapTo(999000, 3560000, 12, false, ""), 0);
    // At this latitude half a zone, 3 degrees, is some 283 km wide, so a point 499 km east of the
    // meridian belongs to the next zone and its easting is recomputed there.
    EXPECT_EQ(view.UTMzone, 13);
    EXPECT_GT(view.UTMposX, 0);
    // The order is the reverse of the wheel's, which fires the tile set before the zoom.
    EXPECT_EQ(sink.ids(), (std::vector<EventId>{EventId::updateZoom, EventId::updateTileSet}));
}

TEST_F(NavigationTest, PanMovesTheCentreByPixelsAndKeepsTheZoneWithIt)
{
    struct Case {
        const char* name;
        double dx, dy;
        double east, north; // metres expected, UTM-gridded view at 10 m per pixel
    };
    // 25 pixels at 10 m each are 250 m. Pixel rows count downwards, so a positive dy lowers the
    // northing.
    const Case cases[] = {
        {"east", 25, 0, 250, 0},
        {"south", 0, 25, 0, -250},
        {"north-west", -25, -25, -250, 250},
    };
    for (const Case& c : cases) {
        // Reset for each case so that the moves do not add up. The zoom is then set by hand, and
        // updateZoomRatio brings the ratio in line with it before the pan.
        resetViewState();
        view.TileSet = 3;
        view.UTMzoom = 10;
        updateZoomRatio();
        const double x = view.UTMposX, y = view.UTMposY;
        panByPixels(c.dx, c.dy);
        EXPECT_NEAR(view.UTMposX - x, c.east, 1e-3) << c.name;
        EXPECT_NEAR(view.UTMposY - y, c.north, 1e-3) << c.name;
        EXPECT_EQ(view.UTMzone, 12) << c.name;
        EXPECT_EQ(view.viewMoving, 0) << c.name;
    }
    // Continues with the last case's 10 m per pixel. The centre is put past the edge by hand, and
    // the pan of another 1000 m is what makes the zone be worked out again.
    view.UTMposX = 999000; // across the zone's eastern edge
    panByPixels(100, 0);
    EXPECT_EQ(view.UTMzone, 13) << "the zone follows the centre";
}

TEST_F(NavigationTest, PanInADegreeGridCountsOneDegreeAsTheSameMetresBothWays)
{
    view.geographicTiles = 1;
    // 20 pixels are 0.2 degree of longitude, with no shrinking by the cosine of latitude 40: 179.9
    // + 0.2 = 180.1, which wraps to -179.9 and so falls in zone 1. 10 pixels down are 0.1 degree
    // of latitude.
    view.UTMzoom = kMetresPerDegree / 100; // a hundredth of a degree per pixel
    view.centerLat = 40;
    view.centerLon = 179.9;
    panByPixels(20, 10);
    EXPECT_NEAR(view.centerLat, 39.9, 1e-9);
    EXPECT_NEAR(view.centerLon, -179.9, 1e-9) << "wrapped across the date line";
    EXPECT_EQ(view.UTMzone, 1);
}

TEST_F(NavigationTest, SetZoomHoldsMapTilesAtTheLimitButNotTheNoMapSet)
{
    view.TileSet = 3;
    view.zoomLimit = 0.5;
    setViewZoom(0.01);
    EXPECT_EQ(currentTileSetRow().finest, 1) << "the family's finest level fits";
    // Read after the call, because setViewZoom may pick another level of the family. The limit 0.5
    // lets a map pixel shrink to half its native metres, so the 0.01 asked for is raised to that.
    const double native = currentTileSetRow().metresPerPixel;
    EXPECT_DOUBLE_EQ(view.UTMzoom, 0.5 * native);
    ASSERT_EQ(sink.ids(), (std::vector<EventId>{EventId::updateTileSet, EventId::updateZoom}));
    EXPECT_DOUBLE_EQ(std::get<double>(sink.events[1].args[0]), 0.5 * native) << "the clamped zoom is reported";

    // Without map tiles the limit does not apply and 0.01 is taken as given.
    view.TileSet = kNoMapTileSet;
    setViewZoom(0.01);
    EXPECT_DOUBLE_EQ(view.UTMzoom, 0.01);
    EXPECT_EQ(view.TileSet, kNoMapTileSet);

    // Zero, negative, NaN and infinite zooms are ignored, leaving the 0.01 set before.
    for (double bad : {0.0, -5.0, std::nan(""), HUGE_VAL}) {
        setViewZoom(bad);
        EXPECT_DOUBLE_EQ(view.UTMzoom, 0.01) << bad;
    }
    const double x = view.UTMposX;
    // One NaN component is enough for the pan to be dropped. Had it reached the position, the
    // comparison would fail, since NaN equals nothing.
    panByPixels(std::nan(""), 3);
    EXPECT_DOUBLE_EQ(view.UTMposX, x);
}

// The bounds are written directly and do not come from the waypoint, which is there so that
// selecting the layer has a point to pick. The box lies in UTM zone 12.
Layer layerWithBounds(const std::string& path)
{
    Layer layer;
    initLayer(layer);
    layer.path = path;
    layer.west = -111.1;
    layer.east = -111.0;
    layer.south = 32.1;
    layer.north = 32.2;
    Waypoint waypoint;
    initWaypoint(waypoint);
    layer.waypoints.push_back(waypoint);
    return layer;
}

TEST_F(NavigationTest, MoveToADisabledLayerDoesNothing)
{
    layers.push_back(layerWithBounds("/tmp/a.gpx"));
    layers.back().enabled = 0;
    double x = view.UTMposX;
    // The answer is 0, as for a move that worked, so the silent sink and the unchanged easting are
    // what show that nothing happened.
    EXPECT_EQ(moveMapTo(0, 0, 0, true, "/tmp/a.gpx"), 0);
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(view.UTMposX, x);
}

TEST_F(NavigationTest, MoveToALayerFitsItSelectsItAndMovesItLast)
{
    layers.push_back(layerWithBounds("/tmp/a.gpx"));
    layers.push_back(layerWithBounds("/tmp/b.gpx"));
    moveMapTo(0, 0, 0, false, "/tmp/a.gpx");
    EXPECT_EQ(layers.back().path, "/tmp/a.gpx");
    EXPECT_EQ(view.UTMzone, 12);
    // The box is 0.1 degree square; the northing span over 550 pixels fixes the zoom.
    EXPECT_NEAR(view.UTMzoom, 11090.0 / 550, 0.5);
    ASSERT_GE(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[sink.events.size() - 2].id, EventId::updateZoom);
    EXPECT_EQ(sink.events.back().id, EventId::updateTileSet);
}

TEST_F(NavigationTest, MoveToALayerWithSelectSelectsItsTracksAndWaypoints)
{
    layers.push_back(layerWithBounds("/tmp/a.gpx"));
    layers.back().tracks.resize(2);
    // Track 0 gets points while track 1 stays empty; both must end up selected.
    layers.back().tracks[0].list.allocate(3);
    layers.push_back(layerWithBounds("/tmp/b.gpx"));
    layers.back().selected = 1;
    moveMapTo(0, 0, 0, true, "/tmp/a.gpx");
    const Layer& moved = layers.back();
    ASSERT_EQ(moved.path, "/tmp/a.gpx");
    EXPECT_EQ(moved.selected, 1);
    EXPECT_EQ(layers.front().selected, 0) << "the selection was cleared first";
    EXPECT_EQ(moved.tracks[0].list.selected, 1);
    EXPECT_EQ(moved.tracks[1].list.selected, 1);
    EXPECT_EQ(selection.selectionKind, kWaypointSelection);
    ASSERT_EQ(selection.numSelected, 1);
    // The selection stores addresses of points, so reordering the layers must leave it pointing at
    // the waypoint inside the moved layer.
    EXPECT_EQ(selection.selectedPoints[0], &moved.waypoints[0].position) << "the pointer survives the move to the end";
    clearPointSelection();
}

TEST_F(NavigationTest, CentreOnTrackPointsAndWaypoints)
{
    Layer layer = layerWithBounds("/tmp/c.gpx");
    layer.tracks.resize(1);
    layer.tracks[0].list.allocate(2);
    layer.tracks[0].list.points[1] = TrackPoint{};
    layer.tracks[0].list.points[1].easting = 400000;
    layer.tracks[0].list.points[1].northing = 3600000;
    layer.tracks[0].list.points[1].zone = 13;
    layer.waypoints[0].position.easting = 300000;
    layer.waypoints[0].position.northing = 3500000;
    layer.waypoints[0].position.zone = 12;
    layers.push_back(layer);

    struct Case {
        const char* name;
        std::string path;
        int track, point, result;
        double easting;
        int kind;
    };
    // Track -1 means the layer's waypoint list. The cases depend on their order: the failing ones
    // return -1 and must leave the view and selection as the waypoint case set them, hence 300000
    // throughout.
    const Case cases[] = {
        {"track point", "/tmp/c.gpx", 0, 1, 0, 400000, kTrackPointSelection},
        {"waypoint", "/tmp/c.gpx", -1, 0, 0, 300000, kWaypointSelection},
        {"point past the track", "/tmp/c.gpx", 0, 2, -1, 300000, kWaypointSelection},
        {"track past the layer", "/tmp/c.gpx", 1, 0, -1, 300000, kWaypointSelection},
        {"waypoint past the list", "/tmp/c.gpx", -1, 1, -1, 300000, kWaypointSelection},
        {"no such layer", "/tmp/none.gpx", 0, 0, -1, 300000, kWaypointSelection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centreOnPoint(c.path, c.track, c.point), c.result);
        EXPECT_EQ(view.UTMposX, c.easting);
        EXPECT_EQ(selection.selectionKind, c.kind);
    }
    // Zone 12 is the waypoint's; the track point case had put the view in zone 13 before it.
    EXPECT_EQ(view.UTMzone, 12);
    clearPointSelection();
}

TEST_F(NavigationTest, UnknownLayerOnlyFiresAndPaints)
{
    double x = view.UTMposX;
    // An unknown path still fires both events, unlike a disabled layer, which fires none.
    moveMapTo(0, 0, 0, false, "/nowhere.gpx");
    EXPECT_EQ(view.UTMposX, x);
    EXPECT_EQ(sink.ids(), (std::vector<EventId>{EventId::updateZoom, EventId::updateTileSet}));
}

// A ride of about 21 km along latitude 16.8 south, from 179.9 degrees east across the 180th
// meridian to 179.9 degrees west, a point every 0.02 degrees.
Layer layerAcrossTheDateLine(const std::string& path)
{
    Layer layer;
    initLayer(layer);
    layer.path = path;
    Track track;
    initTrack(track);
    // From the sixth step on the longitude passes 180 and is wrapped, 180.02 to -179.98. Each
    // point is projected in the zone of its own longitude, so the track holds eastings of zones 60
    // and 1.
    for (int i = 0; i <= 10; ++i) {
        TrackPoint p{};
        p.lat = -16.8;
        p.lon = 179.9 + 0.02 * i;
        if (p.lon > 180)
            p.lon -= 360;
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, p.lat, p.lon, p.northing, p.easting, zone);
        p.zone = static_cast<uint8_t>(zone);
        track.list.points.push_back(p);
    }
    layer.tracks.push_back(track);
    computeLayerBounds(layer);
    return layer;
}

// Its plain extent spans the world; the view is fitted to the ride's own 0.2 degrees (21 km over
// the 750 pixels the margin leaves, some 28 m a pixel), whether the file is opened or its track
// zoomed to, and wherever the view was before.
TEST_F(NavigationTest, ARideAcrossTheDateLineIsFittedToItsOwnExtent)
{
    layers.push_back(layerAcrossTheDateLine("/tmp/taveuni.gpx"));
    ASSERT_GT(layers.back().east - layers.back().west, 359) << "the plain extent spans the world";
    const double fitted = 0.2 * 111320 * std::cos(16.8 * 3.14159265 / 180) / 750;
    struct Fit {
        const char* name;
        std::function<void()> fit;
    } const fits[] = {
        {"the file opened", [] { moveMapTo(0, 0, 0, false, "/tmp/taveuni.gpx"); }},
        {"its track zoomed to", [] { centreOnPoint("/tmp/taveuni.gpx", 0, kWholeTrack); }},
    };
    for (const Fit& f : fits) {
        SCOPED_TRACE(f.name);
        // The second fit must not profit from the first. The window size follows the reset because
        // the 750 usable pixels in the expected zoom come from a width of 800.
        resetViewState();
        view.width = 800;
        view.height = 600;
        f.fit();
        EXPECT_NEAR(view.UTMzoom, fitted, fitted * 0.05);
        // The 180th meridian is the border of zones 60 and 1, so either is right for the centre,
        // and its longitude may come back as nearly 180 or nearly -180.
        EXPECT_TRUE(view.UTMzone == 1 || view.UTMzone == 60) << view.UTMzone;
        double lat = 0, lon = 0;
        UTMToLatLong(kWgs84Ellipsoid, view.UTMposY, view.UTMposX, view.UTMzone, lat, lon);
        EXPECT_NEAR(lat, -16.8, 0.01);
        EXPECT_NEAR(std::fabs(lon), 180, 0.01) << "centred on the meridian";
    }
}

TEST_F(NavigationTest, DegenerateBoxGetsZoomOne)
{
    // A box without extent would give a zoom of 0 / 750 = 0, which the view cannot use, so 1 takes
    // its place.
    zoomToBounds(false, -111, -111, 32, 32);
    EXPECT_DOUBLE_EQ(view.UTMzoom, 1);
}

} // namespace
} // namespace terrakit
