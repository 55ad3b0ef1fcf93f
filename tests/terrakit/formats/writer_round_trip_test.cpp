// Layers written by our own writers and read back by our own readers, through the format registry
// as the layer store uses it: everything a format can hold comes back, nothing is made up. And
// every XML document the writers make is well-formed for xmllint, also from layers with untimed
// and partly timed tracks.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "platform/port/numbers.h"

#include "terrakit/core/log.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/outside_tool.h"

using namespace terrakit;
using testing_support::findTool;
using testing_support::runTool;
using testing_support::TempDir;

namespace {

constexpr int64_t kRideStart = 1600000000; // 2020-09-13 12:26:40 UTC

// Starting from noSamplePoint() leaves heart rate, cadence and power without a value until the
// caller sets them.
TrackPoint ridePoint(double lat, double lon, int64_t time, double ele)
{
    TrackPoint p = noSamplePoint();
    setPointPosition(p, lat, lon);
    p.time = time;
    p.ele = ele;
    return p;
}

// A named track of whole-metre elevations and whole-second times, with heart rate, cadence and
// power on every point and a second segment from the fourth point on.
Track rideTrack(const std::string& name, int points, double lat0, bool timed, bool sensors)
{
    Track track;
    initTrack(track);
    track.name = name;
    PointList& list = track.list;
    // The list flags and the values in the points are separate, so both have to be set in
    // agreement; timed and sensors drive the two together here.
    list.hasEle = 1;
    list.hasTime = timed;
    list.hasHr = list.hasCad = list.hasPower = sensors;
    for (int i = 0; i < points; ++i) {
        // The values grow with the index, so points that are swapped or dropped show up. Point 3
        // gets kRideStart + 21 and an elevation of 409.
        TrackPoint p = ridePoint(lat0 + 0.001 * i, 8.5 + 0.0015 * i, timed ? kRideStart + 7 * i : kNoTime, 400 + 3 * i);
        if (sensors) {
            p.hr = static_cast<uint8_t>(120 + i);
            p.cad = static_cast<uint8_t>(80 + i);
            p.power = static_cast<int16_t>(200 + 10 * i);
        }
        // In a track of four points the mark falls on the last one, which makes a second segment
        // of a single point.
        p.newSegment = i == 3 ? 1 : 0;
        list.points.push_back(p);
    }
    return track;
}

Waypoint rideWaypoint(const std::string& name, const std::string& comment, double lat, double ele)
{
    Waypoint w;
    initWaypoint(w);
    w.name = name;
    w.cmt = comment;
    setPointPosition(w.position, lat, 8.25);
    w.position.ele = ele;
    return w;
}

// The layer that every test here starts from: tracks of 6 and 4 points, and two waypoints of which
// the second has no comment, so that an empty comment has to survive as well.
Layer rideLayer(const std::string& path)
{
    Layer layer;
    initLayer(layer);
    layer.path = path;
    layer.name = "Ride";
    layer.tracks = {rideTrack("Morning ride", 6, 47.1, true, true), rideTrack("Way back", 4, 47.3, true, true)};
    layer.waypoints = {rideWaypoint("Spring", "Cold water", 47.2, 512), rideWaypoint("Hut", "", 47.25, 1350)};
    // Set by hand to 6 + 4; it has to follow when the tracks above change length.
    layer.stats.numPoints = 10;
    return layer;
}

// What a format holds as our reader reads it back.
struct Holds {
    bool tracks = true;     // tracks with their points and positions
    bool trackCount = true; // each track as a track of its own
    bool elevations = false;
    bool times = false;
    bool trackNames = false;
    bool segments = false;
    bool sensors = false; // heart rate, cadence
    bool power = false;
    bool waypoints = false; // waypoints with their positions and names
    bool waypointElevations = false;
    bool comments = false;
    // A millionth of a degree of latitude is about 0.11 m. Rows with 2e-5 allow about 2.2 m.
    double degrees = 1e-6; // how close positions come back
};

// The extension names the file and also selects the reader and writer from the registry, so adding
// a row is enough to have a format tested.
struct FormatRow {
    const char* extension;
    Holds holds;
};

// Each format we both write and read, with what it can hold.
const FormatRow kFormats[] = {
    {".gpx",
        {.elevations = true,
            .times = true,
            .trackNames = true,
            .segments = true,
            .sensors = true,
            .waypoints = true,
            .waypointElevations = true,
            .comments = true,
            .degrees = 1e-7}},
    {".kml", {.elevations = true, .times = true, .trackNames = true, .waypoints = true}},
    {".tcx", {.elevations = true, .times = true, .segments = true, .sensors = true, .power = true}},
    {".crs", {.elevations = true, .times = true, .sensors = true, .power = true}},
    {".log", {.trackCount = false, .elevations = true, .times = true, .degrees = 2e-5}},
    {".upt", {.tracks = false, .waypoints = true, .waypointElevations = true, .comments = true, .degrees = 2e-5}},
    {".txt", {.degrees = 1e-6}},
    {".txf", {.trackNames = true}},
    {".mxf", {.tracks = false, .waypoints = true, .comments = true}},
};

// Compares the points of all tracks as one flat sequence, so that a format which joins the tracks
// can be checked too. The track by track comparison is added only where trackCount is set. The
// values checked depend on what the format is said to hold.
void expectTracksBack(const Layer& source, const Layer& back, const Holds& holds, const std::string& format)
{
    // These pointers lead into the two layers, which must stay unchanged while the comparison
    // runs.
    std::vector<const TrackPoint*> sourcePoints, backPoints;
    for (const Track& t : source.tracks)
        for (const TrackPoint& p : t.list.points)
            sourcePoints.push_back(&p);
    for (const Track& t : back.tracks)
        for (const TrackPoint& p : t.list.points)
            backPoints.push_back(&p);
    // A failing ASSERT leaves only this function, and the calling test goes on with its next
    // check. It must stand before the loops, which index both sequences by the source's count.
    ASSERT_EQ(backPoints.size(), sourcePoints.size()) << format;
    if (holds.trackCount) {
        ASSERT_EQ(back.numTracks(), source.numTracks()) << format;
        for (size_t t = 0; t < source.tracks.size(); ++t) {
            EXPECT_EQ(back.tracks[t].list.count(), source.tracks[t].list.count()) << format;
            if (holds.trackNames) {
                EXPECT_EQ(back.tracks[t].name, source.tracks[t].name) << format;
            }
        }
    }
    for (size_t i = 0; i < sourcePoints.size(); ++i) {
        const TrackPoint &p = *sourcePoints[i], &q = *backPoints[i];
        const std::string where = format + " point " + std::to_string(i);
        EXPECT_NEAR(q.lat, p.lat, holds.degrees) << where;
        EXPECT_NEAR(q.lon, p.lon, holds.degrees) << where;
        if (holds.elevations) {
            EXPECT_NEAR(q.ele, p.ele, 1e-3) << where;
        }
        if (holds.times) {
            EXPECT_EQ(q.time, p.time) << where;
        }
        // Segment marks are compared only where each track comes back as its own.
        if (holds.segments && holds.trackCount) {
            EXPECT_EQ(q.newSegment, p.newSegment) << where;
        }
        if (holds.sensors) {
            EXPECT_EQ(q.hr, p.hr) << where;
            EXPECT_EQ(q.cad, p.cad) << where;
        }
        if (holds.power) {
            EXPECT_EQ(q.power, p.power) << where;
        }
    }
}

// Waypoints are matched by position in the list, so a format has to keep their order. Names and
// positions are required of each format that holds waypoints; elevations and comments only where
// the row says so.
void expectWaypointsBack(const Layer& source, const Layer& back, const Holds& holds, const std::string& format)
{
    ASSERT_EQ(back.numWaypoints(), source.numWaypoints()) << format;
    for (size_t i = 0; i < source.waypoints.size(); ++i) {
        const Waypoint &w = source.waypoints[i], &v = back.waypoints[i];
        const std::string where = format + " waypoint " + std::to_string(i);
        EXPECT_EQ(v.name.view(), w.name.view()) << where;
        EXPECT_NEAR(v.position.lat, w.position.lat, holds.degrees) << where;
        EXPECT_NEAR(v.position.lon, w.position.lon, holds.degrees) << where;
        if (holds.waypointElevations) {
            EXPECT_NEAR(v.position.ele, w.position.ele, 1e-3) << where;
        }
        if (holds.comments) {
            EXPECT_EQ(v.cmt.view(), w.cmt.view()) << where;
        }
    }
}

// Gives each test its own directory with an open log file in it. If the log cannot be opened, the
// ASSERT in SetUp keeps the test body from running.
class WriterRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log"))); }
    // TearDown runs before the members are destroyed, so the log is closed while its directory
    // object still exists.
    void TearDown() override { closeLogFile(); }

