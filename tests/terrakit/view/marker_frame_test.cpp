// The map frame while the profile marker moves along a long track: drawn over the kept pictures,
// every pixel as the whole frame drawn again, for moves forward, back, to either end and past it,
// with tracks under and over the profiled one, waypoint labels over it, arrows, thick joints,
// dashes and shading; and what a move costs in segments walked.
#include "terrakit/view/marker_frame.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "terrakit/core/display_settings.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/track_markers.h"

#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using testing::bounded;

using testing::kRideCentreE;
using testing::kRideCentreN;
using testing::kRideZone;
constexpr int kProfiledPoints = 20000;

TrackPoint ridePoint(double e, double n, int64_t time, double ele)
{
    return testing::utmPoint(e, n, kRideZone, time, ele);
}

// A ride of n points looping over the view (a Lissajous figure), so that it crosses itself and
// runs under its own arrows, with elevations and times for shading.
Track rideLoops(int n, double radius, double phase, uint32_t colour)
{
    Track t;
    t.list.color = static_cast<int32_t>(colour);
    t.list.hasEle = t.list.hasTime = 1;
    for (int i = 0; i < n; ++i) {
        const double u = i * 6.2831853 * 3 / n + phase;
        t.list.points.push_back(ridePoint(kRideCentreE + radius * std::sin(2 * u + 0.3),
            kRideCentreN + radius * 0.7 * std::sin(3 * u), 1600000000 + 2 * i, 400 + 80 * std::sin(u * 5)));
    }
    return bounded(std::move(t));
}

struct MarkerLook {
    const char* name;
    int width, alpha, pattern;
    bool shade, selected;
};

class MarkerFrameOverKeptPictures : public testing::MapEngineTest, public ::testing::WithParamInterface<MarkerLook> {
protected:
    void configureAdapter() override { sink.size = {480, 360}; }
    void SetUp() override
    {
        MapEngineTest::SetUp();
        view.TileSet = kNoMapTileSet;
        view.UTMzone = kRideZone;
        view.UTMposX = kRideCentreE;
        view.UTMposY = kRideCentreN;
        view.UTMzoom = 2;
        selectTileLevel(false);
        defaultColors[2] = 0x40E0FF;
        defaultColors[15] = 0x202020;
        shadeRange.rangeMinElevation = 320;
        shadeRange.rangeMaxElevation = 480;

        const MarkerLook look = GetParam();
        Layer& first = layers.emplace_back();
        first.fileName = "rides.gpx";
        first.tracks.push_back(rideLoops(3000, 200, 1.1, 0x20A020));
        first.tracks.push_back(rideLoops(kProfiledPoints, 260, 0, 0x2B2BD9));
        first.tracks.push_back(rideLoops(2000, 150, 2.0, 0xC06A1F));
        PointList& profiled = first.tracks[1].list;
        profiled.width = static_cast<int8_t>(look.width);
        profiled.alpha = static_cast<uint8_t>(look.alpha);
        profiled.pattern = static_cast<uint8_t>(look.pattern);
        profiled.selected = look.selected;
        overlaySettings.shadeTracks = look.shade;
        Waypoint w;
        w.name = "Over the track";
        w.symbol = "Summit";
        w.position = ridePoint(kRideCentreE + 40, kRideCentreN + 20, kNoTime, kNoElevation);
        first.waypoints.push_back(w);
        layers.emplace_back().tracks.push_back(rideLoops(1000, 120, 0.5, 0x808000));

        Paint(1);
        profileSettings.showProfileMarker = true;
        profileSettings.profileLayerIndex = 0;
        profileSettings.profileTrackIndex = 1;
    }
    void TearDown() override
    {
        forgetMarkerFrame();
        layers.clear();
        profileSettings = {};
        overlaySettings = {};
        shadeRange = {};
        profileMarker = {};
        for (auto& colour : defaultColors)
            colour = 0;
        MapEngineTest::TearDown();
    }

    std::vector<uint32_t> markerFrameAt(double position)
    {
        profileSettings.profilePosition = position;
        paintMarkerFrame();
        return sink.frame;
    }
    std::vector<uint32_t> wholeFrameAt(double position)
    {
        forgetMarkerFrame();
        profileSettings.profilePosition = position;
        Paint(0);
        return sink.frame;
    }
};

// Forward a little and a lot, back past checkpoints, to the start, to the last point and past it,
// back a little twice (from the pictures kept on the walk after a move back).
const double kMarkerMoves[] = {5000.3, 5100.7, 5101.2, 12000, 800.5, 0, 0.4, kProfiledPoints - 1, kProfiledPoints + 50,
    3000, 2950.5, 2900, 19000.9};

TEST_P(MarkerFrameOverKeptPictures, EveryMoveDrawsTheWholeFramesPixels)
{
    const int64_t resumedBefore = markerFrame().framesResumed;
    std::vector<std::vector<uint32_t>> kept;
    for (double position : kMarkerMoves)
        kept.push_back(markerFrameAt(position));
    EXPECT_NE(kept[0], kept[3]) << "the track is cut at the marker";
    // A selected track gets its halo under it: such frames are drawn whole.
    EXPECT_EQ(markerFrame().framesResumed - resumedBefore, GetParam().selected ? 0 : std::size(kMarkerMoves) - 1);
    for (size_t m = 0; m < std::size(kMarkerMoves); ++m) {
        SCOPED_TRACE(kMarkerMoves[m]);
        const std::vector<uint32_t> whole = wholeFrameAt(kMarkerMoves[m]);
        ASSERT_EQ(kept[m].size(), whole.size());
        size_t differing = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            differing += kept[m][i] != whole[i];
        EXPECT_EQ(differing, 0u);
    }
}

const MarkerLook kMarkerLooks[] = {
    {"joined_by_short_lines", 3, 200, 0, false, false},
    {"thick_with_round_joints", 7, 255, 0, false, false},
    {"dashed", 4, 230, 1, false, false},
    {"dotted", 3, 200, 3, false, false},
    {"shaded_by_elevation", 3, 200, 0, true, false},
    {"selected", 3, 200, 0, false, true},
};

INSTANTIATE_TEST_SUITE_P(Looks, MarkerFrameOverKeptPictures, ::testing::ValuesIn(kMarkerLooks),
    [](const ::testing::TestParamInfo<MarkerLook>& info) { return std::string(info.param.name); });

class MarkerFrameCost : public MarkerFrameOverKeptPictures { };

TEST_P(MarkerFrameCost, AMoveWalksTheSegmentsBetweenItsKeptPictureAndTheMarker)
{
    markerFrameAt(5000);
    const int64_t walked = markerFrame().trackSegmentsWalked;
    markerFrameAt(5120);
    EXPECT_LE(markerFrame().trackSegmentsWalked - walked, 121) << "the segments from 5000 to the marker";
    // Back: from the checkpoint before the marker, a ninth of the track at most.
    const int64_t back = markerFrame().trackSegmentsWalked;
    markerFrameAt(4000.5);
    EXPECT_LE(markerFrame().trackSegmentsWalked - back, kProfiledPoints / 8 + 2);
    // Any other frame drawn in between: the next marker frame walks the track again.
    Paint(0);
    const int64_t again = markerFrame().trackSegmentsWalked;
    markerFrameAt(4001);
    EXPECT_GE(markerFrame().trackSegmentsWalked - again, 4001);
}

INSTANTIATE_TEST_SUITE_P(Plain, MarkerFrameCost, ::testing::Values(kMarkerLooks[0]),
    [](const ::testing::TestParamInfo<MarkerLook>& info) { return std::string(info.param.name); });

} // namespace
} // namespace terrakit
