// Panning over a long track: every frame of a mouse drag, drawn from the walk kept from the frame
// before, has the pixels of the whole frame drawn at the same view, for the track's looks
// (joined, thick, dashed, dotted, shaded by speed and by elevation, selected, segment breaks),
// with arrows, deleted points, points of the next zone and of a zone too far away, moves that take
// the track out of the window and back, in the UTM grid and in the degree grid, points on one pixel
// across the view's bound; a zoom within a drag and an edit between two draw the new track; and
// that a drag's frames draw from the kept walk.
#include "terrakit/view/track_plan.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "terrakit/core/display_settings.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/map_mouse.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/view_state.h"

#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using testing::bounded;

using testing::kRideCentreE;
using testing::kRideCentreN;
using testing::kRideZone;
constexpr int kRidePoints = 16000;
constexpr int kPressX = 240, kPressY = 180;

// A ride looping over the view, with elevations and times, deleted points, a stretch carried in
// from the next zone and one in a zone too far away to draw.
Track longRide(uint32_t colour)
{
    Track t;
    t.list.color = static_cast<int32_t>(colour);
    t.list.hasEle = t.list.hasTime = 1;
    for (int i = 0; i < kRidePoints; ++i) {
        const double u = i * 6.2831853 * 4 / kRidePoints;
        const double wobble = 1.5 * std::sin(i * 0.9);
        TrackPoint p = testing::utmPoint(kRideCentreE + 330 * std::sin(2 * u + 0.3) + wobble,
            kRideCentreN + 230 * std::sin(3 * u) - wobble, kRideZone, 1600000000 + 2 * i + (i % 5 == 0 ? 3 : 0),
            400 + 80 * std::sin(u * 5));
        p.newSegment = i % 3000 == 0;
        t.list.points.push_back(p);
    }
    for (int i = 0; i < 300; ++i) {
        TrackPoint& p = t.list.points[static_cast<size_t>(11000 + i)];
        p.easting = eastingInZone(p.lat, p.lon, kRideZone, kRideZone + 1);
        p.zone = kRideZone + 1;
    }
    t = bounded(std::move(t));
    for (int i = 6000; i < 6100; ++i)
        t.list.points[static_cast<size_t>(i)].zone = kRideZone + 20;

    for (size_t i = 700; i < t.list.points.size(); i += 613)
        t.list.points[i].easting = -t.list.points[i].easting;
    return t;
}

struct PanLook {
    const char* name;
    int width, alpha, pattern;
    bool shade;
    int16_t shadeType;
    bool selected, breaks;
};

// Moves of the mouse from the press: along, across, out of the window and back.
struct MouseAt {
    int x, y;
};
std::vector<MouseAt> dragPath()
{
    std::vector<MouseAt> path;
    for (int k = 1; k <= 12; ++k)
        path.push_back({kPressX - 3 * k, kPressY});
    for (int k = 1; k <= 6; ++k)
        path.push_back({kPressX - 36 + 2 * k, kPressY - 5 * k});
    for (int k = 1; k <= 5; ++k)
        path.push_back({kPressX - 24 + 70 * k, kPressY - 30 + 40 * k});
    for (int k = 1; k <= 8; ++k)
        path.push_back({kPressX + 326 - 41 * k, kPressY + 170 - 19 * k});
    return path;
}

