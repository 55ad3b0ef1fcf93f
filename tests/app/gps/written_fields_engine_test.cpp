// Every way the program writes, copies or merges tracks, driven as a user drives it on the real
// engine, from one file of two rides that hold every sample a point can hold: the written file read
// back by GPSBabel, field by field, against what the format holds.
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>

#include "platform/serial/serial_port.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/devices/garmin_drive.h"
#include "terrakit/formats/nmea_log.h"
#include "terrakit/formats/nmea_sentence.h"
#include "terrakit/model/damaged_file_backup.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/screen_mapping.h"

#include "tests/app/gps/gps_engine_fixture.h"
#include "tests/app/support/list_rows.h"
#include "tests/app/support/popup_menu.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"
#include "tests/terrakit/devices/fake_garmin_receiver.h"
#include "tests/terrakit/devices/fake_magellan_unit.h"

#include "app/gps/frmDLtrack.h"
#include "app/gps/frmGPSDialog.h"
#include "app/gps/frmLive.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/trackwin/spline_dialog.h"

namespace apptest::gps {
namespace {

using terrakit::testing::FakeGarminReceiver;
using terrakit::testing::FakeMagellanUnit;

const std::string kFixtures = std::string(MW_SOURCE_DIR) + "/tests/app/gps/fixtures/";
// Two rides: 8 points in two segments and 5 points, each with an elevation, a time to the
// quarter second, heart rate, cadence and temperature; two waypoints with names beyond ASCII.
const std::string kRides = kFixtures + "two-rides-every-field.gpx";
// One ride earlier the same day with positions and times only.
const std::string kPlainRide = kFixtures + "plain-ride-earlier.gpx";

// A field a row does not look at.
constexpr int kAny = -1;

// What a reader found in a written file.
struct ReadBack {
    int points = 0, timed = 0, fractions = 0, elevations = 0, heartRates = 0, cadences = 0, temperatures = 0;
    std::vector<std::string> tracks; // names
    int segments = 0;
    std::vector<std::string> waypoints;
    std::string bounds; // "" when right or not written where the format holds none, else what is wrong
    std::string laps;   // "" when every lap's distance is its track's length, else what is wrong
};

std::vector<std::vector<std::string>> babelTable(const std::vector<std::string>& arguments)
{
    QProcess babel;
    QStringList list;
    for (const std::string& a : arguments)
        list << QString::fromStdString(a);
    babel.start("gpsbabel", list);
    if (!babel.waitForFinished(60000) || babel.exitCode() != 0)
        return {};
    std::vector<std::vector<std::string>> rows;
    for (const QByteArray& line : babel.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // unicsv quotes texts; none of the names here holds a comma.
        std::vector<std::string> cells;
        for (const QByteArray& cell : line.trimmed().split(','))
            cells.push_back(QString::fromUtf8(cell).remove('"').toStdString());
        rows.push_back(cells);
    }
    return rows;
}

// Column name -> how many rows hold a value there; the rows' positions go to places.
std::map<std::string, int> countFilled(
    const std::vector<std::vector<std::string>>& table, std::vector<std::pair<double, double>>* places)
{
    std::map<std::string, int> filled;
    if (table.empty())
        return filled;
    const std::vector<std::string>& header = table[0];
    for (size_t r = 1; r < table.size(); ++r) {
        double lat = NAN, lon = NAN;
        for (size_t c = 0; c < header.size() && c < table[r].size(); ++c) {
            if (table[r][c].empty())
                continue;
            ++filled[header[c]];
            if (header[c] == "Time" && table[r][c].find('.') != std::string::npos)
                ++filled["Fraction"];
            if (header[c] == "Latitude")
                lat = std::stod(table[r][c]);
            if (header[c] == "Longitude")
                lon = std::stod(table[r][c]);
        }
        if (places)
            places->emplace_back(lat, lon);
    }
    return filled;
}

std::vector<std::string> column(const std::vector<std::vector<std::string>>& table, const std::string& name)
{
    std::vector<std::string> values;
    if (table.empty())
        return values;
    const auto at = std::find(table[0].begin(), table[0].end(), name);
    if (at == table[0].end())
        return values;
    const size_t c = static_cast<size_t>(at - table[0].begin());
    for (size_t r = 1; r < table.size(); ++r)
        values.push_back(c < table[r].size() ? table[r][c] : "");
    return values;
}

// The track names and the number of segments in a GPX document.
void readTracksOf(const QByteArray& gpx, ReadBack& back)
{
    QXmlStreamReader xml(gpx);
    int depthInTrack = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"trk")
                depthInTrack = 1;
            else if (depthInTrack > 0)
                ++depthInTrack;
            if (xml.name() == u"trkseg")
                ++back.segments;
            if (xml.name() == u"name" && depthInTrack == 2)
                back.tracks.push_back(xml.readElementText().toStdString()), --depthInTrack;
        } else if (token == QXmlStreamReader::EndElement && depthInTrack > 0) {
            --depthInTrack;
        }
    }
}

// The document's <bounds> against the box of the places read.
std::string checkBounds(const std::string& path, const std::vector<std::pair<double, double>>& places)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"bounds")
            continue;
        double north = -90, south = 90, east = -180, west = 180;
        for (const auto& [lat, lon] : places) {
            north = std::max(north, lat), south = std::min(south, lat);
            east = std::max(east, lon), west = std::min(west, lon);
        }
        const auto a = xml.attributes();
        const double got[] = {a.value("maxlat").toDouble(), a.value("minlat").toDouble(), a.value("maxlon").toDouble(),
            a.value("minlon").toDouble()};
        const double want[] = {north, south, east, west};
        for (int i = 0; i < 4; ++i)
            if (std::fabs(got[i] - want[i]) > 1e-6)
                return QString("bounds %1,%2,%3,%4 for points within %5,%6,%7,%8")
                    .arg(got[0])
                    .arg(got[1])
                    .arg(got[2])
                    .arg(got[3])
                    .arg(north)
                    .arg(south)
                    .arg(east)
                    .arg(west)
                    .toStdString();
        return "";
    }
    return "no bounds";
}

