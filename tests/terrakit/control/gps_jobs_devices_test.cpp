// GPS jobs as a host runs them: through the control's automation methods, on the engine's GPS
// thread, against receivers on pseudo-terminals.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "terrakit/control/gps_jobs.h"
#include "terrakit/control/worker_threads.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/devices/garmin_drive.h"
#include "terrakit/devices/garmin_jobs.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/devices/magellan.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/formats/nmea_sentence.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/map_settings.h"

#include "tests/support/control_host.h"
#include "tests/terrakit/devices/device_test_tracks.h"
#include "tests/terrakit/devices/fake_garmin_receiver.h"
#include "tests/terrakit/devices/fake_magellan_unit.h"

namespace terrakit {
namespace {

namespace fs = std::filesystem;
using com::Variant;
using testing::FakeMagellanUnit;

// Dispatch ids of the control's methods, passed to host.call as a host would.
constexpr com::DISPID kGetXferProgress = 21, kNewLayer = 26, kGpsComm = 38, kRequestLivePos = 65, kRequestDLTracks = 66,
                      kAddDLTracks = 111;
// Ids of events the control raises. They are compared with the id of what the host's sink has
// recorded, not passed to host.call.
constexpr com::DISPID kUpdateLayerEvent = 3, kReturnLiveEvent = 9, kRemovableDriveEvent = 43;

// Each test starts a job with gpsComm, which returns before the job is done, then pumps the host's
// messages until an event or a progress value shows the outcome. The fixture swaps global settings
// (serial ports, timeouts, pauses, tracks folder) for ones that suit a pseudo-terminal and puts
// them back in TearDown, since they outlive a test.
class GpsJobsThroughTheControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        jobFlags.gpsAbort = false;
        setGarminSerialTimeouts(testing::patientTimeouts());
        // Zero pauses keep the live job from sleeping between its steps; TearDown sets 1000 and
        // 900 again.
        setNmeaLivePauses(0, 0);
        savedPaths_ = serial::serialPortPaths();
        // The list holds one path, so port 1 in the gpsComm calls means the fake unit.
        serial::setSerialPortPaths({unit.path()});
        savedTracksDir_ = mapSettings.defaultTracksDir;
        // A save job writes its backups under the default tracks folder, so that folder is moved
        // into the test's temporary one.
        mapSettings.defaultTracksDir = dir_.path() + "/tracks";
        ASSERT_TRUE(InitThreads());
    }
    void TearDown() override
    {
        // The host closes before anything else is undone. The worker count is then checked while
        // the fake unit is still there, and the layers are removed only after no worker should be
        // left to use them.
        host.close();
        EXPECT_EQ(runningWorkerCount(), 0) << "no thread is left";
        unit.finish();
        EXPECT_EQ(unit.error(), "");
        for (const std::string& path : loaded)
            removeLayer(path);
        {
            // The download layer belongs to the engine and is shared between threads, so it is
            // emptied under the scene lock. Emptying it keeps one test's tracks out of the next
            // test's counts.
            EngineGuard guard(sceneLock);
            freeLayer(gpsLayer);
            gpsLayer.tracks.clear();
            gpsLayer.waypoints.clear();
        }
        serial::setSerialPortPaths(savedPaths_);
        setGarminSerialTimeouts(serial::Timeouts{});
        setNmeaLivePauses(1000, 900);
        mapSettings.defaultTracksDir = savedTracksDir_;
        jobFlags.gpsAbort = false;
        xferProgress = 0;
    }

