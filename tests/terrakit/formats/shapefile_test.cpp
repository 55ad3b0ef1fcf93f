/*
 * Tests reading, writing and replacing shapefile sets, which are several files that only make
 * sense together. The reading tests use fixtures of other programs, and the writing tests build a
 * layer with tripLayer, export it and read it back or give it to ogrinfo and GPSBabel. The largest
 * part concerns exports that fail or are killed: the earlier set must stay whole, or the new one
 * must be finished later from what the export left hidden in the folder. Those tests start this
 * program again as a child that kills itself at a chosen byte or rename. Failure injection, the
 * map zone and the layer store are shared by the whole process, so tests put them back after use.
 */
#include "terrakit/formats/shapefile.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>

#include "platform/port/pending_renames.h"
#include "platform/port/safe_file.h"
#include "platform/port/save_copies.h"
#include "platform/port/save_folders.h"

#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/child_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_permission_override.h"
#include "tests/terrakit/formats/format_fixtures.h"
#include "tests/terrakit/formats/outside_tool.h"

using namespace terrakit;
using testing_support::findTool;
using testing_support::hiddenNamesIn;
using testing_support::kOutsideFixtures;
using testing_support::readFile;
using testing_support::runTool;
using testing_support::TempDir;

namespace {

std::string shapeFixture(const std::string& name) { return (kOutsideFixtures / "shape" / name).string(); }

// Kept outside the class because the function handed to installShapeMapZone captures nothing and
// can only reach a variable with static lifetime.
int shapeTestZone = 12;

// Installs a map zone for one test and takes it away again.
class MapZoneForTest {
public:
    explicit MapZoneForTest(int zone)
    {
        // The zone is set before the function that reports it is installed, so a reader can't be
        // given the zone of an earlier test.
        shapeTestZone = zone;
        // Installing returns the function that was there before, which the destructor puts back;
        // nested uses therefore unwind in the right order.
        kept_ = installShapeMapZone([] { return shapeTestZone; });
    }
    ~MapZoneForTest() { installShapeMapZone(kept_); }
    // A copy would put the kept function back a second time, possibly over one installed since.
    MapZoneForTest(const MapZoneForTest&) = delete;
    MapZoneForTest& operator=(const MapZoneForTest&) = delete;

private:
    ShapeMapZone kept_ = nullptr;
};

Layer readShape(const std::string& path, int expected = kOk)
{
    Layer layer;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and can't be
    // used in a function that returns a layer. A wrong code is recorded, and the caller goes on
    // with whatever was read.
    EXPECT_EQ(readTrack_SHP(path, layer), expected) << path;
    return layer;
}

struct ExpectedTrack {
    std::string name;
    // Exactly two entries are needed: expectTracks compares [0] with the first point of the track
    // and [1] with the last, and checks the points between only through the count.
    std::vector<std::pair<double, double>> latLon; // first and last point
    int count;
};

void expectTracks(const Layer& layer, const std::vector<ExpectedTrack>& expected, double tolerance)
{
    // An ASSERT that fails here leaves this helper but not the test that called it. It still keeps
    // the loop below from indexing tracks that were not read.
    ASSERT_EQ(layer.numTracks(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const Track& t = layer.tracks[i];
        EXPECT_EQ(t.name, expected[i].name) << "track " << i;
        ASSERT_EQ(t.list.count(), expected[i].count) << "track " << i;
        EXPECT_NEAR(t.list.points.front().lat, expected[i].latLon[0].first, tolerance) << "track " << i;
        EXPECT_NEAR(t.list.points.front().lon, expected[i].latLon[0].second, tolerance) << "track " << i;
        EXPECT_NEAR(t.list.points.back().lat, expected[i].latLon[1].first, tolerance) << "track " << i;
        EXPECT_NEAR(t.list.points.back().lon, expected[i].latLon[1].second, tolerance) << "track " << i;
        // The files hold no times, so a point must say that it has none rather than carry a zero
        // or a made-up time.
        EXPECT_EQ(t.list.points.front().time, kNoTime);
    }
}

// trip.gpx's tracks: a loop of two segments and an evening walk.
const std::vector<ExpectedTrack> kTripParts = {
    {"Morning loop", {{33.5, -111.25}, {33.503, -111.247}}, 4},
    {"Morning loop", {{33.51, -111.24}, {33.512, -111.238}}, 3},
    {"Evening", {{33.52, -111.23}, {33.521, -111.229}}, 2},
};

TEST(ShapefileReader, LinesOfOtherProgramsGiveOneTrackPerPart)
{
    struct Row {
        const char* name;
        const char* file;
        std::vector<ExpectedTrack> tracks;
    };
    // The same trip gives different tracks depending on who wrote it. GDAL kept the two segments
    // as parts of one shape, which become two tracks of the same name with 4 and 3 points;
    // GPSBabel joined them into one part, which becomes one track of 7.
    const Row rows[] = {
        {"GDAL: a shape of two parts and one of one", "trip-lines-two-parts.shp", kTripParts},
        {"GPSBabel: one shape per track, segments joined", "gpsbabel-trip-tracks.shp",
            {{"Morning loop", {{33.5, -111.25}, {33.512, -111.238}}, 7},
                {"Evening", {{33.52, -111.23}, {33.521, -111.229}}, 2}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Layer layer = readShape(shapeFixture(row.file));
        EXPECT_EQ(layer.path, shapeFixture(row.file));
        EXPECT_EQ(layer.numWaypoints(), 0);
        expectTracks(layer, row.tracks, 1e-9);
        // Degrees give the UTM position on WGS-84 too.
        const TrackPoint& p = layer.tracks[0].list.points[0];
        // The expected position is computed with the program's own conversion, so this checks that
        // the reader fills in easting, northing and zone consistently, not that the conversion
        // itself is right.
        double northing = 0, easting = 0;
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, 33.5, -111.25, northing, easting, zone);
        EXPECT_NEAR(p.easting, easting, 1e-6);
        EXPECT_NEAR(p.northing, northing, 1e-6);
        EXPECT_EQ(p.zone, zone);
    }
}

TEST(ShapefileReader, PointFilesGiveWaypointsWithTheirFields)
{
    struct Row {
        const char* name;
        const char* file;
        // One entry for each record, in file order, so entry i belongs to waypoint i.
        std::vector<std::string> names, comments, symbols;
        std::vector<double> elevations;
    };
    // The first row shows that field names match whatever their case and that the Z value becomes
    // the elevation. The second has neither comments nor Z, which gives empty texts and an
    // elevation of 0.
    const Row rows[] = {
        {"GDAL: PointZ, a NAME field in capitals, NOTES as comment", "trip-points-z-upper-name.shp",
            {"CP1", "Summit \"east\"", "Trailhead"}, {"water, shade", "view", "parking"},
            {"Flag", "Summit", "Parking Area"}, {412.5, 430.0, 401.25}},
        {"GPSBabel: names only, no Z", "gpsbabel-trip-waypoints.shp", {"CP1", "Summit \"east\"", "Trailhead"},
            {"", "", ""}, {"", "", ""}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Layer layer = readShape(shapeFixture(row.file));
        EXPECT_EQ(layer.numTracks(), 0);
        ASSERT_EQ(layer.numWaypoints(), 3);
        for (size_t i = 0; i < 3; ++i) {
            const Waypoint& w = layer.waypoints[i];
            EXPECT_EQ(w.name.view(), row.names[i]);
            EXPECT_EQ(w.cmt.view(), row.comments[i]);
            EXPECT_EQ(w.symbol.view(), row.symbols[i]);
            EXPECT_DOUBLE_EQ(w.position.ele, row.elevations[i]);
            EXPECT_EQ(w.position.time, kNoTime);
        }
        EXPECT_DOUBLE_EQ(layer.waypoints[0].position.lat, 33.5);
        EXPECT_DOUBLE_EQ(layer.waypoints[0].position.lon, -111.25);
    }
}

TEST(ShapefileReader, UtmFilesArePlacedInTheZoneTheMapShows)
{
    {
        // Each zone lives in its own block, so the first is taken away again before the second is
        // installed.
        MapZoneForTest zone(12);
        const Layer layer = readShape(shapeFixture("trip-lines-utm12.shp"));
        // The tolerance is wider than for files in degrees, since these positions went through a
        // projection and back; 1e-7 degrees of latitude is about a centimetre.
        expectTracks(layer, kTripParts, 1e-7);
        EXPECT_EQ(layer.tracks[0].list.points[0].zone, 12);
    }
    {
        // The file was made in zone 12; a map in zone 13 moves it six degrees east.
        MapZoneForTest zone(13);
        const Layer layer = readShape(shapeFixture("trip-lines-utm12.shp"));
        ASSERT_EQ(layer.numTracks(), 3);
        const TrackPoint& p = layer.tracks[0].list.points[0];
        EXPECT_EQ(p.zone, 13);
        // The file's eastings count from the middle of whichever zone is assumed. The point lies
        // 0.25 degrees west of zone 12's middle at -111, so in zone 13, whose middle is -105, it
        // comes out at -105.25. The latitude doesn't change.
        EXPECT_NEAR(p.lon, -111.25 + 6, 1e-7);
        EXPECT_NEAR(p.lat, 33.5, 1e-7);
        EXPECT_EQ(p.ele, 0);
    }
}

TEST(ShapefileReader, FailuresAnswerTheirCodes)
{
    TempDir dir;
    // Only the .shp and .shx are copied, so the shapes can be read but the .dbf with their names
    // is absent.
    const std::string noTable = dir.file("no-table.shp");
    std::filesystem::copy_file(shapeFixture("trip-lines-two-parts.shp"), noTable);
    std::filesystem::copy_file(shapeFixture("trip-lines-two-parts.shx"), dir.file("no-table.shx"));
    // Despite its name this is an ordinary empty file; the named pipe has a test of its own.
    testing_support::writeFile(dir.file("pipe.txt"), "");
    struct Row {
        const char* name;
        std::string path;
        int expected;
    };
    // The two faults of the attribute table have codes of their own, so a caller can tell them
    // from a file that can't be read as a shapefile at all.
    const Row rows[] = {
        {"no such file", dir.file("missing.shp"), kFailed},
        {"not a shapefile", dir.file("pipe.txt"), kFailed},
        {"no attribute table", noTable, kShapeNoAttributeTable},
        {"a point table without a text field", shapeFixture("trip-points-no-text-field.shp"), kShapeNoNameField},
    };
    for (const Row& row : rows) {
        Layer layer;
        EXPECT_EQ(readTrack_SHP(row.path, layer), row.expected) << row.name;
    }
}

TEST(ShapefileReader, NamedPipeIsRefusedWithoutWaiting)
{
    TempDir dir;
    const std::string path = dir.file("fifo.shp");
    // Opening a pipe without a writer for plain reading blocks, so a reader that did so would hang
    // this test rather than fail it.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    Layer layer;
    EXPECT_EQ(readTrack_SHP(path, layer), kFailed);
}

// --- writing ---

Layer tripLayer(int firstTrack, int secondTrack, int waypoints)
{
    Layer layer;
    initLayer(layer);
    layer.name = "Saturday trip";
    layer.desc = "two loops, commas, and \"quotes\"";
    // A count of 0 adds no track, which lets callers ask for one track, or for waypoints alone.
    for (int count : {firstTrack, secondTrack}) {
        if (count == 0)
            continue;
        Track& t = layer.tracks.emplace_back();
        initTrack(t);
        for (int i = 0; i < count; ++i) {
            TrackPoint& p = t.list.points.emplace_back(noSamplePoint());
            // The track is already in the layer, so numTracks() is 1 for the first and 2 for the
            // second: they start at latitudes 33.6 and 33.7. Tests further down look for these
            // numbers in other programs' output.
            setPointPosition(p, 33.5 + 0.001 * i + 0.1 * layer.numTracks(), -111.25 + 0.001 * i);
        }
    }
    // The names hold a comma, quotes and a letter outside ASCII, which show wrong quoting or a
    // wrong code page when they are read back.
    const char* names[] = {"CP1", "Summit, \"east\"", "Gîte"};
    for (int i = 0; i < waypoints; ++i) {
        Waypoint& w = layer.waypoints.emplace_back();
        initWaypoint(w);
        w.name = names[i % 3];
        w.cmt = "comment " + std::to_string(i);
        // The second waypoint has no description, so that an empty text is written too; ogrinfo
        // shows it as null.
        w.desc = i == 1 ? "" : "desc " + std::to_string(i);
        w.url = "https://example.org/" + std::to_string(i);
        w.urlname = "link " + std::to_string(i);
        w.symbol = "Flag";
        setPointPosition(w.position, 33.6 + 0.01 * i, -111.2 - 0.01 * i);
    }
    return layer;
}

TEST(ShapefileWriter, TracksAndWaypointsGoToTwoFilesWithTheirProjection)
{
    TempDir dir;
    const Layer layer = tripLayer(10, 5, 3);
    // A shapefile holds shapes of one type, so a layer with both tracks and waypoints is split
    // into a line set and a point set, and no file has the plain name that was asked for.
    ASSERT_EQ(writeTrack_SHP(layer, dir.file("trip.shp")), kOk);
    for (const char* name :
        {"trip_lines.shp", "trip_lines.shx", "trip_lines.dbf", "trip_points.shp", "trip_points.shx", "trip_points.dbf"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.file(name))) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.file("trip.shp")));
    // The .prj tells other programs that the coordinates are degrees on WGS-84. Each set has its
    // own, which with .shp, .shx, .dbf and .cpg makes five files a set and the ten counted below.
    EXPECT_EQ(readFile(dir.file("trip_lines.prj")), kShapeProjection);
    EXPECT_EQ(readFile(dir.file("trip_points.prj")), kShapeProjection);
    // Nothing of the staging is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 10);
    EXPECT_EQ(readFile(dir.file("trip_points.cpg")), "UTF-8");

    const Layer lines = readShape(dir.file("trip_lines.shp"));
    // Both tracks were written as parts of one shape with one table record, so they come back as
    // two tracks that share the layer's name and description.
    ASSERT_EQ(lines.numTracks(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lines.tracks[i].name, "Saturday trip");
        EXPECT_EQ(lines.tracks[i].desc, layer.desc);
        ASSERT_EQ(lines.tracks[i].list.count(), layer.tracks[i].list.count());
        for (int k = 0; k < lines.tracks[i].list.count(); ++k) {
            // Coordinates are stored as binary doubles in degrees, so they have to come back
            // without the rounding that a text format would bring.
            EXPECT_DOUBLE_EQ(lines.tracks[i].list.points[k].lat, layer.tracks[i].list.points[k].lat);
            EXPECT_DOUBLE_EQ(lines.tracks[i].list.points[k].lon, layer.tracks[i].list.points[k].lon);
        }
    }
    const Layer points = readShape(dir.file("trip_points.shp"));
    ASSERT_EQ(points.numWaypoints(), 3);
    for (int i = 0; i < 3; ++i) {
        const Waypoint& a = points.waypoints[i];
        const Waypoint& b = layer.waypoints[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.cmt, b.cmt);
        EXPECT_EQ(a.desc, b.desc);
        EXPECT_EQ(a.url, b.url);
        EXPECT_EQ(a.urlname, b.urlname);
        EXPECT_EQ(a.symbol, b.symbol);
        EXPECT_DOUBLE_EQ(a.position.lat, b.position.lat);
        EXPECT_DOUBLE_EQ(a.position.lon, b.position.lon);
    }
}

TEST(ShapefileWriter, FileNamesFollowWhatTheLayerHolds)
{
    struct Row {
        const char* name;
        bool tracks, waypoints;
        const char* lines;
        const char* points;
    };
    // The suffixes _lines and _points appear only when both kinds are present; a layer of one kind
    // keeps the chosen name, and a kind that is absent has an empty path.
    const Row rows[] = {
        {"both", true, true, "/d/trip_lines.shp", "/d/trip_points.shp"},
        {"tracks only", true, false, "/d/trip.shp", ""},
        {"waypoints only", false, true, "", "/d/trip.shp"},
        {"neither", false, false, "", ""},
    };
    for (const Row& row : rows) {
        const ShapeFilePaths paths = shapeFilePaths("/d/trip.shp", row.tracks, row.waypoints);
        EXPECT_EQ(paths.lines, row.lines) << row.name;
        EXPECT_EQ(paths.points, row.points) << row.name;
    }
    TempDir dir;
    Layer empty;
    initLayer(empty);
    // An empty layer is saved successfully without making a file.
    EXPECT_EQ(writeTrack_SHP(empty, dir.file("none.shp")), kOk);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(writeTrack_SHP(tripLayer(3, 0, 0), dir.path() + "/no-such-folder/x.shp"), kFailed);
}

TEST(ShapefileWriter, UnnamedLayerNamesItsLinesByThePath)
{
    TempDir dir;
    Layer layer = tripLayer(3, 0, 0);
    layer.name.clear();
    layer.desc.clear();
    const std::string path = dir.file("walk.shp");
    ASSERT_EQ(writeTrack_SHP(layer, path), kOk);
    const Layer back = readShape(path);
    ASSERT_EQ(back.numTracks(), 1);
    // Without a layer name the reader would find nothing to call the track, so the writer puts the
    // whole path it was given into the name field.
    EXPECT_EQ(back.tracks[0].name, path);
}

TEST(ShapefileWriter, DeletedPointsAndWaypointsAreLeftOut)
{
    TempDir dir;
    Layer layer = tripLayer(4, 0, 3);
    // An easting of -1 marks a point as deleted. Its latitude and longitude stay valid here, so
    // the writer has to go by the easting and can't rely on the coordinates looking wrong.
    layer.tracks[0].list.points[1].easting = -1;
    layer.waypoints[0].position.easting = -1;
    ASSERT_EQ(writeTrack_SHP(layer, dir.file("t.shp")), kOk);
    EXPECT_EQ(readShape(dir.file("t_lines.shp")).tracks.at(0).list.count(), 3);
    const Layer points = readShape(dir.file("t_points.shp"));
    // One of three waypoints is deleted, and the first one left is the original second, which
    // shows that the right one went.
    ASSERT_EQ(points.numWaypoints(), 2);
    EXPECT_EQ(points.waypoints[0].name.view(), "Summit, \"east\"");
}

TEST(ShapefileWriter, ReplacesEarlierFilesOfTheSameName)
{
    TempDir dir;
    const std::string path = dir.file("walk.shp");
    ASSERT_EQ(writeTrack_SHP(tripLayer(8, 0, 0), path), kOk);
    // The second export is shorter than the first, so remains of the 8 points would show if the
    // file were overwritten in place without being cut.
    ASSERT_EQ(writeTrack_SHP(tripLayer(3, 0, 0), path), kOk);
    EXPECT_EQ(readShape(path).tracks.at(0).list.count(), 3);
}

// A shapefile set that cannot be written says why as the system told it, as every other save
// does, and leaves the earlier set and nothing of its own.
TEST(ShapefileWriter, AFailedSetKeepsTheEarlierOneAndTheSystemsReason)
{
    struct Case {
        const char* name;
        long long bytesBeforeTheDiskIsFull; // -1: a disk with room
        std::string folder;                 // under the test's folder
        std::string reason;
    };
    // The .shp of a line of 40 points has a 100-byte header and a record of 8 + 48 + 40 * 16 = 696
    // bytes, 796 in all. A disk that takes 700 bytes therefore can't hold even this one file of
    // the set.
    const Case cases[] = {
        {"a full disk at the first byte", 0, "trips", "No space left on device"},
        {"a disk full in the middle of the shapes", 700, "trips", "No space left on device"},
        {"a folder that is a file", -1, "a file", "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        testing_support::writeFile(dir.file("a file"), "not a folder");
        std::filesystem::create_directories(dir.file("trips"));
        const std::string path = dir.file(c.folder + "/walk.shp");
        // Only a real folder can hold an earlier set. Where the folder is a file, there is nothing
        // to keep, and only the reason is checked.
        if (c.folder == "trips") {
            ASSERT_EQ(writeTrack_SHP(tripLayer(8, 0, 0), path), kOk);
        }
        const std::string earlier = c.folder == "trips" ? readFile(path) : std::string();
        // Forgotten first, so that the reason compared below must come from this save and not from
        // the case before.
        port::forgetLastSaveFailure();
        port::SafeFileWriter::injectFailureAfterBytes(c.bytesBeforeTheDiskIsFull);
        const int result = writeTrack_SHP(tripLayer(40, 0, 0), path);
        // The limit holds for every later writer in the process, so it is lifted before any check;
        // -1 means no limit.
        port::SafeFileWriter::injectFailureAfterBytes(-1);
        EXPECT_EQ(result, kFailed);
        EXPECT_EQ(port::lastSaveFailure(), c.reason);
        if (c.folder == "trips") {
            // Compared with == inside EXPECT_TRUE, so a difference doesn't print two binary files.
            EXPECT_TRUE(readFile(path) == earlier) << "the earlier set stays whole";
            // Staging uses names that start with a dot, so such a name here would be something the
            // failed export left behind.
            for (const auto& entry : std::filesystem::directory_iterator(dir.file("trips")))
                EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        }
    }
}

// A file of the set the user may not write (its table read-only; as root, this thread gives up its
// override of the permissions) refuses the whole set with that reason, before anything is
// written: the earlier set stays whole, though the folder would let the renames replace it.
TEST(ShapefileWriter, ASetWithAReadOnlyFileIsRefusedWhole)
{
    TempDir dir;
    const std::string path = dir.file("walk.shp"), table = dir.file("walk.dbf");
    ASSERT_EQ(writeTrack_SHP(tripLayer(8, 0, 0), path), kOk);
    // All five files are kept, since a refusal that came too late could have replaced some of them
    // before it met the read-only table.
    std::map<std::string, std::string> earlier;
    for (const char* name : {"walk.shp", "walk.shx", "walk.dbf", "walk.cpg", "walk.prj"})
        earlier[name] = readFile(dir.file(name));
    // A rename needs write permission on the folder and not on the file it replaces, so the system
    // alone would not stop this export; the writer has to look at the file itself.
    std::filesystem::permissions(table, std::filesystem::perms::owner_read);
    port::forgetLastSaveFailure();
    int result = kOk;
    {
        // The override is given up only for the export, as root would otherwise be allowed to
        // write the read-only table and the case could not arise.
        testing_support::WithoutPermissionOverride unprivileged;
        result = writeTrack_SHP(tripLayer(40, 0, 0), path);
    }
    std::filesystem::permissions(table, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(result, kFailed);
    // The reason names the .dbf and not the .shp that was asked for, so the user learns which file
    // of the set stands in the way.
    EXPECT_EQ(port::lastSaveFailure(), table + ": the file is read-only: Permission denied");
    for (const auto& [name, bytes] : earlier)
        EXPECT_TRUE(readFile(dir.file(name)) == bytes) << name << " was replaced";
    EXPECT_EQ(hiddenNamesIn(dir.path()), std::set<std::string>{});
}

// A shapefile export killed on its way leaves the hidden folder it stages the set in: the next
// export beside it and a run that opens a file of the folder remove it; a folder that only looks
// like one, one holding a file of the user's and one a live export holds stay. The killed export
// is this test program itself, started with a filter for its one case, killed by the save's seam.
constexpr const char* kKilledShapeVariable = "MW_KILLED_SHAPE_EXPORT";
// Past the headers of the shape and index files, in the middle of the shapes.
constexpr long long kShapeBytesBeforeKill = 1000;

TEST(KilledShapeExport, ChildExportsUntilKilled)
{
    // In an ordinary run of the tests the variable is not set and the case is skipped; the parent
    // test sets it to the path to export to.
    const char* path = std::getenv(kKilledShapeVariable);
    if (!path)
        GTEST_SKIP() << "runs only as the child of AKilledExportsFolderGoesAndNothingElse";
    // With a function given, reaching the limit calls it instead of reporting a full disk. The 400
    // points need 6400 bytes for their coordinates alone, so the export can't end before byte
    // 1000.
    port::SafeFileWriter::injectFailureAfterBytes(kShapeBytesBeforeKill, testing_support::killThisProcess);
    writeTrack_SHP(tripLayer(400, 0, 0), path);
    ADD_FAILURE() << "the export ended before the kill";
}

TEST(KilledShapeExport, AKilledExportsFolderGoesAndNothingElse)
{
    // Both occasions that sweep a folder are tried on the same set of planted folders, each in a
    // fresh directory.
    for (const bool atTheNextExport : {true, false}) {
        SCOPED_TRACE(atTheNextExport ? "the next export" : "a run that opens a file of the folder");
        TempDir dir;
        const std::string path = dir.file("walk.shp");
        ASSERT_EQ(writeTrack_SHP(tripLayer(8, 0, 0), path), kOk);
        const std::string earlier = readFile(path);
        // Folders like a staging folder that are none, or are not stale.
        std::filesystem::create_directories(dir.file(".shape-abc12"));
        // This name has six characters after the dash, one more than the folder before it, so here
        // only the file inside shows that it isn't an export's.
        std::filesystem::create_directories(dir.file(".shape-Notes1"));
        testing_support::writeFile(dir.file(".shape-Notes1/notes.txt"), "the user's own");
        // A live export's folder, held as an export holds it.
        std::filesystem::create_directories(dir.file(".shape-Live12"));
        testing_support::writeFile(dir.file(".shape-Live12/staged.shp"), "in the making");
        // O_CLOEXEC keeps the descriptor out of the program started as the child, so the lock is
        // held by this process alone.
        const int liveHold = ::open(dir.file(".shape-Live12").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(liveHold, 0);
        // A flock belongs to the open file description, so it also conflicts with a second open in
        // the same process. The sweep run below therefore meets a locked folder, as it would
        // beside a live export.
        ASSERT_EQ(::flock(liveHold, LOCK_EX), 0);
        // Noted before the child runs, so whatever is hidden beyond this afterwards was left by
        // the killed export.
        const std::set<std::string> planted = hiddenNamesIn(dir.path());

        const int status =
            testing_support::endOfChildCase("KilledShapeExport.ChildExportsUntilKilled", kKilledShapeVariable, path);
        // SIGKILL can't be caught, so the child has no chance to remove its folder; any other
        // ending means the kill never came and the rest would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the export ended before the kill: " << status;
        EXPECT_TRUE(readFile(path) == earlier) << "the killed export kept the earlier set";
        std::set<std::string> left = hiddenNamesIn(dir.path());
        ASSERT_EQ(left.size(), planted.size() + 1) << "the killed export left its folder";

        if (atTheNextExport) {
            ASSERT_EQ(writeTrack_SHP(tripLayer(3, 0, 0), path), kOk);
            EXPECT_EQ(readShape(path).tracks.at(0).list.count(), 3);
        } else {
            testing_support::writeFile(dir.file("ride.gpx"), "<gpx><wpt lat=\"33.5\" lon=\"-111.2\"/></gpx>");
            ASSERT_EQ(AddLayer(dir.file("ride.gpx"), false, false, true), kOk);
            freeAllLayers();
        }
        // Equality checks both directions: the killed export's folder is gone, and each planted
        // one is still there.
        EXPECT_EQ(hiddenNamesIn(dir.path()), planted);
        EXPECT_EQ(readFile(dir.file(".shape-Notes1/notes.txt")), "the user's own");
        ::close(liveHold);
    }
}

// The projection file is one of the set: an export killed while it writes it leaves the earlier
// set whole, the earlier projection file with it (here another program's, for another grid),
// never new shapes beside it.
constexpr const char* kKilledInProjectionVariable = "MW_KILLED_SHAPE_PROJECTION";

// The parent measures this layer and the child exports it. They must be the same, or the measured
// byte would not fall in the projection file.
Layer killedSetLayer() { return tripLayer(40, 0, 0); }

TEST(KilledShapeExport, ChildExportsUntilKilledAfterBytes)
{
    long long bytes = 0;
    std::string path;
    // The order carries two values in one variable: the byte at which to die and the path to
    // export to.
    if (!testing_support::killOrderIn(kKilledInProjectionVariable, bytes, path))
        GTEST_SKIP() << "runs only as the child of AnExportKilledInItsProjectionFileLeavesTheEarlierSetWhole";
    port::SafeFileWriter::injectFailureAfterBytes(bytes, testing_support::killThisProcess);
    writeTrack_SHP(killedSetLayer(), path);
    ADD_FAILURE() << "the export ended before the kill";
}

// The bytes the export of the layer writes, every file of its set together: the least a disk may
// take for the export to succeed.
long long bytesTheExportWrites(const Layer& layer)
{
    constexpr long long kMoreThanAnyExport = 1 << 24;
    // The search keeps a limit that fails and one that succeeds and halves the gap until they are
    // neighbours. An export of 1000 bytes ends with fails = 999 and succeeds = 1000. The upper
    // start is taken as enough without being tried.
    long long fails = -1, succeeds = kMoreThanAnyExport;
    while (succeeds - fails > 1) {
        // Never -1, which would lift the limit: while the gap is above 1, succeeds is at least 1,
        // so the smallest value tried is 0.
        const long long tried = (fails + succeeds) / 2;
        // A new folder for each try, so that no try replaces files of an earlier one.
        TempDir probe;
        port::SafeFileWriter::injectFailureAfterBytes(tried);
        const bool written = writeTrack_SHP(layer, probe.file("probe.shp")) == kOk;
        port::SafeFileWriter::injectFailureAfterBytes(-1);
        if (written)
            succeeds = tried;
        else
            fails = tried;
    }
    return succeeds;
}

TEST(KilledShapeExport, AnExportKilledInItsProjectionFileLeavesTheEarlierSetWhole)
{
    TempDir dir;
    // The projection file is written in one piece, last: half of it is in the middle of it.
    const long long killedAt =
        bytesTheExportWrites(killedSetLayer()) - static_cast<long long>(std::strlen(kShapeProjection)) / 2;
    const std::string path = dir.file("walk.shp");
    ASSERT_EQ(writeTrack_SHP(tripLayer(8, 0, 0), path), kOk);
    // Another grid's projection is put in place of the one just written; otherwise the old and new
    // .prj would have the same text and a replacement would go unseen.
    testing_support::writeFile(dir.file("walk.prj"), "PROJCS[\"NAD83 / UTM zone 12N\"]");
    std::map<std::string, std::string> earlier;
    for (const char* name : {"walk.shp", "walk.shx", "walk.dbf", "walk.cpg", "walk.prj"})
        earlier[name] = readFile(dir.file(name));

    const int status = testing_support::endOfChildCase("KilledShapeExport.ChildExportsUntilKilledAfterBytes",
        kKilledInProjectionVariable, testing_support::killOrder(killedAt, path));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the export ended before the kill: " << status;
    for (const auto& [name, text] : earlier)
        EXPECT_TRUE(readFile(dir.file(name)) == text) << name << " was replaced";

    // A later export of the same layer must succeed beside the remains, and must replace the
    // foreign projection too.
    ASSERT_EQ(writeTrack_SHP(killedSetLayer(), path), kOk);
    EXPECT_EQ(readShape(path).tracks.at(0).list.count(), 40);
    EXPECT_EQ(readFile(dir.file("walk.prj")), kShapeProjection);
}

// A save killed between the renames of its set, every staged file whole by then, leaves the
// renames not yet made recorded beside the set: the next start, or a run that opens a file of the
// folder, makes them before anything else, so that the new set stands whole (as ogrinfo reads it,
// when installed), never a new .shp beside the old .shx and .dbf; and no sweep removes the staged
// files a record still needs, also when a rename cannot be made at once. A layer of tracks and
// waypoints is one save of two sets, killed between them. The killed save is this test program
// itself, killed from the seam of the recorded renames.
constexpr const char* kKilledShapeRenamesVariable = "MW_KILLED_SHAPE_RENAMES";
// Set by the child from its order and read by the function below, which receives only the number
// of renames made so far.
size_t shapeRenamesBeforeTheKill = 0;

void dieAfterTheShapeRenamesOrdered(size_t renamed)
{
    // Equality picks the exact moment: with 3, the process dies after the third rename and before
    // the fourth.
    if (renamed == shapeRenamesBeforeTheKill)
        testing_support::killThisProcess();
}

// Used for the killed save and for the whole set it is compared with, so both hold the same tracks
// and waypoints.
Layer renamedSetLayer(bool withWaypoints) { return tripLayer(40, 0, withWaypoints ? 3 : 0); }

TEST(KilledShapeExport, ChildExportsUntilKilledBetweenRenames)
{
    long long renames = 0;
    std::string order;
    if (!testing_support::killOrderIn(kKilledShapeRenamesVariable, renames, order))
        GTEST_SKIP() << "runs only as the child of AnExportKilledBetweenItsRenamesIsFinishedWhole";
    // The order's text has two lines: the file that lists save folders, then the path to save to.
    const size_t line = order.find('\n');
    // Done before the save, so that the folder is on the list by the time of the kill and the
    // parent can play the next start with the same list.
    port::rememberSaveFoldersIn(order.substr(0, line));
    shapeRenamesBeforeTheKill = static_cast<size_t>(renames);
    port::afterEachRecordedRename(dieAfterTheShapeRenamesOrdered);
    const std::string path = order.substr(line + 1);
    writeTrack_SHP(renamedSetLayer(path.find("both") != std::string::npos), path);
    ADD_FAILURE() << "the export ended before the kill";
}

// A .dbf's header holds the day it was written: the rest of it is compared.
std::string withoutWrittenDay(const std::string& file, const std::string& bytes)
{
    // In a dBASE header byte 0 is the version and bytes 1 to 3 are the year, month and day, so a
    // run that passes midnight would otherwise find two equal tables different.
    constexpr size_t kDayBytes = 4;
    return file.ends_with(".dbf") && bytes.size() > kDayBytes ? bytes.substr(kDayBytes) : bytes;
}

TEST(KilledShapeExport, AnExportKilledBetweenItsRenamesIsFinishedWhole)
{
    enum class Next { Start, FileOpened, StartWhileARenameCannotBeMade };
    const struct {
        const char* name;
        const char* set; // the saved name
        // Renames go in the order of the file lists below: 1 stops after the .shp, 3 after the
        // .dbf, and 5 after the whole line set, before the first point file.
        size_t renames;  // made before the kill
        Next next;
        std::vector<const char*> files; // of the saved set
    } cases[] = {
        {"the next start, after the .shp", "walk.shp", 1, Next::Start,
            {"walk.shp", "walk.shx", "walk.dbf", "walk.cpg", "walk.prj"}},
        {"a file of the folder opened, after the .dbf", "walk.shp", 3, Next::FileOpened,
            {"walk.shp", "walk.shx", "walk.dbf", "walk.cpg", "walk.prj"}},
        {"the next start, between the line and the point files", "both.shp", 5, Next::Start,
            {"both_lines.shp", "both_lines.shx", "both_lines.dbf", "both_lines.cpg", "both_lines.prj",
                "both_points.shp", "both_points.shx", "both_points.dbf", "both_points.cpg", "both_points.prj"}},
        {"a start that cannot make a rename, then the next save beside it", "walk.shp", 1,
            Next::StartWhileARenameCannotBeMade, {"walk.shp", "walk.shx", "walk.dbf", "walk.cpg", "walk.prj"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The comparison set and the list of folders lie outside the folder under test, so they
        // don't disturb its count of hidden names.
        const std::string folder = dir.file("sets"), whole = dir.file("whole"), list = dir.file("SaveFolders.txt");
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(whole);
        const bool both = std::string(c.set) == "both.shp";
        // The set as the killed save makes it, written whole elsewhere; the earlier set in the folder.
        ASSERT_EQ(writeTrack_SHP(renamedSetLayer(both), whole + "/" + c.set), kOk);
        // Fewer points, another name and fewer waypoints make the shapes, index and table differ
        // from the new set; the loop below sees to the .cpg and .prj, which would be the same for
        // any layer.
        Layer earlierLayer = tripLayer(8, 0, both ? 1 : 0);
        earlierLayer.name = "Earlier trip";
        for (Waypoint& w : earlierLayer.waypoints)
            w.name = "Earlier";
        ASSERT_EQ(writeTrack_SHP(earlierLayer, folder + "/" + c.set), kOk);
        // Its code page and projection files another program's, so that every file of it differs.
        std::map<std::string, std::string> earlier;
        for (const char* name : c.files) {
            if (std::string_view(name).ends_with(".cpg"))
                testing_support::writeFile(folder + "/" + name, "ISO-8859-1");
            if (std::string_view(name).ends_with(".prj"))
                testing_support::writeFile(folder + "/" + name, "PROJCS[\"NAD83 / UTM zone 12N\"]");
            // Read after the foreign texts are in place, so this is the set as the killed save
            // finds it.
            earlier[name] = readFile(folder + "/" + name);
        }

        const int status = testing_support::endOfChildCase("KilledShapeExport.ChildExportsUntilKilledBetweenRenames",
            kKilledShapeRenamesVariable,
            testing_support::killOrder(static_cast<long long>(c.renames), list + "\n" + folder + "/" + c.set));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the export ended before the kill: " << status;
        size_t replaced = 0;
        for (const char* name : c.files)
            replaced += readFile(folder + "/" + name) != earlier[name] ? 1 : 0;
        // As every earlier file differs from its new one, the number of changed files equals the
        // number of renames made. Any other number means that the kill came elsewhere.
        ASSERT_EQ(replaced, c.renames) << "the kill came between the renames";

        const std::string blocked = folder + "/walk.dbf";
        if (c.next == Next::StartWhileARenameCannotBeMade) {
            // A folder in the .dbf's place refuses its rename at this start: the record and the
            // staged files it needs stay, and the next save beside them finishes the renames.
            std::filesystem::remove(blocked);
            // The folder is given something inside it, since a file can't be renamed over a
            // folder, and a folder with content isn't removed by a plain remove either.
            std::filesystem::create_directories(blocked + "/in the way");
        }
        // Here no start takes place: opening an unrelated track in the same folder has to be
        // enough to finish the renames.
        if (c.next == Next::FileOpened) {
            testing_support::writeFile(folder + "/ride.gpx", "<gpx><wpt lat=\"33.5\" lon=\"-111.2\"/></gpx>");
            ASSERT_EQ(AddLayer(folder + "/ride.gpx", false, false, true), kOk);
            freeAllLayers();
        } else {
            // Naming the list is what a start of the program does, and it finishes the renames
            // recorded in the folders listed there.
            port::rememberSaveFoldersIn(list);
            port::rememberSaveFoldersIn({});
        }
        if (c.next == Next::StartWhileARenameCannotBeMade) {
            EXPECT_EQ(hiddenNamesIn(folder).size(), 2u) << "the record and its staging folder stay";
            std::filesystem::remove_all(blocked);
            // With the obstacle gone, the sweep that a save beside the set would run has to make
            // the renames still recorded.
            port::removeStaleSaveFoldersBeside(folder + "/" + c.set);
        }
        for (const char* name : c.files)
            EXPECT_TRUE(withoutWrittenDay(name, readFile(folder + "/" + name)) ==
                withoutWrittenDay(name, readFile(whole + "/" + name)))
                << name << " is not the killed save's";
        // Once all renames are made, neither the record nor the staging folder is needed, and both
        // must be gone.
        EXPECT_EQ(hiddenNamesIn(folder), std::set<std::string>{});
        const std::string lines = both ? folder + "/both_lines.shp" : folder + "/walk.shp";
        EXPECT_EQ(readShape(lines).tracks.at(0).list.count(), 40);
        if (const std::string ogrinfo = findTool("ogrinfo"); !ogrinfo.empty()) {
            const auto read = runTool({ogrinfo, "-al", "-ro", "-so", lines});
            EXPECT_EQ(read.status, 0) << read.output;
            // One feature, because all tracks of a layer go into one shape; a table that did not
            // fit the shapes would not read this way.
            EXPECT_NE(read.output.find("Feature Count: 1"), std::string::npos) << read.output;
        }
    }
}

TEST(ShapefileWriter, RegisteredForShp)
{
    // The extension is asked for in capitals, so this also shows that the lookup ignores case.
    const FormatFunctions shp = formatFor(".SHP");
    EXPECT_EQ(shp.read, &readTrack_SHP);
    EXPECT_NE(shp.write, nullptr);
}

TEST(ShapefileStore, OpenedAndExportedThroughTheLayerStore)
{
    TempDir dir;
    const std::string opened = dir.file("trip.shp");
    // A .shp can't be opened alone: the index and the table have to be copied under the same base
    // name.
    for (const char* extension : {".shp", ".shx", ".dbf"})
        std::filesystem::copy_file(
            shapeFixture(std::string("trip-lines-two-parts") + extension), dir.file(std::string("trip") + extension));
    ASSERT_EQ(AddLayer(opened, false, false, true), kOk);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].numTracks(), 3);
    EXPECT_EQ(writeLayerFile(opened, dir.file("copy.shp")), kOk);
    // The three tracks were exported as three parts of one shape, and each part becomes a track
    // again.
    EXPECT_EQ(readShape(dir.file("copy.shp")).numTracks(), 3);
    freeAllLayers();
}

// --- what other programs read of our files ---

TEST(ShapefileOutside, OgrinfoReadsOurFilesWithEqualCountsAndValues)
{
    const std::string ogrinfo = findTool("ogrinfo");
    if (ogrinfo.empty())
        GTEST_SKIP() << "ogrinfo is not installed";
    TempDir dir;
    const Layer layer = tripLayer(10, 5, 3);
    ASSERT_EQ(writeTrack_SHP(layer, dir.file("trip.shp")), kOk);

    const auto lines = runTool({ogrinfo, "-al", "-ro", dir.file("trip_lines.shp")});
    ASSERT_EQ(lines.status, 0) << lines.output;
    EXPECT_NE(lines.output.find("Geometry: Line String"), std::string::npos) << lines.output;
    // Two tracks give a single feature whose geometry has two parts, as the MULTILINESTRING below
    // shows.
    EXPECT_NE(lines.output.find("Feature Count: 1"), std::string::npos) << lines.output;
    EXPECT_NE(lines.output.find("shapeID (Integer) = 0"), std::string::npos) << lines.output;
    EXPECT_NE(lines.output.find("name (String) = Saturday trip"), std::string::npos) << lines.output;
    EXPECT_NE(lines.output.find("desc (String) = two loops, commas, and \"quotes\""), std::string::npos);
    EXPECT_NE(lines.output.find("MULTILINESTRING ((-111.25 33.6,-111.249 33.601"), std::string::npos) << lines.output;
    // The comma and bracket begin the second part, so this finds the start of the second track at
    // 33.5 + 0.1 * 2 = 33.7.
    EXPECT_NE(lines.output.find(",(-111.25 33.7,"), std::string::npos) << lines.output;
    EXPECT_NE(lines.output.find("url (String) = " + layer.url), std::string::npos) << lines.output;

    const auto points = runTool({ogrinfo, "-al", "-ro", dir.file("trip_points.shp")});
    ASSERT_EQ(points.status, 0) << points.output;
    EXPECT_NE(points.output.find("Feature Count: 3"), std::string::npos) << points.output;
    // Shape numbers count from 0, so 2 belongs to the third waypoint. The null description is that
    // of the second, which was left empty.
    for (const char* expected : {"shapeID (Integer) = 2", "name (String) = Summit, \"east\"",
             "cmt (String) = comment 1", "desc (String) = (null)", "desc (String) = desc 2",
             "urlname (String) = link 0", "url (String) = https://example.org/2", "sym (String) = Flag",
             "POINT (-111.2 33.6)", "POINT (-111.22 33.62)", "name (String) = Gîte"})
        EXPECT_NE(points.output.find(expected), std::string::npos) << expected << "\n" << points.output;
    EXPECT_NE(points.output.find("GEOGCRS[\"Geographic Coordinate System\""), std::string::npos) << points.output;
}

TEST(ShapefileOutside, GpsbabelReadsOurFilesWithTheSamePoints)
{
    const std::string gpsbabel = findTool("gpsbabel");
    if (gpsbabel.empty())
        GTEST_SKIP() << "gpsbabel is not installed";
    TempDir dir;
    const Layer layer = tripLayer(10, 5, 3);
    ASSERT_EQ(writeTrack_SHP(layer, dir.file("trip.shp")), kOk);
    // GPSBabel reads an arc as a route.
    const auto lines = runTool(
        {gpsbabel, "-r", "-i", "shape", "-f", dir.file("trip_lines.shp"), "-o", "unicsv", "-F", dir.file("lines.csv")});
    ASSERT_EQ(lines.status, 0) << lines.output;
    const std::string csv = readFile(dir.file("lines.csv"));
    // One header line and 10 + 5 points, so no point is lost or repeated where the parts meet.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 15) << csv;
    EXPECT_NE(csv.find("33.600000,-111.250000"), std::string::npos) << csv;
    // The last point of the second track, with i = 4: 33.5 + 0.004 + 0.2 = 33.704 and -111.25 +
    // 0.004 = -111.246.
    EXPECT_NE(csv.find("33.704000,-111.246000"), std::string::npos) << csv;

    const auto points = runTool(
        {gpsbabel, "-i", "shape", "-f", dir.file("trip_points.shp"), "-o", "unicsv", "-F", dir.file("points.csv")});
    ASSERT_EQ(points.status, 0) << points.output;
    const std::string wpts = readFile(dir.file("points.csv"));
    EXPECT_EQ(std::count(wpts.begin(), wpts.end(), '\n'), 1 + 3) << wpts;
    // CSV doubles a quote inside a quoted field, so the name Summit, "east" is expected with two
    // quotes for each of its own and one more that closes the field.
    EXPECT_NE(wpts.find("33.610000,-111.210000,\"Summit, \"\"east\"\"\""), std::string::npos) << wpts;
}

} // namespace
