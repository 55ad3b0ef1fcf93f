#include "terrakit/view/track_drawing.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/bands.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"

#include "tests/support/source_tree.h"
#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using namespace testing;

constexpr uint32_t kTrackRed = 0x0000FF; // COLORREF

bool reddish(uint32_t pixel)
{
    const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 180 && g < 120 && b < 120;
}

bool dark(uint32_t pixel) { return ((pixel >> 16) & 0xFF) < 90 && ((pixel >> 8) & 0xFF) < 90 && (pixel & 0xFF) < 90; }

// Starts of the runs of columns on row y where `hit` holds, from x0 to x1.
template <typename Hit>
std::vector<int> runStarts(const testing::OverlayTest& test, int y, int x0, int x1, Hit hit)
{
    std::vector<int> starts;
    bool inside = false;
    for (int x = x0; x < x1; ++x) {
        const bool now = hit(test.at(x, y));
        if (now && !inside)
            starts.push_back(x);
        inside = now;
    }
    return starts;
}

class TrackDrawTest : public testing::OverlayTest {
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        overlaySettings.ArrowInterval = 0;
    }
    void TearDown() override
    {
        freeAllLayers();
        displaySettings.shadeType = ShadeElevation;
        paintInputs.mouseMode = kPanMode;
        paintInputs.profileMarkerPoint = nullptr;
        OverlayTest::TearDown();
    }
    void draw(const PointList& list, TrackLook look = {kTrackRed, 3, 255, 0, false}, int layer = -1, int track = -1,
        bool force = false)
    {
        beginFrame();
        drawTracks(look, layer, track, force, list);
        endFrame();
    }
    // Rows of column x that are not white.
    int columnInk(int x) const
    {
        int count = 0;
        for (int y = 0; y < height(); ++y)
            count += inked(x, y);
        return count;
    }
    // A straight track along row y from x0 to x1 with a point every `step` pixels.
    static PointList row(double y, double x0, double x1, double step)
    {
        std::vector<std::pair<double, double>> pixels;
        for (double x = x0; x <= x1 + 1e-9; x += step)
            pixels.push_back({x, y});
        return pixelTrack(pixels);
    }
};

TEST_F(TrackDrawTest, LineFollowsThePointsThroughTheWindow)
{
    draw(pixelTrack({{20, 50}, {200, 50}, {200, 250}, {380, 250}}));
    for (int x = 30; x < 200; x += 17)
        EXPECT_TRUE(reddish(at(x, 50))) << x;
    for (int y = 60; y < 250; y += 17)
        EXPECT_TRUE(reddish(at(200, y))) << y;
    for (int x = 210; x < 380; x += 17)
        EXPECT_TRUE(reddish(at(x, 250))) << x;
    EXPECT_FALSE(inked(100, 150));
    EXPECT_FALSE(inked(100, 56));
    EXPECT_FALSE(inked(390, 250)) << "the line ends at the last point";
}

TEST_F(TrackDrawTest, DensePointsMergeIntoAnUnbrokenLine)
{
    draw(row(100, 10, 390, 0.25));
    const std::vector<int> runs = runStarts(*this, 100, 0, width(), reddish);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0], 10, 1);
    EXPECT_FALSE(inked(395, 100));
}

TEST_F(TrackDrawTest, SinglePointOrOnePixelDrawsOnlyASmallDisc)
{
    for (const PointList& list : {pixelTrack({{150, 120}}), pixelTrack({{150, 120}, {150.2, 120.1}, {150, 120}})}) {
        draw(list);
        EXPECT_TRUE(inked(150, 120));
        EXPECT_EQ(inkedIn(0, 0, width(), height()), inkedIn(147, 117, 154, 124));
    }
}