class PanOverKeptWalks : public testing::MapEngineTest, public ::testing::WithParamInterface<PanLook> {
protected:
    void configureAdapter() override { sink.size = {480, 360}; }
    void SetUp() override
    {
        MapEngineTest::SetUp();
        view.TileSet = kNoMapTileSet;
        view.UTMzone = kRideZone;
        // A scale and centre that put the view's edge between pixels of the world grid.
        view.UTMposX = kRideCentreE + 0.37;
        view.UTMposY = kRideCentreN - 0.81;
        view.UTMzoom = 1.37;
        selectTileLevel(false);
        paintInputs.mouseMode = kPanMode;
        defaultColors[2] = 0x40E0FF;
        defaultColors[15] = 0x202020;
        shadeRange.rangeMinElevation = 320;
        shadeRange.rangeMaxElevation = 480;
        shadeRange.rangeMinSpeed = 0;
        shadeRange.rangeMaxSpeed = 1.2;
        overlaySettings.ArrowInterval = 60;

        const PanLook look = GetParam();
        Layer& layer = layers.emplace_back();
        layer.fileName = "ride.gpx";
        layer.tracks.push_back(longRide(0x2B2BD9));
        PointList& list = layer.tracks[0].list;
        list.width = static_cast<int8_t>(look.width);
        list.alpha = static_cast<uint8_t>(look.alpha);
        list.pattern = static_cast<uint8_t>(look.pattern);
        list.selected = look.selected;
        overlaySettings.shadeTracks = look.shade;
        overlaySettings.breakTrackSegs = look.breaks;
        displaySettings.shadeType = look.shadeType;
        Paint(1);
    }
    void TearDown() override
    {
        forgetTrackPlans();
        layers.clear();
        overlaySettings = {};
        shadeRange = {};
        displaySettings.shadeType = ShadeElevation;
        for (auto& colour : defaultColors)
            colour = 0;
        MapEngineTest::TearDown();
    }

    struct ViewAt {
        double easting, northing, lat, lon, zoom;
        int zone;
    };
    // One frame of a drag: the frame and the view it shows.
    struct PanFrame {
        std::vector<uint32_t> pixels;
        ViewAt view;
    };
    PanFrame moveTo(MouseAt at)
    {
        handleMouseMove(at.x, at.y);
        return {sink.frame, {view.UTMposX, view.UTMposY, view.centerLat, view.centerLon, view.UTMzoom, view.UTMzone}};
    }
    std::vector<PanFrame> drag(const std::vector<MouseAt>& path)
    {
        handleLeftPress(kPressX, kPressY);
        std::vector<PanFrame> frames;
        for (const MouseAt& at : path)
            frames.push_back(moveTo(at));
        return frames;
    }
    void release(MouseAt at) { handleLeftRelease(at.x, at.y); }
    std::vector<uint32_t> wholeFrameAt(const ViewAt& at)
    {
        view.UTMposX = at.easting;
        view.UTMposY = at.northing;
        view.centerLat = at.lat;
        view.centerLon = at.lon;
        view.UTMzone = at.zone;
        view.UTMzoom = at.zoom;
        selectTileLevel(false);
        Paint(1);
        return sink.frame;
    }
    // Each frame of the drag against the whole frame at its view.
    void expectWholeFrames(const std::vector<PanFrame>& frames)
    {
        for (size_t m = 0; m < frames.size(); ++m) {
            SCOPED_TRACE(m);
            EXPECT_TRUE(wholeFrameAt(frames[m].view) == frames[m].pixels);
        }
    }
};

TEST_P(PanOverKeptWalks, EveryFrameOfADragIsTheWholeFrame)
{
    const TrackPlanCounts before = trackPlanCounts();
    const std::vector<MouseAt> path = dragPath();
    const std::vector<PanFrame> frames = drag(path);
    release(path.back());
    const TrackPlanCounts after = trackPlanCounts();
    const int64_t tracksDrawn = GetParam().selected ? 2 : 1;
    EXPECT_EQ(after.walksFromKept - before.walksFromKept, tracksDrawn * static_cast<int64_t>(path.size() - 1))
        << "every frame but the first of the drag from the kept walk";
    EXPECT_GT(after.segmentsReplayed - before.segmentsReplayed, 100 * static_cast<int64_t>(path.size()));
    EXPECT_NE(frames.front().pixels, frames[20].pixels) << "the track moved";
    expectWholeFrames(frames);
}

class PanAfterAChange : public PanOverKeptWalks { };