// What GPSBabel reads of a GPX file: the points of its tracks, or with routes those of its routes.
ReadBack readGpx(const std::string& path, bool routes = false)
{
    ReadBack back;
    std::vector<std::pair<double, double>> places;
    const auto points = babelTable({routes ? "-r" : "-t", "-i", "gpx", "-f", path, "-o", "unicsv,utc=0", "-F", "-"});
    std::map<std::string, int> filled = countFilled(points, &places);
    back.points = points.empty() ? 0 : static_cast<int>(points.size()) - 1;
    back.timed = filled["Time"];
    back.fractions = filled["Fraction"];
    back.elevations = filled["Altitude"];
    back.heartRates = filled["Heartrate"];
    back.cadences = filled["Cadence"];
    back.temperatures = filled["Temperature"];
    const auto waypoints = babelTable({"-w", "-i", "gpx", "-f", path, "-o", "unicsv,utc=0", "-F", "-"});
    countFilled(waypoints, &places);
    back.waypoints = column(waypoints, "Name");
    QProcess babel;
    babel.start("gpsbabel", {"-t", "-i", "gpx", "-f", QString::fromStdString(path), "-o", "gpx", "-F", "-"});
    if (babel.waitForFinished(60000) && babel.exitCode() == 0)
        readTracksOf(babel.readAllStandardOutput(), back);
    back.bounds = checkBounds(path, places);
    return back;
}

double metresBetween(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double kRadians = M_PI / 180, kEarthMetres = 6371008.8;
    const double dLat = (lat2 - lat1) * kRadians, dLon = (lon2 - lon1) * kRadians;
    const double h = std::pow(std::sin(dLat / 2), 2) +
        std::cos(lat1 * kRadians) * std::cos(lat2 * kRadians) * std::pow(std::sin(dLon / 2), 2);
    return 2 * kEarthMetres * std::asin(std::sqrt(h));
}

// Each lap's DistanceMeters against the length of its track points (within a percent: the file's
// rounding and the sphere here against the engine's grid).
std::string checkLaps(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    QXmlStreamReader xml(&file);
    std::string wrong;
    double written = -1, measured = 0, lat = NAN, lon = NAN, lastLat = NAN, lastLon = NAN;
    int laps = 0;
    auto endLap = [&] {
        ++laps;
        if (!(written > 0) || std::fabs(written - measured) > 0.01 * measured)
            wrong +=
                QString("lap %1 holds %2 m for a track of %3 m; ").arg(laps).arg(written).arg(measured).toStdString();
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"Lap") {
                written = -1, measured = 0, lastLat = lastLon = NAN;
            } else if (xml.name() == u"DistanceMeters" && written < 0) {
                written = xml.readElementText().toDouble();
            } else if (xml.name() == u"LatitudeDegrees") {
                lat = xml.readElementText().toDouble();
            } else if (xml.name() == u"LongitudeDegrees") {
                lon = xml.readElementText().toDouble();
                if (!std::isnan(lastLat))
                    measured += metresBetween(lastLat, lastLon, lat, lon);
                lastLat = lat, lastLon = lon;
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"Lap") {
            endLap();
        }
    }
    if (laps == 0)
        return "no lap";
    return wrong;
}

ReadBack readTcx(const std::string& path)
{
    ReadBack back;
    const auto points = babelTable({"-t", "-i", "gtrnctr", "-f", path, "-o", "unicsv,utc=0", "-F", "-"});
    std::map<std::string, int> filled = countFilled(points, nullptr);
    back.points = points.empty() ? 0 : static_cast<int>(points.size()) - 1;
    back.timed = filled["Time"];
    back.fractions = filled["Fraction"];
    back.elevations = filled["Altitude"];
    back.heartRates = filled["Heartrate"];
    back.cadences = filled["Cadence"];
    back.temperatures = filled["Temperature"];
    back.laps = checkLaps(path);
    return back;
}

ReadBack readBack(const std::string& path) { return path.ends_with(".tcx") ? readTcx(path) : readGpx(path); }

// What a row expects: every field the format holds as the source held it. Names, segments and
// waypoints are looked at in GPX files only (a TCX file holds none).
struct Expected {
    int points, timed, fractions, elevations, heartRates, cadences, temperatures;
    std::optional<std::vector<std::string>> tracks; // nothing: not looked at
    int segments;
    std::vector<std::string> waypoints;
};

const std::vector<std::string> kRideNames = {"Morgenrunde", "Abendrunde"};
const std::vector<std::string> kWaypointNames = {"Café Süd", "Brücke über die Aare"};
constexpr int kLiveFixes = 5;

class WrittenFieldsOnTheEngine : public GpsOnTheEngine {
protected:
    mapwright::frmMainForm* main = nullptr;

