/*
 * Posts worker messages to the control's window and checks which events the host gets for them. A
 * test posts, from its own thread or a helper thread, then calls pumped(), which runs the message
 * queue and hands over what the sink recorded. The layers, the download state and the paint state
 * are globals, so the fixture empties the layer list after each test and the download tests switch
 * downloading back on.
 */
#include "terrakit/control/worker_messages.h"

#include <gtest/gtest.h>
#include <thread>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

#include "tests/support/control_host.h"

using namespace terrakit;

namespace {

class WorkerMessages : public ::testing::Test {
protected:
    // Runs while host still exists. A layer left in the global list would shift the indexes that
    // the next test posts.
    void TearDown() override
    {
        freeAllLayers();
        layers.clear();
    }
    // The new layer goes to the end of the list, so its index is the number of layers added before
    // it.
    void addLayer(const std::string& path)
    {
        EngineGuard lock(sceneLock);
        Layer layer;
        initLayer(layer);
        layer.path = path;
        layers.push_back(std::move(layer));
    }
    // Events are handed over once: a second call returns just those fired since the first.
    std::vector<shelltest::RecordingSink::Fired> pumped()
    {
        win::PumpMessages();
        return host.sink.takeWithoutScale();
    }
    shelltest::ControlHost host;
};

TEST_F(WorkerMessages, ReportCrashFiresTheExceptionAndContextNames)
{
    // The two names travel as bare pointers, so they must stay valid until the pump reads them;
    // string literals do.
    ASSERT_TRUE(postToControl(WM_REPORTCRASH, reinterpret_cast<win::WPARAM>("EXCEPTION_ACCESS_VIOLATION"),
        reinterpret_cast<win::LPARAM>("GPSThread")));
    auto fired = pumped();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, static_cast<int>(EventId::reportCrash));
    EXPECT_EQ(std::get<std::string>(fired[0].args[0]), "EXCEPTION_ACCESS_VIOLATION, caught in GPSThread");
    // The cap holds for the whole report: a name of 3000 characters is cut to 2047.
    EXPECT_EQ(crashReportText(std::string(3000, 'x').c_str(), "ctx").size(), 2047u);
}

TEST_F(WorkerMessages, PostedTextsAreFiredInPostingOrderAndFreed)
{
    // The join comes before the pump, so all three texts are queued before the first is fired.
    std::thread([] {
        postTextToControl(WM_SPOTEVENT, "event 1");
        postTextToControl(WM_SPOTRACER, "racer 1");
        postTextToControl(WM_SPOTRACER, "done");
    }).join();
    auto fired = pumped();
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0].id, static_cast<int>(EventId::returnSPOTEventString));
    EXPECT_EQ(std::get<std::string>(fired[0].args[0]), "event 1");
    EXPECT_EQ(fired[1].id, static_cast<int>(EventId::returnSPOTRacerString));
    EXPECT_EQ(std::get<std::string>(fired[2].args[0]), "done");
}

TEST_F(WorkerMessages, TextsPostedWithNoWindowOrLeftQueuedAreFreed)
{
    // One text is still queued when the window closes and one is posted after it; the count of 0
    // covers both.
    postTextToControl(WM_SPOTEVENT, "queued when the window goes");
    host.close();
    EXPECT_FALSE(postTextToControl(WM_SPOTEVENT, "no window"));
    EXPECT_EQ(win::PendingMessageCount(), 0u);
}

TEST_F(WorkerMessages, LayerLoadedRefreshesAValidIndexAndIgnoresAStaleOne)
{
    addLayer("/data/a.gpx");
    // With one layer only index 0 is valid, so 5 must fire nothing.
    postToControl(WM_LAYERLOADED, 0, 5);
    EXPECT_TRUE(pumped().empty());
    postToControl(WM_LAYERLOADED, 0, 0);
    auto fired = pumped();
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].id, static_cast<int>(EventId::updateLayer));
    EXPECT_EQ(fired[1].id, static_cast<int>(EventId::updateLayerP2));
}

TEST_F(WorkerMessages, ManagerDoneHidesAllButTheNewestLayer)
{
    for (const char* path : {"/data/a.gpx", "/data/b.gpx", "/data/net.tgf"})
        addLayer(path);
    // Each of the two older layers fires two events, hence four in all, with the paths read at 0
    // and 2; the newest fires none.
    postToControl(WM_MANAGERDONE);
    auto fired = pumped();
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(std::get<std::string>(fired[0].args[0]), "/data/a.gpx");
    EXPECT_EQ(std::get<std::string>(fired[2].args[0]), "/data/b.gpx");
    EXPECT_EQ(layers[0].enabled, 0);
    EXPECT_EQ(layers[1].enabled, 0);
    EXPECT_EQ(layers[2].enabled, 1);
}

TEST_F(WorkerMessages, DownloadFailureSwitchesDownloadingOffAndTellsTheHost)
{
    downloadState().downloadingEnabled = true;
    postToControl(WM_DOWNLOADFAILED);
    auto fired = pumped();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, static_cast<int>(EventId::disableInternet));
    EXPECT_FALSE(downloadState().downloadingEnabled.load());

    // Failures that asked for the dialog get it, once.
    downloadState().showDisableDialog = true;
    // Downloading is already off here, yet the event count is two: the message is answered again,
    // now with the dialog as well.
    postToControl(WM_DOWNLOADFAILED);
    fired = pumped();
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1].id, static_cast<int>(EventId::openDLDisableDialog));
    EXPECT_FALSE(downloadState().showDisableDialog.load());
    downloadState().downloadingEnabled = true;
}

// In the 2-D map the failure draws nothing: the time of the last paint stays, so a tile that
// arrived before it still gets the repaint the host's next checkDownloads gives it.
TEST_F(WorkerMessages, DownloadFailureInTheMapLeavesThePendingRepaint)
{
    ASSERT_EQ(currentViewMode(), ViewMode::Map2d);
    // Zero is a marker: a paint that records its time would overwrite it.
    paintState.lastPaintTick = 0;
    postToControl(WM_DOWNLOADFAILED);
    pumped();
    EXPECT_EQ(paintState.lastPaintTick.load(), 0u);
    downloadState().downloadingEnabled = true;
}

} // namespace