    // Two results are kept apart: the dispatch call itself must give S_OK, and the job's own
    // answer comes back as the 16-bit return value, which the tests compare with 0.
    int16_t gpsComm(int16_t job, int16_t port, int16_t kind, int16_t baud, const std::string& path, bool merge = false)
    {
        shelltest::Bstr file(path);
        com::ScopedVariant result;
        EXPECT_EQ(host.call(kGpsComm,
                      {Variant::fromI2(job), Variant::fromI2(port), Variant::fromI2(kind), Variant::fromI2(baud),
                          file.arg(), Variant::fromBool(merge), Variant::fromBool(false), Variant::fromBool(false)},
                      result.get()),
            com::S_OK);
        return result->i2;
    }
    // Asks for the progress as a host does, through the control. The tests wait for 100 at the end
    // of a transfer and for -100 after an abort.
    int16_t progress()
    {
        com::ScopedVariant result;
        EXPECT_EQ(host.call(kGetXferProgress, {}, result.get()), com::S_OK);
        return result->i2;
    }
    int32_t requestLivePos()
    {
        com::ScopedVariant result;
        EXPECT_EQ(host.call(kRequestLivePos, {}, result.get()), com::S_OK);
        return result->i4;
    }
    // Runs the host's message loop until done() holds; false after a minute.
    template <typename Done>
    bool pumpUntil(Done done)
    {
        // 12000 turns with a 5 ms sleep make at least 60 seconds. Messages are pumped before
        // done() is asked, so an event delivered in a turn can end the wait in that same turn.
        for (int i = 0; i < 12000; ++i) {
            win::PumpMessages();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Looks only at what collect() has already moved into events, so collect() has to run first.
    // The check for empty arguments comes before args[0] is read.
    bool announced(const std::string& path)
    {
        for (const auto& f : events)
            if (f.id == kUpdateLayerEvent && !f.args.empty() && f.args[0] == shelltest::Value(path))
                return true;
        return false;
    }
    // take() empties the sink, so what it returns is appended to events, or a later check would
    // miss it. The answer covers everything collected since the test began: once an id has been
    // seen, further calls with it stay true.
    bool collect(com::DISPID id)
    {
        for (auto& f : host.sink.take())
            events.push_back(std::move(f));
        for (const auto& f : events)
            if (f.id == id)
                return true;
        return false;
    }
    void loadEmptyLayer(const std::string& path)
    {
        shelltest::Bstr file(path);
        ASSERT_EQ(host.call(kNewLayer, {file.arg()}), com::S_OK);
        // Noted before the lookup below, so that TearDown removes the layer even if that check
        // fails.
        loaded.push_back(path);
        ASSERT_GE(findLayerByPath(path.c_str()), 0);
    }

    // Members are destroyed in reverse order, so the temporary folder outlives the host and the
    // unit declared after it.
    testing_support::TempDir dir_;
    FakeMagellanUnit unit;
    shelltest::ControlHost host;
    std::vector<shelltest::RecordingSink::Fired> events;
    std::vector<std::string> loaded;

private:
    std::vector<std::string> savedPaths_;
    std::string savedTracksDir_;
};

TEST_F(GpsJobsThroughTheControl, AMagellanDownloadIntoALoadedLayerIsAnnounced)
{
    // NMEA positions are degrees and minutes run together: 4717.112 N is 47 degrees 17.112
    // minutes, about 47.2852. The three points lie 0.1 minute of latitude (about 185 m) and ten
    // seconds apart.
    unit.trackLog = {
        "$PMGNTRK,4717.112,N,00833.912,E,00100,M,093512.00,A,,050726",
        "$PMGNTRK,4717.212,N,00833.912,E,00101,M,093522.00,A,,050726",
        "$PMGNTRK,4717.312,N,00833.912,E,00102,M,093532.00,A,,050726",
    };
    unit.start();
    const std::string path = dir_.path() + "/ride.gpx";
    loadEmptyLayer(path);
    // Drops the events raised by loading the empty layer. Otherwise the wait below could take one
    // of them for the download's announcement.
    host.sink.take();

    ASSERT_EQ(gpsComm(kGpsJobDownloadTracks, 1, port::kMagellan, 2, path), 0);
    // collect() stands first because announced() reads what it gathered.
    ASSERT_TRUE(pumpUntil([&] { return collect(kUpdateLayerEvent) && announced(path); }));
    EXPECT_EQ(progress(), 100);
    // The lock is taken only once the waiting is over; held while pumping, it would keep the GPS
    // thread from the layers.
    EngineGuard guard(sceneLock);
    const Layer& layer = layers[static_cast<size_t>(findLayerByPath(path.c_str()))];
    ASSERT_EQ(layer.numTracks(), 1);
    EXPECT_EQ(layer.tracks[0].list.count(), 3);
    EXPECT_EQ(layer.modified, 1);
}

TEST_F(GpsJobsThroughTheControl, AnAbortMidTransferEndsWithItsStatusAndLoadsNothing)
{
    for (int i = 0; i < 10; ++i)
        unit.trackLog.push_back("$PMGNTRK,4717.112,N,00833.912,E,00100,M,093512.00,A,,050726");
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false, released = false;
    // Runs on the unit's thread and stops it at index 5, so the abort meets a transfer that is
    // under way and not one that has already finished. The wait gives up the mutex, which lets the
    // test look at reached.
    unit.beforeSending = [&](int i) {
        if (i != 5)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    unit.start();
    const std::string path = dir_.path() + "/ride.gpx";
    loadEmptyLayer(path);

    ASSERT_EQ(gpsComm(kGpsJobDownloadTracks, 1, port::kMagellan, 2, path), 0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Bounded to a minute, so that a job that never gets this far fails the test and does not
        // hang it.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return reached; }));
    }
    EXPECT_TRUE(gpsJob.gpsTransferActive) << "five points in, the transfer runs";
    // Job -1 is the abort; its other arguments are left at zero or empty.
    EXPECT_EQ(gpsComm(-1, 0, 0, 0, ""), 0);
    // The unit is still held here and sends nothing more. The job must therefore notice the abort
    // while it waits on a silent line.
    EXPECT_TRUE(pumpUntil([&] { return progress() == -100; }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    // The unit's thread waits on this test's locals: it ends before they go.
    unit.finish();
    EXPECT_FALSE(gpsJob.gpsTransferActive);
    EngineGuard guard(sceneLock);
    EXPECT_EQ(layers[static_cast<size_t>(findLayerByPath(path.c_str()))].numTracks(), 0);
    // The points received before the abort are dropped as well, not left for the next download.
    EXPECT_EQ(gpsDownloadPoints.count(), 0);
}

TEST_F(GpsJobsThroughTheControl, TheNmeaLiveJobAnswersRequestLivePosUntilStopped)
{
    {
        EngineGuard live(liveTrackLock);
        // Starts from a count no sentence gives, so the 8 expected below has to come from the
        // streamed one.
        liveState.liveNumSats = -1;
    }
    gpsJob.livePositionActive = false;
    // This test talks to a unit of its own, so the port list is replaced once more; TearDown
    // restores the list saved in SetUp.
    FakeMagellanUnit streamer;
    serial::setSerialPortPaths({streamer.path()});
    // In a GGA sentence the field after the fix quality (1) is the number of satellites in use,
    // here 08.
    streamer.write(nmeaFramed("$GPGGA,093512.00,4717.112,N,00833.912,E,1,08,0.9,545.4,M,48.0,M,,"));
    streamer.start();
    EXPECT_EQ(requestLivePos(), -1) << "no live job yet";
    EXPECT_FALSE(collect(kReturnLiveEvent));

    ASSERT_EQ(gpsComm(kGpsJobLivePosition, 1, port::kMagellan, 1, "", true), 0);
    // The flag is raised on the GPS thread some time after gpsComm has returned, so asking for a
    // position straight away could come too early.
    ASSERT_TRUE(pumpUntil([&] { return gpsJob.livePositionActive.load(); }));
    EXPECT_EQ(requestLivePos(), 0);
    // Nothing is pumped between the request and this check: the event has to be in the sink by the
    // time the call returns.
    ASSERT_TRUE(collect(kReturnLiveEvent));
    for (const auto& f : events) {
        if (f.id == kReturnLiveEvent) {
            EXPECT_EQ(f.args.back(), shelltest::Value(int16_t(8))) << "the satellites in use";
        }
    }

    EXPECT_EQ(gpsComm(-1, 0, 0, 0, ""), 0);
    // The streamer ends only after the job has let go of the port.
    EXPECT_TRUE(pumpUntil([&] { return !gpsJob.livePositionActive.load(); }));
    streamer.finish();
    EXPECT_EQ(streamer.error(), "");
}

TEST_F(GpsJobsThroughTheControl, AOneTrackSaveThenAFolderImportThenFreeingTheDownload)
{
    {
        EngineGuard guard(sceneLock);
        initLayer(gpsLayer);
        gpsLayer.tracks = {
            testing::deviceTestTrack("first", 4, 1'780'000'000), testing::deviceTestTrack("second", 4, 1'780'100'000)};
        Waypoint w;
        initWaypoint(w);
        w.name = "Hut";
        gpsLayer.waypoints = {w};
    }
    fs::create_directories(dir_.path() + "/tracks/backup");
    // With ride.gpx and ride-new.gpx both taken, the backup has to become ride-new-new.gpx.
    std::ofstream(dir_.path() + "/tracks/backup/ride.gpx") << "old";
    std::ofstream(dir_.path() + "/tracks/backup/ride-new.gpx") << "old";
    const std::string save = dir_.path() + "/ride.gpx";
    loaded.push_back(save);
    host.sink.take();

    // Job 5 with port -1 saves the download's track given as the receiver kind.
    ASSERT_EQ(gpsComm(kGpsJobSaveDownload, -1, 1, 0, save), 0);
    ASSERT_TRUE(pumpUntil([&] { return collect(kUpdateLayerEvent) && announced(save); }));
    EXPECT_TRUE(fs::exists(dir_.path() + "/tracks/backup/ride-new-new.gpx"));

    const std::string folder = dir_.path() + "/device";
    fs::create_directories(folder);
    Layer one;
    initLayer(one);
    one.tracks = {testing::deviceTestTrack("imported", 4, 1'790'000'000)};
    ASSERT_EQ(writeTrack_GPX(folder + "/imported.gpx", one), 0);
    shelltest::Bstr folderArg(folder);
    // A value left by the save could otherwise end the wait for 100 before the import has run.
    xferProgress = 0;
    ASSERT_EQ(host.call(kAddDLTracks, {folderArg.arg(), Variant::fromI2(0)}), com::S_OK);
    ASSERT_TRUE(pumpUntil([&] { return progress() == 100; }));
    {
        EngineGuard guard(sceneLock);
        // The import adds to the download: two tracks from before and one from the folder.
        EXPECT_EQ(gpsLayer.numTracks(), 3);
    }

    // Operation 6 frees the download. The saved layer is examined afterwards, which shows that it
    // shares nothing with what was freed.
    ASSERT_EQ(host.call(kRequestDLTracks, {Variant::fromI2(6), Variant::fromI4(0)}), com::S_OK);
    EngineGuard guard(sceneLock);
    const Layer& saved = layers[static_cast<size_t>(findLayerByPath(save.c_str()))];
    ASSERT_EQ(saved.numTracks(), 1);
    EXPECT_EQ(saved.tracks[0].name, "second");
    ASSERT_EQ(saved.numWaypoints(), 1);
    EXPECT_EQ(saved.waypoints[0].name.view(), "Hut") << "the saved layer owns its waypoints";
}

TEST_F(GpsJobsThroughTheControl, AGarminDownloadWithoutALinkReadsAVolumeAndNamesItsFolders)
{
    const std::string volume = dir_.path() + "/media/EDGE";
    fs::create_directories(volume + "/Garmin/Activities");
    std::ofstream(volume + "/Garmin/GarminDevice.xml") << "<Device/>";
    Layer one;
    initLayer(one);
    one.tracks = {testing::deviceTestTrack("from the volume", 4, 1'790'000'000)};
    ASSERT_EQ(writeTrack_GPX(volume + "/Garmin/Activities/ride.gpx", one), 0);
    setRemovableMountRoots({dir_.path() + "/media"});
    // Stands in for reading the device file. It answers with a backslash path, as a device writes
    // it, while the folder announced below has forward slashes.
    setGarminDeviceReader([](const std::string&, GarminDeviceFolders& folders) {
        folders.fromDevice = "Garmin\\Activities";
        return 0;
    });
    // A port that does not exist leaves no serial link, which sends the job to the mounted volume.
    serial::setSerialPortPaths({dir_.path() + "/no-such-port"});
    host.sink.take();

    ASSERT_EQ(gpsComm(kGpsJobDownloadTracks, 1, port::kGarminSerial, 2, ""), 0);
    // The folders are announced before the download is handed over.
    const bool done = pumpUntil([&] {
        // The lock is taken anew in each turn and released before the sleep, so the GPS thread can
        // get in to hand over its tracks.
        EngineGuard guard(sceneLock);
        return gpsLayer.numTracks() == 1;
    });
    // Both hooks are undone before the assertion, because a failing ASSERT leaves the test at once
    // and would leave them set for later tests.
    setRemovableMountRoots({});
    setGarminDeviceReader(nullptr);
    ASSERT_TRUE(done);
    win::PumpMessages();
    collect(kRemovableDriveEvent);
    EXPECT_TRUE(pumpUntil([&] { return progress() == 100; }));
    std::vector<shelltest::Value> folders;
    for (const auto& f : events) {
        if (f.id == kRemovableDriveEvent) {
            EXPECT_TRUE(f.onUiThread) << "raised on the GPS thread, delivered on the host's";
            folders.push_back(f.args.at(0));
        }
    }
    // The order counts too: the volume's Garmin folder comes first, then the activities folder
    // inside it.
    EXPECT_EQ(folders, (std::vector<shelltest::Value>{volume + "/Garmin", volume + "/Garmin/Activities"}));
    EngineGuard guard(sceneLock);
    ASSERT_EQ(gpsLayer.numTracks(), 1);
    EXPECT_EQ(gpsLayer.tracks[0].name, "from the volume");
}

} // namespace
} // namespace terrakit