    void open(const std::string& path)
    {
        dialogs->files.push_back(forms::FileAnswer{{path}, 1});
        main->mnuOpen_Click();
        ASSERT_TRUE(loaded(path));
    }
    int rowOf(const std::string& path)
    {
        for (int i = 1; i <= main->activeTracks.ListItems.Count(); ++i)
            if (main->activeTracks.ListItems(i).Key() == path)
                return i;
        return -1;
    }
    // The file list's rows of these files, selected with the mouse (Ctrl adds a row). No click
    // without Ctrl lands on a row already chosen, which would start editing its name: when the
    // first file's row is chosen, another row is clicked first.
    void selectFiles(const std::vector<std::string>& paths)
    {
        const int first = rowOf(paths.front());
        if (main->activeTracks.ListItems(first).Selected())
            clickRow(main->activeTracks, first == 1 ? 2 : 1);
        for (size_t i = 0; i < paths.size(); ++i)
            clickRow(main->activeTracks, rowOf(paths[i]), i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
    // The program started with the file of two rides loaded, a unit expected on port 1 at 9600 baud.
    std::string openRidesToUpload()
    {
        main = startEngine();
        const std::string rides = dir.file("rides.gpx");
        std::filesystem::copy_file(kRides, rides);
        open(rides);
        mapwright::GPSPort = 1;
        mapwright::GPSBaud = mapwright::kBaud9600;
        return rides;
    }
    void clickMenu(mapwright::MenuId id) { main->menus()[id].action()->trigger(); }

    // Where the map shows point `point` of track `track` of a loaded file.
    static QPoint onMap(const std::string& path, size_t track, size_t point)
    {
        terrakit::EngineGuard lock(terrakit::sceneLock);
        const int index = terrakit::findLayerByPath(path.c_str());
        if (index < 0)
            return {};
        int x = 0, y = 0;
        terrakit::worldToScreen(x, y, terrakit::layers[static_cast<size_t>(index)].tracks[track].list.points[point]);
        return {x, y};
    }
    // The evening ride and then the morning ride picked with the merge tool, saved with its menu's
    // "Save as...".
    std::string saveMergedPieces(const std::string& rides, const std::string& name)
    {
        const std::string path = dir.file(name);
        QWidget* map = main->GPS.widget();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main->window()));
        // A double press on the file's row brings the map to it.
        selectFiles({rides});
        doublePressRow(main->activeTracks, rowOf(rides));
        main->menus()[mapwright::MenuId::mnuMergeTracks].Click();
        for (const QPoint at : {onMap(rides, 1, 2), onMap(rides, 0, 5)}) {
            testinput::pointerTo(map, at);
            testinput::click(map, at);
        }
        dialogs->files.push_back(forms::FileAnswer{{path}, 1});
        const QPoint last = onMap(rides, 0, 5);
        const std::vector<std::string> shown =
            menuShownFor([&] { testinput::click(map, last, Qt::RightButton); }, "Save as...");
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Save as..."), shown.end());
        EXPECT_TRUE(loaded(path));
        return path;
    }

    // The merge window filled from a folder holding the plain ride and the two rides, as from a
    // receiver's drive: three rows by start time.
    void fillMergeWindow()
    {
        const std::string drive = dir.file("drive");
        std::filesystem::create_directories(drive);
        std::filesystem::copy_file(kRides, drive + "/rides.gpx");
        std::filesystem::copy_file(kPlainRide, drive + "/plain.gpx");
        mapwright::RemovableDrivePath = drive;
        mapwright::frmDLtrack->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mapwright::frmDLtrack->window()));
        dialogs->folders.push_back(drive);
        testinput::click(mapwright::frmDLtrack->browse.widget());
        testinput::click(mapwright::frmDLtrack->cmdLoad.widget());
        ASSERT_TRUE(forms_test::pumpUntil([] { return !mapwright::frmDLtrack->loadingFolder(); }, kPatientMs));
        ASSERT_EQ(mapwright::frmDLtrack->dlTracks.ListItems.Count(), 3);
    }
    std::string saveFromMergeWindow(forms::CommandButton& button, const std::string& name)
    {
        const std::string path = dir.file(name);
        dialogs->files.push_back(forms::FileAnswer{{path}, 1});
        testinput::click(button.widget());
        EXPECT_TRUE(loaded(path)) << name;
        return path;
    }

    // The live window on an NMEA unit at 4800 baud on port 1, saving into `path` (chosen with its
    // own button), the track cleared.
    mapwright::frmLiveForm& openLiveWindow(const std::string& path)
    {
        mapwright::GPSType = mapwright::kMagellan;
        mapwright::GPSPort = 1;
        mapwright::GPSBaud = mapwright::kBaud4800;
        if (!forms::IsFormLoaded(mapwright::frmLive))
            mapwright::mnuTrack_Click();
        mapwright::frmLiveForm& w = *mapwright::frmLive;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.window()));
        if (w.followCheck.Value() == forms::vbChecked)
            testinput::click(w.followCheck.widget());
        // A file the window saved is listed, and the button chooses no listed file: it stays.
        if (w.filename.Text() != path) {
            dialogs->files.push_back(forms::FileAnswer{{path}, 1});
            testinput::click(w.chooseButton.widget());
            EXPECT_EQ(w.filename.Text(), path);
        }
        boxes->answer(forms::vbYes);
        testinput::click(w.cmdClear.widget());
        boxes->clear();
        return w;
    }
    // kLiveFixes fixes climbing east from a unit that then falls silent; each run a minute of
    // longitude further east, so that the boxes show when this run's last fix has come.
    void streamFixes(FakeMagellanUnit& unit)
    {
        queueFixes(unit);
        unit.start();
    }
    void queueFixes(FakeMagellanUnit& unit)
    {
        ++runs_;
        for (int i = 0; i < kLiveFixes; ++i) {
            char gga[160];
            std::snprintf(gga, sizeof gga, "$GPGGA,10000%d.00,4657.000,N,007%02d.%03d,E,1,08,0.9,%d.5,M,0.0,M,,", i,
                kFirstMinute + runs_, 100 * (i + 1), 540 + 4 * i);
            unit.write(terrakit::nmeaFramed(gga));
        }
    }
    // The longitude box once the last fix of the latest run is shown.
    std::string lastFixShown() const
    {
        const double minutes = kFirstMinute + runs_ + 0.1 * kLiveFixes;
        char text[32];
        std::snprintf(text, sizeof text, "%08.5f° E", 7 + minutes / 60);
        return text;
    }
    static constexpr int kFirstMinute = 20;
    int runs_ = 0;

    // A live track recorded and saved with the Save Track button.
    std::string liveByButton(const std::string& name)
    {
        const std::string path = dir.file(name);
        mapwright::frmLiveForm& w = openLiveWindow(path);
        FakeMagellanUnit unit;
        serial::setSerialPortPaths({unit.path()});
        streamFixes(unit);
        testinput::click(w.StartStop.widget());
        EXPECT_TRUE(forms_test::pumpUntil([&] { return w.easting.Text() == lastFixShown(); }, kPatientMs))
            << w.easting.Text();
        testinput::click(w.StartStop.widget());
        unit.finish();
        testinput::click(w.savecmd.widget());
        return path;
    }

    // A live track saved by "Write to disk every:" while it records: half a minute, the minute's
    // tick shortened for the test.
    std::string liveByTimer(const std::string& name)
    {
        const std::string path = dir.file(name);
        mapwright::frmLiveForm& w = openLiveWindow(path);
        constexpr int kShortTickMs = 200;
        w.saveTimer.Interval(kShortTickMs);
        testinput::click(w.intervalsave.widget());
        typeOver(w.interval, "0.5");
        FakeMagellanUnit unit;
        serial::setSerialPortPaths({unit.path()});
        streamFixes(unit);
        testinput::click(w.StartStop.widget());
        const std::string marker = path.ends_with(".tcx") ? "<Trackpoint>" : "<trkpt";
        auto written = [&] {
            const std::string text = std::filesystem::exists(path) ? testing_support::readFile(path) : "";
            size_t count = 0;
            for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
                ++count;
            return count == kLiveFixes;
        };
        EXPECT_TRUE(forms_test::pumpUntil(written, kPatientMs)) << "the periodic save never held every fix";
        testinput::click(w.StartStop.widget());
        testinput::click(w.intervalsave.widget());
        unit.finish();
        return path;
    }

    // The waypoints of a Garmin unit downloaded into a new file with the transfer window.
    std::string transferWaypoints(const std::string& name)
    {
        mapwright::GPSType = mapwright::kOlderGarminSerial;
        mapwright::GPSPort = 1;
        auto unit = std::make_unique<FakeGarminReceiver>();
        serial::setSerialPortPaths({unit->path()});
        unit->answerProductQuery("Test Unit", {"A100", "D103"});
        unit->expect(kCommand).send(kRecords, {2, 0});
        for (const auto& [wpt, lat, lon] : {std::tuple{"SADDLE", 46.9525, 7.4375}, {"CREEK", 46.9675, 7.4625}}) {
            Bytes r(62, 0);
            std::memcpy(r.data(), wpt, std::strlen(wpt));
            putLe(r, 6, static_cast<uint32_t>(terrakit::degreesToSemicircles(lat)));
            putLe(r, 10, static_cast<uint32_t>(terrakit::degreesToSemicircles(lon)));
            r[58] = 18;
            unit->send(kWaypointRecord, r);
        }
        unit->send(kTransferDone, {7, 0});
        unit->start();
        const std::string path = dir.file(name);
        dialogs->files.push_back(forms::FileAnswer{{path}, 1});
        mapwright::GPSxfer_Click();
        testinput::click(mapwright::GPSDialog->WayPointOpt.widget());
        testinput::click(mapwright::GPSDialog->OKButton.widget());
        EXPECT_TRUE(forms_test::pumpUntil([] { return !mapwright::GPSTransferActive; }, kPatientMs));
        EXPECT_TRUE(loaded(path));
        unit->finish();
        EXPECT_EQ(unit->error(), "");
        return path;
    }
};

