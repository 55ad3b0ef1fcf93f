/*
 * Runs whole download and upload jobs through runGarminJob against a scripted receiver on a
 * pseudo-terminal. The fixture loads an empty file, points port 1 at the receiver and opens a
 * control window that handles worker events and records other messages. A test scripts the
 * receiver, starts it, runs the job, and pumps messages where it checks announcements. The loaded
 * layer, port list, timeouts and window are shared by the process and are undone in TearDown.
 */
#include "terrakit/devices/garmin_jobs.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "terrakit/core/control_messages.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_records.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/terrakit/devices/fake_garmin_receiver.h"

namespace terrakit {
namespace {

using testing::FakeGarminReceiver;
using Bytes = std::vector<uint8_t>;

// Builds a 62-byte record with the name at 0, latitude at 6 and longitude at 10. The name must fit
// in 6 bytes, or the latitude overwrites its end; shorter names such as WP0 are padded with zeros.
// Positions are in semicircles, 2^31 to 180 degrees, so 46 degrees is about 548.8 million. They
// are copied in the host's byte order.
Bytes olderWaypointRecord(const std::string& name)
{
    Bytes r(62, 0);
    std::memcpy(r.data(), name.data(), name.size());
    const int32_t lat = degreesToSemicircles(46.0), lon = degreesToSemicircles(7.0);
    std::memcpy(&r[6], &lat, 4);
    std::memcpy(&r[10], &lon, 4);
    r[58] = 18;
    return r;
}

// A loaded file for the jobs to fill, the control window's posted messages, and a receiver that
// port 1 reaches.
class GarminJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        jobFlags.gpsAbort = false;
        setGarminSerialTimeouts(testing::patientTimeouts());
        savedPaths_ = serial::serialPortPaths();
        serial::setSerialPortPaths({unit->path()});
        // Worker events are carried out here, during PumpMessages, and the rest is kept for the
        // tests. The procedure holds this fixture's address, so the window must be destroyed
        // before the fixture is.
        window_ = win::CreateWindow([this](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM l) -> win::LRESULT {
            if (msg == WM_WORKEREVENT)
                handleWorkerEvent(l);
            else
                posted.push_back({msg, l});
            return 1;
        });
        setControlWindow(window_);
        layerPath = dir_.path() + "/garmin-jobs.gpx";
        createEmptyLayer(layerPath); // saving the empty file may fail: loaded all the same
        ASSERT_GE(findLayerByPath(layerPath.c_str()), 0);
    }
    // The receiver is finished before the layer goes. Messages still queued are then pumped while
    // the window exists, and the window is unregistered before it is destroyed.
    void TearDown() override
    {
        unit->finish();
        removeLayer(layerPath);
        win::PumpMessages();
        setControlWindow(0);
        win::DestroyWindow(window_);
        serial::setSerialPortPaths(savedPaths_);
        setGarminSerialTimeouts(serial::Timeouts{});
    }
    // Looks the index up on each call, so no position in layers is kept across changes. The path
    // must be loaded: a failed lookup would be turned into a huge index, which SetUp's ASSERT
    // rules out at the start.
    Layer& loaded() { return layers[static_cast<size_t>(findLayerByPath(layerPath.c_str()))]; }

    testing_support::TempDir dir_;
    std::string layerPath;
    testing_support::RecordingSink sink;
    // Held by pointer because the download test replaces the receiver for each case.
    std::unique_ptr<FakeGarminReceiver> unit = std::make_unique<FakeGarminReceiver>();
    std::vector<std::pair<win::UINT, win::LPARAM>> posted;

private:
    std::vector<std::string> savedPaths_;
    win::HWND window_ = 0;
};