TEST_F(TrackDrawTest, SelectedTrackHasAHaloFivePixelsWider)
{
    PointList list = row(150, 20, 380, 20);
    draw(list);
    const int plain = columnInk(210);
    list.selected = 1;
    draw(list);
    const int halo = columnInk(210);
    EXPECT_NEAR(plain, 3, 1);
    EXPECT_GE(halo, plain + 4);
    EXPECT_LE(halo, plain + 6);
    const uint32_t rim = at(210, 147);
    EXPECT_GT((rim >> 16) & 0xFF, 200u) << "halo in colour slot 2 (yellow)";
    EXPECT_GT((rim >> 8) & 0xFF, 200u);
    EXPECT_LT(rim & 0xFF, 120u);
    EXPECT_TRUE(reddish(at(210, 150))) << "the track over its halo";
}

TEST_F(TrackDrawTest, ArrowsEveryHundredPixelsAfterHalfAnInterval)
{
    struct Case {
        const char* name;
        int32_t interval;
        bool force;
        std::vector<int> near;
    };
    const Case cases[] = {
        {"interval 100", 100, false, {70, 180, 290}},
        {"interval 0", 0, false, {}},
        {"negative interval", -5, false, {}},
        {"forced tracks have none", 100, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overlaySettings.ArrowInterval = c.interval;
        draw(row(100, 20, 380, 10), {kTrackRed, 3, 255, 0, false}, -1, -1, c.force);
        // The middle of each run of columns holding dark arrow pixels.
        std::vector<double> arrows;
        int start = -1;
        for (int x = 0; x <= width(); ++x) {
            bool any = false;
            for (int y = 80; x < width() && y <= 120; ++y)
                any = any || dark(at(x, y));
            if (any && start < 0)
                start = x;
            if (!any && start >= 0) {
                arrows.push_back((start + x - 1) / 2.0);
                start = -1;
            }
        }
        ASSERT_EQ(arrows.size(), c.near.size());
        for (size_t k = 0; k < arrows.size(); ++k)
            EXPECT_NEAR(arrows[k], c.near[k], 4) << k;
    }
}

// The arrow size the host sends scales the arrow picture (the program's slider runs from 0.3 to
// 2, 0.6 at first): the arrows drawn along a track grow with it, from 8 pixels to some fifty,
// and every size is drawn.
TEST_F(TrackDrawTest, ArrowSizeScalesTheArrowPicture)
{
    // At its own size the arrow's dark body is this long from its back to its tip.
    constexpr double kArrowLengthAtScaleOne = 27;
    overlaySettings.ArrowInterval = 100;
    for (double size : {0.3, 0.6, 1.0, 2.0}) {
        SCOPED_TRACE(size);
        setArrowSizeAndInterval(size, 100);
        draw(row(100, 20, 380, 10), {kTrackRed, 3, 255, 0, false});
        // The first arrow: the run of columns with dark pixels around its middle near x 70.
        int first = -1, last = -1, top = height(), bottom = -1;
        for (int x = 0; x < 130; ++x)
            for (int y = 30; y <= 170; ++y)
                if (dark(at(x, y))) {
                    first = first < 0 ? x : first;
                    last = x;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(first, 0) << "an arrow is drawn";
        const int length = last - first + 1;
        EXPECT_NEAR(length, kArrowLengthAtScaleOne * size, 2 + 0.1 * kArrowLengthAtScaleOne * size);
        EXPECT_NEAR(bottom - top + 1, length, 3) << "as wide as it is long";
        EXPECT_NEAR((first + last) / 2.0, 70, 6) << "at its place along the track";
    }
}

TEST_F(TrackDrawTest, DashesFourPixelsOnAndOff)
{
    draw(pixelTrack({{40, 100}, {360, 100}}), {kTrackRed, 3, 255, 1, false});
    const std::vector<int> starts = runStarts(*this, 100, 30, 370, reddish);
    ASSERT_GE(starts.size(), 38u);
    ASSERT_LE(starts.size(), 41u);
    for (size_t k = 1; k < starts.size(); ++k)
        EXPECT_EQ(starts[k] - starts[k - 1], 8) << k;
}

TEST_F(TrackDrawTest, DotsKeepTheirSpacingAcrossSegments)
{
    // Width 6: dots 11.4 pixels apart; the bend at x 97 falls between two dots.
    draw(pixelTrack({{20, 100}, {97, 100}, {300, 100}}), {kTrackRed, 6, 255, 3, false});
    const std::vector<int> starts = runStarts(*this, 100, 0, width(), [](uint32_t p) { return p != 0xFFFFFFFFu; });
    ASSERT_GE(starts.size(), 24u);
    for (size_t k = 2; k < starts.size(); ++k)
        EXPECT_NEAR(starts[k] - starts[k - 1], 11.4, 1.0) << k;
    EXPECT_FALSE(inked(310, 100));
}

TEST_F(TrackDrawTest, EditingModesMarkEveryVertexAndTheLast)
{
    const PointList list = pixelTrack({{50, 100}, {200, 100}, {350, 100}});
    auto greenish = [](uint32_t p) { return ((p >> 8) & 0xFF) > 180 && ((p >> 16) & 0xFF) < 120; };
    for (int16_t mode : {3, 4, 8}) {
        paintInputs.mouseMode = mode;
        draw(list);
        for (int x : {50, 200, 350})
            EXPECT_TRUE(greenish(at(x, 100))) << mode << " at " << x;
    }
    paintInputs.mouseMode = kPanMode;
    draw(list);
    EXPECT_FALSE(greenish(at(350, 100)));
}

TEST_F(TrackDrawTest, ShadedSegmentsTakeTheirRampColour)
{
    PointList list = pixelTrack({{20, 100}, {200, 100}, {380, 100}});
    list.points[0].ele = 0;
    list.points[1].ele = 0;
    list.points[2].ele = 100;
    list.hasEle = 1;
    shadeRange.rangeMinElevation = 0;
    shadeRange.rangeMaxElevation = 100;
    draw(list, {kTrackRed, 3, 255, 0, true});
    EXPECT_EQ(at(100, 100), 0xFFFF0000u) << "elevation 0: the ramp's first stop (slot 5)";
    EXPECT_EQ(at(300, 100), 0xFF00FF00u) << "elevation 50: the middle stop (slot 7)";
}

TEST_F(TrackDrawTest, NewSegmentsDrawnBlackWhenBreaksAreShown)
{
    PointList list = pixelTrack({{20, 100}, {200, 100}, {380, 100}});
    list.points[2].newSegment = 1;
    overlaySettings.breakTrackSegs = true;
    draw(list);
    EXPECT_TRUE(reddish(at(100, 100)));
    EXPECT_EQ(at(300, 100), 0xFF000000u);
}

TEST_F(TrackDrawTest, PointsOfTheNextZoneAreCarriedIntoTheView)
{
    // Two points 270 m apart on either side of the meridian between zones 12 and 13.
    PointList list;
    for (double lon : {-108.0015, -107.9985}) {
        TrackPoint p{};
        p.lat = 36;
        p.lon = lon;
        p.ele = kNoElevation;
        p.time = kNoTime;
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, p.lat, p.lon, p.northing, p.easting, zone);
        p.zone = static_cast<uint8_t>(zone);
        list.points.push_back(p);
    }
    ASSERT_EQ(list.points[0].zone, 12);
    ASSERT_EQ(list.points[1].zone, 13);
    viewGrid.viewLeftX = list.points[0].easting - 50;
    viewGrid.viewTopY = list.points[0].northing + 100;
    computeViewLatLonBounds();
    const int east = static_cast<int>(eastingInZone(36, -107.9985, 13, 12) - viewGrid.viewLeftX);
    ASSERT_GT(east, 300);
    ASSERT_LT(east, 380);
    draw(list);
    auto redInColumn = [&](int x) {
        for (int y = 90; y <= 110; ++y)
            if (reddish(at(x, y)))
                return true;
        return false;
    };
    EXPECT_TRUE(redInColumn((50 + east) / 2));
    EXPECT_TRUE(redInColumn(east - 5));
    EXPECT_FALSE(redInColumn(east + 8));

    list.points[1].zone = 12 + 20;
    draw(list);
    EXPECT_EQ(inkedIn(0, 0, width(), height()), inkedIn(47, 97, 54, 104)) << "too far away: only the disc";
}

TEST_F(TrackDrawTest, ProfileMarkerAtAFractionalPointIndexCutsTheTrack)
{
    layers.resize(1);
    profileSettings.showProfileMarker = true;
    profileSettings.profileLayerIndex = 0;
    profileSettings.profileTrackIndex = 0;
    profileSettings.profilePosition = 1.5;
    PointList list = pixelTrack({{20, 100}, {120, 100}, {220, 100}, {320, 100}});
    draw(list, {kTrackRed, 3, 255, 0, false}, 0, 0);
    EXPECT_NEAR(profileMarker.profileMarkerPos.easting, kViewLeftX + 170, 1e-6);
    EXPECT_NEAR(profileMarker.profileMarkerPos.northing, kViewTopY - 100, 1e-6);
    EXPECT_NEAR(profileMarker.profileMarkerHeading, 0, 1e-9) << "due east";
    EXPECT_TRUE(reddish(at(160, 100)));
    EXPECT_FALSE(inked(180, 100)) << "drawn up to the marker only";
    EXPECT_EQ(list.points[2].easting, kViewLeftX + 220) << "the points stay as they were";
}

TEST_F(TrackDrawTest, ProfileMarkerFindsTheWaypointJustPassed)
{
    layers.resize(1);
    Waypoint early, passed, later;
    early.position.time = 1000;
    passed.position.time = 1990;
    later.position.time = 2100;
    layers[0].waypoints = {early, passed, later};
    profileSettings = {true, 0, 0, 0.5, false};
    PointList list = pixelTrack({{20, 100}, {120, 100}});
    list.points[0].time = 1000;
    list.points[1].time = 2000;
    draw(list, {kTrackRed, 3, 255, 0, false}, 0, 0);
    EXPECT_EQ(paintInputs.profileMarkerPoint, &layers[0].waypoints[1].position);
    EXPECT_EQ(profileMarker.highlightAnimStep, 4);
    EXPECT_EQ(profileMarker.hoverPhotoSlot, -1);
}

TEST_F(TrackDrawTest, PlaybackDrawsUpToThePositionAndRecordsIt)
{
    layers.resize(1);
    layers[0].tracks.resize(1);
    PointList list = pixelTrack({{20, 100}, {120, 100}, {220, 100}, {320, 100}});
    for (size_t k = 0; k < list.points.size(); ++k)
        list.points[k].time = static_cast<int64_t>(10 * k);
    list.hasTime = 1;
    playback.multiPlayActive = true;
    playback.multiPlayTime = 15;
    draw(list, {kTrackRed, 3, 255, 0, false}, 0, 0);
    ASSERT_EQ(playbackMarkers.playbackMarkerCount, 1);
    EXPECT_NEAR(playbackMarkers.playbackMarkers[0].easting, kViewLeftX + 170, 1e-6);
    EXPECT_EQ(playbackMarkers.playbackMarkers[0].time, static_cast<int64_t>(kTrackRed)) << "the track colour";
    EXPECT_NEAR(playbackMarkers.playbackMarkerSpeeds[0], 10, 0.05);
    EXPECT_EQ(playbackMarkers.playbackMarkerLayers[0], &layers[0]);
    EXPECT_EQ(playbackMarkers.playbackMarkerTracks[0], &layers[0].tracks[0]);
    EXPECT_TRUE(reddish(at(160, 100)));
    EXPECT_FALSE(inked(180, 100));

    playbackMarkers.playbackMarkerCount = 0;
    playback.multiPlayTime = 100;
    draw(list, {kTrackRed, 3, 255, 0, false}, 0, 0);
    EXPECT_EQ(playbackMarkers.playbackMarkerCount, 0);
    EXPECT_EQ(inkedIn(0, 0, width(), height()), 0) << "finished before the playback time: not drawn";
}

TEST_F(TrackDrawTest, SwitchedOffTracksDrawOnlyWhenForced)
{
    overlaySettings.showTracks = false;
    const PointList list = row(100, 20, 380, 20);
    draw(list);
    EXPECT_FALSE(reddish(at(200, 100)));
    draw(list, {kTrackRed, 3, 255, 0, false}, -1, -1, true);
    EXPECT_TRUE(reddish(at(200, 100)));
}

// Each file with gaps in its elevations (tests/terrakit/model/data/make_elevation_gap_fixtures.sh)
// is coloured by grade as the same ride whose points without an elevation carry the one on the
// straight line, along the track, between the points around them; before its first and after its
// last elevation a ride is level. The ride's filled log keeps each filled altitude to the
// millimetre, which may move a colour by one step; the terraces' filled elevations are exact.
TEST_F(TrackDrawTest, GradeColoursCarryTheLineAcrossPointsWithoutAnElevation)
{
    struct Row {
        const char* withGaps;
        const char* filled;
        uint32_t tolerance;
    };
    const Row rows[] = {
        {"ride-altitude-gaps.nmea.log", "ride-altitude-interpolated.nmea.log", 1},
        {"ride-terraces-gaps.gpx", "ride-terraces.gpx", 0},
    };
    displaySettings.shadeType = ShadeGrade;
    auto drawnByGrade = [&](const std::string& file) {
        const std::string path = testing_support::sourcePath("tests/terrakit/model/data/" + file);
        EXPECT_EQ(AddLayer(path, false, false, false), 0) << path;
        // One scale for both files, whatever the loaded files' grades.
        shadeRange.rangeMinGrade = -0.1;
        shadeRange.rangeMaxGrade = 0.1;
        const PointList& list =
            layers.at(static_cast<size_t>(std::max(0, findLayerByPath(path.c_str())))).tracks.at(0).list;
        // The ride due north down the middle of the window, in the zone of its first point.
        const TrackPoint& south = list.points.front();
        const TrackPoint& north = list.points.back();
        view.UTMzone = south.zone;
        view.UTMzoom = viewGrid.viewMetersPerPixel = (north.northing - south.northing) / (height() - 40);
        viewGrid.viewLeftX = south.easting - width() / 2.0 * viewGrid.viewMetersPerPixel;
        viewGrid.viewTopY = north.northing + 20 * viewGrid.viewMetersPerPixel;
        computeViewLatLonBounds();
        draw(list, {kTrackRed, 5, 255, 0, true});
        return frame.pixels;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.withGaps);
        const std::vector<uint32_t> expected = drawnByGrade(row.filled);
        const std::vector<uint32_t> drawn = drawnByGrade(row.withGaps);
        ASSERT_EQ(drawn.size(), expected.size());
        EXPECT_GT(inkedIn(0, 0, width(), height()), 1000);
        int differing = 0;
        for (size_t k = 0; k < drawn.size(); ++k)
            for (int shift : {0, 8, 16, 24}) {
                const auto channel = [&](uint32_t pixel) { return static_cast<int>((pixel >> shift) & 0xFF); };
                if (static_cast<uint32_t>(std::abs(channel(drawn[k]) - channel(expected[k]))) > row.tolerance) {
                    ++differing;
                    break;
                }
            }
        EXPECT_EQ(differing, 0);
    }
}

