// The download layer as the merge dialog works on it, through the control: a receiver folder
// read with its age options, a folder without track files, merged point counts, and a save
// named in capitals.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "terrakit/control/gps_jobs.h"
#include "terrakit/control/worker_threads.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/map_settings.h"

#include "tests/support/control_host.h"
#include "tests/terrakit/devices/device_test_tracks.h"

namespace terrakit {
namespace {

namespace fs = std::filesystem;
using com::Variant;

constexpr com::DISPID kDlGetXferProgress = 21, kDlGpsComm = 38, kDlRequestDLTracks = 66, kDlAddDLTracks = 111;
constexpr com::DISPID kDlReturnDLTrackEvent = 25;

// Runs each test against the process-wide download layer, worker threads and map settings. Because
// these outlive a test, SetUp and TearDown both empty the layer, and the tracks folder is put back
// at the end.
class DownloadLayerThroughTheControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        jobFlags.gpsAbort = false;
        savedTracksDir_ = mapSettings.defaultTracksDir;
        mapSettings.defaultTracksDir = dir_.path() + "/tracks";
        ASSERT_TRUE(InitThreads());
        discard();
    }
    void TearDown() override
    {
        // Closing comes first: the workers must have ended, as the next line checks, before the
        // layers and settings they use are taken apart.
        host.close();
        EXPECT_EQ(runningWorkerCount(), 0);
        for (const std::string& path : loaded)
            removeLayer(path);
        discard();
        mapSettings.defaultTracksDir = savedTracksDir_;
        xferProgress = 0;
    }
    void discard()
    {
        // Takes sceneLock itself, so the tests call it outside their own guarded blocks.
        EngineGuard guard(sceneLock);
        freeLayer(gpsLayer);
        gpsLayer.tracks.clear();
        gpsLayer.waypoints.clear();
    }
    int16_t progress()
    {
        com::ScopedVariant result;
        EXPECT_EQ(host.call(kDlGetXferProgress, {}, result.get()), com::S_OK);
        return result->i2;
    }
    // Pumps the window messages before each check, so work posted to this thread can run while the
    // test waits. 12000 rounds of 5 ms give at least 60 seconds; after that it returns false and
    // leaves the caller to fail.
    template <typename Done>
    bool pumpUntil(Done done)
    {
        for (int i = 0; i < 12000; ++i) {
            win::PumpMessages();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void request(int command, int track)
    {
        ASSERT_EQ(
            host.call(kDlRequestDLTracks, {Variant::fromI2(static_cast<int16_t>(command)), Variant::fromI4(track)}),
            com::S_OK);
    }
    // Reads the folder into the download layer; the progress the job ends with.
    int16_t addFolder(const std::string& folder, int option)
    {
        shelltest::Bstr path(folder);
        // A 100 left by an earlier job would otherwise end the wait below before this job has
        // begun.
        xferProgress = 0;
        EXPECT_EQ(host.call(kDlAddDLTracks, {path.arg(), Variant::fromI2(static_cast<int16_t>(option))}), com::S_OK);
        int16_t last = 0;
        // 100 means finished and a negative value means failed; both end the wait, and the caller
        // compares which one it was.
        EXPECT_TRUE(pumpUntil([&] {
            last = progress();
            return last == 100 || last < 0;
        })) << "the job never ends";
        return last;
    }
    // The rows the list command sends: (number, points, source).
    std::vector<std::tuple<int, int, std::string>> rows()
    {
        // Drops the events fired so far, so only those raised by the list request are gathered.
        // Events whose number is negative are not rows and are left out.
        host.sink.take();
        request(0, 0);
        std::vector<std::tuple<int, int, std::string>> all;
        for (const auto& fired : host.sink.take())
            if (fired.id == kDlReturnDLTrackEvent && std::get<int16_t>(fired.args.at(0)) >= 0)
                all.emplace_back(std::get<int16_t>(fired.args.at(0)), std::get<int32_t>(fired.args.at(4)),
                    std::get<std::string>(fired.args.at(5)));
        return all;
    }
    // A file of one track of `points` points starting at `start`, last written `age` ago.
    std::string trackFile(const std::string& name, int points, int64_t start, std::chrono::hours age)
    {
        const std::string path = dir_.path() + "/device/" + name;
        fs::create_directories(dir_.path() + "/device");
        Layer one;
        initLayer(one);
        one.tracks = {testing::deviceTestTrack(name, points, start)};
        EXPECT_EQ(writeTrack_GPX(path, one), 0);
        // Set after the writing, which would itself stamp the file with the present time. The age
        // options go by this time, while `start` only sets the times inside the track.
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
        return path;
    }

    testing_support::TempDir dir_;
    shelltest::ControlHost host;
    std::vector<std::string> loaded;
    std::string savedTracksDir_;
};

TEST_F(DownloadLayerThroughTheControl, TheAgeOptionsTakeTheFilesWrittenWithinTheirWindowsInStartOrder)
{
    const std::string hour = trackFile("hour.gpx", 3, 1'790'300'000, std::chrono::hours(1));
    const std::string day = trackFile("day.gpx", 4, 1'790'100'000, std::chrono::hours(24));
    const std::string days = trackFile("days.gpx", 5, 1'790'200'000, std::chrono::hours(24 * 3));
    const std::string month = trackFile("month.gpx", 6, 1'790'000'000, std::chrono::hours(24 * 30));
    std::ofstream(dir_.path() + "/device/notes.txt") << "not a track";
    struct Case {
        int option;
        std::vector<std::tuple<int, int, std::string>> listed;
    };
    // Option 1 takes the files 1 and 24 hours old, option 2 adds the one 72 hours old, and option
    // 0 takes the 30-day one as well. Rows follow the track's start, not the file's age: day
    // starts at 1'790'100'000, before days at 1'790'200'000, though it was written later. The text
    // file is never listed.
    const Case cases[] = {
        {1, {{0, 4, day}, {1, 3, hour}}},
        {2, {{0, 4, day}, {1, 5, days}, {2, 3, hour}}},
        {0, {{0, 6, month}, {1, 4, day}, {2, 5, days}, {3, 3, hour}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Without this the rows of the previous option would still be in the layer.
        discard();
        EXPECT_EQ(addFolder(dir_.path() + "/device", c.option), 100);
        EXPECT_EQ(rows(), c.listed);
    }
}

TEST_F(DownloadLayerThroughTheControl, AFolderWithoutTrackFilesEndsWithNoTracks)
{
    fs::create_directories(dir_.path() + "/empty");
    std::ofstream(dir_.path() + "/empty/readme.txt") << "nothing here";
    EXPECT_EQ(addFolder(dir_.path() + "/empty", 0), 100);
    EXPECT_TRUE(rows().empty());
    // A folder that does not exist ends like an empty one, at 100 with no rows, not with a
    // negative progress.
    EXPECT_EQ(addFolder(dir_.path() + "/missing", 0), 100);
    EXPECT_TRUE(rows().empty());
}

TEST_F(DownloadLayerThroughTheControl, MergedTracksHoldTheSumOfTheirPointsAndRemovedOnesGo)
{
    {
        EngineGuard guard(sceneLock);
        initLayer(gpsLayer);
        for (int i = 0; i < 5; ++i)
            gpsLayer.tracks.push_back(
                testing::deviceTestTrack("t" + std::to_string(i), 3 + i, 1'790'000'000 + i * 10'000));
    }
    // Rows 2, 4 and 5 merged (tracks 1, 3 and 4), then row 1 removed.
    request(2, 1);
    // Command 2 names the track that receives, and each command 3 appends one more to it. The
    // numbers stay those of the original list until it is listed again: 4 still means the fifth
    // track after 3 has been merged.
    request(3, 3);
    request(3, 4);
    auto listed = rows();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(std::get<1>(listed[0]), 3);
    // The tracks hold 3, 4, 5, 6 and 7 points, so the merged one has 17 and keeps its place
    // between the other two.
    EXPECT_EQ(std::get<1>(listed[1]), 4 + 6 + 7);
    EXPECT_EQ(std::get<1>(listed[2]), 5);
    {
        EngineGuard guard(sceneLock);
        const std::vector<TrackPoint>& merged = gpsLayer.tracks[1].list.points;
        // Points 0 to 3 are the receiving track's own, 4 to 9 come from track 3 and 10 to 16 from
        // track 4, so the appended parts begin at 4 and 10.
        EXPECT_EQ(merged[4].newSegment, 1) << "a break before each appended part";
        EXPECT_EQ(merged[10].newSegment, 1);
        // Track 4 starts 40'000 seconds after the first, and its seventh point lies six steps of
        // 10 seconds later.
        EXPECT_EQ(merged.back().time, 1'790'000'000 + 4 * 10'000 + 6 * 10);
    }
    request(1, 0);
    listed = rows();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(std::get<1>(listed[0]), 17);
}

TEST_F(DownloadLayerThroughTheControl, ASaveNamedInCapitalsIsWrittenAsTcx)
{
    {
        // The guard ends with this block, before the save is requested, because the job needs the
        // same lock on its own thread.
        EngineGuard guard(sceneLock);
        initLayer(gpsLayer);
        gpsLayer.tracks = {testing::deviceTestTrack("ride", 4, 1'790'000'000)};
    }
    const std::string path = dir_.path() + "/RIDE.TCX";
    // Noted before the save, so that TearDown removes the loaded layer even if a check below ends
    // the test early.
    loaded.push_back(path);
    shelltest::Bstr file(path);
    ASSERT_EQ(host.call(kDlGpsComm,
                  {Variant::fromI2(5), Variant::fromI2(-1), Variant::fromI2(0), Variant::fromI2(-1), file.arg(),
                      Variant::fromBool(false), Variant::fromBool(false), Variant::fromBool(false)}),
        com::S_OK);
    // The job adds the layer on the GPS thread under the scene lock; the list is read under it too.
    ASSERT_TRUE(pumpUntil([&] {
        // The file alone is not enough, since it exists from the moment it is created; finding its
        // layer shows that the job has written and loaded it.
        EngineGuard guard(sceneLock);
        return fs::exists(path) && findLayerByPath(path.c_str()) >= 0;
    })) << "the saved file was never loaded";
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The contents decide: the capital extension must choose the TCX writer, and no GPX root
    // element may appear.
    EXPECT_NE(text.find("TrainingCenterDatabase"), std::string::npos);
    EXPECT_EQ(text.find("<gpx"), std::string::npos);
}

} // namespace
} // namespace terrakit