TEST_F(GarminJobs, DownloadsIntoALoadedFileAreAnnouncedOnlyWhenTheySucceed)
{
    struct Case {
        const char* what;
        int16_t gpsType;
        // The number of records the receiver promises and the number it delivers. Promising 3 and
        // sending 1 still counts as success with one waypoint; promising 3 and sending none is a
        // failure.
        int announced, sent;
        int result;
        int16_t status;
        size_t waypoints;
        bool announcedAsLoaded;
    };
    const Case cases[] = {
        {"older unit, complete", port::kOlderGarminSerial, 2, 2, 0, 100, 2, true},
        {"older unit, cut short with a waypoint", port::kOlderGarminSerial, 3, 1, 0, 100, 1, true},
        {"newer unit, cut short before any", port::kGarminSerial, 3, 0, -1, kXferNoReply, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old receiver must end before it is replaced. The new one has its own path, so port 1
        // is pointed at it again.
        unit->finish();
        unit = std::make_unique<FakeGarminReceiver>();
        serial::setSerialPortPaths({unit->path()});
        loaded().waypoints.clear();
        loaded().modified = 0;
        posted.clear();
        unit->answerProductQuery("Test Unit", {"A100", c.gpsType == port::kOlderGarminSerial ? "D103" : "D108"});
        // The count goes out as two bytes, low byte first: 3 becomes 3, 0.
        unit->expect(10).send(27, {static_cast<uint8_t>(c.announced), 0});
        for (int i = 0; i < c.sent; ++i)
            unit->send(35, olderWaypointRecord("WP" + std::to_string(i)));
        // The closing packet is sent even when records are lacking, so the job learns of the short
        // count from the end of the transfer.
        unit->send(12, {7, 0});
        unit->start();
        GarminJob job;
        job.job = kGpsJobDownloadWaypoints;
        job.port = 1;
        job.path = layerPath;
        job.gpsType = c.gpsType;
        EXPECT_EQ(runGarminJob(job), c.result);
        EXPECT_EQ(xferProgress.load(), c.status);
        win::PumpMessages();
        EXPECT_EQ(loaded().numWaypoints(), static_cast<int>(c.waypoints));
        EXPECT_EQ(loaded().modified, c.announcedAsLoaded ? 1 : 0);
        // Looks for exactly one message that carries the index of the loaded file; it must be
        // pumped before it can be found here.
        const bool sawLoaded = std::count_if(posted.begin(), posted.end(), [this](const auto& m) {
            return m.first == WM_LAYERLOADED && m.second == findLayerByPath(layerPath.c_str());
        }) == 1;
        EXPECT_EQ(sawLoaded, c.announcedAsLoaded);
        EXPECT_FALSE(gpsJob.gpsTransferActive);
    }
}

// Two refusals come first, a file that is not loaded and a kind that is not a Garmin, and neither
// may send the receiver a byte. Then the same job succeeds once the path and kind are right.
TEST_F(GarminJobs, UploadsNeedALoadedFileAndOtherKindsAreNotGarmins)
{
    GarminJob job;
    job.job = kGpsJobUploadWaypoints;
    job.port = 1;
    job.path = "/tracks/not-loaded.gpx";
    EXPECT_EQ(runGarminJob(job), -1);
    job.path = layerPath;
    job.gpsType = port::kMagellan;
    EXPECT_EQ(runGarminJob(job), -1);
    EXPECT_TRUE(unit->received.empty());

    {
        // The waypoint is put in under the scene lock, and the block ends so that the lock is
        // released before the job runs.
        EngineGuard guard(sceneLock);
        loaded().waypoints.resize(1);
        initWaypoint(loaded().waypoints[0]);
        loaded().waypoints[0].name = "ONE";
    }
    unit->answerProductQuery("Test Unit", {"A100", "D108"});
    unit->expect(27).expect(35).expect(12).start();
    job.gpsType = port::kGarminSerial;
    EXPECT_EQ(runGarminJob(job), 0);
    unit->finish();
    // 254 asks for the product, 27 announces the count, 35 carries the one waypoint and 12 closes
    // the transfer.
    EXPECT_EQ(unit->receivedIds(), (std::vector<uint16_t>{254, 27, 35, 12}));
}

} // namespace
} // namespace terrakit
