/*
 * Checks which track point, waypoint or segment a position on the map picks, and whether that pick
 * is close enough to count. These are two separate steps: a search returns the nearest candidate
 * with its distance, and an acceptance check compares that distance with a limit that depends on
 * the kind and on the use. Searches read the global layers, view bounds and overlay settings, so
 * the fixture resets them. Distances are in degrees.
 */
#include "terrakit/view/map_picks.h"

#include <gtest/gtest.h>

#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

TrackPoint at(double lat, double lon)
{
    TrackPoint p{};
    p.lat = lat;
    p.lon = lon;
    p.easting = 500000; // positive: not deleted
    return p;
}

// The latitude and longitude stay as given; only the negative easting marks the point, so a search
// that ignored it would find the point where it was.
TrackPoint deleted(double lat, double lon)
{
    TrackPoint p = at(lat, lon);
    p.easting = -p.easting;
    return p;
}

// The bounds are fixed to the square the fixture uses as its view and are not worked out from the
// points. A test that wants a track outside the view changes the bounds alone.
Track trackOf(std::vector<TrackPoint> points)
{
    Track track;
    track.list.points = std::move(points);
    track.south = 10, track.north = 11, track.west = 20, track.east = 21;
    return track;
}

// A symbol named Photo is all that makes a waypoint a photo; the flag applies to every waypoint
// passed in.
Layer layerWith(std::vector<Track> tracks, std::vector<TrackPoint> waypoints = {}, bool photo = false)
{
    Layer layer;
    initLayer(layer);
    layer.tracks = std::move(tracks);
    for (const TrackPoint& p : waypoints) {
        Waypoint waypoint;
        initWaypoint(waypoint);
        waypoint.position = p;
        if (photo)
            waypoint.symbol.assign("Photo");
        layer.waypoints.push_back(waypoint);
    }
    return layer;
}

// The view covers latitude 10 to 11 and longitude 20 to 21, the same square that trackOf gives its
// tracks, so tracks are in view unless a test says otherwise.
class MapPickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initTileSetCatalog();
        resetViewState();
        overlaySettings = OverlaySettings{};
        viewBounds = {11, 10, 20, 21}; // north, south, west, east
    }
    void TearDown() override
    {
        layers.clear();
        overlaySettings = OverlaySettings{};
    }
};

// Each row gives the layers, the switches and the pick expected at latitude 10.5, longitude 20.5.
// An index that does not apply is -1, such as the track of a waypoint.
TEST_F(MapPickTest, NearestPointFollowsTheScanRules)
{
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        PickUse use;
        bool showTracks, showWaypoints;
        PickKind kind;
        int layer, track, point;
    };
    const double lat = 10.5, lon = 20.5;
    // Its point lies exactly on the searched position, so only the disabled layer can explain an
    // empty result.
    auto hiddenLayer = [&] {
        Layer layer = layerWith({trackOf({at(10.5, 20.5)})});
        layer.enabled = 0;
        return layer;
    };
    auto outOfView = [&] {
        Track track = trackOf({at(10.5, 20.5)});
        // The bounds leave the view while the point stays on the searched position: the search
        // must go by the bounds and skip the track without looking at its points.
        track.south = 12, track.north = 13;
        return track;
    };
    auto touchingView = [&] {
        Track track = trackOf({at(10.5, 20.5)});
        track.west = 21, track.east = 22; // the bounds meet the view's east edge
        return track;
    };
    // A waypoint's distance is divided by 5 before comparing. At 0.04 it weighs 0.008 and beats a
    // track point at 0.01; at 0.06 it weighs 0.012 and loses. The last two rows tie at 0.3125 / 5
    // = 0.0625, so the scan order decides. The tie rows use binary fractions such as 10.625 and
    // 10.375, because rounding would otherwise break the tie.
    const Case cases[] = {
        {"the nearest of two tracks", {layerWith({trackOf({at(10.6, 20.5)}), trackOf({at(10.51, 20.5)})})},
            PickUse::PointPress, true, true, PickKind::TrackPoint, 0, 1, 0},
        {"a tie goes to the first layer",
            {layerWith({trackOf({at(10.625, 20.5)})}), layerWith({trackOf({at(10.375, 20.5)})})}, PickUse::PointPress,
            true, true, PickKind::TrackPoint, 0, 0, 0},
        {"a tie within a track goes to the lower index", {layerWith({trackOf({at(10.5, 20.625), at(10.5, 20.375)})})},
            PickUse::PointPress, true, true, PickKind::TrackPoint, 0, 0, 0},
        {"a deleted point is never picked", {layerWith({trackOf({deleted(10.5, 20.5), at(10.7, 20.5)})})},
            PickUse::PointPress, true, true, PickKind::TrackPoint, 0, 0, 1},
        {"tracks switched off", {layerWith({trackOf({at(10.5, 20.5)})})}, PickUse::PointPress, false, true,
            PickKind::None, -1, -1, -1},
        {"a disabled layer", {hiddenLayer()}, PickUse::PointPress, true, true, PickKind::None, -1, -1, -1},
        {"a track outside the view", {layerWith({outOfView()})}, PickUse::PointPress, true, true, PickKind::None, -1,
            -1, -1},
        {"a track whose bounds touch the view", {layerWith({touchingView()})}, PickUse::PointPress, true, true,
            PickKind::TrackPoint, 0, 0, 0},
        {"a waypoint wins up to five times farther", {layerWith({trackOf({at(10.51, 20.5)})}, {at(10.54, 20.5)})},
            PickUse::PointPress, true, true, PickKind::Waypoint, 0, -1, 0},
        {"a waypoint beyond five times loses", {layerWith({trackOf({at(10.51, 20.5)})}, {at(10.56, 20.5)})},
            PickUse::PointPress, true, true, PickKind::TrackPoint, 0, 0, 0},
        {"waypoints switched off", {layerWith({}, {at(10.5, 20.5)})}, PickUse::PointPress, true, false, PickKind::None,
            -1, -1, -1},
        {"a deleted waypoint", {layerWith({}, {deleted(10.5, 20.5)})}, PickUse::PointPress, true, true, PickKind::None,
            -1, -1, -1},
        {"a photo waypoint", {layerWith({}, {at(10.52, 20.5)}, true)}, PickUse::QueryHover, true, true,
            PickKind::PhotoWaypoint, 0, -1, 0},
        // Track point and waypoint at exactly equal weighted distance: the scan order decides.
        {"press: tracks first", {layerWith({trackOf({at(10.5625, 20.5)})}, {at(10.8125, 20.5)})}, PickUse::PointPress,
            true, true, PickKind::TrackPoint, 0, 0, 0},
        {"choice list: waypoints first", {layerWith({trackOf({at(10.5625, 20.5)})}, {at(10.8125, 20.5)})},
            PickUse::ChoiceList, true, true, PickKind::Waypoint, 0, -1, 0},
    };
    for (const Case& c : cases) {
        // Replaces all layers with a copy of the row's, so nothing is carried over from the row
        // before.
        layers = c.layers;
        overlaySettings.showTracks = c.showTracks;
        overlaySettings.showWaypoints = c.showWaypoints;
        MapPick pick = findNearestPoint(lat, lon, c.use);
        EXPECT_EQ(pick.kind, c.kind) << c.name;
        EXPECT_EQ(pick.layer, c.layer) << c.name;
        EXPECT_EQ(pick.track, c.track) << c.name;
        EXPECT_EQ(pick.point, c.point) << c.name;
    }
}

