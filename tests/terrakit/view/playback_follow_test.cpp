// Playback on the map: how the view follows and zooms to the riders, their labels and dots.
#include <cmath>
#include <string>

#include "terrakit/model/geodesy.h"
#include "terrakit/view/device_colors.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/overlay_steps.h"

#include "tests/support/recording_sink.h"
#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

// Puts the shared playback and view globals into a known state: multi-rider playback on and the
// view centred at 36 N, 112 W. A test still has to place riders and switch on autoFollow or
// autoZoom before followPlayback() has anything to show.
class PlaybackFollowTest : public testing::OverlayTest {
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        playback.multiPlayActive = true;
        view.centerLat = 36.0;
        view.centerLon = -112.0;
    }
    void TearDown() override
    {
        playbackLabels = {};
        waypointDisplay = {};
        OverlayTest::TearDown();
    }
    // The marker count is a field of its own beside the vector, so both are set together here and
    // must stay equal.
    static void riders(const std::vector<TrackPoint>& positions)
    {
        playbackMarkers.playbackMarkers = positions;
        playbackMarkers.playbackMarkerCount = static_cast<int32_t>(positions.size());
    }
    // A position metres east of the view centre.
    static TrackPoint eastOfCentre(double metres)
    {
        TrackPoint p{};
        int zone = 0;
        // The offset is in metres, so the point is made in UTM and then converted back, which
        // keeps its degrees and its grid position in agreement. Grid east is not quite true east
        // here, so the latitude shifts a little as well. The result depends on the current view
        // centre: make the points before followPlayback() moves it.
        latLongToUTM(kWgs84Ellipsoid, view.centerLat, view.centerLon, p.northing, p.easting, zone);
        p.easting += metres;
        p.zone = static_cast<uint8_t>(zone);
        UTMToLatLong(kWgs84Ellipsoid, p.northing, p.easting, zone, p.lat, p.lon);
        return p;
    }
};

struct FollowRow {
    const char* name;
    double metres;
    double share; // of the way to the riders the centre moves in one frame
};

TEST_F(PlaybackFollowTest, CentreSnapsNearApproachesFarJumpsFarther)
{
    // At 5000 m the share is 0.1, so one frame carries the centre about 500 m towards the rider.
    // The other two rows land on the rider at once.
    const FollowRow rows[] = {
        {"within 100 m", 60, 1.0},
        {"5 km away", 5000, 0.1},
        {"beyond 20 km", 30000, 1.0},
    };
    profileSettings.autoFollow = true;
    for (const FollowRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row moved the centre, and eastOfCentre() measures from it, so it has to be
        // put back before the next target is made.
        view.centerLat = 36.0;
        view.centerLon = -112.0;
        const TrackPoint target = eastOfCentre(row.metres);
        riders({target});
        followPlayback();
        EXPECT_NEAR(view.centerLon, -112.0 + (target.lon + 112.0) * row.share, 1e-9);
        EXPECT_NEAR(view.centerLat, 36.0 + (target.lat - 36.0) * row.share, 1e-9);
        // The view holds its centre both in degrees and in UTM. Converting the new centre again
        // shows that the two were updated together.
        double northing = 0, easting = 0;
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, view.centerLat, view.centerLon, northing, easting, zone);
        EXPECT_DOUBLE_EQ(view.UTMposX, easting);
        EXPECT_DOUBLE_EQ(view.UTMposY, northing);
        EXPECT_EQ(view.UTMzone, zone);
    }
}

TEST_F(PlaybackFollowTest, FollowsTheMiddleOfAllRidersAndOnlyWhilePlaying)
{
    profileSettings.autoFollow = true;
    // The middle of +40 m and -80 m lies 20 m west of the centre. That is within the 100 m snap
    // distance, so a single frame reaches it.
    const TrackPoint a = eastOfCentre(40), b = eastOfCentre(-80);
    riders({a, b});
    playback.multiPlayActive = false;
    followPlayback();
    EXPECT_EQ(view.centerLon, -112.0);
    playback.multiPlayActive = true;
    followPlayback();
    EXPECT_NEAR(view.centerLon, (a.lon + b.lon) / 2, 1e-12);
}