    TempDir dir_;
};

TEST_F(WriterRoundTrip, NothingAFormatHoldsIsLost)
{
    for (const FormatRow& row : kFormats) {
        const std::string path = dir_.file(std::string("ride") + row.extension);
        const Layer source = rideLayer(path);
        const FormatFunctions functions = formatFor(row.extension);
        // Both functions are called below, so a format that lacks either has to stop the test
        // here.
        ASSERT_TRUE(functions.read && functions.write) << row.extension;
        ASSERT_EQ(functions.write(path, source), kOk) << row.extension;
        Layer back;
        initLayer(back);
        ASSERT_EQ(functions.read(path, back), kOk) << row.extension;
        // A format that holds no tracks has to come back with none, although the source layer had
        // two.
        if (row.holds.tracks)
            expectTracksBack(source, back, row.holds, row.extension);
        else
            EXPECT_EQ(back.numTracks(), 0) << row.extension;
        if (row.holds.waypoints)
            expectWaypointsBack(source, back, row.holds, row.extension);
        // Nothing is made up: a format without times gives none, one without sensors no samples.
        for (const Track& t : back.tracks)
            for (const TrackPoint& p : t.list.points) {
                if (!row.holds.times) {
                    // Either kNoTime or 0 counts as no time, since what matters is that no real
                    // time appears.
                    EXPECT_TRUE(p.time == kNoTime || p.time == 0) << row.extension;
                }
                if (!row.holds.sensors) {
                    EXPECT_FALSE(hasHeartRate(p)) << row.extension;
                }
            }
    }
}