// A segment is named by the index of its first point. Of the three here only the first, from point
// 0 to 1, has two live ends.
TEST_F(MapPickTest, NearestSegmentSkipsDeletedEnds)
{
    layers = {layerWith({trackOf({at(10.0, 20.0), at(10.0, 21.0), deleted(10.5, 21.0), at(11.0, 21.0)})})};
    MapPick pick = findNearestSegment(10.1, 20.5);
    EXPECT_EQ(pick.point, 0);
    EXPECT_NEAR(pick.distance, 0.1, 1e-12) << "to the segment's nearest point, not its ends";
    // The segment from the deleted point to point 3 is just 0.01 away, yet the answer must be
    // segment 0, about 0.6 away.
    pick = findNearestSegment(10.6, 21.01);
    EXPECT_EQ(pick.point, 0) << "the segments that touch the deleted point are skipped";
}

// Builds picks by hand instead of searching, to test the limits alone. Limits are strict: exactly
// 10 on a press is already too far.
TEST_F(MapPickTest, ToleranceDependsOnKindAndUse)
{
    view.TileSet = 3;
    // The ratio belongs to the tile set, so it is brought up to date after the set is chosen and
    // before the unit is worked out from it.
    updateZoomRatio();
    const double unit = currentTileSetRow().pixelDegrees / view.zoomRatio; // tolerance factor 1
    struct Case {
        const char* name;
        PickKind kind;
        double weighted; // as findNearestPoint stores it, in units
        PickUse use;
        bool accepted;
    };
    // Waypoint distances are stored divided by 5. On a press 1.9 stands for 9.5, inside 10, and
    // 2.1 for 10.5, outside. On a hover the stored value is doubled against 20: 9.9 gives 19.8 and
    // passes, 10.1 gives 20.2 and fails. The choice list rows fit the plain distance against 20,
    // with 19.5 accepted and 20.5 refused. A photo on a press is compared as stored, so it may lie
    // farther off than a plain waypoint.
    const Case cases[] = {
        {"track point inside 10 on a press", PickKind::TrackPoint, 9.9, PickUse::PointPress, true},
        {"track point at exactly 10 on a press", PickKind::TrackPoint, 10, PickUse::PointPress, false},
        {"track point inside 20 on a hover", PickKind::TrackPoint, 19.9, PickUse::QueryHover, true},
        {"waypoint: its plain distance on a press", PickKind::Waypoint, 1.9, PickUse::PointPress, true},
        {"waypoint: plain distance 10.5 on a press", PickKind::Waypoint, 2.1, PickUse::PointPress, false},
        {"waypoint: twice the weighted on a hover", PickKind::Waypoint, 9.9, PickUse::QueryHover, true},
        {"waypoint: twice the weighted on a hover, too far", PickKind::Waypoint, 10.1, PickUse::QueryHover, false},
        {"waypoint in the choice list", PickKind::Waypoint, 3.9, PickUse::ChoiceList, true},
        {"photo in the choice list", PickKind::PhotoWaypoint, 4.1, PickUse::ChoiceList, false},
        {"photo on a press: the weighted distance", PickKind::PhotoWaypoint, 9.9, PickUse::PointPress, true},
        {"nothing found", PickKind::None, 0, PickUse::PointPress, false},
    };
    for (const Case& c : cases) {
        MapPick pick{c.kind, 0, -1, 0, c.weighted * unit};
        EXPECT_EQ(pickAccepted(pick, c.use), c.accepted) << c.name;
    }
    // Segments have a check of their own that takes no use; its limit is 20, again strict.
    EXPECT_TRUE(segmentPickAccepted({PickKind::TrackPoint, 0, 0, 0, 19.9 * unit}));
    EXPECT_FALSE(segmentPickAccepted({PickKind::TrackPoint, 0, 0, 0, 20 * unit}));
}

} // namespace
} // namespace terrakit
