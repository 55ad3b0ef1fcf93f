// The GPS windows on the real engine in the main window, against receivers on pseudo-terminals:
// a Garmin's waypoints and tracks downloaded into new files and read back by GPSBabel, a GPX file
// made by GPSBabel uploaded, and NMEA fixes at 4800 baud moving the live position on the map, shown
// with the unit's speed and saved with their climb.
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/serial/serial_port.h"

#include "terrakit/devices/garmin_drive.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_records.h"
#include "terrakit/devices/magellan.h"
#include "terrakit/formats/nmea_sentence.h"

#include "tests/app/gps/gps_engine_fixture.h"
#include "tests/app/support/caption_fit.h"
#include "tests/app/support/engine_control.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/support/user_input.h"
#include "tests/terrakit/devices/fake_garmin_receiver.h"
#include "tests/terrakit/devices/fake_magellan_unit.h"

#include "app/gps/frmDLtrack.h"
#include "app/gps/frmGPSDialog.h"
#include "app/gps/frmLive.h"
#include "app/gps/gps_choices.h"
#include "app/gps/gps_shared.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/windows/frmDebug.h"

namespace apptest::gps {
namespace {

using mapwright::GPSDialog;
using terrakit::testing::FakeGarminReceiver;
using terrakit::testing::FakeMagellanUnit;

// An older unit's waypoint record (D103): name, position, symbol.
Bytes waypointRecord(const std::string& name, double lat, double lon)
{
    Bytes r(62, 0);
    std::memcpy(r.data(), name.data(), name.size());
    putLe(r, 6, static_cast<uint32_t>(terrakit::degreesToSemicircles(lat)));
    putLe(r, 10, static_cast<uint32_t>(terrakit::degreesToSemicircles(lon)));
    r[58] = 18;
    return r;
}

// GPSBabel's unicsv rows of a file (header dropped); empty when it failed.
std::vector<std::string> babelRows(const std::vector<std::string>& arguments)
{
    QProcess babel;
    QStringList list;
    for (const std::string& a : arguments)
        list << QString::fromStdString(a);
    babel.start("gpsbabel", list);
    if (!babel.waitForFinished(60000) || babel.exitCode() != 0)
        return {};
    std::vector<std::string> rows;
    for (const QByteArray& line : babel.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            rows.push_back(line.trimmed().toStdString());
    if (!rows.empty())
        rows.erase(rows.begin());
    return rows;
}

TEST_F(GpsOnTheEngine, AGarminsWaypointsAndTracksGoIntoNewFilesThatGpsBabelReadsBack)
{
    startEngine();
    mapwright::GPSType = mapwright::kOlderGarminSerial;
    mapwright::GPSPort = 1;

    auto waypoints = std::make_unique<FakeGarminReceiver>();
    serial::setSerialPortPaths({waypoints->path()});
    waypoints->answerProductQuery("Test Unit", {"A100", "D103"});
    waypoints->expect(kCommand).send(kRecords, {2, 0});
    waypoints->send(kWaypointRecord, waypointRecord("SADDLE", 40.0125, -105.25));
    waypoints->send(kWaypointRecord, waypointRecord("CREEK", 40.02, -105.2625));
    waypoints->send(kTransferDone, {7, 0});
    waypoints->start();
    const std::string waypointFile = dir.file("waypoints.gpx");
    dialogs->files.push_back(forms::FileAnswer{{waypointFile}, 1});
    mapwright::GPSxfer_Click();
    GPSDialog->WayPointOpt.Value(true);
    begin();
    ASSERT_TRUE(loaded(waypointFile)) << "saved and loaded as a new file";
    waypoints->finish();
    EXPECT_EQ(waypoints->error(), "");
    const std::vector<std::string> wpts = babelRows({"-i", "gpx", "-f", waypointFile, "-o", "unicsv", "-F", "-"});
    ASSERT_EQ(wpts.size(), 2u);
    EXPECT_NE(wpts[0].find("40.012500,-105.250000,\"SADDLE\""), std::string::npos) << wpts[0];
    EXPECT_NE(wpts[1].find("40.020000,-105.262500,\"CREEK\""), std::string::npos) << wpts[1];

    auto tracks = std::make_unique<FakeGarminReceiver>();
    serial::setSerialPortPaths({tracks->path()});
    tracks->answerProductQuery("Test Unit", {"A301", "D301"});
    tracks->expect(kCommand).send(kRecords, {7, 0});
    const int64_t start = 1'278'324'000; // 2010-07-05 10:00 UTC
    tracks->send(kTrackHeader, trackHeader("MORNING"));
    for (int i = 0; i < 3; ++i)
        tracks->send(kTrackPoint, trackPoint(40.0 + i * 0.001, -105.3, start + i * 60, 1650 + i, i == 0));
    tracks->send(kTrackHeader, trackHeader("EVENING"));
    for (int i = 0; i < 2; ++i)
        tracks->send(kTrackPoint, trackPoint(40.1, -105.3 + i * 0.002, start + 28800 + i * 60, 1700, i == 0));
    tracks->send(kTransferDone, {6, 0});
    tracks->start();
    mapwright::GPSxfer_Click();
    GPSDialog->TrackOpt.Value(true);
    begin();
    ASSERT_TRUE(forms_test::pumpUntil([] { return mapwright::frmDLtrack->dlTracks.ListItems.Count() == 2; }))
        << "the merge dialog lists both tracks";
    tracks->finish();
    EXPECT_EQ(tracks->error(), "");
    EXPECT_TRUE(mapwright::frmDLtrack->Visible());
    EXPECT_EQ(mapwright::frmDLtrack->dlTracks.ListItems(1).SubItems(3), "3");
    EXPECT_EQ(mapwright::frmDLtrack->dlTracks.ListItems(2).SubItems(3), "2");

    const std::string trackFile = dir.file("tracks.gpx");
    dialogs->files.push_back(forms::FileAnswer{{trackFile}, 1});
    mapwright::frmDLtrack->cmdDone_Click();
    ASSERT_TRUE(loaded(trackFile));
    EXPECT_TRUE(mapwright::frmDLtrack->Visible()) << "the dialog keeps its tracks";
    const std::vector<std::string> points = babelRows({"-t", "-i", "gpx", "-f", trackFile, "-o", "unicsv", "-F", "-"});
    ASSERT_EQ(points.size(), 5u);
    EXPECT_NE(points[0].find("40.000000,-105.300000"), std::string::npos) << points[0];
    EXPECT_NE(points[2].find("40.002000,-105.300000"), std::string::npos) << points[2];
    EXPECT_NE(points[4].find("40.100000,-105.298000"), std::string::npos) << points[4];
    forms::Unload(*mapwright::frmDLtrack);
}

// The merge window opened from the maintenance panel's "Load DL Tracks" with no download behind
// it lists no track: "Save all tracks" says there is nothing to save, asks no name, and writes and
// loads no file.
TEST_F(GpsOnTheEngine, SaveAllTracksWithNoTrackListedSavesNothingAndSaysSo)
{
    startEngine();
    // The panel opens on a loaded file.
    const std::string loop = dir.file("loop.gpx");
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", loop);
    ASSERT_EQ(
        mapwright::CallControl("addTrack", {mapwright::TextArg(loop), mapwright::I2Arg(-1), mapwright::I2Arg(0)}), 0);
    mapwright::ShowDebugDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mapwright::frmDebug->window()));
    testinput::click(mapwright::frmDebug->cmdDLTracks.widget());
    ASSERT_TRUE(forms_test::pumpUntil([] { return mapwright::frmDLtrack->Visible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mapwright::frmDLtrack->window()));
    ASSERT_EQ(mapwright::frmDLtrack->dlTracks.ListItems.Count(), 0);
    const std::string file = dir.file("all tracks.gpx");
    dialogs->files.push_back(forms::FileAnswer{{file}, 1});
    testinput::click(mapwright::frmDLtrack->cmdDone.widget());
    EXPECT_EQ(prompts(), std::vector<std::string>{"There are no downloaded tracks to save."});
    EXPECT_TRUE(dialogs->fileRequests.empty()) << "no name was asked";
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(mapwright::LayerCount, 1) << "nothing more was loaded";
    forms::Unload(*mapwright::frmDLtrack);
    forms::Unload(*mapwright::frmDebug);
}

// "Load All Files" pressed on a receiver's folder: a folder that holds no track file, or only
// files of other kinds, ends the load saying so; one with a track file (its name in capitals, as
// receivers write them) lists its track and says nothing.
TEST_F(GpsOnTheEngine, AFolderLoadThatAddsNoTrackSaysWhy)
{
    startEngine();
    const std::string empty = dir.file("empty"), others = dir.file("others"), oneTrack = dir.file("one");
    for (const std::string& folder : {empty, others, oneTrack})
        std::filesystem::create_directories(folder);
    testing_support::writeFile(others + "/readme.txt", "notes\n");
    std::filesystem::create_directories(others + "/ride.gpx"); // a folder, no file
    std::filesystem::copy_file(
        std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", oneTrack + "/Loop.GPX");
    const struct {
        std::string folder;
        int rows;
        std::string said; // empty: nothing said
    } cases[] = {
        {empty, 0, "The folder \"" + empty + "\" holds no track files (.tcx, .fit or .gpx)."},
        {others, 0, "The folder \"" + others + "\" holds no track files (.tcx, .fit or .gpx)."},
        {oneTrack, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        boxes->clear();
        mapwright::RemovableDrivePath = c.folder;
        mapwright::frmDLtrack->Show();
        dialogs->folders.push_back(c.folder);
        testinput::click(mapwright::frmDLtrack->browse.widget());
        ASSERT_EQ(mapwright::frmDLtrack->pathText.Text(), c.folder);
        testinput::click(mapwright::frmDLtrack->cmdLoad.widget());
        ASSERT_TRUE(forms_test::pumpUntil([] { return !mapwright::frmDLtrack->loadingFolder(); }, kPatientMs))
            << "the folder load never ended";
        EXPECT_EQ(mapwright::frmDLtrack->dlTracks.ListItems.Count(), c.rows)
            << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);
        if (c.said.empty()) {
            EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
        } else {
            ASSERT_EQ(boxes->asked().size(), 1u);
            EXPECT_EQ(boxes->asked()[0].prompt, c.said);
        }
        forms::Unload(*mapwright::frmDLtrack);
    }
    mapwright::RemovableDrivePath.clear();
}

TEST_F(GpsOnTheEngine, AGpxFileMadeByGpsBabelIsUploadedPointForPoint)
{
    mapwright::frmMainForm* main = startEngine();
    // Made with: gpsbabel -i unicsv -f route.csv -x transform,trk=wpt,del -o gpx -F route.gpx
    const std::string csv = dir.file("route.csv"), gpx = dir.file("route.gpx");
    testing_support::writeFile(csv, "lat,lon,name\n40.0,-105.3,A\n40.001,-105.301,B\n40.002,-105.302,C\n");
    QProcess babel;
    babel.start("gpsbabel",
        {"-i", "unicsv", "-f", QString::fromStdString(csv), "-x", "transform,trk=wpt,del", "-o", "gpx", "-F",
            QString::fromStdString(gpx)});
    ASSERT_TRUE(babel.waitForFinished(60000) && babel.exitCode() == 0);
    ASSERT_EQ(
        mapwright::CallControl("addTrack", {mapwright::TextArg(gpx), mapwright::I2Arg(0), mapwright::I2Arg(0)}), 0);
    ASSERT_TRUE(loaded(gpx));

    mapwright::GPSType = mapwright::kGarminSerial;
    mapwright::GPSPort = 1;
    auto unit = std::make_unique<FakeGarminReceiver>();
    serial::setSerialPortPaths({unit->path()});
    unit->answerProductQuery("Test Unit", {"A301", "D301"});
    unit->expect(kRecords).expect(kTrackHeader).expect(kTrackPoint).expect(kTrackPoint).expect(kTrackPoint);
    unit->expect(kTransferDone).start();
    main->activeTracks.ListItems(1).Selected(true);
    mapwright::mnuRSendToGPS_Click();
    ASSERT_EQ(GPSDialog->hiddenfilenames.Text(), gpx);
    begin();
    unit->finish();
    EXPECT_EQ(unit->error(), "");
    ASSERT_EQ(unit->receivedIds(),
        (std::vector<uint16_t>{254, kRecords, kTrackHeader, kTrackPoint, kTrackPoint, kTrackPoint, kTransferDone}));
    const Bytes& last = unit->received[5].data;
    int32_t lat = 0, lon = 0;
    std::memcpy(&lat, last.data(), 4);
    std::memcpy(&lon, last.data() + 4, 4);
    EXPECT_EQ(lat, terrakit::degreesToSemicircles(40.002));
    EXPECT_EQ(lon, terrakit::degreesToSemicircles(-105.302));
    EXPECT_TRUE(GPSDialog->completelabel.Visible());
    EXPECT_TRUE(boxes->asked().empty());
}

// A Garmin download on a port whose number stands for no device: a mounted Garmin volume serves
// in place of the unit and the window says so; with no volume either, the message names the
// port and says that no device is there.
TEST_F(GpsOnTheEngine, APortWithoutADeviceLeavesTheDownloadToAVolumeAndTheWindowSaysSo)
{
    startEngine();
    // Made with: gpsbabel -i unicsv -f ride.csv -x transform,trk=wpt,del -o gpx -F ride.gpx
    const std::string media = dir.file("media"), csv = dir.file("ride.csv");
    const std::string ride = media + "/EDGE/Garmin/GPX/ride.gpx";
    std::filesystem::create_directories(media + "/EDGE/Garmin/GPX");
    testing_support::writeFile(csv, "lat,lon,name\n40.0,-105.3,A\n40.001,-105.301,B\n40.002,-105.302,C\n");
    QProcess babel;
    babel.start("gpsbabel",
        {"-i", "unicsv", "-f", QString::fromStdString(csv), "-x", "transform,trk=wpt,del", "-o", "gpx", "-F",
            QString::fromStdString(ride)});
    ASSERT_TRUE(babel.waitForFinished(60000) && babel.exitCode() == 0);
    terrakit::setRemovableMountRoots({media});
    serial::setSerialPortPaths({dir.file("no-receiver")});
    mapwright::GPSType = mapwright::kGarminSerial;
    mapwright::GPSPort = 2;

    mapwright::GPSxfer_Click();
    GPSDialog->TrackOpt.Value(true);
    begin();
    EXPECT_TRUE(forms_test::pumpUntil([] { return mapwright::frmDLtrack->dlTracks.ListItems.Count() == 1; }))
        << "the merge dialog lists the volume's track";
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
    EXPECT_TRUE(GPSDialog->completelabel.Visible());
    EXPECT_TRUE(GPSDialog->volumeNote.Visible());
    EXPECT_EQ(GPSDialog->volumeNote.Caption(), "No Garmin unit on port 2: a Garmin volume was used instead.");
    const apptest::CaptionFaults cut = apptest::cutTexts(GPSDialog->window());
    EXPECT_TRUE(cut.faults.empty()) << cut.listed();
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    GPSDialog->window()->grab().save(QString::fromStdString((keep ? keep : dir.path()) + "/gps_volume_used.png"));
    forms::Unload(*mapwright::frmDLtrack);

    std::filesystem::create_directories(dir.file("no-media"));
    terrakit::setRemovableMountRoots({dir.file("no-media")});
    mapwright::GPSxfer_Click();
    begin();
    terrakit::setRemovableMountRoots({});
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Error initializing COM port 2: there is no device on that port.  Check that the GPS is connected and turned "
        "on, and choose the port it is on.");
    EXPECT_FALSE(GPSDialog->volumeNote.Visible());
}

} // namespace

namespace {

// One NMEA fix streamed by a unit on a port of its own; the live window tracks it until its
// boxes show the fix, then stops.
// A zoom at which a few hundred metres span many pixels.
constexpr float kLiveZoom = 5;

class LiveOnTheEngine : public GpsOnTheEngine {
protected:
    QImage track(mapwright::frmMainForm* main, const std::string& gga, const std::string& latitudeShown)
    {
        FakeMagellanUnit streamer;
        serial::setSerialPortPaths({streamer.path()});
        streamer.write(terrakit::nmeaFramed(gga));
        streamer.start();
        mapwright::frmLive->StartStop_Click();
        EXPECT_TRUE(mapwright::frmLive->tracking());
        EXPECT_TRUE(
            forms_test::pumpUntil([&] { return mapwright::frmLive->northing.Text() == latitudeShown; }, kPatientMs))
            << mapwright::frmLive->northing.Text();
        // The next poll draws the map with the position.
        forms_test::pumpFor(1500);
        const QImage frame = main->GPS.Frame().copy();
        mapwright::frmLive->StartStop_Click();
        streamer.finish();
        EXPECT_EQ(streamer.error(), "");
        return frame;
    }
    // The easternmost pixel of the recorded live track in the rows around the map's centre, where
    // the first fix put it: the track ends at the latest position. -1 when none is drawn.
    static int trackEnd(const QImage& frame)
    {
        int east = -1;
        const int middle = frame.height() / 2;
        for (int y = middle - kCentreBand; y <= middle + kCentreBand; ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QColor c = frame.pixelColor(x, y);
                if (c.red() < kDark && c.green() < kDark && c.blue() < kDark)
                    east = std::max(east, x);
            }
        return east;
    }
    // The live tracking window on an NMEA unit at 4800 baud on port 1, the map left where it is,
    // saving to saveFile.
    static mapwright::frmLiveForm& openNmeaWindow(const std::string& saveFile)
    {
        mapwright::GPSType = mapwright::kMagellan;
        mapwright::GPSPort = 1;
        mapwright::GPSBaud = mapwright::kBaud4800;
        mapwright::mnuTrack_Click();
        mapwright::frmLiveForm& w = *mapwright::frmLive;
        w.followCheck.Value(forms::vbUnchecked);
        w.filename.Text(saveFile);
        return w;
    }
    static constexpr int kCentreBand = 6;
    static constexpr int kDark = 60;
};

TEST_F(LiveOnTheEngine, NmeaFixesAt4800BaudMoveTheLivePositionOnTheMap)
{
    mapwright::frmMainForm* main = startEngine();
    mapwright::CoordinateType = 4;
    mapwright::GPSType = mapwright::kMagellan;
    mapwright::GPSPort = 1;
    mapwright::GPSBaud = mapwright::kBaud4800;
    mapwright::CallControl("SetZoom", {mapwright::R4Arg(kLiveZoom)});
    mapwright::mnuTrack_Click();
    EXPECT_EQ(mapwright::frmLive->GPSCombo.Text(), "NMEA/Magellan");
    EXPECT_EQ(mapwright::frmLive->BaudCombo.Text(), "4800");
    forms_test::pumpFor(500);
    const QImage empty = main->GPS.Frame().copy();

    // The first fix centres the map on itself.
    const QImage first = track(main, "$GPGGA,093512.00,4001.000,N,10518.000,W,1,08,0.9,1650.0,M,0.0,M,,", "40.01667");
    // The second, with the map left where it is, moves the marker east.
    mapwright::frmLive->followCheck.Value(forms::vbUnchecked);
    const QImage second = track(main, "$GPGGA,093612.00,4001.000,N,10517.700,W,1,08,0.9,1652.0,M,0.0,M,,", "40.01667");
    EXPECT_EQ(mapwright::frmLive->easting.Text(), "-105.29500");

    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string out = keep ? keep : dir.path();
    first.save(QString::fromStdString(out + "/live_first.png"));
    second.save(QString::fromStdString(out + "/live_second.png"));
    EXPECT_EQ(trackEnd(empty), -1);
    const int at = trackEnd(first), moved = trackEnd(second);
    EXPECT_NEAR(at, first.width() / 2, 3) << "the first fix at the centre";
    // 0.3 minutes of longitude are about 425 m: at this zoom far more than 50 pixels.
    EXPECT_GT(moved, at + 50) << "the position moved east";
    forms::Unload(*mapwright::frmLive);
    mapwright::CallControl("mergeFunc", {mapwright::I2Arg(5), mapwright::TextArg("")});
    mapwright::CoordinateType = 1;
}

// Three fixes, each sent as an RMC before its GGA (the altitude comes second), then the unit falls
// silent as in a tunnel: the window says the reading failed and offers to start again, and the
// track saved afterwards holds every fix with its time and altitude.
TEST_F(LiveOnTheEngine, ATrackRecordedUntilTheUnitFallsSilentIsSavedWithTimesAndAltitudes)
{
    startEngine();
    // A silent unit is given up after five reads that each wait a receiver's usual two seconds.
    terrakit::setGarminSerialTimeouts(serial::Timeouts{});
    const std::string saved = dir.file("live.gpx");
    mapwright::frmLiveForm& w = openNmeaWindow(saved);
    const float altitudes[] = {403, 411.5, 420};
    FakeMagellanUnit streamer;
    serial::setSerialPortPaths({streamer.path()});
    for (int i = 0; i < 3; ++i) {
        const std::string time = "09351" + std::to_string(i) + ".00";
        const std::string lon = "10518." + std::to_string(100 * (i + 1));
        streamer.write(terrakit::nmeaFramed("$GPRMC," + time + ",A,4001.000,N," + lon + ",W,3.0,90.0,151226,,,A"));
        char gga[160];
        std::snprintf(gga, sizeof gga, "$GPGGA,%s,4001.000,N,%s,W,1,08,0.9,%.1f,M,0.0,M,,", time.c_str(), lon.c_str(),
            static_cast<double>(altitudes[i]));
        streamer.write(terrakit::nmeaFramed(gga));
    }
    streamer.start();
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const int64_t started = now();
    w.StartStop_Click();
    ASSERT_TRUE(w.tracking());
    EXPECT_EQ(w.StartStop.Caption(), "Stop Tracking");
    ASSERT_TRUE(forms_test::pumpUntil([&] { return !w.tracking(); }, kPatientMs)) << "the loop never ended";
    const int64_t ended = now();
    EXPECT_EQ(w.StartStop.Caption(), "Start Tracking");
    EXPECT_TRUE(w.recordcheck.Enabled()) << "the window is stopped as after Stop";
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Error reading from GPS, check connection, GPS type and baud rate.  (See Options->Preferences)");
    streamer.finish();

    w.savecmd_Click();
    EXPECT_EQ(boxes->asked().size(), 1u) << boxes->asked().back().prompt;
    QFile file(QString::fromStdString(saved));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::vector<double> elevations;
    std::vector<int64_t> times;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"trkpt") {
            elevations.push_back(-1);
            times.push_back(-1);
        } else if (xml.name() == u"ele" && !elevations.empty()) {
            elevations.back() = xml.readElementText().toDouble();
        } else if (xml.name() == u"time" && !times.empty()) {
            const QDateTime t = QDateTime::fromString(xml.readElementText(), Qt::ISODate);
            times.back() = t.isValid() ? t.toSecsSinceEpoch() : -1;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n" << testing_support::readFile(saved);
    ASSERT_EQ(elevations.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(elevations[i], altitudes[i], 0.05) << i;
        EXPECT_GE(times[i], started) << i;
        EXPECT_LE(times[i], ended) << i;
    }
    forms::Unload(w);
    mapwright::CallControl("mergeFunc", {mapwright::I2Arg(5), mapwright::TextArg("")});
}

// A rider climbing east at 13 knots (15 mph): each fix a GGA with its altitude and an RMC with the
// speed and course over ground. The window shows the speed and direction the unit reports, and the
// saved live track's row in the file list shows the same climb as the written file opened with
// File > Open.
TEST_F(LiveOnTheEngine, TheLiveSpeedIsTheUnitsAndTheSavedTrackClimbsAsTheFileOpened)
{
    mapwright::frmMainForm* main = startEngine();
    const std::string saved = dir.file("climb.gpx");
    mapwright::frmLiveForm& w = openNmeaWindow(saved);
    FakeMagellanUnit streamer;
    serial::setSerialPortPaths({streamer.path()});
    constexpr int kFixes = 4;
    for (int i = 0; i < kFixes; ++i) {
        const std::string time = "10000" + std::to_string(i) + ".00";
        const std::string lon = "10518." + std::to_string(100 * (i + 1));
        char gga[160];
        std::snprintf(gga, sizeof gga, "$GPGGA,%s,4001.000,N,%s,W,1,08,0.9,%d.0,M,0.0,M,,", time.c_str(), lon.c_str(),
            400 + 15 * i);
        streamer.write(terrakit::nmeaFramed(gga));
        streamer.write(terrakit::nmeaFramed("$GPRMC," + time + ",A,4001.000,N," + lon + ",W,13.0,90.0,161226,,,A"));
    }
    streamer.start();
    w.StartStop_Click();
    ASSERT_TRUE(w.tracking());
    const std::string lastLongitude = "105.30667° W";
    EXPECT_TRUE(forms_test::pumpUntil(
        [&] { return w.easting.Text() == lastLongitude && w.speed.Text() == "15.0 mph"; }, kPatientMs))
        << w.easting.Text() << " " << w.speed.Text();
    EXPECT_EQ(w.direction.Text(), "East");
    w.StartStop_Click();
    streamer.finish();
    EXPECT_EQ(streamer.error(), "");

    w.savecmd_Click();
    ASSERT_TRUE(loaded(saved));
    const std::string opened = dir.file("climb-opened.gpx");
    std::filesystem::copy_file(saved, opened);
    dialogs->files.push_back(forms::FileAnswer{{opened}, 1});
    main->mnuOpen_Click();
    ASSERT_TRUE(loaded(opened));
    const std::string climbed = cell(main, saved, mapwright::colClimb);
    EXPECT_NE(climbed, "No Data");
    EXPECT_EQ(climbed, cell(main, opened, mapwright::colClimb));
    EXPECT_EQ(cell(main, saved, mapwright::colPoints), std::to_string(kFixes));
    forms::Unload(w);
    mapwright::CallControl("mergeFunc", {mapwright::I2Arg(5), mapwright::TextArg("")});
}

// The live track's file in a folder that was there when it was chosen and is gone when the track
// is saved (a card taken out): the save says so, with the system's reason. With the track cleared
// there is nothing to save, which is said, and nothing is listed for the file, so the transfer
// window has no file to upload; with fixes recorded they stay listed, marked unsaved, and Exit asks
// about them.
TEST_F(LiveOnTheEngine, ALiveTrackWhoseFolderIsGoneListsNothingThatIsNotThereAndKeepsItsFixes)
{
    mapwright::frmMainForm* main = startEngine();
    const std::string card = dir.file("card");
    std::filesystem::create_directories(card);
    const std::string saved = card + "/live.gpx";
    mapwright::GPSType = mapwright::kMagellan;
    mapwright::GPSPort = 1;
    mapwright::GPSBaud = mapwright::kBaud4800;
    mapwright::mnuTrack_Click();
    mapwright::frmLiveForm& w = *mapwright::frmLive;
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
    dialogs->files.push_back(forms::FileAnswer{{saved}, 1});
    testinput::click(w.chooseButton.widget());
    ASSERT_EQ(w.filename.Text(), saved);
    std::filesystem::remove(card);
    const std::string failed = "Error on saving live tracking, file = " + saved + "\r\nError writing to \"" + saved +
        "\": No such file or directory";

    boxes->answer(forms::vbYes);
    testinput::click(w.cmdClear.widget());
    testinput::click(w.savecmd.widget());
    const std::string nothing =
        "No track has been recorded, so there is nothing to save: \"" + saved + "\" is left as it is.";
    EXPECT_EQ(prompts(), (std::vector<std::string>{"Are you sure you want to clear the tracklog?", nothing}));
    EXPECT_EQ(mapwright::FindLayerIndex(saved), -1) << "nothing listed for a file that is not there";
    EXPECT_EQ(main->activeTracks.ListItems.Count(), 0);
    boxes->clear();
    mapwright::GPSxfer_Click();
    ASSERT_TRUE(QTest::qWaitForWindowActive(GPSDialog->window()));
    testinput::click(GPSDialog->UTrackOpt.widget());
    EXPECT_EQ(prompts(), std::vector<std::string>{"Please load a file before trying to upload GPS data."})
        << "no file offered for an upload";
    forms::Unload(*GPSDialog);

    FakeMagellanUnit streamer;
    serial::setSerialPortPaths({streamer.path()});
    for (int fix = 1; fix <= 3; ++fix)
        streamer.write(terrakit::nmeaFramed("$GPGGA,09351" + std::to_string(fix) + ".00,4001.000,N,10518." +
            std::to_string(fix) + "00,W,1,08,0.9,1650.0,M,0.0,M,,"));
    streamer.start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
    testinput::click(w.StartStop.widget());
    ASSERT_TRUE(w.tracking());
    EXPECT_TRUE(forms_test::pumpUntil([&] { return w.easting.Text() == "105.30500° W"; }, kPatientMs))
        << w.easting.Text();
    testinput::click(w.StartStop.widget());
    streamer.finish();
    boxes->clear();
    testinput::click(w.savecmd.widget());
    EXPECT_EQ(prompts(), std::vector<std::string>{failed});
    EXPECT_FALSE(std::filesystem::exists(card));
    const int index = mapwright::FindLayerIndex(saved);
    ASSERT_GE(index, 0) << "the fixes are kept in the list";
    EXPECT_TRUE(mapwright::Layers[static_cast<size_t>(index)].Modified);
    EXPECT_EQ(cell(main, saved, mapwright::colPoints), "3");

    forms::Unload(w);
    boxes->clear();
    boxes->answer(forms::vbCancel);
    main->menus()[mapwright::MenuId::mnuExit].Click();
    EXPECT_EQ(prompts(), std::vector<std::string>{"Save changes to " + saved + "?"});
    EXPECT_TRUE(main->IsLoaded());
    mapwright::CallControl("mergeFunc", {mapwright::I2Arg(5), mapwright::TextArg("")});
}

} // namespace
} // namespace apptest::gps