TEST_P(PanAfterAChange, AZoomWithinADragAndAnEditBetweenTwoDrawsTheNewTrack)
{
    std::vector<MouseAt> path = dragPath();
    path.resize(14);
    std::vector<PanFrame> frames = drag(path);
    // A zoom while the button is held: the drag goes on at the new scale.
    view.UTMzoom = 1.9;
    selectTileLevel(false);
    for (int k = 1; k <= 4; ++k)
        frames.push_back(moveTo({path.back().x - 4 * k, path.back().y + k}));
    release({path.back().x - 16, path.back().y + 4});
    expectWholeFrames(frames);

    // An edit between two drags, with no frame drawn after it: a stretch of points moved and
    // some deleted in place, as the point tools do.
    PointArray& points = layers[0].tracks[0].list.points;
    const std::vector<TrackPoint> unedited = points.view();
    const TrackPoint* place = std::as_const(points).data();
    for (size_t i = 1500; i < 4000; ++i) {
        points[i].easting += 40;
        points[i].northing -= 25;
        UTMToLatLong(kWgs84Ellipsoid, points[i].northing, points[i].easting, kRideZone, points[i].lat, points[i].lon);
    }
    for (size_t i = 12000; i < 13000; i += 3)
        points[i].easting = -std::abs(points[i].easting);
    std::vector<PanFrame> edited = drag({{kPressX - 2, kPressY}, {kPressX - 5, kPressY + 1}, {kPressX - 8, kPressY}});
    release({kPressX - 8, kPressY});
    ASSERT_EQ(std::as_const(points).data(), place) << "changed where they lie";
    expectWholeFrames(edited);
    points = unedited;
    EXPECT_NE(wholeFrameAt(edited.front().view), edited.front().pixels) << "the edit shows";
}

const PanLook kPanLooks[] = {
    {"joined_by_short_lines", 3, 200, 0, false, ShadeElevation, false, false},
    {"thick_with_round_joints", 7, 255, 0, false, ShadeElevation, false, false},
    {"dashed", 4, 230, 1, false, ShadeElevation, false, false},
    {"dotted", 3, 200, 3, false, ShadeElevation, false, false},
    {"shaded_by_speed", 3, 220, 0, true, ShadeSpeed, false, false},
    {"shaded_by_elevation_with_breaks", 4, 200, 0, true, ShadeElevation, false, true},
    {"selected", 3, 200, 0, false, ShadeElevation, true, false},
};

std::string lookName(const ::testing::TestParamInfo<PanLook>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Looks, PanOverKeptWalks, ::testing::ValuesIn(kPanLooks), lookName);
INSTANTIATE_TEST_SUITE_P(Plain, PanAfterAChange, ::testing::Values(kPanLooks[0], kPanLooks[4]), lookName);

// The degree grid, drawn by the track renderer alone, with points that are not numbers: a drag's
// frames from the kept walk against the whole frames.
// The track renderer alone, in a frame of a drag or in a whole frame, at the view as it stands.
class TrackRendererPan : public testing::OverlayTest {
protected:
    std::vector<uint32_t> drawnFrame(const PointList& list, bool drag, const TrackLook& look = {0x0000FF, 3, 255, 0})
    {
        computeViewLatLonBounds();
        beginFrame();
        if (drag) {
            const DragFrame frame;
            drawTracks(look, -1, -1, false, list);
        } else {
            drawTracks(look, -1, -1, false, list);
        }
        endFrame();
        return frame.pixels;
    }
    void TearDown() override
    {
        view.geographicTiles = 0;
        overlaySettings.shadeTracks = false;
        displaySettings.shadeType = ShadeElevation;
        shadeRange = {};
        forgetTrackPlans();
        OverlayTest::TearDown();
    }
};

class DegreeGridPan : public TrackRendererPan { };