// During playback of the ride with gaps in its altitudes, the marker's elevation and grade are
// those of the same ride whose fixes without one carry the altitude on the straight line between
// the fixes around them (to the millimetre): from a measured fix into one without, between two
// without, and out of one into a measured fix.
TEST_F(TrackDrawTest, PlaybackMarkerCarriesTheLineAcrossPointsWithoutAnElevation)
{
    constexpr double kRideStart = 1275386400; // the first fix: 10:00:00 on 1 June 2010
    struct Marker {
        double ele, grade;
    };
    auto markerAt = [&](const std::string& file, double seconds) {
        const std::string path = testing_support::sourcePath("tests/terrakit/model/data/" + file);
        if (findLayerByPath(path.c_str()) < 0) {
            EXPECT_EQ(AddLayer(path, false, false, false), 0) << path;
        }
        const int index = std::max(0, findLayerByPath(path.c_str()));
        playback.multiPlayActive = true;
        playback.multiPlayTime = kRideStart + seconds;
        playbackMarkers.playbackMarkerCount = 0;
        draw(layers.at(static_cast<size_t>(index)).tracks.at(0).list, {kTrackRed, 3, 255, 0, false}, index, 0);
        EXPECT_EQ(playbackMarkers.playbackMarkerCount, 1);
        return Marker{playbackMarkers.playbackMarkers[0].ele, playbackMarkers.playbackMarkerGrades[0]};
    };
    for (double seconds : {37.0, 42.0, 47.0}) {
        SCOPED_TRACE(seconds);
        const Marker expected = markerAt("ride-altitude-interpolated.nmea.log", seconds);
        const Marker shown = markerAt("ride-altitude-gaps.nmea.log", seconds);
        EXPECT_NEAR(shown.ele, expected.ele, 1e-3);
        EXPECT_NEAR(shown.grade, expected.grade, 1e-4);
    }
}