// The fields of a line of GPSBabel's unicsv output.
std::vector<std::string> csvFields(const std::string& line)
{
    // Starting with one empty field means that each comma simply opens the next one: "a,,b" gives
    // "a", "" and "b", and a trailing comma gives an empty last field. Quotes have no special
    // meaning, so this suits only lines whose texts contain no commas, as is the case for the
    // names in rideLayer().
    std::vector<std::string> fields(1);
    for (char c : line) {
        // A carriage return is dropped so that it does not stick to the last field of a line.
        if (c == '\r')
            continue;
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// A point without an elevation (a drawn point off the elevation data, a fix without one) is
// written without one by every writer that writes elevations, timed or not, as GPSBabel reads our
// files: no altitude of -1 or 0 is made up, and the points with one keep theirs.
TEST_F(WriterRoundTrip, PointsWithoutElevationAreReadWithoutOneByGpsBabel)
{
    const std::string gpsbabel = findTool("gpsbabel");
    if (gpsbabel.empty())
        GTEST_SKIP() << "gpsbabel is not installed";
    // TCX has only a timed row, because its writer refuses a layer without times.
    const struct {
        const char* extension;
        const char* babelFormat;
        bool timed;
    } rows[] = {
        {".gpx", "gpx", true},
        {".gpx", "gpx", false},
        {".kml", "kml", true},
        {".kml", "kml", false},
        {".tcx", "gtrnctr", true},
    };
    for (const auto& row : rows) {
        const std::string kind = std::string(row.timed ? "timed " : "untimed ") + row.extension;
        SCOPED_TRACE(kind);
        const std::string path = dir_.file((row.timed ? "timed" : "untimed") + std::string(row.extension));
        Layer source = rideLayer(path);
        std::vector<double> elevations;
        for (Track& t : source.tracks) {
            // The list flag and the times of the points are cleared together, so that the untimed
            // layer does not contradict itself.
            t.list.hasTime = row.timed;
            for (size_t i = 0; i < t.list.points.size(); ++i) {
                if (!row.timed)
                    t.list.points[i].time = kNoTime;
                // The points with an odd index lose their elevation, so points with and without
                // one alternate in each track: 400, none, 406, none, and so on.
                if (i % 2 == 1)
                    t.list.points[i].ele = kNoElevation;
                // Collected after the removal and in track order, which is the order in which the
                // output lines are compared below.
                elevations.push_back(t.list.points[i].ele);
            }
        }
        ASSERT_EQ(formatFor(row.extension).write(path, source), kOk);
        // With -t GPSBabel handles tracks, and "-F -" sends the result to standard output, where
        // it is captured. After the header, each line is then expected to be one track point.
        const auto read = runTool({gpsbabel, "-t", "-i", row.babelFormat, "-f", path, "-o", "unicsv", "-F", "-"});
        ASSERT_EQ(read.status, 0) << read.output;
        std::istringstream lines(read.output);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << read.output;
        const std::vector<std::string> header = csvFields(line);
        // The column is looked up by its title because its place depends on what else the output
        // contains. If the title is missing, the index equals the header size and the next check
        // fails.
        const size_t altitude = std::find(header.begin(), header.end(), "Altitude") - header.begin();
        ASSERT_LT(altitude, header.size()) << read.output;
        for (double ele : elevations) {
            ASSERT_TRUE(std::getline(lines, line)) << read.output;
            const std::vector<std::string> fields = csvFields(line);
            // A line may have fewer fields than the header, and a field that is not there counts
            // as an empty altitude.
            const std::string got = altitude < fields.size() ? fields[altitude] : std::string();
            // An empty field is the only accepted form of no elevation, so a 0 or -1 fails. A
            // known elevation of 406 is expected as "406.0".
            if (ele == kNoElevation)
                EXPECT_EQ(got, "") << line;
            else
                EXPECT_EQ(got, port::cformat("%.1f", ele)) << line;
        }
    }
}

// Layers whose tracks have no times, or times on some points only.
std::vector<std::pair<std::string, Layer>> timingLayers()
{
    // The order is part of the contract: PartlyTimedTracksKeepTheirTimes takes the partly timed
    // layer by its index, 2.
    std::vector<std::pair<std::string, Layer>> layers;
    Layer timed = rideLayer("timed");
    layers.emplace_back("timed", timed);
    Layer untimed = rideLayer("untimed");
    for (Track& t : untimed.tracks) {
        t.list.hasTime = 0;
        for (TrackPoint& p : t.list.points)
            p.time = kNoTime;
    }
    layers.emplace_back("untimed", untimed);
    Layer partly = rideLayer("partly timed");
    // The first track keeps its hasTime flag while points 0 and 4 lose their times, so one gap is
    // at the very start and the other lies inside the second segment, which begins at point 3.
    partly.tracks[0].list.points[0].time = kNoTime;
    partly.tracks[0].list.points[4].time = kNoTime;
    // The second track has no times at all, so this layer mixes a partly timed track with an
    // untimed one.
    partly.tracks[1].list.hasTime = 0;
    for (TrackPoint& p : partly.tracks[1].list.points)
        p.time = kNoTime;
    layers.emplace_back("partly timed", partly);
    return layers;
}

TEST_F(WriterRoundTrip, EveryXmlDocumentIsWellFormed)
{
    const std::string xmllint = findTool("xmllint");
    if (xmllint.empty())
        GTEST_SKIP() << "xmllint is not installed (package libxml2-utils, in scripts/install-deps.sh)";
    // Without a host the writers' messages are answered at once.
    for (const auto& [kind, layer] : timingLayers()) {
        // SVG appears here although it is not in kFormats, since this test only writes and never
        // reads back.
        for (const char* extension : {".gpx", ".kml", ".tcx", ".crs", ".svg"}) {
            const std::string path = dir_.file(kind + extension);
            const int result = formatFor(extension).write(path, layer);
            // One point without a time is enough for the TCX writer to refuse the layer, so the
            // partly timed one fails just like the untimed one.
            if (std::string(extension) == ".tcx" && kind != "timed") {
                EXPECT_EQ(result, kFailed) << kind << extension << ": an activity needs its times";
                // The refusal must not leave an empty or half written file behind.
                EXPECT_FALSE(std::filesystem::exists(path)) << kind << extension;
                continue;
            }
            ASSERT_EQ(result, kOk) << kind << extension;
            // With --noout xmllint prints only its errors, and --nonet keeps it from fetching
            // anything over the network. A document that is not well-formed gives an exit status
            // other than 0.
            const auto lint = runTool({xmllint, "--noout", "--nonet", path});
            EXPECT_EQ(lint.status, 0) << kind << extension << "\n" << lint.output;
        }
    }
}

// A partly timed track keeps the times it has through KML and GPX, and gets none made up.
TEST_F(WriterRoundTrip, PartlyTimedTracksKeepTheirTimes)
{
    // Index 2 is the partly timed layer.
    const Layer source = timingLayers()[2].second;
    for (const char* extension : {".gpx", ".kml"}) {
        const std::string path = dir_.file(std::string("partly") + extension);
        ASSERT_EQ(formatFor(extension).write(path, source), kOk) << extension;
        Layer back;
        initLayer(back);
        ASSERT_EQ(formatFor(extension).read(path, back), kOk) << extension;
        ASSERT_EQ(back.numTracks(), 2) << extension;
        const PointList& list = back.tracks[0].list;
        // The count is settled first because the loop indexes six points. A reader that dropped
        // points without a time would return only four.
        ASSERT_EQ(list.count(), 6) << extension;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(list.points[i].time, source.tracks[0].list.points[i].time) << extension << " " << i;
        // The untimed second track must not take over times from the first one.
        for (const TrackPoint& p : back.tracks[1].list.points)
            EXPECT_EQ(p.time, kNoTime) << extension;
    }
}

} // namespace