TEST_F(DegreeGridPan, FramesFromTheKeptWalkAreTheWholeFrames)
{
    PointList list;
    for (int k = 0; k < 20000; ++k) {
        const double t = k * 0.0015;
        list.points.push_back(pixelPoint(200 + 230 * std::sin(t * 0.7) + 2 * std::sin(t * 13),
            150 + 150 * std::cos(t * 0.45) + (k % 7 == 0 ? 1.5 : 0)));
    }
    for (size_t k = 500; k < list.points.size(); k += 401)
        list.points[k].easting = -list.points[k].easting;
    // Positions that are not numbers, drawn at the window's corner wherever the view lies.
    for (size_t k = 9000; k < 9003; ++k)
        list.points[k].easting = list.points[k].northing = list.points[k].lat = list.points[k].lon = std::nan("");
    overlaySettings.ArrowInterval = 50;
    view.geographicTiles = 1;
    const TrackPoint corner = pixelPoint(0.3, 0.6);
    viewGrid.viewDegPerPixel = 1.0 / 90000;
    auto frameAt = [&](int step, bool drag) {
        viewGrid.viewLeftLon = corner.lon + step * 3.0 * viewGrid.viewDegPerPixel;
        viewGrid.viewTopLat = corner.lat - step * 1.7 * viewGrid.viewDegPerPixel;
        return drawnFrame(list, drag);
    };
    beginMapDrag();
    std::vector<std::vector<uint32_t>> dragged;
    const int64_t fromKept = trackPlanCounts().walksFromKept;
    for (int step = 0; step < 60; step += 1 + step / 10)
        dragged.push_back(frameAt(step, true));
    EXPECT_EQ(trackPlanCounts().walksFromKept - fromKept, static_cast<int64_t>(dragged.size()) - 1);
    size_t m = 0;
    for (int step = 0; step < 60; step += 1 + step / 10, ++m) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(frameAt(step, false) == dragged[m]);
    }
}

// Points on one pixel at the window's top edge, some beyond the view's northern bound: the walk
// drops an arrow that falls due among those beyond it, and a drag's frame must drop it too though
// the frame before saw all of them inside.
class PixelOnTheEdgePan : public TrackRendererPan { };

TEST_F(PixelOnTheEdgePan, StepsOnOnePixelAcrossTheBoundDropTheArrowAsTheWholeFrameDoes)
{
    PointList list;
    for (int y = 250; y >= 2; y -= 2)
        list.points.push_back(pixelPoint(200, y));
    list.points.push_back(pixelPoint(200, 0.3));
    for (int k = 0; k < 100; ++k)
        list.points.push_back(pixelPoint(k % 2 == 0 ? 199.6 : 200.4, -0.3));
    list.points.push_back(pixelPoint(200, 0.3));
    for (int k = 0; list.points.size() < 5000; ++k)
        list.points.push_back(pixelPoint(200 + 150 * std::sin(k * 0.01), 20 + 130 * (1 - std::cos(k * 0.013))));
    overlaySettings.ArrowInterval = 30;
    auto frameAt = [&](double top, bool drag) {
        viewGrid.viewTopY = top;
        return drawnFrame(list, drag);
    };
    beginMapDrag();
    frameAt(testing::kViewTopY + 50, true);
    const std::vector<uint32_t> dragged = frameAt(testing::kViewTopY, true);
    EXPECT_TRUE(frameAt(testing::kViewTopY, false) == dragged);
}

// A track coloured by its speed, some of whose points have no place: their segments have no speed,
// and a frame of a drag draws them as the whole frame does.
class ShadedPlacelessPan : public TrackRendererPan { };

TEST_F(ShadedPlacelessPan, SegmentsWithoutASpeedTakeTheScalesFirstColour)
{
    PointList list;
    for (int k = 0; k < 4000; ++k) {
        TrackPoint p = pixelPoint(240 + 200 * std::sin(k * 0.004), 180 + 150 * std::cos(k * 0.003));
        p.time = 1'700'000'000 + k;
        list.points.push_back(p);
    }
    list.hasTime = true;
    for (size_t k = 1500; k < 1503; ++k)
        list.points[k].easting = list.points[k].northing = list.points[k].lat = list.points[k].lon = std::nan("");
    overlaySettings.shadeTracks = true;
    displaySettings.shadeType = ShadeSpeed;
    shadeRange.rangeMinSpeed = 0;
    shadeRange.rangeMaxSpeed = 2;
    const TrackLook shaded{0x0000FF, 3, 255, 0, true};
    auto frameAt = [&](int step, bool drag) {
        viewGrid.viewTopY = testing::kViewTopY + step * 2;
        return drawnFrame(list, drag, shaded);
    };
    const std::vector<uint32_t> whole = frameAt(0, false);
    EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [](uint32_t pixel) { return (pixel & 0xFFFFFFu) != 0; }));
    beginMapDrag();
    frameAt(3, true);
    const std::vector<uint32_t> dragged = frameAt(0, true);
    EXPECT_TRUE(whole == dragged);
}

} // namespace
} // namespace terrakit
