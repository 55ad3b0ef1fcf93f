// The helpers of the maintenance and batch tools: the polygon test, the folder scan, the
// thinning of a point list, outside programs, and the layer repairs.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/analysis/folder_scan.h"
#include "terrakit/analysis/network_points.h"
#include "terrakit/analysis/outside_program.h"
#include "terrakit/analysis/point_in_polygon.h"
#include "terrakit/analysis/track_repair.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/analysis/race_course_fixture.h"

namespace terrakit {
namespace {

using testing::pointAt;
using testing::trackOf;

TEST(PointInPolygon, CrossingNumberOnLatitudeAndLongitude)
{
    // The four corners are listed once each, so the edge from (1, 0) back to (0, 0) is there only
    // if pointInPolygon joins the last corner to the first. The row at longitude -0.1 lies just
    // across that edge, and the one at (0.999, 0.001) just inside the corner where it begins.
    const std::vector<TrackPoint> square = {pointAt(0, 0), pointAt(0, 1), pointAt(1, 1), pointAt(1, 0)};
    struct Row {
        double lat, lon;
        int inside;
    };
    for (const Row& row : std::vector<Row>{{0.5, 0.5, 1}, {1.5, 0.5, 0}, {0.5, -0.1, 0}, {0.999, 0.001, 1}})
        EXPECT_EQ(pointInPolygon(pointAt(row.lat, row.lon), square), row.inside) << row.lat << "," << row.lon;
    EXPECT_EQ(pointInPolygon(pointAt(0.5, 0.5), {}), 0) << "an empty polygon holds nothing";
}

TEST(FolderScan, ListsTheGpxFilesOfAFolderInNameOrder)
{
    testing_support::TempDir dir;
    // Two of the four names count: the extension matches in either case of letters, and
    // notes.gpx.txt is out because its last extension is .txt.
    for (const char* name : {"b.gpx", "A.GPX", "c.tcx", "notes.gpx.txt"})
        std::ofstream(dir.file(name)) << "x";
    // A directory whose name ends in .gpx must not be listed as a file; further down it serves as
    // the folder with nothing to list.
    std::filesystem::create_directory(dir.file("folder.gpx"));
    EXPECT_EQ(listGpxFiles(dir.path()), 0);
    EXPECT_EQ(folderFiles, (std::vector<std::string>{"A.GPX", "b.gpx"}));
    // A folder without such files answers -1 like a missing one, and folderFiles, which still held
    // two names from the call before, is emptied so that no stale names are read.
    EXPECT_EQ(listGpxFiles(dir.file("folder.gpx")), -1);
    EXPECT_TRUE(folderFiles.empty());
    EXPECT_EQ(listGpxFiles(dir.file("missing")), -1);
}

// A gentle zigzag going east, point k lifted by lift(k) metres north.
template <typename Lift>
std::vector<TrackPoint> eastward(int n, Lift lift)
{
    std::vector<TrackPoint> pts;
    for (int k = 0; k < n; ++k) {
        TrackPoint p = pointAt(32, -111);
        // Only the UTM fields move; latitude and longitude stay those of the first point, so these
        // lists suit only code that measures on easting and northing.
        p.easting += 10.0 * k;
        p.northing += lift(k);
        pts.push_back(p);
    }
    return pts;
}

TEST(SimplifyPointList, DeletesTheLeastTellingPointsDownToFifty)
{
    // 51 points zigzagging 6 m from each neighbour's chord, but point 20 only 5.5 m from its own.
    auto pts = eastward(51, [](int k) { return k == 20 ? -2.5 : (k % 2 ? 3.0 : -3.0); });
    // With 51 live points one has to go. Point 20 sits at -2.5 between neighbours at 3, so 5.5 m
    // off their chord; points 19 and 21 are about 5.75 m off theirs and the other inner points 6
    // m, so the lowest is unique.
    ASSERT_EQ(simplifyPointList(pts), 0);
    int deleted = 0;
    for (const TrackPoint& p : pts)
        deleted += p.isDeleted();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(pts[20].isDeleted());

    // Fifty is the floor: a list already there loses nothing, however slight its zigzag, and still
    // answers 0.
    auto fifty = eastward(50, [](int k) { return k % 2 ? 1.0 : 0.0; });
    EXPECT_EQ(simplifyPointList(fifty), 0);
    for (const TrackPoint& p : fifty)
        EXPECT_FALSE(p.isDeleted());

    auto gone = eastward(60, [](int) { return 0.0; });
    // Negating both coordinates marks a point as deleted, so all 60 count as gone and no live
    // point is left to thin.
    for (TrackPoint& p : gone) {
        p.easting = -p.easting;
        p.northing = -p.northing;
    }
    const auto before = gone;
    EXPECT_EQ(simplifyPointList(gone), -1);
    EXPECT_EQ(gone[7].easting, before[7].easting);

    // Points deleted before count as gone: 70 with 15 already deleted lose 5 more.
    auto some = eastward(70, [](int k) { return (k % 3) * 2.0; });
    // Points 4, 8 and so on up to 60 are marked, so neither end is among them: 70 - 15 leaves 55
    // live, and five more deletions reach 50.
    for (int k = 1; k <= 15; ++k) {
        some[k * 4].easting = -some[k * 4].easting;
        some[k * 4].northing = -some[k * 4].northing;
    }
    ASSERT_EQ(simplifyPointList(some), 0);
    int live = 0;
    for (const TrackPoint& p : some)
        live += !p.isDeleted();
    EXPECT_EQ(live, 50);
    // Losing either end would shorten the track; with a neighbour on one side only, an end has no
    // chord to be measured against.
    EXPECT_FALSE(some.front().isDeleted());
    EXPECT_FALSE(some.back().isDeleted());
}

class OutsideProgram : public ::testing::Test {
protected:
    // A script that writes each argument on a line of its own into `out`, then sleeps `sleep`.
    std::string script(const std::string& name, const std::string& sleep)
    {
        const std::string path = dir.file(name);
        // The stream is a temporary, closed at the end of the statement, so the script is complete
        // on disk before it is run. It exits with 3 rather than 0 so that a status really passed
        // back can be told from a default.
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir.file("args")
                            << "'\nsleep " << sleep << "\nexit 3\n";
        // A newly written file has no execute permission, and startProcess refuses such a file.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    testing_support::TempDir dir;
};

TEST_F(OutsideProgram, ArgumentsArriveAsTheyAreAndTheExitStatusComesBack)
{
    // A shell reading these strings would change them: the quotes would go, $HOME and the
    // backticks would be expanded, and the semicolon would end the command. The script writes one
    // line per argument, so three lines also show that nothing was split at spaces.
    const std::vector<std::string> args = {"-F", "a \"quoted\" name; rm -rf $HOME `x`", "$(id)"};
    auto process = startProcess(script("prog", "0"), args);
    ASSERT_TRUE(process);
    const ProcessEnd end = waitForProcess(*process, std::chrono::minutes(1));
    EXPECT_FALSE(end.timedOut);
    EXPECT_EQ(end.exitCode, 3);
    EXPECT_EQ(testing_support::readFile(dir.file("args")), "-F\na \"quoted\" name; rm -rf $HOME `x`\n$(id)\n");
}

TEST_F(OutsideProgram, WhatItSaysOnStandardErrorComesBackWhenKept)
{
    const std::string path = dir.file("complains");
    // More than the kept text, so that a program whose pipe filled up would never end.
    std::ofstream(path) << "#!/bin/sh\necho 'Error: Corrupted JPEG image - a.jpg' >&2\n"
                           "head -c 100000 /dev/zero | tr '\\0' x >&2\nexit 1\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    auto process = startProcess(path, {}, ErrorOutput::Kept);
    ASSERT_TRUE(process);
    const ProcessEnd end = waitForProcess(*process, std::chrono::minutes(1));
    EXPECT_FALSE(end.timedOut);
    EXPECT_EQ(end.exitCode, 1);
    // 36 bytes of message and 100000 of filler are written, and the text is cut at exactly
    // kMaxErrorText; the rest is read and dropped.
    EXPECT_EQ(end.errorText.size(), kMaxErrorText);
    // rfind with position 0 tests for a prefix: the beginning of the output survives the cut, and
    // there the message stands.
    EXPECT_EQ(end.errorText.rfind("Error: Corrupted JPEG image - a.jpg\n", 0), 0u);
    EXPECT_EQ(process->errorOutput, -1);

    auto quiet = startProcess(path, {});
    ASSERT_TRUE(quiet);
    EXPECT_EQ(waitForProcess(*quiet, std::chrono::minutes(1)).errorText, "") << "discarded unless kept";
}

TEST_F(OutsideProgram, AProgramPastItsTimeIsKilled)
{
    auto process = startProcess(script("slow", "600"), {});
    ASSERT_TRUE(process);
    // No time at all against a script that sleeps 600 seconds: the wait gives up at once, kills
    // the program and sets pid to -1, so the handle no longer names a process.
    const ProcessEnd end = waitForProcess(*process, std::chrono::milliseconds(0));
    EXPECT_TRUE(end.timedOut);
    EXPECT_EQ(process->pid, -1);
}

TEST_F(OutsideProgram, OnlyAnAbsolutePathToAnExecutableFileStarts)
{
    std::ofstream(dir.file("plain")) << "#!/bin/sh\n";
    // The refusals are a bare name, which is not looked up in PATH, a file without execute
    // permission, a directory, whose own execute bit does not count, and a path to nothing.
    for (const std::string& program : {std::string("sh"), dir.file("plain"), dir.path(), dir.file("missing")})
        EXPECT_FALSE(startProcess(program, {})) << program;
}

TEST(TrackRepair, DensifyInsertsPointsAtTheSpacing)
{
    struct Row {
        const char* name;
        double metres;
        std::vector<double> inserted;
    };
    // The inserted values are metres from the first point. 25 m leaves a last gap of 5 m; at 10.5
    // m a point at 10 would stand only 0.5 m before the end and is not made; at 20 m the second
    // step falls on the end point, which must not be doubled.
    const std::vector<Row> rows = {
        {"25 m at 10 m", 25, {10, 20}},
        {"10.5 m at 10 m", 10.5, {}},
        {"20 m at 10 m", 20, {10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TrackPoint a = pointAt(32, -111, 1000);
        TrackPoint b = a;
        b.easting += row.metres;
        b.time = 1100;
        // Moving the easting alone would leave b with the latitude and longitude of a, so they are
        // worked out again from the UTM position.
        double lat = 0, lon = 0;
        UTMToLatLong(kWgs84Ellipsoid, b.northing, b.easting, b.zone, lat, lon);
        b.lat = lat;
        b.lon = lon;
        PointList list = trackOf({a, b}).list;
        ASSERT_TRUE(densifyPointList(list, 10));
        ASSERT_EQ(list.points.size(), row.inserted.size() + 2);
        for (size_t k = 0; k < row.inserted.size(); ++k) {
            const TrackPoint& p = list.points[k + 1];
            EXPECT_NEAR(p.easting - a.easting, row.inserted[k], 0.05);
            // Time is shared out by distance and cut to whole seconds: 10 m of 25 m in 100 s gives
            // 1000 + 40 = 1040.
            EXPECT_EQ(p.time, 1000 + static_cast<int64_t>(100 * row.inserted[k] / row.metres));
            EXPECT_EQ(p.power, kNoPower);
        }
        EXPECT_EQ(list.points.back().easting, b.easting);
    }
    // A tenth of a degree of latitude is about 11 km, so a spacing of 1e-6 m asks for some 11
    // billion points. Both refusals leave the list with its two points.
    PointList list = trackOf({pointAt(32, -111), pointAt(32.1, -111)}).list;
    EXPECT_FALSE(densifyPointList(list, 0)) << "no spacing would never end";
    EXPECT_FALSE(densifyPointList(list, 1e-6)) << "more points than any memory";
    EXPECT_EQ(list.points.size(), 2u);
}

TEST(TrackRepair, WaypointsFollowTheTrackAndFarOnesComeFirst)
{
    Layer layer;
    initLayer(layer);
    layer.tracks.push_back(trackOf({pointAt(32, -111), pointAt(32.01, -111), pointAt(32.02, -111)}));
    auto waypoint = [](const char* name, double lat, double lon) {
        Waypoint w;
        initWaypoint(w);
        w.name = name;
        w.position = pointAt(lat, lon);
        return w;
    };
    layer.waypoints = {waypoint("end", 32.02, -111), waypoint("middle", 32.01, -111), waypoint("far", 35, -111),
        waypoint("start", 32, -111)};
    ASSERT_EQ(orderWaypointsAlongTrack(layer), 0);
    std::vector<std::string> names;
    for (const Waypoint& w : layer.waypoints)
        names.push_back(w.name.str());
    // The far waypoint goes before the start of the track, although its latitude lies beyond the
    // end.
    EXPECT_EQ(names, (std::vector<std::string>{"far", "start", "middle", "end"}));
    layer.tracks.clear();
    EXPECT_EQ(orderWaypointsAlongTrack(layer), -1);
}

TEST(TrackRepair, ChainingTakesTheNearestEndAndTurnsTracksAround)
{
    Layer layer;
    initLayer(layer);
    layer.tracks.push_back(trackOf({pointAt(32.02, -111), pointAt(32.03, -111)}));
    layer.tracks.push_back(trackOf({pointAt(32.01, -111), pointAt(32.0, -111)})); // drawn backwards
    // From 32.0 the nearest end is the last point of the second track, so that one goes first,
    // reversed to 32.0, 32.01. From there the nearest end is 32.02, and the first track follows as
    // drawn. Taking the tracks in list order, or without turning one, would give other latitudes.
    chainTracks(layer, pointAt(32.0, -111));
    ASSERT_EQ(layer.tracks.size(), 1u);
    std::vector<double> lats;
    for (const TrackPoint& p : layer.tracks[0].list.points)
        lats.push_back(p.lat);
    EXPECT_EQ(lats, (std::vector<double>{32.0, 32.01, 32.02, 32.03}));
}

} // namespace
} // namespace terrakit
