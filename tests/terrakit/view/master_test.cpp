/*
 * Checks when a 2D map frame is painted, what lands in it and when the poll asks for another. The
 * tests set the global view and paint state, call Paint, then read the outcome from the fixture's
 * sink (present count, size, pixels), from the recorded host events and from the log. Paint(1)
 * stamps lastPaintTick with the fixture's clock, now, while Paint(0) leaves the stamp alone.
 * pollRedraw weighs that stamp against tile arrivals, so the later tests move the clock by hand
 * and count the presents that follow.
 */
#include "terrakit/view/master.h"

#include "terrakit/tiles/download_threads.h"

#include "tests/support/map_engine_fixture.h"

namespace terrakit {
namespace {

using testing::MapEngineTest;

class PaintTest : public MapEngineTest {
protected:
    void SetUp() override
    {
        MapEngineTest::SetUp();
        setTileSetFlags(-1, -1, false);
    }
};

TEST_F(PaintTest, NoMapGivesAWhiteFrameOfTheWindowSize)
{
    view.TileSet = kNoMapTileSet;
    selectTileLevel(false);
    Paint(1);
    ASSERT_EQ(sink.presents, 1);
    EXPECT_EQ(sink.frameWidth, 320);
    EXPECT_EQ(sink.frameHeight, 240);
    EXPECT_TRUE(whiteFrame(sink));
    EXPECT_EQ(paintState.lastPaintTick.load(), now);
}

// At 20000 m a pixel, a 512 m tile pixel would cover about 0.026 of a screen pixel. The assertion
// on zoomRatio makes sure the view is under the limit before the frame is judged.
TEST_F(PaintTest, ZoomedOutBeyondTheCoarsestLevelShowsTheZoomMessage)
{
    view.TileSet = 3;
    view.UTMzoom = 20000; // Topo's coarsest level is 512 m per pixel
    selectTileLevel(false);
    ASSERT_LT(view.zoomRatio, view.zoomLimit);
    Paint(1);
    ASSERT_EQ(sink.presents, 1);
    EXPECT_GT(sink.inkedPixels(5, 5, 320, 30), 100) << "the message is written at the top left";
    EXPECT_EQ(sink.inkedPixels(0, 40, 320, 240), 0) << "the rest of the frame stays white";
    EXPECT_EQ(sink.pixel(4, 4), 0xFFFFFFFFu);
}

TEST_F(PaintTest, LandsatIsDrawnAtAnyZoomWithTheMessageOverIt)
{
    view.TileSet = 21; // Landsat's coarsest level, 0.56 of native size at the largest zoom
    view.UTMzoom = 25000;
    view.zoomLimit = 0.9;
    selectTileLevel(false);
    ASSERT_EQ(view.TileSet, 21);
    ASSERT_LT(view.zoomRatio, view.zoomLimit);
    // Paint(0) does not compose the tiles again, so this fill survives and its colour can be
    // looked for on the frame, at a point clear of the message.
    dx.tileBufferSurface->fill(dx.tileBufferSurface->bounds(), 0xFF336699u);
    Paint(0);
    ASSERT_EQ(sink.presents, 1);
    EXPECT_EQ(sink.pixel(300, 200), 0xFF336699u) << "the tile buffer is stretched onto the frame";
    // The background is coloured here, not white, so the message is found by counting pure black
    // pixels in its area.
    int black = 0;
    for (int x = 5; x < 320; ++x)
        for (int y = 5; y < 30; ++y)
            black += sink.pixel(x, y) == 0xFF000000u;
    EXPECT_GT(black, 50);
}

TEST_F(PaintTest, PaintWithoutStampReusesTheComposedBuffer)
{
    view.TileSet = 3;
    view.UTMzoom = 16;
    selectTileLevel(false);
    dx.tileBufferSurface->fill(dx.tileBufferSurface->bounds(), 0xFF808080u);
    Paint(0);
    EXPECT_EQ(sink.pixel(10, 10), 0xFF808080u);
    EXPECT_EQ(paintState.lastPaintTick.load(), 0u) << "only a full paint records its tick";
}

TEST_F(PaintTest, BlendedMapBeyond400MetresShowsWhiteAndTheMessage)
{
    view.TileSet = kComboTileSet;
    view.UTMzoom = 450;
    Paint(0);
    ASSERT_EQ(sink.presents, 1);
    EXPECT_GT(sink.inkedPixels(5, 5, 320, 30), 100);
    EXPECT_EQ(view.TileSet, kComboTileSet) << "the blended frame keeps its id";
}

TEST_F(PaintTest, NothingIsDrawnBeforeTheEngineIsReadyOrInThe3dBuild)
{
    paintState.engineReady = false;
    Paint(1);
    // Ready again, so that the 3D build alone holds back the second paint.
    paintState.engineReady = true;
    view.viewMode = ViewMode::Building3d;
    Paint(1);
    EXPECT_EQ(sink.presents, 0);
    EXPECT_EQ(paintState.lastPaintTick.load(), 0u);
}

// One Paint call does it all: it leaves the failed mode, sends setViewMode with false and still
// presents the 2D frame.
TEST_F(PaintTest, FailedBuildReturnsTo2dAndTellsTheHost)
{
    view.viewMode = ViewMode::Build3dFailed;
    view.TileSet = kNoMapTileSet;
    Paint(0);
    EXPECT_EQ(view.viewMode, ViewMode::Map2d);
    ASSERT_FALSE(events.events.empty());
    EXPECT_EQ(events.events[0].id, EventId::setViewMode);
    EXPECT_EQ(std::get<bool>(events.events[0].args[0]), false);
    EXPECT_EQ(sink.presents, 1);
}

// While the device is lost a paint gives up and the present count stays at 1. Once the device can
// be reset, the same Paint call resets it and goes on to draw.
TEST_F(PaintTest, LostDeviceDrawsNothingUntilItCanBeResetThenPaintsAgain)
{
    view.TileSet = kNoMapTileSet;
    Paint(1);
    ASSERT_EQ(sink.presents, 1);

    dx.d3dDevice->simulateState(gfx::DeviceState::Lost);
    Paint(1);
    EXPECT_EQ(sink.presents, 1);

    dx.d3dDevice->simulateState(gfx::DeviceState::NotReset);
    // Emptied so that the white frame checked below must come from the paint after the reset, not
    // from the first one.
    sink.frame.clear();
    Paint(1);
    EXPECT_EQ(sink.presents, 2);
    EXPECT_TRUE(whiteFrame(sink));
    std::string log = logText();
    EXPECT_NE(log.find("DirectX Error [master:"), std::string::npos);
    EXPECT_NE(log.find("D3DERR_DEVICELOST"), std::string::npos);
    EXPECT_NE(log.find("D3D: attempting to reset device.\n"), std::string::npos);
    EXPECT_NE(log.find("setD3DDevice - successfully reset device.\n"), std::string::npos);
}

TEST_F(PaintTest, ResetThatFailsLeavesTheFrameUndrawn)
{
    view.TileSet = kNoMapTileSet;
    dx.d3dDevice->simulateState(gfx::DeviceState::NotReset);
    // The fault hits one reset. The device is still waiting for a reset afterwards, so the second
    // Paint tries again and succeeds.
    dx.d3dDevice->faults().inject(gfx::FaultPoint::Reset, gfx::D3DERR_DEVICELOST);
    Paint(1);
    EXPECT_EQ(sink.presents, 0);
    EXPECT_NE(logText().find("Lost D3D device, and failed to reset, exiting...\n"), std::string::npos);
    Paint(1);
    EXPECT_EQ(sink.presents, 1) << "the next paint resets and draws";
}

TEST_F(PaintTest, WindowResizeIsHandedToSizeChangedThenDrawnAtTheNewSize)
{
    view.TileSet = kNoMapTileSet;
    Paint(1);
    sink.size = {200, 100};
    Paint(1); // this frame reads the new client size
    Paint(1); // and this one finds it differs from the surfaces
    EXPECT_NE(logText().find("Screen width != Back buffer width, calling SizeChanged\n"), std::string::npos);
    Paint(1);
    EXPECT_EQ(sink.frameWidth, 200);
    EXPECT_EQ(sink.frameHeight, 100);
    EXPECT_FALSE(paintState.sizeChangedPending);
}

TEST_F(PaintTest, SuppressedPresentDrawsWithoutShowing)
{
    view.TileSet = kNoMapTileSet;
    paintState.suppressPresent = true;
    Paint(1);
    EXPECT_EQ(sink.presents, 0);
    // A frame that is not shown still counts as painted for the tick that pollRedraw compares
    // with.
    EXPECT_EQ(paintState.lastPaintTick.load(), now);
}

TEST_F(PaintTest, FailedPresentIsLogged)
{
    view.TileSet = kNoMapTileSet;
    dx.d3dDevice->faults().inject(gfx::FaultPoint::Present, gfx::D3DERR_DRIVERINTERNALERROR);
    Paint(1);
    EXPECT_EQ(sink.presents, 0);
    EXPECT_NE(logText().find("Internal D3D error, exit the program.\n"), std::string::npos);
    Paint(1);
    EXPECT_EQ(sink.presents, 1);
}

// One full paint in SetUp gives a fresh stamp and a baseline, so newFrames counts just the frames
// the test itself causes.
class PollRedrawTest : public PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        view.TileSet = kNoMapTileSet;
        Paint(1);
        presentsBefore = sink.presents;
    }
    int newFrames() const { return sink.presents - presentsBefore; }
    int presentsBefore = 0;
};