struct WritePath {
    std::string name;
    std::function<std::string()> write; // drives the path; the file written
    Expected expected;
    // What the path asks before a format that keeps less is written, answered Yes; none if empty.
    std::string question = {};
};

TEST_F(WrittenFieldsOnTheEngine, EveryWayOfWritingKeepsEveryFieldTheFormatHolds)
{
    main = startEngine();
    const std::string rides = dir.file("rides.gpx"), plain = dir.file("plain.gpx");
    std::filesystem::copy_file(kRides, rides);
    std::filesystem::copy_file(kPlainRide, plain);
    ASSERT_NO_FATAL_FAILURE(open(rides));
    ASSERT_NO_FATAL_FAILURE(open(plain));

    // Save As moves the loaded file to its new name.
    std::string ridesNow = rides;
    auto saveRidesAs = [&](const std::string& name) {
        const std::string path = dir.file(name);
        selectFiles({ridesNow});
        dialogs->files.push_back(forms::FileAnswer{{path}, 1});
        main->mnuSaveAsSingle_Click();
        ridesNow = path;
        return path;
    };
    // TCX keeps neither names, temperatures nor waypoints; its times are whole or fractional.
    const Expected ridesAsGpx{13, 13, 13, 13, 13, 13, 13, kRideNames, 3, kWaypointNames};
    const Expected ridesAsTcx{13, 13, 13, 13, 13, 13, 0, std::nullopt, 0, {}};
    // The plain ride with the morning ride appended in the merge window: its samples stay.
    const Expected mergedAsGpx{11, 11, 8, 8, 8, 8, 8, std::vector<std::string>{"Ohne Sensoren"}, 3, {}};
    const Expected mergedAsTcx{11, 11, 8, 8, 8, 8, 0, std::nullopt, 0, {}};
    const Expected liveAsGpx{kLiveFixes, kLiveFixes, kAny, kLiveFixes, 0, 0, 0, std::nullopt, 1, {}};
    const Expected liveAsTcx{kLiveFixes, kLiveFixes, kAny, kLiveFixes, 0, 0, 0, std::nullopt, 0, {}};

    const std::vector<WritePath> paths = {
        // One track of the two rides: it has no name of its own; the morning ride's segment break
        // stays.
        {"the merge tool's Save as... of picked tracks", [&] { return saveMergedPieces(rides, "pieces.gpx"); },
            {13, 13, 13, 13, 13, 13, 13, std::vector<std::string>{}, 2, {}}},
        {"File > Save As to GPX", [&] { return saveRidesAs("saved-as.gpx"); }, ridesAsGpx},
        {"File > Save As to TCX", [&] { return saveRidesAs("saved-as.tcx"); }, ridesAsTcx,
            "saved-as has 2 waypoints, temperature values; a .tcx file keeps tracks, heart rate, cadence and power "
            "only. Save anyway?"},
        {"the file list's Merge Files",
            [&] {
                const std::string path = dir.file("merged-files.gpx");
                selectFiles({ridesNow, plain});
                dialogs->files.push_back(forms::FileAnswer{{path}, 1});
                clickMenu(mapwright::MenuId::mnuMergeFiles);
                EXPECT_TRUE(loaded(path));
                return path;
            },
            {16, 16, 13, 13, 13, 13, 13, std::vector<std::string>{"Ohne Sensoren", "Morgenrunde", "Abendrunde"}, 4,
                kWaypointNames}},
        {"Split into pieces, then File > Save",
            [&] {
                const std::string path = dir.file("split.gpx");
                std::filesystem::copy_file(kRides, path);
                open(path);
                mapwright::OpenSplineDialog(path, 0, 8);
                testinput::click(mapwright::frmSpline->optsplit.widget());
                typeOver(mapwright::frmSpline->splitbox, "3");
                testinput::click(mapwright::frmSpline->cmdOK.widget());
                selectFiles({path});
                main->mnuSaveSel_Click();
                return path;
            },
            // The pieces follow the file's other track and have no names of their own; the second
            // piece holds the segment break.
            {13, 13, 13, 13, 13, 13, 13, std::vector<std::string>{"Abendrunde"}, 5, kWaypointNames}},
        {"the merge window's Merge Selected, then Save Selected to GPX",
            [&] {
                fillMergeWindow();
                clickRow(mapwright::frmDLtrack->dlTracks, 1);
                clickRow(mapwright::frmDLtrack->dlTracks, 2, Qt::ControlModifier);
                testinput::click(mapwright::frmDLtrack->cmdMerge.widget());
                EXPECT_EQ(mapwright::frmDLtrack->dlTracks.ListItems.Count(), 2);
                return saveFromMergeWindow(mapwright::frmDLtrack->cmdSave, "merged-selected.gpx");
            },
            mergedAsGpx},
        {"the merge window's Save Selected to TCX",
            [&] { return saveFromMergeWindow(mapwright::frmDLtrack->cmdSave, "merged-selected.tcx"); }, mergedAsTcx},
        {"the merge window's Save all tracks",
            [&] { return saveFromMergeWindow(mapwright::frmDLtrack->cmdDone, "all-downloaded.gpx"); },
            {16, 16, 13, 13, 13, 13, 13, std::vector<std::string>{"Ohne Sensoren", "Abendrunde"}, 4, {}}},
        {"the transfer window's save of a unit's waypoints", [&] { return transferWaypoints("unit.gpx"); },
            {0, 0, 0, 0, 0, 0, 0, std::vector<std::string>{}, 0, {"SADDLE", "CREEK"}}},
        {"the live track by Save Track to GPX", [&] { return liveByButton("live.gpx"); }, liveAsGpx},
        {"the live track by Save Track to TCX", [&] { return liveByButton("live.tcx"); }, liveAsTcx},
        {"the live track by the periodic save to TCX", [&] { return liveByTimer("live-timed.tcx"); }, liveAsTcx},
    };
    for (const WritePath& path : paths) {
        SCOPED_TRACE(path.name);
        boxes->clear();
        if (!path.question.empty())
            boxes->answer(forms::vbYes);
        const std::string file = path.write();
        if (!std::filesystem::exists(file)) {
            ADD_FAILURE() << "nothing written at " << file;
            continue;
        }
        const ReadBack got = readBack(file);
        const Expected& want = path.expected;
        EXPECT_EQ(got.points, want.points);
        EXPECT_EQ(got.timed, want.timed);
        if (want.fractions != kAny) {
            EXPECT_EQ(got.fractions, want.fractions) << "times to their fraction";
        }
        EXPECT_EQ(got.elevations, want.elevations);
        EXPECT_EQ(got.heartRates, want.heartRates);
        EXPECT_EQ(got.cadences, want.cadences);
        EXPECT_EQ(got.temperatures, want.temperatures);
        if (!file.ends_with(".tcx")) {
            if (want.tracks) {
                EXPECT_EQ(got.tracks, *want.tracks);
            }
            EXPECT_EQ(got.segments, want.segments);
            EXPECT_EQ(got.waypoints, want.waypoints);
        }
        EXPECT_EQ(got.bounds, "") << file;
        EXPECT_EQ(got.laps, "") << file;
        if (path.question.empty()) {
            EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
        } else {
            ASSERT_EQ(boxes->asked().size(), 1u);
            EXPECT_EQ(boxes->asked()[0].prompt, path.question);
        }
    }
    forms::Unload(*mapwright::frmLive);
    forms::Unload(*mapwright::frmDLtrack);
    mapwright::RemovableDrivePath.clear();
    mapwright::CallControl("mergeFunc", {mapwright::I2Arg(5), mapwright::TextArg("")});
}