#ifdef MW_TEST_HOOKS
// A long track is walked from its points' pixels worked out beforehand; the picture must be the
// one the walk from the points themselves draws, whatever the points hold.
TEST_F(TrackDrawTest, LongTrackDrawnFromPlacedPointsAsFromThePoints)
{
    // A wandering line of 40,000 points (more than one piece of placing), under a pixel to a few
    // pixels apart, that leaves the window and comes back, with deleted points, a stretch too many
    // zones away and a jump.
    PointList list;
    for (int k = 0; k < 40000; ++k) {
        const double t = k * 0.0015;
        const double x = 200 + 260 * std::sin(t * 0.7) + 3 * std::sin(t * 13);
        const double y = 150 + 170 * std::cos(t * 0.45) + (k % 7 == 0 ? 1.5 : 0);
        list.points.push_back(pixelPoint(x, y));
    }
    for (int k = 700; k < 40000; k += 613)
        list.points[static_cast<size_t>(k)].easting = -list.points[static_cast<size_t>(k)].easting;
    for (int k = 16300; k < 16400; ++k)
        list.points[static_cast<size_t>(k)].zone = kViewZone + 20;
    list.points[32768] = pixelPoint(390, 10);
    list.points.back().easting = -list.points.back().easting;
    // Placed side by side as the program does, in pieces of its own size.
    const int threadsBefore = gfx::rasterThreads();
    gfx::setRasterThreads(3);

    struct Case {
        const char* name;
        int32_t arrowInterval;
        bool force;
        bool degreeGrid;
    };
    const Case cases[] = {{"arrows", 40, false, false}, {"no arrows", 0, false, false}, {"forced", 40, true, false},
        {"degree grid", 40, false, true}};
    const TrackPoint corner = pixelPoint(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overlaySettings.ArrowInterval = c.arrowInterval;
        view.geographicTiles = c.degreeGrid;
        if (c.degreeGrid) {
            viewGrid.viewLeftLon = corner.lon;
            viewGrid.viewTopLat = corner.lat;
            viewGrid.viewDegPerPixel = 1.0 / 90000;
        }
        draw(list, {kTrackRed, 3, 255, 0, false}, -1, -1, c.force);
        const std::vector<uint32_t> placed = frame.pixels;
        test_hooks::setPlacedTrackWalks(false);
        draw(list, {kTrackRed, 3, 255, 0, false}, -1, -1, c.force);
        test_hooks::setPlacedTrackWalks(true);
        EXPECT_GT(inkedIn(0, 0, width(), height()), 5000);
        EXPECT_TRUE(placed == frame.pixels);
    }
    view.geographicTiles = false;
    gfx::setRasterThreads(threadsBefore);
}
#endif

} // namespace
} // namespace terrakit