// A repaint needs three things at once: more than 200 ms since the last paint, a tile that arrived
// strictly after it, and a view still incomplete. The second case meets them all; the others each
// miss one.
TEST_F(PollRedrawTest, TileArrivalRepaintsOnlyAfter200msOfAnIncompleteView)
{
    struct Case {
        const char* name;
        uint64_t sincePaint;
        int64_t arrivalAfterPaint; // relative to lastPaintTick
        bool viewComplete;
        bool repaints;
    };
    const Case cases[] = {
        {"too soon", 200, 50, false, false},
        {"after 201 ms", 201, 50, false, true},
        {"no tile since the paint", 500, 0, false, false},
        {"tile came before the paint", 500, -10, false, false},
        {"view already complete", 500, 50, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t paintTick = now;
        paintState.lastPaintTick = paintTick;
        // The sum is signed because an arrival may lie before the paint. The clock runs on from
        // case to case, so by the -10 case it has advanced 200 + 201 + 500 = 901 and the result
        // cannot wrap below zero.
        downloadState().lastTileArrival = static_cast<uint64_t>(static_cast<int64_t>(paintTick) + c.arrivalAfterPaint);
        paintState.viewComplete = c.viewComplete;
        now = paintTick + c.sincePaint;
        int before = sink.presents;
        pollRedraw();
        EXPECT_EQ(sink.presents - before, c.repaints ? 1 : 0);
        if (c.repaints) {
            EXPECT_EQ(paintState.lastPaintTick.load(), now) << "a full paint stamps the tick";
        }
    }
}

// The limit is exclusive: with a duration of 4000, nothing is drawn at 4000 ms and one frame at
// 4001. That frame leaves lastPaintTick as it was.
TEST_F(PollRedrawTest, StatusMessagePaintsWithoutStampOnceItsTimeIsUp)
{
    paintInputs.statusText = "Calibration Complete.";
    paintInputs.statusShownTick = now;
    paintInputs.statusDuration = 4000;
    uint64_t stamped = paintState.lastPaintTick;
    now += 4000;
    pollRedraw();
    EXPECT_EQ(newFrames(), 0);
    now += 1;
    pollRedraw();
    EXPECT_EQ(newFrames(), 1);
    EXPECT_EQ(paintState.lastPaintTick.load(), stamped);
}

TEST_F(PollRedrawTest, PickedTrackMarkerRunsAndWraps)
{
    paintInputs.mouseMode = kMergeMode;
    // A poll adds 0.005: 0.998 becomes 1.003, which is past 1, so the phase restarts at exactly 0
    // and the 0.003 left over is dropped. The next poll gives 0.005, and both polls draw a frame.
    paintInputs.pickedTrackPhase = 0.998;
    pollRedraw();
    EXPECT_EQ(paintInputs.pickedTrackPhase, 0) << "past 1 it starts again";
    pollRedraw();
    EXPECT_NEAR(paintInputs.pickedTrackPhase, 0.005, 1e-12);
    EXPECT_EQ(newFrames(), 2);
}

} // namespace
} // namespace terrakit