// The tracks a Garmin unit received, read as the unit's own track download reads them in the
// point layout it named: a name per header, and as segments every track the unit holds (each
// header, and each point after a header's first that the layout flags as a new track).
ReadBack readGarminTracks(const std::vector<terrakit::testing::GarminWireFrame>& frames, int layout)
{
    terrakit::TrackLayout reading;
    reading.hasAltitude = true;
    reading.hasHrCad = layout == 303 || layout == 304;
    reading.trackFlagOffset = reading.hasHrCad ? -1 : 20;
    ReadBack back;
    bool afterHeader = false;
    for (const terrakit::testing::GarminWireFrame& f : frames) {
        const int size = static_cast<int>(f.data.size());
        if (f.id == kTrackHeader) {
            back.tracks.push_back(terrakit::trackHeaderName(f.data.data(), size));
            ++back.segments;
            afterHeader = true;
            continue;
        }
        terrakit::GarminTrackPoint p;
        if (f.id != kTrackPoint || !terrakit::decodeTrackPoint(f.data.data(), size, reading, p))
            continue;
        if (p.newTrack && !afterHeader)
            ++back.segments;
        afterHeader = false;
        ++back.points;
        back.timed += p.time != terrakit::kNoTime ? 1 : 0;
        back.elevations += p.ele != terrakit::kNoElevation ? 1 : 0;
        back.heartRates += reading.hasHrCad && p.hr != 0 && p.hr != 255 ? 1 : 0;
        back.cadences += reading.hasHrCad && size >= 24 && p.cad != 255 ? 1 : 0;
    }
    return back;
}