TEST_F(PlaybackFollowTest, ZoomOutToRidersAtOnceAndInAtHalfTheRate)
{
    testing_support::RecordingSink events;
    playbackLabels.autoZoom = true;
    view.numZoomSteps = 4;
    // Riders 2 km apart east to west: 2000 m over width - 125 pixels.
    riders({eastOfCentre(-1000), eastOfCentre(1000)});
    // The scale at which the riders' span just fills the window less 125 pixels; the three cases
    // below start from multiples of it.
    const double need =
        (playbackMarkers.playbackMarkers[1].lon - playbackMarkers.playbackMarkers[0].lon) / (windowWidth() - 125);
    // Too close in: a quarter of the gap (numZoomSteps is 4) is closed per frame, so 0.5 need
    // becomes 0.625 need.
    view.zoomDegPerPixel = need / 2;
    followPlayback();
    EXPECT_DOUBLE_EQ(view.zoomDegPerPixel, need / 2 + (need - need / 2) / 4);
    EXPECT_DOUBLE_EQ(view.UTMzoom, view.zoomDegPerPixel * 668599.654169655 / 6);
    const std::vector<EventId> ids = events.ids();
    // Guards the index size - 2 below. Counting from the end lets other events come before these
    // two.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[ids.size() - 2], EventId::updateZoom) << "the host hears of the new zoom";
    EXPECT_EQ(ids.back(), EventId::updateTileSet);
    EXPECT_EQ(std::get<double>(events.events[ids.size() - 2].args.at(0)), view.UTMzoom);

    // Too far out: the excess is measured from 0.9 of the current scale and divided by twice
    // numZoomSteps. From 2 need that is (1.8 - 1) / 8 = 0.1, giving 1.9 need.
    view.zoomDegPerPixel = need * 2;
    followPlayback();
    EXPECT_DOUBLE_EQ(view.zoomDegPerPixel, need * 2 - (0.9 * need * 2 - need) / 8);

    // 1.05 need already shows both riders, and 0.9 of it is 0.945 need, below need, so neither
    // direction applies. This band keeps the zoom from swinging back and forth.
    view.zoomDegPerPixel = need * 1.05;
    followPlayback();
    EXPECT_DOUBLE_EQ(view.zoomDegPerPixel, need * 1.05) << "close enough: unchanged";
}

struct RiderRow {
    const char* text;
    int16_t wholeNames;
    const char* label;
};

TEST(RiderLabel, InitialsOrWholeNamesWithoutFileEndings)
{
    // A file ending is cut before the initials are taken, and a third word adds no letter. The
    // value 1 selects the whole name, still without its ending.
    const RiderRow rows[] = {
        {"Anna Berg", 0, "AB"},
        {"Anna.spot", 0, "A"},
        {"Anna Berg.gpx", 0, "AB"},
        {"Anna Berg.gpx", 1, "Anna Berg"},
        {"Carl", 0, "C"},
        {"Dora Eck Fink", 0, "DE"},
        {"", 0, ""},
    };
    for (const RiderRow& row : rows) {
        playbackLabels.spotRiderInitials = row.wholeNames;
        EXPECT_EQ(riderLabel(row.text), row.label) << '"' << row.text << '"';
    }
    // No fixture cleans up after a plain TEST, so the shared labels are reset here.
    playbackLabels = {};
}

TEST(PlaybackLabelName, TrackNameElseAuthorElseFileName)
{
    Layer layer;
    layer.fileName = "ride.gpx";
    Track track;
    EXPECT_EQ(playbackLabelName(&layer, &track), "ride.gpx");
    // The lower-ranking names stay set while a higher one is added, so each step proves precedence
    // and not merely a fallback.
    layer.author = "Anna Berg";
    EXPECT_EQ(playbackLabelName(&layer, &track), "Anna Berg");
    track.name = "Morning";
    EXPECT_EQ(playbackLabelName(&layer, &track), "Morning");
}

TEST_F(PlaybackFollowTest, EachRiderGetsADotInItsColourAndLinesBesideIt)
{
    TrackPoint first = pixelPoint(100, 100), second = pixelPoint(300, 200);
    // The marker's time carries the dot's colour here, as a COLORREF: 0x0000FF is red and 0xFF0000
    // blue.
    first.time = 0x0000FF;
    second.time = 0xFF0000;
    riders({first, second});
    Layer layer;
    layer.fileName = "ride.gpx";
    layer.date = "2010-06-01";
    Track track;
    track.name = "Anna";
    // Layers and tracks are matched to the markers by index, so both lists need one entry per
    // rider.
    playbackMarkers.playbackMarkerLayers = {&layer, &layer};
    playbackMarkers.playbackMarkerTracks = {&track, &track};
    playbackLabels.hudFilename = playbackLabels.hudDate = true;
    beginFrame();
    drawPlaybackLabels();
    endFrame();
    EXPECT_EQ(at(100, 100) & 0xFFFFFFu, toDeviceColor(0x0000FF) & 0xFFFFFFu);
    EXPECT_EQ(at(300, 200) & 0xFFFFFFu, toDeviceColor(0xFF0000) & 0xFFFFFFu);
    // Rider 0 writes downwards to the right of its position; rider 1 to the left.
    EXPECT_GT(inkedIn(102, 104, 180, 140), 40);
    EXPECT_EQ(inkedIn(20, 104, 96, 140), 0);
    EXPECT_GT(inkedIn(220, 204, 296, 240), 40);
    // This box contains (200, 150), the midpoint between the riders, where the line must appear
    // once hudManDogDist is on.
    EXPECT_EQ(inkedIn(120, 140, 280, 190), 0) << "no line between the riders without the distance";

    playbackLabels.hudManDogDist = true;
    beginFrame();
    drawPlaybackLabels();
    endFrame();
    EXPECT_TRUE(inked(200, 150)) << "a line from the first rider to the second";
}

} // namespace
} // namespace terrakit
