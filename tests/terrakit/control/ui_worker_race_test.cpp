// The manager thread builds a trail network with its construction shown, asking for a frame at
// every step, while the UI thread drags the mouse, switches between the map and the 3-D view
// (the 3-D model thread builds meanwhile) and resizes in 3-D. The ThreadSanitizer build runs it
// to find what the UI thread and the workers share without a lock; every build checks that it all
// ends with the network published and the map drawn.
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/win/messages.h"

#include "terrakit/control/worker_threads.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/view/mouse_modes.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/view_state.h"

#include "tests/support/control_host.h"
#include "tests/support/map_engine_fixture.h"

namespace terrakit {
namespace ui_worker_race_test {

using com::Variant;

constexpr com::DISPID kAddTrack = 87, kMakeGraph = 15, kSetMouseMode = 2;
constexpr int kRounds = 24;
constexpr int kWidth = 320, kHeight = 240;

win::LPARAM mouseAt(int x, int y) { return (static_cast<win::LPARAM>(y) << 16) | static_cast<win::LPARAM>(x & 0xFFFF); }

// Rides criss-crossing one square kilometre, so that the build takes many steps.
void writeCrossingRides(const std::string& path)
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n";
    auto ride = [&](double e0, double n0, double e1, double n1) {
        out << "<trk><trkseg>\n";
        for (int k = 0; k <= 20; ++k) {
            double lat = 0, lon = 0;
            utmToWgs84LatLon(n0 + (n1 - n0) * k / 20, e0 + (e1 - e0) * k / 20, 12, lat, lon);
            char line[160];
            std::snprintf(line, sizeof line, "<trkpt lat=\"%.8f\" lon=\"%.8f\"><ele>100</ele></trkpt>\n", lat, lon);
            out << line;
        }
        out << "</trkseg></trk>\n";
    };
    for (int i = 0; i < 6; ++i) {
        ride(499500, 3999500 + 200 * i, 500500, 3999500 + 200 * i);
        ride(499500 + 200 * i, 3999500, 499500 + 200 * i, 4000500);
    }
    out << "</gpx>\n";
}

class UiAndWorkers : public testing::MapEngineTest {
protected:
    void SetUp() override
    {
        MapEngineTest::SetUp();
        setFrameSink(&sink);
        ASSERT_TRUE(InitThreads());
        Init3dScene();
        settings3d = Settings3d{};
        settings3d.interpolation = 3; // the model from the elevation query alone: no files, no tiles
        view.UTMzone = 12;
        view.UTMposX = 500000;
        view.UTMposY = 4000000;
        view.UTMzoom = 5;
        view.TileSet = kNoMapTileSet;
    }
    void TearDown() override
    {
        control.close();
        {
            EngineGuard lock(sceneLock);
            layers.clear();
        }
        discard3dGrid();
        jobFlags.graphProgress = 0;
        settings3d = Settings3d{};
        resetViewState();
        MapEngineTest::TearDown();
    }
    int16_t callI2(com::DISPID id, std::vector<Variant> args)
    {
        com::ScopedVariant result;
        EXPECT_EQ(control.call(id, std::move(args), result.get()), com::S_OK);
        return result->i2;
    }
    void send(win::UINT message, int x, int y) { win::SendMessage(control.window, message, 0, mouseAt(x, y)); }
    void drag(int x0, int y0, int x1, int y1)
    {
        send(win::WM_LBUTTONDOWN, x0, y0);
        for (int k = 1; k <= 4; ++k)
            send(win::WM_MOUSEMOVE, x0 + (x1 - x0) * k / 4, y0 + (y1 - y0) * k / 4);
        send(win::WM_LBUTTONUP, x1, y1);
    }
    void startBuild(const shelltest::Bstr& network)
    {
        ASSERT_EQ(callI2(kMakeGraph,
                      {Variant::fromI4(0), Variant::fromI4(0), Variant::fromI4(0), network.arg(), Variant::fromI2(1),
                          Variant::fromI2(1)}),
            0);
    }
    void resizeTo(int width, int height)
    {
        sink.size = {width, height};
        win::SendMessage(control.window, win::WM_SIZE, 0, mouseAt(width, height));
    }

    shelltest::ControlHost control;
};

TEST_F(UiAndWorkers, MouseResizesAndViewSwitchesWhileAWorkerBuildsAndPaints)
{
    const std::string rides = dir.file("rides.gpx");
    writeCrossingRides(rides);
    shelltest::Bstr ridesArg(rides);
    ASSERT_EQ(callI2(kAddTrack, {ridesArg.arg(), Variant::fromI2(1), Variant::fromI2(0)}), 0);
    const std::string network = dir.file("trails.tgf");
    shelltest::Bstr networkArg(network);
    const int presentsBefore = sink.presents;

    for (int round = 0; round < kRounds; ++round) {
        if (!jobFlags.graphBuilding)
            startBuild(networkArg);
        callI2(kSetMouseMode, {Variant::fromI2(round % 3 == 0 ? kBoxSelectMode : kPanMode)});
        drag(40 + round, 60, 200, 120 + round);
        send(win::WM_RBUTTONDOWN, 100, 100);
        send(win::WM_MOUSEMOVE, 110, 104);
        send(win::WM_RBUTTONUP, 110, 104);
        if (round % 4 == 0)
            win::SendMessage(control.window, win::WM_KEYDOWN, '3', 0);
        if (currentViewMode() == ViewMode::View3d)
            resizeTo(kWidth + 8 * (round % 3), kHeight + 4 * (round % 2));
        win::PumpMessagesFor(5);
    }

    // Back to the map once the model is there, and the last build to its end.
    for (int wait = 0; wait < 1200 && currentViewMode() == ViewMode::Building3d; ++wait)
        win::PumpMessagesFor(50);
    if (currentViewMode() == ViewMode::View3d)
        win::SendMessage(control.window, win::WM_KEYDOWN, '3', 0);
    for (int wait = 0; wait < 1200 && jobFlags.graphBuilding; ++wait)
        win::PumpMessagesFor(50);
    win::PumpMessages();

    EXPECT_FALSE(jobFlags.graphBuilding);
    EXPECT_EQ(currentViewMode(), ViewMode::Map2d);
    EXPECT_GT(sink.presents, presentsBefore);
    EngineGuard lock(sceneLock);
    EXPECT_GE(findLayerByPath(network.c_str()), 0) << "the network was published";
}

} // namespace ui_worker_race_test
} // namespace terrakit
