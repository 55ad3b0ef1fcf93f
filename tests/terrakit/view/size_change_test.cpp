/*
 * Drives SizeChanged() with window sizes set in sink.size and checks what becomes of the graphics
 * device. A test sets the size, may plant a fault in the device, makes the call, and then reads
 * dx.viewRect, the frames the sink received, the paintState flags, the log and the message boxes
 * kept by host. The cases go from a plain resize, through sizes that must change nothing, to a
 * lost device, failed surfaces and a failed reset. The view starts 320 pixels wide, so 200 by 100
 * counts as a change.
 */
#include <gtest/gtest.h>

#include "platform/gfx/faults.h"

#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

#include "tests/support/map_engine_fixture.h"

namespace terrakit {
namespace {

using testing::MapEngineTest;

class SizeChangeTest : public MapEngineTest {
protected:
    void SetUp() override
    {
        MapEngineTest::SetUp();
        view.TileSet = kNoMapTileSet;
        selectTileLevel(false);
    }
    // Searches the whole log text, so a negative check also covers the earlier calls of the same
    // test.
    bool logged(const std::string& line) const { return logText().find(line) != std::string::npos; }
};

TEST_F(SizeChangeTest, NewSizeResetsTheDeviceAndPaintsAtIt)
{
    sink.size = {200, 100};
    EXPECT_EQ(SizeChanged(), 0);
    EXPECT_TRUE(logged("Releasing other Surfaces\n"));
    EXPECT_EQ(dx.viewRect.width(), 200);
    EXPECT_EQ(sink.frameWidth, 200);
    EXPECT_EQ(sink.frameHeight, 100);
    EXPECT_TRUE(paintState.engineReady);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(SizeChangeTest, In3dViewTheMapIsDrawnUnseenForTheSceneAndTheViewStays3d)
{
    view.viewMode = ViewMode::View3d;
    sink.size = {200, 100};
    EXPECT_EQ(SizeChanged(), 0);
    EXPECT_EQ(view.viewMode, ViewMode::View3d);
    EXPECT_FALSE(paintState.suppressPresent);
    EXPECT_EQ(sink.presents, 1) << "the 2-D frame drawn for the scene is not shown, only the 3-D frame";
    EXPECT_EQ(sink.pixel(0, 0), 0xFF000000u) << "the 3-D view's black ground";
    EXPECT_EQ(dx.viewRect.width(), 200);
}

TEST_F(SizeChangeTest, SameSizeMinimisedAndNotStartedLeaveTheDeviceAlone)
{
    struct Case {
        const char* name;
        gfx::Point size;
        bool ready;
    };
    const Case cases[] = {
        {"same size", {320, 240}, true},
        {"minimised", {0, 240}, true},
        {"no height", {320, 0}, true},
        {"a negative size", {-20, -10}, true},
        {"engine not started", {200, 100}, false},
    };
    for (const Case& c : cases) {
        sink.size = c.size;
        paintState.engineReady = c.ready;
        // An unchanged sprite pointer after the call shows that the device's objects were not
        // released and made again.
        gfx::Sprite* sprite = dx.spriteBatch.get();
        EXPECT_EQ(SizeChanged(), 0) << c.name;
        EXPECT_EQ(dx.spriteBatch.get(), sprite) << c.name;
        EXPECT_EQ(sink.presents, 0) << c.name;
        EXPECT_EQ(dx.viewRect.width(), 320) << c.name;
    }
    // Checked after the loop, so it covers every case above; the message on the next line belongs
    // to the case with engineReady false.
    EXPECT_FALSE(logged("Releasing other Surfaces\n"));
    EXPECT_TRUE(logged("SizeChanged : Not initialized, aborting\n"));
}

TEST_F(SizeChangeTest, LostDeviceIsLeftToThePainter)
{
    sink.size = {200, 100};
    dx.d3dDevice->faults().inject(gfx::FaultPoint::TestCooperativeLevel, gfx::D3DERR_DEVICELOST);
    EXPECT_EQ(SizeChanged(), 0);
    EXPECT_TRUE(logged("SizeChanged: device lost\n"));
    EXPECT_FALSE(logged("Releasing other Surfaces\n"));
    // The pending flag stays up and no box appears, so the resize is still on record for when the
    // device comes back.
    EXPECT_TRUE(paintState.sizeChangedPending);
    EXPECT_TRUE(paintState.engineReady);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(SizeChangeTest, SurfacesThatFailOnceAreMadeAfterFreeingThePool)
{
    sink.size = {200, 100};
    // Without a count the fault strikes once, so the second attempt, made after the pool is freed,
    // succeeds.
    dx.d3dDevice->faults().inject(gfx::FaultPoint::CreateResource, gfx::D3DERR_OUTOFVIDEOMEMORY);
    SizeChanged();
    EXPECT_TRUE(logged("sizeChanged: Unable to create surfaces, freeing memory pool.\n"));
    EXPECT_TRUE(paintState.engineReady);
    EXPECT_EQ(sink.frameWidth, 200);
    // Only the box of a second failure is ruled out; a box with other text would not fail the
    // test.
    for (const ScriptedHost::Box& box : host.boxes)
        EXPECT_EQ(box.text.find("after freeing pool"), std::string::npos) << box.text;
}

TEST_F(SizeChangeTest, SurfacesThatFailAgainStopTheEngine)
{
    sink.size = {200, 100};
    // A count of 1000 outlasts the retry, so the attempt after freeing the pool fails as well.
    dx.d3dDevice->faults().inject(gfx::FaultPoint::CreateResource, gfx::D3DERR_OUTOFVIDEOMEMORY, 1000);
    EXPECT_EQ(SizeChanged(), 0);
    dx.d3dDevice->faults().clear();
    EXPECT_FALSE(paintState.engineReady);
    ASSERT_FALSE(host.boxes.empty());
    EXPECT_EQ(host.boxes.back().text, "Fatal Error: Unable to create surfaces after freeing pool.");
    EXPECT_EQ(host.boxes.back().title, "Mapwright");
    EXPECT_EQ(host.boxes.back().style, static_cast<unsigned>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(sink.presents, 0);
}

TEST_F(SizeChangeTest, DeviceThatCannotBeResetShowsTheFatalBox)
{
    sink.size = {200, 100};
    dx.d3dDevice->faults().inject(gfx::FaultPoint::Reset, gfx::D3DERR_INVALIDCALL, 1000);
    // Both ways out have to fail, the reset and the making of a new device, for the fatal box to
    // be reached.
    dx.d3dObject->faults().inject(gfx::FaultPoint::CreateDevice, gfx::E_FAIL, 1000);
    EXPECT_EQ(SizeChanged(), 0);
    // The failed attempts may have left no device, so the pointer is tested before its faults are
    // cleared.
    if (dx.d3dDevice)
        dx.d3dDevice->faults().clear();
    dx.d3dObject->faults().clear();
    EXPECT_TRUE(logged("Fatal Error! Setting D3D Device Failed\n"));
    ASSERT_FALSE(host.boxes.empty());
    // rfind from position 0 is a prefix test, so the rest of the box's text is not pinned down
    // here.
    EXPECT_EQ(host.boxes.back().text.rfind("Fatal Error: Reseting D3D Device failed!  Try closing other", 0), 0u);
    EXPECT_EQ(sink.presents, 0);
}

} // namespace
} // namespace terrakit
