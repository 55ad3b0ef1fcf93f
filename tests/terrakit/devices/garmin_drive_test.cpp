/*
 * Runs the import from and upload to mounted volumes against a directory tree in a temporary
 * folder. SetUp builds the volume, registers its parent as the mount root and installs doubles for
 * the description reader and the host services; the tests then lay out files and call
 * FindGarminDrive, WriteGarminDrive or the transfers above them. Results are read from the return
 * code, the layer, the message boxes the host recorded and the files left on disk. The mount
 * roots, reader, host and gpsJob.dataKind are shared by the process, so TearDown puts them back.
 */
#include "terrakit/devices/garmin_drive.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "platform/serial/serial_port.h"

#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/device_folder.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/formats/tcx_reader.h"

#include "tests/support/recording_sink.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/terrakit/devices/device_test_tracks.h"

namespace terrakit {
namespace {

namespace fs = std::filesystem;

// A later start gives later point times, which is what lets the import test check the order of
// tracks.
Layer driveTestLayer(const std::string& trackName, int64_t start)
{
    Layer layer;
    initLayer(layer);
    layer.tracks.push_back(testing::deviceTestTrack(trackName, 3, start));
    return layer;
}

// A mount root holding one volume "EDGE"; its device description names the folders the test sets
// in `description` (the reader of the description itself is a double: it answers those folders
// for any description file present on the volume).
class GarminVolume : public ::testing::Test {
protected:
    // Builds the volume before the hooks are set. dataKind starts at 1, which moves tracks; the
    // tests that move waypoints set it to 0 themselves.
    void SetUp() override
    {
        savedKind_ = gpsJob.dataKind;
        gpsJob.dataKind = 1;
        root = dir_.path() + "/media";
        volume = root + "/EDGE";
        // Lies beside the mount root, not under it, so whatever turns up from here was reached by
        // leaving the volume.
        outside = dir_.path() + "/outside";
        fs::create_directories(volume + "/Garmin");
        fs::create_directories(outside);
        setRemovableMountRoots({root});
        // The folders are looked up when the reader is called, so describe() may run after SetUp
        // and may change them between two calls in one test. While no description file exists the
        // answer is -1, and the import has to fall back on its usual folders.
        setGarminDeviceReader([this](const std::string& path, GarminDeviceFolders& folders) {
            if (!fs::exists(path))
                return -1;
            folders = description;
            return 0;
        });
        setHostServices(&host);
        initLayer(layer);
    }
    // The reader holds this fixture's address and the host is one of its members, so both hooks
    // must be withdrawn before the fixture is destroyed.
    void TearDown() override
    {
        setHostServices(nullptr);
        setRemovableMountRoots({});
        setGarminDeviceReader(nullptr);
        gpsJob.dataKind = savedKind_;
    }
    // Writing the file is what makes the reader answer; its content is not parsed. A second call
    // overwrites the file and replaces both folders, which the tests that loop over cases rely on.
    void describe(const std::string& fromDevice, const std::string& toDevice)
    {
        std::ofstream(volume + "/Garmin/GarminDevice.xml") << "<Device/>";
        description.fromDevice = fromDevice;
        description.toDevice = toDevice;
    }
    // A track file written `age` ago: GPX, TCX or, for ".fit", the FIT fixture.
    void trackFile(const std::string& path, std::chrono::hours age, int64_t start = 1'790'000'000)
    {
        // Missing parents are made here, so a test can name a folder such as GARMIN/HISTORY
        // without preparing it. The ASSERTs below leave only this helper when they fail, not the
        // test that called it.
        fs::create_directories(fs::path(path).parent_path());
        // The track is named after its file, so trackNames() shows which file an imported GPX or
        // TCX track came from.
        const std::string name = fs::path(path).filename().string();
        const Layer one = driveTestLayer(name, start);
        // The FIT branch copies a fixed recording, so start and the track name have no effect on
        // it; only its age can be chosen.
        if (path.ends_with(".fit"))
            fs::copy_file(
                testing_support::sourcePath("tests/terrakit/formats/data/fit/ten-records-12-byte-header.fit"), path);
        else if (path.ends_with(".tcx"))
            ASSERT_EQ(writeTrack_TCX(path, false, one), 0);
        else
            ASSERT_EQ(writeTrack_GPX(path, one), 0);
        // Has to come last: writing or copying the file would set a new modification time and undo
        // the age.
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    }
    std::vector<std::string> trackNames() const
    {
        std::vector<std::string> names;
        for (const Track& t : layer.tracks)
            names.push_back(t.name);
        return names;
    }

    testing_support::TempDir dir_;
    std::string root, volume, outside;
    // What the reader double hands out; change it through describe(), which also creates the file
    // the reader looks for.
    GarminDeviceFolders description;
    ScriptedHost host;
    Layer layer;

private:
    // The kind found before the test, kept because gpsJob outlives the fixture.
    int16_t savedKind_ = 0;
};

// Both separators are accepted, and existing folders come back in the spelling they have on disk:
// GARMIN\gpx\archive becomes Garmin/GPX/Archive. A last part that does not exist yet, such as
// NewFiles, keeps the spelling it was given, so that an upload folder can still be named.
TEST_F(GarminVolume, FoldersJoinUnderTheRootInAnyLetterCaseAndNeverLeaveIt)
{
    fs::create_directories(volume + "/Garmin/GPX/Archive");
    // Two links that differ only in where they lead. The one to a folder on the volume is accepted
    // and returned under its own name, not its target's; the one leading out is refused, with or
    // without a further part behind it.
    fs::create_symlink(outside, volume + "/escape");
    fs::create_symlink(volume + "/Garmin/GPX", volume + "/inside");
    struct Case {
        const char* relative;
        std::string expected;
    };
    const Case cases[] = {
        {"Garmin\\GPX", volume + "/Garmin/GPX"},
        {"GARMIN\\gpx\\archive", volume + "/Garmin/GPX/Archive"},
        {"Garmin/GPX/", volume + "/Garmin/GPX"},
        {"", volume},
        {"Garmin\\NewFiles", volume + "/Garmin/NewFiles"},
        {"inside", volume + "/inside"},
        {"/etc", ""},
        {"\\etc", ""},
        {"C:\\Garmin", ""},
        {"..", ""},
        {"Garmin\\..\\..\\outside", ""},
        {"escape", ""},
        {"escape\\sub", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(volumePath(volume, c.relative), c.expected) << c.relative;
}

TEST_F(GarminVolume, TheDescribedFoldersAreAnnouncedFromTheGpsThreadAndImportedByAge)
{
    describe("Garmin\\Activities", "Garmin\\NewFiles");
    fs::create_directories(volume + "/Garmin/History");
    // Of the four files in Activities three are expected: recent.tcx, old.gpx in spite of its 30
    // days, and recent.fit at 2 hours. old.fit is 30 hours old and falls outside the 24 hour
    // window. old.gpx starts earlier than recent.tcx, so sorting by age of file or by time of
    // track gives different orders.
    trackFile(volume + "/Garmin/Activities/recent.tcx", std::chrono::hours(1), 1'790'000'000);
    trackFile(volume + "/Garmin/Activities/old.gpx", std::chrono::hours(24 * 30), 1'780'000'000);
    trackFile(volume + "/Garmin/Activities/recent.fit", std::chrono::hours(2));
    trackFile(volume + "/Garmin/Activities/old.fit", std::chrono::hours(30));
    trackFile(volume + "/Garmin/History/history.gpx", std::chrono::hours(1));

    testing_support::RecordingSink sink;
    // Starts at 1, a value the test does not accept, so the 0 checked below must come from the
    // call.
    int result = 1;
    std::thread gps([&] { result = FindGarminDrive(layer); });
    // The join comes before result, layer and the sink are read, since the other thread writes
    // them without a lock of its own here.
    gps.join();
    EXPECT_TRUE(sink.events.empty()) << "raised on another thread, the events wait for the control's window";
    // Delivers the waiting events on this thread; without it the list of paths below would stay
    // empty.
    win::PumpMessages();

    EXPECT_EQ(result, 0);
    // The order matters too: the Garmin folder first, then the usual folder that exists, and the
    // described folder last.
    std::vector<std::string> paths;
    for (const EngineEvent& e : sink.events) {
        EXPECT_EQ(e.id, EventId::returnRemoveableDrivePath);
        paths.push_back(std::get<std::string>(e.args.at(0)));
    }
    EXPECT_EQ(paths,
        (std::vector<std::string>{volume + "/Garmin", volume + "/Garmin/History", volume + "/Garmin/Activities"}))
        << "Archive does not exist and is not announced";
    // Mode 0 reads every GPX and TCX file; only FIT files keep the day's window.
    ASSERT_EQ(layer.numTracks(), 3);
    // Compares neighbours from the second track on. Equal times pass, and a track without points
    // would break the index, so the import must not deliver one here.
    for (size_t i = 1; i < layer.tracks.size(); ++i)
        EXPECT_LE(layer.tracks[i - 1].list.points[0].time, layer.tracks[i].list.points[0].time) << "in time order";
    // history.gpx is recent and its folder was announced, yet no track may come from it: being
    // announced does not mean being read.
    for (const Track& t : layer.tracks)
        EXPECT_EQ(fs::path(t.sourceFile).parent_path(), fs::path(volume + "/Garmin/Activities"));
    EXPECT_EQ(host.boxes.size(), 0u);
}

// A folder that holds track files counts as an answer even if their age rules them out. The result
// is then 0 with an empty layer and no message box, and the recent file in History stays unread.
TEST_F(GarminVolume, OldFitFilesAloneStopTheScanWithNothingImported)
{
    describe("Garmin\\Activities", "Garmin\\NewFiles");
    trackFile(volume + "/Garmin/Activities/old.fit", std::chrono::hours(30));
    trackFile(volume + "/Garmin/History/history.gpx", std::chrono::hours(1));
    EXPECT_EQ(FindGarminDrive(layer), 0);
    EXPECT_EQ(layer.numTracks(), 0) << "History is not read once the activities folder answered";
    EXPECT_EQ(host.boxes.size(), 0u);
}

TEST_F(GarminVolume, WithoutADescriptionTheUsualFoldersServeAndFoldersInAnyCaseAreFound)
{
    trackFile(volume + "/GARMIN/HISTORY/history.gpx", std::chrono::hours(1));
    // Takes away the empty folder SetUp made, so the upper-case one is the sole candidate. On a
    // case-sensitive file system the two are separate directories.
    fs::remove(volume + "/Garmin");
    EXPECT_EQ(FindGarminDrive(layer), 0);
    EXPECT_EQ(trackNames(), (std::vector<std::string>{"history.gpx"}));
}

TEST_F(GarminVolume, FoldersLeadingOffTheVolumeAreNotRead)
{
    // A readable, recent track that would appear in the layer if the absolute folder or the link
    // were followed.
    trackFile(outside + "/secret.gpx", std::chrono::hours(1));
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"a described folder with ..", [&] { describe("Garmin\\..\\..\\outside", "Garmin\\NewFiles"); }},
        {"an absolute described folder", [&] { describe(outside, "Garmin\\NewFiles"); }},
        {"a symlink in place of a usual folder", [&] { fs::create_symlink(outside, volume + "/Garmin/History"); }},
    };
    // The arrangements add up: the third case still has the absolute folder of the second in its
    // description and adds the link. Boxes and layer are cleared in between so that the counts
    // belong to one case.
    for (const Case& c : cases) {
        c.arrange();
        host.boxes.clear();
        initLayer(layer);
        EXPECT_EQ(FindGarminDrive(layer), -1) << c.what;
        EXPECT_EQ(layer.numTracks(), 0) << c.what;
        // Stops the test when the count is wrong, because boxes[0] is read next.
        ASSERT_EQ(host.boxes.size(), 1u) << c.what;
        EXPECT_EQ(host.boxes[0].text,
            "No valid garmin USB devices found.  Removable drive(s) found, but no GPX/TCX files were found.");
        EXPECT_EQ(host.boxes[0].title, "Mapwright");
        EXPECT_EQ(host.boxes[0].style, static_cast<unsigned>(MB_OK | MB_ICONWARNING));
    }
}

TEST_F(GarminVolume, WaypointsAreReadOnceAndFilesLeadingOffTheVolumeNotAtAll)
{
    // The described folder is the usual waypoint folder: its file is read once.
    describe("Garmin\\GPX", "Garmin\\NewFiles");
    // Switches the import from tracks to waypoints; TearDown restores the earlier kind.
    gpsJob.dataKind = 0;
    Layer marks;
    initLayer(marks);
    for (const char* name : {"SPRING", "PEAK"}) {
        Waypoint& w = marks.waypoints.emplace_back();
        initWaypoint(w);
        w.name = name;
        w.position.lat = 45.0;
        w.position.lon = -111.0;
    }
    fs::create_directories(volume + "/Garmin/GPX");
    ASSERT_EQ(writeTrack_GPX(volume + "/Garmin/GPX/Waypoints.gpx", marks), 0);
    // A file in the folder that is a link to one outside the volume.
    ASSERT_EQ(writeTrack_GPX(outside + "/secret.gpx", marks), 0);
    // The linked file holds the same two marks as Waypoints.gpx. The comparison below expects
    // SPRING and PEAK once each, in file order, so it covers both a second reading of the folder
    // and a followed link.
    fs::create_symlink(outside + "/secret.gpx", volume + "/Garmin/GPX/secret.gpx");

    EXPECT_EQ(FindGarminDrive(layer), 0);
    std::vector<std::string> names;
    for (const Waypoint& w : layer.waypoints)
        names.push_back(w.name.str());
    EXPECT_EQ(names, (std::vector<std::string>{"SPRING", "PEAK"}));
}

// With no volume at all both directions return -1 silently. That differs from a volume without
// usable folders, where the same result comes with a message box.
TEST_F(GarminVolume, WithoutVolumesNothingIsFoundAndNothingShown)
{
    setRemovableMountRoots({dir_.path() + "/no-such-root"});
    EXPECT_EQ(FindGarminDrive(layer), -1);
    Layer upload = driveTestLayer("ride", 1'790'000'000);
    EXPECT_EQ(WriteGarminDrive(upload, false), -1);
    EXPECT_TRUE(host.boxes.empty());
}

// A chosen port with nothing behind it: the transfers read and write a mounted unit instead, and
// the log names the port and says so.
TEST_F(GarminVolume, APortWithoutADeviceLeavesTheWorkToTheVolumeAndTheLogSaysSo)
{
    describe("Garmin\\Activities", "Garmin\\NewFiles");
    fs::create_directories(volume + "/Garmin/NewFiles");
    trackFile(volume + "/Garmin/Activities/ride.gpx", std::chrono::hours(1));
    const std::string missing = dir_.path() + "/ttyS1";
    const std::vector<std::string> savedPaths = serial::serialPortPaths();
    // The list has one entry, so port 1 names a path that does not exist and port 2 has no entry
    // at all. That is why the log is expected to word the two cases differently.
    serial::setSerialPortPaths({missing});
    const std::string log = dir_.path() + "/Mapwright.log";
    ASSERT_TRUE(initLogFile(log));

    EXPECT_EQ(GarminDownloadTracks(1, layer, false, false, false), 0);
    EXPECT_EQ(xferProgress.load(), 100);
    Layer ride = driveTestLayer("ride", 1'790'000'000);
    // Ends in Ride.gpx, the name the upload is expected to have on the volume.
    ride.path = dir_.path() + "/Ride.gpx";
    EXPECT_EQ(GarminUploadTracks(2, ride, false, false), 0);
    EXPECT_EQ(xferProgress.load(), 100);

    // Closed before it is read back, so the check does not depend on when lines reach the disk.
    closeLogFile();
    serial::setSerialPortPaths(savedPaths);
    EXPECT_EQ(trackNames(), std::vector<std::string>{"ride.gpx"});
    EXPECT_TRUE(fs::exists(volume + "/Garmin/NewFiles/Ride.gpx"));
    const std::string written = testing_support::readFile(log);
    // The later entries are spelled out as std::string because the loop's list needs a single
    // element type and the first entry is already one. The search finds each line anywhere in the
    // log, so their order is not checked.
    for (const std::string& line : {"Port 1 (" + missing + ") has no device\n",
             std::string("No Garmin unit on port 1: a Garmin volume is used instead\n"),
             std::string("No serial device for port 2\n"),
             std::string("No Garmin unit on port 2: a Garmin volume is used instead\n")})
        EXPECT_NE(written.find(line), std::string::npos) << line;
}

// The import alone never says it is done: the host lists the download once the progress is 100,
// which the caller sets when it has put what was read where the host reads it.
TEST_F(GarminVolume, AFolderImportLeavesTheLastStepOfTheProgressToItsCaller)
{
    trackFile(volume + "/Garmin/Activities/ride.gpx", std::chrono::hours(1));
    trackFile(volume + "/Garmin/Activities/walk.gpx", std::chrono::hours(1));
    // The counter is shared by the process and a finished transfer leaves it at 100, so it is
    // cleared here and again at the end.
    xferProgress = 0;
    EXPECT_EQ(ImportDeviceFolder(volume + "/Garmin/Activities", layer, 0, false), 2);
    EXPECT_EQ(layer.numTracks(), 2);
    EXPECT_EQ(xferProgress.load(), kLastFolderProgress);
    EXPECT_LT(kLastFolderProgress, 100);
    xferProgress = 0;
}

TEST_F(GarminVolume, UploadsWriteAPrivateCopyIntoTheInputFolder)
{
    describe("Garmin\\Activities", "Garmin\\NewFiles");
    fs::create_directories(volume + "/Garmin/NewFiles");
    Layer ride = driveTestLayer("", 1'790'000'000);
    ride.fileName = "Ride.gpx";
    ride.path = dir_.path() + "/Ride.gpx";
    Waypoint w;
    initWaypoint(w);
    w.name = "Hut";
    w.position = ride.tracks[0].list.points[0];
    ride.waypoints.push_back(w);
    // Taken before the uploads, to show that they change their own copy and not the layer they
    // were given.
    const Layer before = ride;

    // The two uploads go to different files, so the second does not replace the first: kind 1
    // writes Ride.gpx, here as a route because of the true argument, and kind 0 writes
    // Ride_wp.gpx. Each file must hold its own kind alone, which the checks below confirm in both
    // directions.
    gpsJob.dataKind = 1;
    ASSERT_EQ(WriteGarminDrive(ride, true), 0);
    gpsJob.dataKind = 0;
    ASSERT_EQ(WriteGarminDrive(ride, false), 0);

    EXPECT_EQ(ride.tracks[0].isRoute, before.tracks[0].isRoute) << "the live layer keeps its flags";
    EXPECT_EQ(ride.tracks[0].name, "") << "and its unnamed track";
    EXPECT_EQ(ride.numWaypoints(), 1);

    const std::string tracks = volume + "/Garmin/NewFiles/Ride.gpx";
    const std::string waypoints = volume + "/Garmin/NewFiles/Ride_wp.gpx";
    ASSERT_TRUE(fs::exists(tracks));
    ASSERT_TRUE(fs::exists(waypoints));
    EXPECT_NE(testing_support::readFile(tracks).find("<rte>"), std::string::npos) << "written as a route";
    EXPECT_EQ(testing_support::readFile(tracks).find("<wpt"), std::string::npos);
    Layer readBack;
    initLayer(readBack);
    ASSERT_EQ(readTrack_GPX(waypoints, readBack), 0);
    EXPECT_EQ(readBack.numTracks(), 0);
    ASSERT_EQ(readBack.numWaypoints(), 1);
    EXPECT_EQ(readBack.waypoints[0].name.view(), "Hut");
}

TEST_F(GarminVolume, UploadsThatWouldLeaveTheVolumeAreRefused)
{
    Layer ride = driveTestLayer("ride", 1'790'000'000);
    ride.fileName = "Ride.gpx";
    fs::create_directories(volume + "/Garmin/NewFiles");
    // The link's target does not exist, so a test for existence that follows links would report no
    // file here, while opening it for writing would create Ride.gpx outside the volume. The last
    // check, that outside is still empty, would show that.
    fs::create_symlink(outside + "/Ride.gpx", volume + "/Garmin/NewFiles/Ride.gpx");
    struct Case {
        const char* what;
        std::string toDevice;
    };
    const Case cases[] = {
        {"input folder with ..", "Garmin\\..\\..\\outside"},
        {"absolute input folder", outside},
        {"target file a symlink out of the volume", "Garmin\\NewFiles"},
        {"no input folder described", ""},
    };
    // The link stays in place for the whole loop; only the described input folder changes, and the
    // boxes are cleared so that one message is counted per refusal.
    for (const Case& c : cases) {
        describe("Garmin\\Activities", c.toDevice);
        host.boxes.clear();
        EXPECT_EQ(WriteGarminDrive(ride, false), -1) << c.what;
        ASSERT_EQ(host.boxes.size(), 1u) << c.what;
        EXPECT_EQ(host.boxes[0].text,
            "No valid garmin USB devices found.  Removable drive(s) found, but none with "
            "requires GarminDevice.xml file.");
    }
    EXPECT_TRUE(fs::is_empty(outside));
}

} // namespace
} // namespace terrakit