// The track name of a Magellan track sentence: what stands between its validity field and the
// date at its end, as the unit's download reads it.
std::string magellanTrackName(const std::string& body)
{
    std::vector<std::string> fields;
    for (const QString& field : QString::fromStdString(body).split(','))
        fields.push_back(field.toStdString());
    constexpr size_t kNameField = 9, kDateLength = 7; // ",ddmmyy"
    std::string rest;
    for (size_t i = kNameField; i < fields.size(); ++i)
        rest += (i > kNameField ? "," : "") + fields[i];
    return rest.size() > kDateLength ? rest.substr(0, rest.size() - kDateLength) : "";
}

// The sentences a Magellan unit received, read by the program's own track-log reader; the names
// of the tracks they carry in their order.
ReadBack readMagellanTracks(const std::vector<std::string>& sentences)
{
    ReadBack back;
    std::string log;
    for (const std::string& body : sentences) {
        log += terrakit::nmeaFramed(body);
        const std::string name = magellanTrackName(body);
        if (back.tracks.empty() || back.tracks.back() != name)
            back.tracks.push_back(name);
    }
    terrakit::Layer layer;
    terrakit::initLayer(layer);
    if (terrakit::readLogDocument(log, "unit.log", layer) != terrakit::kOk)
        return back;
    for (const terrakit::Track& track : layer.tracks) {
        ++back.segments;
        for (const terrakit::TrackPoint& p : track.list.points) {
            ++back.points;
            back.timed += p.time != terrakit::kNoTime ? 1 : 0;
            back.elevations += p.ele != terrakit::kNoElevation ? 1 : 0;
            back.heartRates += terrakit::hasHeartRate(p) ? 1 : 0;
            back.cadences += terrakit::hasCadence(p) && p.cad != 0 ? 1 : 0;
            back.temperatures += terrakit::hasTemperature(p) ? 1 : 0;
        }
    }
    terrakit::freeLayer(layer);
    return back;
}

// A Garmin volume mounted under `media` whose description names "Garmin/NewFiles" as the folder
// that takes files for the unit.
std::string mountGarminVolume(const std::string& media)
{
    const std::string volume = media + "/EDGE";
    std::filesystem::create_directories(volume + "/Garmin/NewFiles");
    testing_support::writeFile(volume + "/Garmin/GarminDevice.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Device><MassStorageMode><DataType><Name>GPSData</Name>"
        "<File><Location><Path>Garmin/NewFiles</Path><FileExtension>GPX</FileExtension></Location>"
        "<TransferDirection>InputToUnit</TransferDirection></File></DataType></MassStorageMode></Device>\n");
    return volume + "/Garmin/NewFiles/";
}

struct UploadPath {
    std::string name;
    std::function<ReadBack()> upload; // drives the upload; what arrived on the unit
    Expected expected;
    // What the upload asks before the unit is sent what it keeps less of, answered Yes.
    std::string question = {};
};

