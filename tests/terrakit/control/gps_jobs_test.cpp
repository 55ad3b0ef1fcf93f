/*
 * Runs GPS jobs directly on the test's own thread and checks what they leave in the download
 * layer, the layer store, the progress value and the control window's messages. A job is stored by
 * setGpsJob and carried out by runGpsJob, which takes no arguments, so the two calls belong
 * together and in that order. The announcements are posted messages and are seen only after the
 * queue has been pumped. The later tests work on the same global download layer through
 * listDownloadedTracks, whose first argument picks the operation and whose second names a track.
 */
#include "terrakit/control/gps_jobs.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/serial/serial_port.h"

#include "terrakit/control/worker_jobs.h"
#include "terrakit/core/control_messages.h"
#include "terrakit/core/events.h"
#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/devices/device_folder.h"
#include "terrakit/devices/garmin_jobs.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/map_settings.h"

#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace terrakit {
namespace {

namespace fs = std::filesystem;

// Makes a straight track going north. Its points are 10 seconds and 0.001 degrees of latitude
// (about 111 m) apart, so n points last (n - 1) * 10 seconds. The start time lets a test control
// how tracks sort.
Track gpsTestTrack(const std::string& name, int points, int64_t start)
{
    Track t;
    initTrack(t);
    t.name = name;
    t.list.allocate(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        TrackPoint& p = t.list.points[static_cast<size_t>(i)];
        p.lat = 46.0 + i * 0.001;
        p.lon = 7.0;
        p.easting = 500000;
        p.northing = 5094000 + i * 111.0;
        p.zone = 32;
        p.ele = 1000 + i;
        p.time = start + i * 10;
    }
    // The points are filled in directly, so the flags that say they carry elevations and times are
    // set by hand.
    t.list.hasEle = 1;
    t.list.hasTime = 1;
    return t;
}

Waypoint gpsTestWaypoint(const char* name)
{
    Waypoint w;
    initWaypoint(w);
    w.name = name;
    w.position.lat = 46.5;
    w.position.lon = 7.5;
    w.position.easting = 500000;
    w.position.northing = 5150000;
    w.position.zone = 32;
    return w;
}

// The download layer holding three tracks and a waypoint, a tracks folder for the backups, and
// the control window's posted messages.
class GpsJobs : public ::testing::Test {
protected:
    // Gives each test a fresh download layer and a window that stands in for the control's, so
    // that posted messages can be checked without a control.
    void SetUp() override
    {
        jobFlags.gpsAbort = false;
        xferProgress = 0;
        // Keeps the message and its LPARAM, which for WM_LAYERLOADED is the index of the layer.
        // The WPARAM is dropped.
        window_ = win::CreateWindow([this](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM l) -> win::LRESULT {
            posted.push_back({msg, l});
            return 1;
        });
        setControlWindow(window_);
        savedTracksDir_ = mapSettings.defaultTracksDir;
        mapSettings.defaultTracksDir = dir_.path() + "/tracks";
        initLayer(gpsLayer);
        gpsLayer.tracks = {gpsTestTrack("first", 4, 1'780'000'000), gpsTestTrack("second", 6, 1'780'100'000),
            gpsTestTrack("third", 3, 1'780'200'000)};
        // The highlight on the second track lets a test see that a saved copy loses it while the
        // download keeps it.
        gpsLayer.tracks[1].list.selected = 1;
        gpsLayer.waypoints = {gpsTestWaypoint("Hut")};
    }
    void TearDown() override
    {
        for (const std::string& path : loadedByTest)
            removeLayer(path);
        freeLayer(gpsLayer);
        gpsLayer.tracks.clear();
        gpsLayer.waypoints.clear();
        // Messages still queued are delivered while the window and its handler exist; only then is
        // the control window unset and destroyed.
        win::PumpMessages();
        setControlWindow(0);
        win::DestroyWindow(window_);
        mapSettings.defaultTracksDir = savedTracksDir_;
        xferProgress = 0;
    }
    // Stores the request, runs it to its end on this thread and then pumps, so the posted messages
    // are in posted when it returns. The path is noted whether or not the job loads a layer, so
    // TearDown also asks to remove paths that were never loaded.
    void runJob(int16_t job, int16_t port, const std::string& path, int16_t kind)
    {
        ASSERT_EQ(setGpsJob(job, port, path, kind, 1, false, false, false), 0);
        loadedByTest.push_back(path);
        runGpsJob();
        win::PumpMessages();
    }
    bool layerLoadedPosted(int index) const
    {
        for (const auto& [msg, l] : posted)
            if (msg == WM_LAYERLOADED && l == index)
                return true;
        return false;
    }

    testing_support::TempDir dir_;
    std::vector<std::pair<win::UINT, win::LPARAM>> posted;
    std::vector<std::string> loadedByTest;

private:
    win::HWND window_ = 0;
    std::string savedTracksDir_;
};

TEST_F(GpsJobs, SetGpsJobStoresTheJobClearsTheAbortAndRefusesOverlongNames)
{
    // An abort and a progress of 55 are left over on purpose, so that clearing them can be seen.
    jobFlags.gpsAbort = true;
    xferProgress = 55;
    ASSERT_EQ(setGpsJob(0, 3, "/data/ride.gpx", 2, 4, true, false, true), 0);
    EXPECT_FALSE(jobFlags.gpsAbort) << "a new job must not stop at once after an abort";
    EXPECT_EQ(xferProgress.load(), 0);
    const GpsJobRequest job = currentGpsJob();
    EXPECT_EQ(job.job, 0);
    EXPECT_EQ(job.port, 3);
    EXPECT_EQ(job.path, "/data/ride.gpx");
    EXPECT_EQ(job.kind, 2);
    EXPECT_EQ(job.baud, 4);
    EXPECT_TRUE(job.mergeActive);
    EXPECT_TRUE(job.mergeSaved);

    // The abort goes through the same function but only raises the flag; the stored request keeps
    // its path.
    EXPECT_EQ(setGpsJob(kGpsJobAbort, 0, "", 0, 0, false, false, false), 0);
    EXPECT_TRUE(jobFlags.gpsAbort);
    EXPECT_EQ(currentGpsJob().path, "/data/ride.gpx") << "an abort stores no job";

    // The limit is inclusive: a path of exactly kGpsJobMaxPath characters is accepted, and one
    // more is refused with -1 and a negative progress.
    EXPECT_EQ(setGpsJob(1, 0, std::string(kGpsJobMaxPath, 'a'), 0, 0, false, false, false), 0);
    EXPECT_EQ(setGpsJob(1, 0, std::string(kGpsJobMaxPath + 1, 'a'), 0, 0, false, false, false), -1);
    EXPECT_LT(xferProgress.load(), 0);
    EXPECT_EQ(currentGpsJob().path.size(), kGpsJobMaxPath) << "a refused job leaves the last one";
}

// The codes do not rise with the rates: 3 is 38400 and 4 is 19200. Codes outside the table, here 7
// and -1, fall back to 4800, the same rate as code 1.
TEST(GpsJobBaud, CodesGiveTheirRates)
{
    const std::pair<int16_t, int> cases[] = {
        {0, 1200}, {1, 4800}, {2, 9600}, {3, 38400}, {4, 19200}, {5, 57600}, {6, 115200}, {7, 4800}, {-1, 4800}};
    for (const auto& [code, rate] : cases)
        EXPECT_EQ(gpsBaudRate(code), rate) << "code " << code;
}

// gpsSaveBackupPath takes only the file name from the save path and looks for a free name in the
// backup folder under the tracks folder.
TEST(GpsSaveBackup, EachExistingBackupAddsNewBeforeTheExtension)
{
    testing_support::TempDir dir;
    const std::string tracks = dir.path();
    fs::create_directories(tracks + "/backup");
    struct Case {
        std::vector<std::string> existing;
        std::string save;
        std::string backup;
    };
    // In the third case ride.gpx and ride-new.gpx are both taken, so "-new" is added twice. The
    // fourth shows that the extension is kept as it is, the last that a path without a folder
    // works.
    const Case cases[] = {
        {{}, "/x/ride.gpx", "ride.gpx"},
        {{"ride.gpx"}, "/x/ride.gpx", "ride-new.gpx"},
        {{"ride.gpx", "ride-new.gpx"}, "/x/ride.gpx", "ride-new-new.gpx"},
        {{"ride.tcx"}, "/y/ride.tcx", "ride-new.tcx"},
        {{}, "plain.gpx", "plain.gpx"},
    };
    for (const Case& c : cases) {
        for (const std::string& name : c.existing)
            std::ofstream(tracks + "/backup/" + name) << "x";
        EXPECT_EQ(gpsSaveBackupPath(tracks, c.save), tracks + "/backup/" + c.backup) << c.save;
        // Removed again so that the next case meets only its own files.
        for (const std::string& name : c.existing)
            fs::remove(tracks + "/backup/" + name);
    }
}

TEST_F(GpsJobs, WholeSaveWritesTheBackupLoadsTheFileAndKeepsTheDownload)
{
    const std::string save = dir_.path() + "/ride.gpx";
    fs::create_directories(dir_.path() + "/tracks/backup");
    // Two earlier backups hold the first two names, so this save's backup must come out as
    // ride-new-new.gpx.
    std::ofstream(dir_.path() + "/tracks/backup/ride.gpx") << "old";
    std::ofstream(dir_.path() + "/tracks/backup/ride-new.gpx") << "old";

    // Port 0 saves the whole download, in contrast to port -1, which picks a single track.
    runJob(kGpsJobSaveDownload, 0, save, 0);

    EXPECT_TRUE(fs::exists(dir_.path() + "/tracks/backup/ride-new-new.gpx"));
    EXPECT_TRUE(fs::exists(save));
    const int index = findLayerByPath(save.c_str());
    ASSERT_GE(index, 0);
    EXPECT_TRUE(layerLoadedPosted(index));
    EXPECT_EQ(layers[static_cast<size_t>(index)].numTracks(), 3);
    EXPECT_EQ(layers[static_cast<size_t>(index)].numWaypoints(), 1);
    EXPECT_EQ(gpsLayer.numTracks(), 3) << "the download stays listed";
    EXPECT_GE(xferProgress.load(), 0);
}

TEST_F(GpsJobs, OneTrackSaveLoadsACopyOfThatTrackWithTheWaypoints)
{
    const std::string save = dir_.path() + "/one.gpx";
    // With port -1 the receiver kind is read as a track index counted from zero, so 1 means
    // "second".
    runJob(kGpsJobSaveDownload, -1, save, 1);

    const int index = findLayerByPath(save.c_str());
    ASSERT_GE(index, 0);
    Layer& loaded = layers[static_cast<size_t>(index)];
    ASSERT_EQ(loaded.numTracks(), 1);
    EXPECT_EQ(loaded.tracks[0].name, "second");
    // The highlight is cleared in the copy only; the download's own track is checked below.
    EXPECT_EQ(loaded.tracks[0].list.selected, 0);
    EXPECT_EQ(loaded.numWaypoints(), 1);
    ASSERT_EQ(gpsLayer.numTracks(), 3);
    EXPECT_EQ(gpsLayer.tracks[1].list.selected, 1) << "the download keeps its highlight";

    // The loaded copy owns its waypoints: clearing the download leaves them intact.
    freeLayer(gpsLayer);
    // The waypoints are dropped before the loaded copy's name is read, so a name still shared with
    // the download would show up here.
    gpsLayer.waypoints.clear();
    EXPECT_EQ(std::string(loaded.waypoints[0].name.view()), "Hut");
}

// A download the file system refuses is not lost: it stays loaded under the name chosen, marked
// unsaved and announced, the user told why; the job reports the failure. The backup, a copy
// beside the tracks, is kept all the same.
TEST_F(GpsJobs, ADownloadThatCannotBeWrittenStaysLoadedUnsavedAndSaysWhy)
{
    ScriptedHost host;
    setHostServices(&host);
    // A plain file where a folder is needed makes the write fail whatever rights the user has,
    // unlike a folder made read-only.
    std::ofstream(dir_.path() + "/blocker") << "a file, not a folder";
    const std::string save = dir_.path() + "/blocker/ride.gpx";
    const size_t before = layers.size();
    runJob(kGpsJobSaveDownload, 0, save, 0);
    // The services point at a local object, so they are unset before the first ASSERT, which could
    // otherwise leave the test with the pointer still in place.
    setHostServices(nullptr);
    EXPECT_LT(xferProgress.load(), 0);
    const int index = findLayerByPath(save.c_str());
    // The layer is added at the end, so its index equals the number of layers before the job.
    ASSERT_EQ(index, static_cast<int>(before)) << "the download is kept";
    EXPECT_EQ(layers[static_cast<size_t>(index)].numTracks(), 3);
    EXPECT_EQ(layers[static_cast<size_t>(index)].modified, 1);
    EXPECT_TRUE(layerLoadedPosted(index));
    ASSERT_EQ(host.boxes.size(), 1u);
    // The reason is the system's text for ENOTDIR, since a component of the path is not a folder.
    EXPECT_EQ(host.boxes[0].text, "Error writing to \"" + save + "\": Not a directory");
    EXPECT_EQ(host.boxes[0].style, static_cast<unsigned>(MB_OK | MB_ICONERROR));
    EXPECT_TRUE(fs::exists(mapSettings.defaultTracksDir + "/backup/ride.gpx"));
    EXPECT_FALSE(fs::exists(save));
}

TEST_F(GpsJobs, SavesOfNoDownloadedTrackAnnounceNothingAndReportTheFailure)
{
    struct Case {
        const char* what;
        int16_t port;
        int16_t kind;
        std::string save;
    };
    // The download has tracks 0 to 2, so 3 is the first index past it and -1 the first below it.
    const Case cases[] = {
        {"track index past the download", -1, 3, dir_.path() + "/none.gpx"},
        {"negative track index", -1, -1, dir_.path() + "/none.gpx"},
    };
    for (const Case& c : cases) {
        // The fixture gathers messages over the whole test, so they are cleared before each case.
        posted.clear();
        const size_t before = layers.size();
        runJob(kGpsJobSaveDownload, c.port, c.save, c.kind);
        EXPECT_LT(xferProgress.load(), 0) << c.what;
        EXPECT_EQ(layers.size(), before) << c.what;
        // A layer loaded by mistake would get the index before, the next free one.
        EXPECT_FALSE(layerLoadedPosted(static_cast<int>(before))) << c.what;
    }
    EXPECT_EQ(gpsLayer.numTracks(), 3);
}

TEST_F(GpsJobs, FolderImportKeepsTheFilesInsideTheAgeWindow)
{
    const std::string folder = dir_.path() + "/Garmin/History";
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    struct File {
        const char* name;
        int64_t start;
        std::chrono::hours age;
    };
    // The ages lie on both sides of the limits that the options set, and the upper-case extension
    // checks that case does not matter. The age is that of the file and has nothing to do with the
    // track's own times.
    const File files[] = {
        {"RECENT.GPX", 1'790'000'000, std::chrono::hours(2)},
        {"thirteen-days.gpx", 1'789'000'000, std::chrono::hours(13 * 24)},
        {"fifteen-days.gpx", 1'788'000'000, std::chrono::hours(15 * 24)},
    };
    for (const File& f : files) {
        Layer one;
        initLayer(one);
        one.tracks = {gpsTestTrack(f.name, 3, f.start)};
        const std::string path = folder + "/" + f.name;
        ASSERT_EQ(writeTrack_GPX(path, one), 0);
        // Set after the file is written, because writing it would make it new again.
        fs::last_write_time(path, now - f.age);
    }
    std::ofstream(folder + "/notes.txt") << "not a track file";

    struct Case {
        int16_t option;
        int tracks;
    };
    // The option travels in the port argument. 0 takes all three files, 1 only the two-hour-old
    // one, and 2 also the one of thirteen days but not the one of fifteen.
    const Case cases[] = {{0, 3}, {1, 1}, {2, 2}};
    for (const Case& c : cases) {
        initLayer(gpsLayer);
        // An import adds to the download, so tracks from the case before would spoil the count.
        gpsLayer.tracks.clear();
        runJob(kGpsJobImportFolder, c.option, folder, 0);
        EXPECT_EQ(gpsLayer.numTracks(), c.tracks) << "option " << c.option;
        EXPECT_EQ(xferProgress.load(), 100);
        // A directory is listed in no fixed order, so the rising start times show that the import
        // sorts. The comparison is strict because the three starts differ.
        for (size_t i = 1; i < gpsLayer.tracks.size(); ++i)
            EXPECT_LT(gpsLayer.tracks[i - 1].list.points[0].time, gpsLayer.tracks[i].list.points[0].time)
                << "tracks join in time order";
        for (const Track& t : gpsLayer.tracks)
            EXPECT_EQ(fs::path(t.sourceFile).parent_path(), fs::path(folder));
    }
    // The track files lie two levels down in Garmin/History, so this also shows that the import
    // does not search subfolders.
    EXPECT_EQ(ImportDeviceFolder(dir_.path(), gpsLayer, 0, false), -1) << "a folder without track files";
}

TEST_F(GpsJobs, MagellanJobsReportTheirFailureAndLoadNothing)
{
    const size_t before = layers.size();
    const std::vector<std::string> savedPaths = serial::serialPortPaths();
    // Opening the port fails, so each job has to report a failure without any receiver at hand.
    serial::setSerialPortPaths({dir_.path() + "/no-such-port"});
    for (int16_t job : {0, 1, 4}) {
        runJob(job, 1, "", port::kMagellan);
        EXPECT_LT(xferProgress.load(), 0) << "job " << job;
        EXPECT_FALSE(gpsJob.livePositionActive);
    }
    serial::setSerialPortPaths(savedPaths);
    EXPECT_EQ(layers.size(), before);
    for (const auto& [msg, l] : posted)
        EXPECT_NE(msg, static_cast<win::UINT>(WM_LAYERLOADED)) << "layer " << l;
}

// The host's review of a download: the list, deleting, merging, highlighting and freeing.
class DownloadedTrackList : public ::testing::Test {
protected:
    void SetUp() override
    {
        initLayer(gpsLayer);
        // Track 1 has 100 points and the others 50, so a merge shows in the counts. The starts are
        // 5000 seconds apart and the longest track lasts 990, so no two overlap in time.
        for (int i = 0; i < 5; ++i)
            gpsLayer.tracks.push_back(
                gpsTestTrack("t" + std::to_string(i), i == 1 ? 100 : 50, 1'780'000'000 + i * 5000));
        // One track is marked as the active log and one as having heart rates, the two properties
        // that change how the list shows a track.
        gpsLayer.tracks[0].list.activeLog = 1;
        gpsLayer.tracks[3].list.hasHr = 1;
    }
    void TearDown() override
    {
        listDownloadedTracks(6, 0);
        gpsJob.gpsTransferActive = false;
    }
    // Operation 0 sends one event per row. The sink is cleared first, so only this listing is
    // counted, and events of other kinds are skipped.
    std::vector<int16_t> listedNumbers()
    {
        sink.clear();
        EXPECT_EQ(listDownloadedTracks(0, 0), 0);
        std::vector<int16_t> numbers;
        for (const EngineEvent& e : sink.events)
            if (e.id == EventId::returnDLTrack)
                numbers.push_back(std::get<int16_t>(e.args[0]));
        return numbers;
    }
    testing_support::RecordingSink sink;
};

TEST_F(DownloadedTrackList, FillListsEachTrackWithItsSourceAndOffersTcxForSensorTracks)
{
    // Track 3 has heart rates and gets two rows: -3 for the TCX offer, then the ordinary 3.
    EXPECT_EQ(listedNumbers(), (std::vector<int16_t>{0, 1, 2, -3, 3, 4}));
    EXPECT_TRUE(gpsJob.gpsTransferActive);
    const EngineEvent& first = sink.events[0];
    // 50 points at 10-second steps span 49 * 10 = 490 seconds, which is 8 minutes and 10 seconds.
    EXPECT_EQ(std::get<std::string>(first.args[2]), "0:08:10");
    EXPECT_EQ(std::get<int32_t>(first.args[4]), 50);
    EXPECT_EQ(std::get<std::string>(first.args[5]), "Active Log");
    EXPECT_EQ(std::get<std::string>(sink.events[1].args[5]), "Saved Tracks");
}

TEST_F(DownloadedTrackList, DeletedTracksDropOutAndMergingJoinsTheSourceAsANewSegment)
{
    EXPECT_EQ(listDownloadedTracks(1, 2), 0);
    // After track 2 is deleted the plain numbers close up to 0 to 3, while the sensor row is still
    // -3.
    EXPECT_EQ(listedNumbers(), (std::vector<int16_t>{0, 1, -3, 2, 3}));

    // A merge takes two calls: operation 2 chooses the track that receives, operation 3 names the
    // one to join to it. Here track 1's 100 points go behind the 50 of track 0.
    EXPECT_EQ(listDownloadedTracks(2, 0), 0);
    EXPECT_EQ(listDownloadedTracks(3, 1), 0);
    ASSERT_EQ(gpsLayer.tracks[0].list.count(), 150);
    // Point 50 is the first one that came from track 1. The new-segment mark keeps a line from
    // being drawn across the gap.
    EXPECT_EQ(gpsLayer.tracks[0].list.points[50].newSegment, 1);
    EXPECT_EQ(gpsLayer.tracks[1].list.count(), 0);
    EXPECT_EQ(listDownloadedTracks(3, 0), -1) << "a track merged onto itself would be emptied";
    EXPECT_EQ(gpsLayer.tracks[0].list.count(), 150);
    // Three tracks still have points, and the one with heart rates takes two rows, which makes
    // four.
    EXPECT_EQ(listedNumbers().size(), 4u);
}

TEST_F(DownloadedTrackList, IndexChecksAndHighlights)
{
    struct Case {
        int16_t op;
        int32_t track;
        int32_t result;
    };
    // The tracks are 0 to 4, so 5 is already out of range. Operation 9 does nothing: it gives 0
    // for a good index and -1 for a bad one, so the index is checked even then.
    const Case cases[] = {{4, 5, -1}, {4, -1, -1}, {1, 5, -1}, {2, 7, -1}, {9, 0, 0}, {9, 5, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(listDownloadedTracks(c.op, c.track), c.result) << "op " << c.op << " track " << c.track;
    EXPECT_EQ(gpsLayer.numTracks(), 5) << "refused ops change nothing";

    gpsLayer.tracks[2].list.selected = 1;
    // Index 99 is refused, yet the highlight set above is gone.
    EXPECT_EQ(listDownloadedTracks(5, 99), -1);
    EXPECT_EQ(gpsLayer.tracks[2].list.selected, 0) << "op 5 clears before the index check";

    // Operation 6 frees the whole download and ignores the index, so 99 is accepted here.
    EXPECT_EQ(listDownloadedTracks(6, 99), 0);
    EXPECT_EQ(gpsLayer.numTracks(), 0);
    EXPECT_FALSE(gpsJob.gpsTransferActive);
}

} // namespace
} // namespace terrakit