// Every way the program sends tracks or waypoints to a unit, through the transfer window as a user
// works it, from the file of two rides: what arrived, read as the unit's own reader (or GPSBabel
// for a file written onto a mounted unit) reads it, against what the unit holds. A unit that keeps
// less is sent it only after the user, told what goes, agreed.
TEST_F(WrittenFieldsOnTheEngine, EveryUploadKeepsEveryFieldTheUnitHolds)
{
    const std::string rides = openRidesToUpload();
    ASSERT_TRUE(loaded(rides));

    // The transfer window opened from the GPS menu, the upload chosen with the mouse (the loaded
    // file is the one offered) and started with OK.
    using Option = forms::OptionButton mapwright::GPSDialogForm::*;
    auto uploadThroughTheWindow = [&](Option option, Option how = nullptr) {
        mapwright::GPSxfer_Click();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(mapwright::GPSDialog->window()));
        mapwright::GPSDialogForm& window = *mapwright::GPSDialog;
        testinput::click((window.*option).widget());
        if (how)
            testinput::click((window.*how).widget());
        EXPECT_EQ(mapwright::GPSDialog->hiddenfilenames.Text(), rides);
        testinput::click(mapwright::GPSDialog->OKButton.widget());
        EXPECT_TRUE(forms_test::pumpUntil([] { return !mapwright::GPSTransferActive; }, kPatientMs));
    };
    auto garminUnit = [&](int layout) {
        return [&, layout] {
            mapwright::GPSType = mapwright::kGarminSerial;
            FakeGarminReceiver unit;
            unit.answerProductQuery("Test Unit", {"A100", "D108", "A301", "D310", "D" + std::to_string(layout)});
            unit.start();
            serial::setSerialPortPaths({unit.path()});
            uploadThroughTheWindow(&mapwright::GPSDialogForm::UTrackOpt);
            unit.finish();
            EXPECT_EQ(unit.error(), "");
            return readGarminTracks(unit.received, layout);
        };
    };
    const std::string media = dir.file("media");
    const std::string newFiles = mountGarminVolume(media);
    auto mountedUnit = [&](Option option, const std::string& written, Option how = nullptr) {
        return [&, option, written, how] {
            mapwright::GPSType = mapwright::kGarminSerial;
            serial::setSerialPortPaths({dir.file("no-receiver")});
            terrakit::setRemovableMountRoots({media});
            uploadThroughTheWindow(option, how);
            terrakit::setRemovableMountRoots({});
            const ReadBack got = readGpx(newFiles + written, how == &mapwright::GPSDialogForm::routeOpt);
            std::filesystem::remove(newFiles + written);
            return got;
        };
    };

    const std::string sensorsGo =
        "rides has heart rate, cadence and temperature values; the unit keeps tracks only. Upload anyway?";
    // Whole seconds on every unit; each segment is a track of its own there.
    const std::vector<UploadPath> paths = {
        {"tracks to a Garmin unit that takes heart rate and cadence", garminUnit(304),
            {13, 13, 0, 13, 13, 13, 0, std::vector<std::string>{"Morgenrunde", "Morgenrunde 2", "Abendrunde"}, 3, {}},
            "rides has temperature values; the unit keeps tracks, heart rate and cadence only. Upload anyway?"},
        {"tracks to a Garmin unit that takes positions, times and elevations", garminUnit(301),
            {13, 13, 0, 13, 0, 0, 0, kRideNames, 3, {}}, sensorsGo},
        {"tracks to a Magellan unit",
            [&] {
                mapwright::GPSType = mapwright::kMagellan;
                FakeMagellanUnit unit;
                unit.start();
                serial::setSerialPortPaths({unit.path()});
                uploadThroughTheWindow(&mapwright::GPSDialogForm::UTrackOpt);
                unit.finish();
                EXPECT_EQ(unit.error(), "");
                return readMagellanTracks(unit.uploaded());
            },
            // The unit's log is one track; each point names its ride.
            {13, 13, 0, 13, 0, 0, 0, kRideNames, 1, {}}, sensorsGo},
        {"tracks to a mounted Garmin unit", mountedUnit(&mapwright::GPSDialogForm::UTrackOpt, "rides.gpx"),
            {13, 13, 13, 13, 13, 13, 13, kRideNames, 3, {}}},
        // A route's points keep their places, times and elevations, not the sensor values.
        {"tracks as a route to a mounted Garmin unit",
            mountedUnit(&mapwright::GPSDialogForm::UTrackOpt, "rides.gpx", &mapwright::GPSDialogForm::routeOpt),
            {13, 13, 13, 13, 0, 0, 0, std::nullopt, 0, {}}, sensorsGo},
        {"waypoints to a mounted Garmin unit", mountedUnit(&mapwright::GPSDialogForm::UWayPointOpt, "rides_wp.gpx"),
            {0, 0, 0, 0, 0, 0, 0, std::vector<std::string>{}, 0, kWaypointNames}},
    };
    for (const UploadPath& path : paths) {
        SCOPED_TRACE(path.name);
        boxes->clear();
        if (!path.question.empty())
            boxes->answer(forms::vbYes);
        const ReadBack got = path.upload();
        const Expected& want = path.expected;
        EXPECT_EQ(got.points, want.points);
        EXPECT_EQ(got.timed, want.timed);
        EXPECT_EQ(got.fractions, want.fractions) << "times to their fraction";
        EXPECT_EQ(got.elevations, want.elevations);
        EXPECT_EQ(got.heartRates, want.heartRates);
        EXPECT_EQ(got.cadences, want.cadences);
        EXPECT_EQ(got.temperatures, want.temperatures);
        if (want.tracks) {
            EXPECT_EQ(got.tracks, *want.tracks);
        }
        EXPECT_EQ(got.segments, want.segments);
        EXPECT_EQ(got.waypoints, want.waypoints);
        EXPECT_EQ(got.bounds, "");
        const std::vector<std::string> asked =
            path.question.empty() ? std::vector<std::string>{} : std::vector<std::string>{path.question};
        EXPECT_EQ(prompts(), asked);
        if (forms::IsFormLoaded(mapwright::GPSDialog))
            forms::Unload(*mapwright::GPSDialog);
    }
}

// Answered No, the question before an upload to a unit that keeps less sends the unit nothing of
// the tracks, and the window does not say the transfer was complete.
TEST_F(WrittenFieldsOnTheEngine, AnUploadTheUserDeclinesSendsTheUnitNoTrack)
{
    const std::string rides = openRidesToUpload();
    ASSERT_TRUE(loaded(rides));
    auto declineTheUpload = [&] {
        boxes->clear();
        boxes->answer(forms::vbNo);
        mapwright::GPSxfer_Click();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(mapwright::GPSDialog->window()));
        testinput::click(mapwright::GPSDialog->UTrackOpt.widget());
        testinput::click(mapwright::GPSDialog->OKButton.widget());
        EXPECT_TRUE(forms_test::pumpUntil([] { return !mapwright::GPSTransferActive; }, kPatientMs));
        EXPECT_EQ(prompts().size(), 1u);
        EXPECT_FALSE(mapwright::GPSDialog->completelabel.Visible());
        forms::Unload(*mapwright::GPSDialog);
    };
    {
        SCOPED_TRACE("a Garmin unit");
        mapwright::GPSType = mapwright::kGarminSerial;
        FakeGarminReceiver unit;
        unit.answerProductQuery("Test Unit", {"A100", "D108", "A301", "D310", "D301"});
        unit.start();
        serial::setSerialPortPaths({unit.path()});
        declineTheUpload();
        unit.finish();
        const ReadBack got = readGarminTracks(unit.received, 301);
        EXPECT_EQ(got.points, 0);
        EXPECT_TRUE(got.tracks.empty());
    }
    {
        SCOPED_TRACE("a Magellan unit");
        mapwright::GPSType = mapwright::kMagellan;
        FakeMagellanUnit unit;
        unit.start();
        serial::setSerialPortPaths({unit.path()});
        declineTheUpload();
        unit.finish();
        EXPECT_EQ(unit.uploaded(), std::vector<std::string>{});
    }
}

// The files of a folder with what each holds; none when there is no folder.
std::map<std::string, std::string> filesIn(const std::string& folder)
{
    std::map<std::string, std::string> held;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        held[entry.path().filename().string()] = testing_support::readFile(entry.path().string());
    return held;
}

// The live track's file holds the track of an earlier run. "Save Track" with no point recorded
// (before Start, or with "Record Track" unticked) says there is nothing to save and leaves the file
// and the file list as they were; a recorded track replaces the file only once a copy of it is kept
// in the backup folder, and a later save of this run's own file keeps no second copy.
TEST_F(WrittenFieldsOnTheEngine, ALiveSaveReplacesAnEarlierRunsFileOnlyWithFixesAndKeepsItsCopy)
{
    main = startEngine();
    const std::string path = dir.file("earlier-live.gpx");
    std::filesystem::copy_file(kPlainRide, path);
    const std::string earlier = testing_support::readFile(path);
    const std::string backup = terrakit::damagedFileBackupFolder(path);
    const std::string nothing =
        "No track has been recorded, so there is nothing to save: \"" + path + "\" is left as it is.";

    struct Case {
        std::string name;
        bool record; // "Record Track" ticked
        bool track;  // started, fixes streamed, stopped
        std::vector<std::string> said;
        int savedPoints; // 0: the file is as it was
        size_t copies;   // files in the backup folder afterwards
    };
    const Case cases[] = {
        {"Save Track before Start", true, false, {nothing}, 0, 0},
        {"Save Track after tracking with Record Track unticked", false, true, {nothing}, 0, 0},
        {"Save Track after recording", true, true, {}, kLiveFixes, 1},
        {"Save Track again after recording", true, true, {}, kLiveFixes, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mapwright::frmLiveForm& w = openLiveWindow(path);
        if ((w.recordcheck.Value() == forms::vbChecked) != c.record)
            testinput::click(w.recordcheck.widget());
        if (c.track) {
            FakeMagellanUnit unit;
            serial::setSerialPortPaths({unit.path()});
            streamFixes(unit);
            testinput::click(w.StartStop.widget());
            EXPECT_TRUE(forms_test::pumpUntil([&] { return w.easting.Text() == lastFixShown(); }, kPatientMs))
                << w.easting.Text();
            testinput::click(w.StartStop.widget());
            unit.finish();
        }
        testinput::click(w.savecmd.widget());
        std::vector<std::string> said;
        for (const forms::MsgBoxRequest& r : boxes->asked())
            said.push_back(r.prompt);
        EXPECT_EQ(said, c.said);
        if (c.savedPoints == 0) {
            EXPECT_EQ(testing_support::readFile(path), earlier);
            EXPECT_EQ(mapwright::FindLayerIndex(path), -1) << "no row listed for a file that holds nothing new";
        } else {
            EXPECT_EQ(readGpx(path).points, c.savedPoints);
            EXPECT_GE(mapwright::FindLayerIndex(path), 0);
        }
        const std::map<std::string, std::string> copies = filesIn(backup);
        EXPECT_EQ(copies.size(), c.copies) << backup;
        if (!copies.empty()) {
            EXPECT_EQ(copies.begin()->second, earlier) << "the copy holds the earlier run's track";
        }
    }
    forms::Unload(*mapwright::frmLive);
    mapwright::CallControl("mergeFunc", {mapwright::I2Arg(5), mapwright::TextArg("")});
}

// A box that answers No to the question a save asks about what its file cannot keep, once the
// fixes the unit holds back have come in while it is open.
class AnswersOnceFixesCame : public forms::MsgBoxService {
public:
    explicit AnswersOnceFixesCame(std::function<bool()> fixesCame) : fixesCame_(std::move(fixesCame)) { }
    int Ask(const forms::MsgBoxRequest& request) override
    {
        asked.push_back(request.prompt);
        cameWhileAsked = fixesCame_();
        return forms::vbNo;
    }
    std::vector<std::string> asked;
    bool cameWhileAsked = false;

private:
    std::function<bool()> fixesCame_;
};

// A live track saved into a file that keeps waypoints only asks first; while the question is open
// the receiver's fixes keep coming in and being shown, and a No writes nothing.
TEST_F(WrittenFieldsOnTheEngine, FixesKeepComingWhileALiveSaveAsksAboutWhatItsFileCannotKeep)
{
    main = startEngine();
    const std::string path = dir.file("live.upt");
    mapwright::frmLiveForm& w = openLiveWindow(path);
    FakeMagellanUnit unit;
    serial::setSerialPortPaths({unit.path()});
    queueFixes(unit);
    const std::string firstRun = lastFixShown();
    unit.holdUntilReleased();
    queueFixes(unit);
    const std::string secondRun = lastFixShown();
    unit.start();
    testinput::click(w.StartStop.widget());
    ASSERT_TRUE(forms_test::pumpUntil([&] { return w.easting.Text() == firstRun; }, kPatientMs)) << w.easting.Text();

    auto box = std::make_shared<AnswersOnceFixesCame>([&] {
        unit.release();
        return forms_test::pumpUntil([&] { return w.easting.Text() == secondRun; }, kPatientMs);
    });
    forms::SetMsgBoxService(box);
    testinput::click(w.savecmd.widget());
    forms::SetMsgBoxService(boxes);
    ASSERT_EQ(box->asked.size(), 1u) << box->asked.back();
    EXPECT_NE(box->asked[0].find("a .upt file keeps waypoints only"), std::string::npos) << box->asked[0];
    EXPECT_TRUE(box->cameWhileAsked) << "the fixes stopped while the question was open: " << w.easting.Text();
    EXPECT_FALSE(std::filesystem::exists(path));

    testinput::click(w.StartStop.widget());
    unit.finish();
    forms::Unload(*mapwright::frmLive);
    mapwright::CallControl("mergeFunc", {mapwright::I2Arg(5), mapwright::TextArg("")});
}

} // namespace
} // namespace apptest::gps
