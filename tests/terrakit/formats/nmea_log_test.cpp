/*
 * Feeds NMEA and Magellan log text to the log reader and checks which track points and waypoints
 * come out, then writes Magellan files and reads them back. Documents held in memory go through
 * readLog or readLogDocument; files in a temporary folder or among the fixtures go through
 * readTrack_LOG. The writer tests take their layer from magellanLayer, compare the raw lines split
 * by fileLines, and then check that the reader returns what the format can keep. The last tests
 * set the reader and writers against GPSBabel, through its stored files and, where it is
 * installed, by running it on files written here.
 */
#include "terrakit/formats/nmea_log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/nmea_sentence.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/format_fixtures.h"
#include "tests/terrakit/formats/outside_tool.h"

using namespace terrakit;
using testing_support::findTool;
using testing_support::kOutsideFixtures;
using testing_support::readFile;
using testing_support::runTool;
using testing_support::TempDir;

namespace {

// Parses text held in memory; the path is only a label and no such file has to exist. The result
// code is checked with EXPECT, since ASSERT cannot be used in a function that returns a value, so
// the layer comes back even when reading failed.
Layer readLog(const std::string& text, int expected = kOk)
{
    Layer layer;
    EXPECT_EQ(readLogDocument(text, "/logs/test.log", layer), expected) << text;
    return layer;
}

// Returns a reference into the layer, so the layer must be a named object that outlives it, not a
// temporary.
const PointList& onlyTrack(const Layer& layer)
{
    // The static empty list gives the reference something valid to point at when there is no
    // track; the count check then records the failure and the caller's own count assertion stops
    // the test.
    static const PointList none;
    EXPECT_EQ(layer.numTracks(), 1);
    return layer.tracks.empty() ? none : layer.tracks[0].list;
}

// 1 May 2020 00:00:00 UTC.
constexpr int64_t kMay1st2020 = 1588291200;

// The sentence with its checksum, on a line of its own.
std::string framed(const std::string& body) { return nmeaFramed(body); }

// An RMC carries the date and a GGA the altitude, so the reader has to join the two by their time
// of day. Each row lists the elevation and time expected for every point, and therefore also how
// many points there are.
TEST(NmeaLogReader, SentencesOfOneFixMakeOnePoint)
{
    // The bodies leave out the dollar sign and the talker so that the same fix can be sent as $GP
    // and as $GN.
    const std::string rmcBody = "RMC,060000.00,A,4722.200,N,00832.400,E,0.0,0.0,010520,,";
    const std::string ggaBody = "GGA,060000.00,4722.200,N,00832.400,E,1,08,0.9,410.0,M,,,,";
    const std::string rmc1 = framed("$GP" + rmcBody);
    const std::string gga1 = framed("$GP" + ggaBody);
    const std::string rmc2 = framed("$GPRMC,060001.00,A,4722.300,N,00832.500,E,0.0,0.0,010520,,");
    const std::string gga2 = framed("$GPGGA,060001.00,4722.300,N,00832.500,E,1,08,0.9,411.5,M,,,,");
    struct Row {
        const char* name;
        std::string text;
        std::vector<double> eles;
        std::vector<int64_t> times;
    };
    // A date once read stays in force for later sentences: gga2 has none of its own, yet follows
    // the GGA with the appended date at 06:00:01 of the same day. In the feet row 3280.8 / 3.2808
    // gives 1000 m; a factor of 0.3048 would give 999.988 and miss the tolerance of 0.001. Rows
    // without a checksum are read too.
    const Row rows[] = {
        {"RMC before GGA: the GGA's altitude, the RMC's date", rmc1 + gga1 + rmc2 + gga2, {410.0, 411.5},
            {kMay1st2020 + 6 * 3600, kMay1st2020 + 6 * 3600 + 1}},
        {"GGA before RMC: the RMC adds the date", gga1 + rmc1 + gga2 + rmc2, {410.0, 411.5},
            {kMay1st2020 + 6 * 3600, kMay1st2020 + 6 * 3600 + 1}},
        {"GGA alone has no date", gga1 + gga2, {410.0, 411.5}, {kNoTime, kNoTime}},
        {"any talker", framed("$GN" + rmcBody) + framed("$GN" + ggaBody), {410.0}, {kMay1st2020 + 6 * 3600}},
        {"RMC alone: a point without elevation", rmc1, {kNoElevation}, {kMay1st2020 + 6 * 3600}},
        {"a date appended to a GGA", "$GPGGA,060000.00,4722.200,N,00832.400,E,1,08,0.9,410.0,M,,,,010520\n" + gga2,
            {410.0, 411.5}, {kMay1st2020 + 6 * 3600, kMay1st2020 + 6 * 3600 + 1}},
        {"feet become metres", "$GPGGA,060000.00,4722.200,N,00832.400,E,1,08,0.9,3280.8,F,,,,\n", {1000.0}, {kNoTime}},
        {"a date with day 0 gives no time", "$GPRMC,060000.00,A,4722.200,N,00832.400,E,0.0,0.0,000000,,\n",
            {kNoElevation}, {kNoTime}},
        {"two-digit year 26 is 2026", "$GPRMC,000000.00,A,4722.200,N,00832.400,E,0.0,0.0,010126,,\n", {kNoElevation},
            {1767225600}},
    };
    for (const Row& row : rows) {
        const Layer layer = readLog(row.text);
        const PointList& list = onlyTrack(layer);
        // This has to stop the test on a mismatch, because the loop below indexes the points by
        // the expected number.
        ASSERT_EQ(list.count(), static_cast<int>(row.eles.size())) << row.name;
        for (size_t i = 0; i < row.eles.size(); ++i) {
            EXPECT_NEAR(list.points[i].ele, row.eles[i], 1e-3) << row.name << " point " << i;
            EXPECT_EQ(list.points[i].time, row.times[i]) << row.name << " point " << i;
        }
        // Within a row the times are either all given or all missing, so the first one tells what
        // the list's flag must be.
        EXPECT_EQ(list.hasTime, row.times.front() != kNoTime ? 1 : 0) << row.name;
        // Every row starts at the same place: 4722.200 is 47 degrees and 22.2 minutes, 47 + 22.2 /
        // 60 = 47.37, and 00832.400 is 8 + 32.4 / 60 = 8.54.
        EXPECT_NEAR(list.points[0].lat, 47.37, 1e-9) << row.name;
        EXPECT_NEAR(list.points[0].lon, 8.54, 1e-9) << row.name;
        EXPECT_GT(list.points[0].easting, 0) << row.name;
    }
}

// What a receiver sends before and around a fix, and lines damaged on the way, give no point at
// 0 N 0 E and no time it did not give.
TEST(NmeaLogReader, OnlyFixesWithTheirOwnTimesBecomePoints)
{
    // The GGA has no date and the RMC has no altitude, but both say 06:00:00, so together they
    // make the single point at six.
    const std::string fix = framed("$GPGGA,060000.00,4722.200,N,00832.400,E,1,08,0.9,410.0,M,48.0,M,,");
    const std::string dated = framed("$GPRMC,060000.00,A,4722.200,N,00832.400,E,0.0,0.0,010520,,");
    const int64_t six = kMay1st2020 + 6 * 3600;
    struct Row {
        const char* name;
        std::string text;
        std::vector<int64_t> times; // one per point
        size_t waypoints = 0;
    };
    // Rows with a damaged sentence put a good one beside it, which shows that the damage costs
    // only that sentence. In the empty time row an RMC and a GGA, both without a time, still join
    // into one point, hence two times for three sentences. The row of invalid times keeps all
    // three positions and drops only their times. The Magellan sentence with status V gives no
    // point.
    const Row rows[] = {
        {"cold start: empty fields, RMC status V, GGA quality 0",
            framed("$GPRMC,,V,,,,,,,,,N") + framed("$GPGGA,,,,,,0,00,99.9,,M,,M,,") +
                framed("$GPGGA,055959.00,4722.200,N,00832.400,E,0,00,99.9,410.0,M,,M,,") +
                framed("$GPRMC,055959.00,V,4722.200,N,00832.400,E,,,010520,,,N") + dated + fix,
            {six}},
        {"a fix without a position", framed("$GPGGA,060001.00,,,,,1,08,0.9,410.0,M,48.0,M,,") + dated, {six}},
        {"a hemisphere letter missing", framed("$GPGGA,060001.00,4722.200,,00832.400,E,1,08,0.9,410.0,M,48.0,M,,"), {}},
        {"a wrong checksum", dated + "$GPGGA,060001.00,4722.300,N,00832.500,E,1,08,0.9,411.0,M,48.0,M,,*00\n", {six}},
        {"a checksum cut short", dated + "$GPGGA,060001.00,4722.300,N,00832.500,E,1,08,0.9,411.0,M,48.0,M,,*4\n",
            {six}},
        {"a sentence cut short", dated + "$GPGGA,060001.00,4722.300,N,0083\n", {six}},
        {"an empty time of day is no time, not midnight",
            dated + framed("$GPRMC,,A,4722.300,N,00832.500,E,0.0,0.0,,,") +
                framed("$GPGGA,,4722.300,N,00832.500,E,1,08,0.9,411.0,M,48.0,M,,"),
            {six, kNoTime}},
        {"a time of day that is no time: 1e109, 250000, -1",
            dated + framed("$GPRMC,1e109,A,4722.300,N,00832.500,E,0.0,0.0,010520,,") +
                framed("$GPRMC,250000.00,A,4722.400,N,00832.600,E,0.0,0.0,010520,,") +
                framed("$GPRMC,-1,A,4722.500,N,00832.700,E,0.0,0.0,010520,,"),
            {six, kNoTime, kNoTime, kNoTime}},
        {"a Magellan point with an empty time of day",
            framed("$PMGNTRK,4722.200,N,00832.400,E,00410,M,060000.00,A,,010520") +
                framed("$PMGNTRK,4722.300,N,00832.500,E,00411,M,,A,,010520") +
                framed("$PMGNTRK,4722.400,N,00832.600,E,00412,M,060002.00,V,,010520"),
            {six, kNoTime}},
        {"waypoints of WPL sentences",
            framed("$GPWPL,4722.200,N,00832.400,E,Start") + framed("$GNWPL,4722.300,S,00832.500,W,Bridge") +
                framed("$GPWPL,,,,,Nowhere") + dated,
            {six}, 2},
    };
    for (const Row& row : rows) {
        Layer layer;
        const int result = readLogDocument(row.text, "/logs/test.log", layer);
        // Reading fails only when neither a point nor a waypoint is found, as in the row with the
        // missing hemisphere letter; waypoints or a track alone are enough for success.
        EXPECT_EQ(result, row.times.empty() && row.waypoints == 0 ? kFailed : kOk) << row.name;
        // onlyTrack would not do here, since a row may rightly give no track at all.
        const size_t points = layer.tracks.empty() ? 0 : layer.tracks[0].list.points.size();
        ASSERT_EQ(points, row.times.size()) << row.name;
        for (size_t i = 0; i < points; ++i) {
            const TrackPoint& p = layer.tracks[0].list.points[i];
            EXPECT_EQ(p.time, row.times[i]) << row.name << " point " << i;
            // All good positions lie north of 47 degrees, so a point made from empty fields at 0 N
            // 0 E would show up here.
            EXPECT_GT(p.lat, 47) << row.name << " point " << i;
        }
        EXPECT_EQ(layer.waypoints.size(), row.waypoints) << row.name;
    }
    Layer places;
    // Index 9 is the row of WPL sentences, the last in the table; a row inserted before it shifts
    // the index. Its third sentence has a name but no position and gives no waypoint, hence two.
    ASSERT_EQ(readLogDocument(rows[9].text, "/logs/test.log", places), kOk);
    ASSERT_EQ(places.waypoints.size(), 2u);
    EXPECT_EQ(places.waypoints[0].name.view(), "Start");
    EXPECT_NEAR(places.waypoints[0].position.lat, 47.37, 1e-9);
    EXPECT_EQ(places.waypoints[0].position.ele, kNoElevation);
    // The letters S and W turn the signs: 4722.300 S is -(47 + 22.3 / 60) = -47.371667, and
    // 00832.500 W is -(8 + 32.5 / 60) = -8.541667.
    EXPECT_NEAR(places.waypoints[1].position.lat, -47.371666, 1e-5);
    EXPECT_NEAR(places.waypoints[1].position.lon, -8.541666, 1e-5);
    EXPECT_GT(places.waypoints[1].position.easting, 0);
}

// Covers Magellan's own sentences in one document: a format line, track lines with and without a
// name, a waypoint line without a checksum, and a line that is no sentence and is passed over.
TEST(NmeaLogReader, MagellanTrackAndWaypoints)
{
    const Layer layer = readLog("$PMGNFMT,%WPL,LAT,HEMI,LON,HEMI,ALT,UNIT,NAME,MSG,ICON,%META,ASCII\r\n" +
        framed("$PMGNTRK,3330.000,S,07030.000,W,00120,M,101500.00,A,,150726") +
        framed("$PMGNTRK,3330.100,S,07030.100,W,00328,F,101510.00,A,Evening,150726") +
        "$PMGNWPL,3330.000,S,07030.000,W,-0012,M,Camp,Near the river,e\r\n"
        "# not a sentence\r\n");
    const PointList& list = onlyTrack(layer);
    ASSERT_EQ(list.count(), 2);
    // 1784073600 is midnight UTC on 15 July 2026, the date 150726; 101500.00 adds 10 hours and 15
    // minutes. The date is the field after the name, so an empty name must still count as a field.
    EXPECT_EQ(list.points[0].time, 1784073600 + 10 * 3600 + 15 * 60) << "an empty name field keeps the date";
    EXPECT_EQ(list.points[1].time, 1784073600 + 10 * 3600 + 15 * 60 + 10);
    // 328 feet are 328 / 3.2808 = 99.98 m, within the tolerance of 0.1.
    EXPECT_NEAR(list.points[1].ele, 100, 0.1) << "feet";
    EXPECT_NEAR(list.points[0].lat, -33.5, 1e-9);
    EXPECT_NEAR(list.points[0].lon, -70.5, 1e-9);
    ASSERT_EQ(layer.waypoints.size(), 1u);
    EXPECT_EQ(layer.waypoints[0].name.view(), "Camp");
    EXPECT_EQ(layer.waypoints[0].cmt.view(), "Near the river");
    EXPECT_EQ(layer.waypoints[0].position.ele, -12);
    EXPECT_EQ(layer.waypoints[0].position.time, kNoTime);
}

// Input that yields nothing has to end in kFailed: an empty document, sentences that hold no
// position, and a file that cannot be opened.
TEST(NmeaLogReader, NothingToReadAndHostileLines)
{
    readLog("", kFailed);
    readLog("hello\n$GPGSV,3,1,11\n", kFailed);
    Layer missing;
    EXPECT_EQ(readTrack_LOG("/nonexistent/folder/x.log", missing), kFailed);

    // A line far longer than any sentence is read to the longest sentence; fields without values
    // and sentences cut short give no point, never a read past the line.
    const Layer layer = readLog("$GPGGA,060000.00,4722.200,N,00832.400,E,1,08,0.9,410.0,M" + std::string(5000, ',') +
        "\n$GPGGA,,,,,,,,,,\n$GPRMC\n$PMGNTRK,4722.2\n");
    // Only the first line gives a point: its position and altitude stand before the long run of
    // commas, so cutting the line loses nothing that matters.
    const PointList& list = onlyTrack(layer);
    ASSERT_EQ(list.count(), 1);
    EXPECT_NEAR(list.points[0].lat, 47.37, 1e-9);
}

// Layer of points at the given latitudes along 8.5 degrees east, and two waypoints.
Layer magellanLayer(const std::string& name, const std::vector<double>& eles)
{
    // The points carry no time, and a test that needs times sets them itself. The caller chooses
    // the elevations and, by their number, how many points there are.
    Layer layer;
    initLayer(layer);
    layer.name = name;
    Track track;
    initTrack(track);
    for (size_t i = 0; i < eles.size(); ++i) {
        TrackPoint& p = appendNoSamplePoint(track.list);
        // The latitude grows by 0.01 degrees a point, so three elevations give 47.00, 47.01 and
        // 47.02, and a reader's result shows whether the order was kept.
        setPointPosition(p, 47.0 + 0.01 * static_cast<double>(i), 8.5);
        p.ele = eles[i];
    }
    layer.tracks.push_back(track);
    // The comma and the star in the first name would end a field and start a checksum if they were
    // written as they stand.
    for (const char* text : {"Camp, north*2", "Hut"}) {
        Waypoint& w = layer.waypoints.emplace_back();
        initWaypoint(w);
        w.name = text;
        // With this tail both comments exceed the 20 characters a waypoint line keeps for its
        // message, so the cut can be tested.
        w.cmt = std::string(text) + " comment that is longer";
        setPointPosition(w.position, -33.5, -70.25);
        // Rounds to -12 in a file that holds whole metres, which also tests the sign in the padded
        // field.
        w.position.ele = -12.4;
    }
    return layer;
}

// Splits at the line feed only, so a carriage return stays at the end of each line and the tests
// can check for it.
std::vector<std::string> fileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The 30-letter name tests the cut to 23 characters, and the three elevations test rounding, a
// missing value and a negative one.
TEST(MagellanWriters, TrackLinesAndReadBack)
{
    TempDir dir;
    const std::string name(30, 'n');
    const Layer layer = magellanLayer(name, {412.6, kNoElevation, -3.4});
    const std::string path = dir.file("ride.log");
    ASSERT_EQ(writeTrack_LOG(layer, path), kOk);
    EXPECT_EQ(layer.name, name) << "the layer keeps its full name";
    const std::vector<std::string> lines = fileLines(path);
    // One line for each of the three points and the closing END command.
    ASSERT_EQ(lines.size(), 4u);
    // Elevations are rounded to whole metres and padded to five characters, the sign included:
    // 412.6 becomes 00413 and -3.4 becomes -0003. A missing elevation leaves its field empty
    // rather than 0.
    const std::string expectedElevations[] = {",00413,M,", ",E,,M,", ",-0003,M,"};
    for (size_t i = 0; i < 3; ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(line.rfind("$PMGNTRK,", 0), 0u) << line;
        EXPECT_NE(line.find(",M,,A," + name.substr(0, 23) + ",*"), std::string::npos)
            << line << ": points without a time give no time and no date";
        EXPECT_NE(line.find(expectedElevations[i]), std::string::npos) << line;
        EXPECT_EQ(line.back(), '\r') << "CR LF line ends";
        // A line ends in a star, two hexadecimal digits and the carriage return, so the digits are
        // the third and second characters from the end. Dropping the last four characters leaves
        // the text the checksum covers.
        char digits[3] = {line[line.size() - 3], line[line.size() - 2], 0};
        EXPECT_EQ(std::strtol(digits, nullptr, 16), nmeaChecksum(line.substr(0, line.size() - 4))) << line;
    }
    EXPECT_EQ(lines[3], "$PMGNCMD,END*3D\r");

    Layer back;
    ASSERT_EQ(readTrack_LOG(path, back), kOk);
    const PointList& list = onlyTrack(back);
    ASSERT_EQ(list.count(), 3);
    // Minutes are written to the thousandth, and 0.001 minutes is about 1.7e-5 degrees, so a
    // tighter tolerance than 2e-5 could fail on rounding alone.
    EXPECT_NEAR(list.points[2].lat, 47.02, 2e-5);
    EXPECT_EQ(list.points[2].ele, -3);
    EXPECT_EQ(list.points[0].time, kNoTime) << "no time was written";

    Layer empty;
    initLayer(empty);
    // A layer without tracks has its own result code, apart from the kFailed of a path that cannot
    // be created.
    EXPECT_EQ(writeTrack_LOG(empty, dir.file("none.log")), kNoTrackToWrite);
    EXPECT_EQ(writeTrack_LOG(layer, dir.file("missing/folder/ride.log")), kFailed);
}

// Every track is written, each point with its own time of day and date.
TEST(MagellanWriters, EveryTrackWithItsTimes)
{
    TempDir dir;
    Layer layer = magellanLayer("Two rides", {410, 411, 412});
    // A copy, not a reference, because the push_back that follows may move the tracks in memory.
    Track second = layer.tracks[0];
    second.name = "Second";
    layer.tracks.push_back(second);
    const int64_t start = 1500000000; // 2017-07-14 02:40:00 UTC
    int64_t step = 0;
    for (Track& track : layer.tracks) {
        track.list.hasTime = 1;
        // The step runs on across both tracks, so the six points fall on six successive days, 14
        // to 19 July 2017, all at 02:40:00.
        for (TrackPoint& p : track.list.points)
            p.time = start + 3600 * 24 * step++;
    }
    // The half second is kept apart from the whole seconds in time and must appear in the file as
    // 024000.50.
    layer.tracks[0].list.points[1].fraction = 0.5f;
    const std::string path = dir.file("rides.log");
    ASSERT_EQ(writeTrack_LOG(layer, path), kOk);
    const std::vector<std::string> lines = fileLines(path);
    // Six points and one END line for the whole file, not one for each track.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[0].find(",024000.00,A,Two rides,140717*"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(",024000.50,A,Two rides,150717*"), std::string::npos) << lines[1];
    EXPECT_NE(lines[5].find(",024000.00,A,Second,190717*"), std::string::npos) << lines[5];
    Layer back;
    ASSERT_EQ(readTrack_LOG(path, back), kOk);
    const PointList& list = onlyTrack(back);
    ASSERT_EQ(list.count(), 6) << "the file has no place to part tracks: they are read as one";
    for (int i = 0; i < 6; ++i) {
        // Point 1 was written with half a second, and its whole seconds must still match.
        EXPECT_EQ(list.points[i].time, start + 3600 * 24 * i) << i;
        // The second track is a copy of the first, so the elevations 410, 411 and 412 come round
        // again after three points.
        EXPECT_EQ(list.points[i].ele, 410 + i % 3) << i;
    }
}

// The waypoint file starts with a format line and has no END command. Names and messages lose
// their commas and stars to spaces, and messages are cut to 20 characters.
TEST(MagellanWriters, WaypointLinesAndReadBack)
{
    TempDir dir;
    const Layer layer = magellanLayer("Trip", {1.0});
    const std::string path = dir.file("places.upt");
    ASSERT_EQ(writeWaypoints_UPT(layer, path), kOk);
    const std::vector<std::string> lines = fileLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "$PMGNFMT,%WPL,LAT,HEMI,LON,HEMI,ALT,UNIT,NAME,MSG,ICON,%META,ASCII\r");
    EXPECT_EQ(lines[1], "$PMGNWPL,3330.000,S,7015.000,W,-0012,M,Camp  north 2,Camp  north 2 commen,e\r");
    EXPECT_EQ(lines[2], "$PMGNWPL,3330.000,S,7015.000,W,-0012,M,Hut,Hut comment that is ,e\r");

    Layer back;
    // Waypoint files go through the same reader as tracks, which succeeds here on waypoints alone.
    ASSERT_EQ(readTrack_LOG(path, back), kOk);
    EXPECT_EQ(back.numTracks(), 0);
    ASSERT_EQ(back.waypoints.size(), 2u);
    // The replaced characters do not come back: the file holds only the spaces.
    EXPECT_EQ(back.waypoints[0].name.view(), "Camp  north 2");
    EXPECT_NEAR(back.waypoints[1].position.lon, -70.25, 1e-9);
    EXPECT_EQ(back.waypoints[1].position.ele, -12);
    EXPECT_EQ(writeWaypoints_UPT(layer, dir.file("missing/folder/x.upt")), kFailed);
}

// GPSBabel's Magellan file of a ride gives the ride's points. Its NMEA file of the same ride (whose
// GPX says nothing of a fix) marks every sentence as without a fix (RMC status V, GGA quality 0):
// like GPSBabel reading it back, that gives no track point, only the waypoints of its WPL sentences.
TEST(NmeaLogOutside, GpsBabelFilesGiveTheRide)
{
    Layer ride;
    ASSERT_EQ(readTrack_GPX((kOutsideFixtures / "ride-with-sensors.gpx").string(), ride), kOk);
    // A reference into ride, which has to stay alive and unchanged while the points are compared.
    const PointList& source = ride.tracks.at(0).list;
    Layer noFix;
    ASSERT_EQ(readTrack_LOG((kOutsideFixtures / "ride-with-sensors.nmea.log").string(), noFix), kOk);
    EXPECT_EQ(noFix.numTracks(), 0);
    ASSERT_EQ(noFix.waypoints.size(), ride.waypoints.size());
    for (size_t i = 0; i < noFix.waypoints.size(); ++i) {
        EXPECT_EQ(noFix.waypoints[i].name, ride.waypoints[i].name);
        EXPECT_NEAR(noFix.waypoints[i].position.lat, ride.waypoints[i].position.lat, 1e-5);
        EXPECT_NEAR(noFix.waypoints[i].position.lon, ride.waypoints[i].position.lon, 1e-5);
    }
    for (const char* name : {"ride-with-sensors-track.magellan.log"}) {
        Layer layer;
        ASSERT_EQ(readTrack_LOG((kOutsideFixtures / name).string(), layer), kOk) << name;
        const PointList& list = onlyTrack(layer);
        ASSERT_EQ(list.count(), source.count()) << name;
        for (size_t i = 0; i < source.points.size(); ++i) {
            EXPECT_NEAR(list.points[i].lat, source.points[i].lat, 1e-5) << name << " " << i;
            EXPECT_NEAR(list.points[i].lon, source.points[i].lon, 1e-5) << name << " " << i;
            // Half a metre allows for elevations rounded to whole metres.
            EXPECT_NEAR(list.points[i].ele, source.points[i].ele, 0.5) << name << " " << i;
            EXPECT_EQ(list.points[i].time, source.points[i].time) << name << " " << i;
        }
    }
    Layer places;
    ASSERT_EQ(readTrack_LOG((kOutsideFixtures / "ride-with-sensors.upt").string(), places), kOk);
    ASSERT_EQ(places.waypoints.size(), ride.waypoints.size());
    for (size_t i = 0; i < places.waypoints.size(); ++i) {
        EXPECT_EQ(places.waypoints[i].name, ride.waypoints[i].name);
        EXPECT_NEAR(places.waypoints[i].position.lat, ride.waypoints[i].position.lat, 1e-5);
        EXPECT_EQ(places.waypoints[i].position.ele, ride.waypoints[i].position.ele);
    }
}

// The cells of GPSBabel's unicsv output (its texts hold no commas here).
std::vector<std::vector<std::string>> csvCells(const std::string& text)
{
    // An empty cell at the end of a line is not returned, so "a,b," gives two cells and a row can
    // be shorter than the title row.
    std::vector<std::vector<std::string>> table;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');)
            cells.push_back(cell);
        table.push_back(cells);
    }
    return table;
}

// GPSBabel reads our Magellan files with the same points.
TEST(NmeaLogOutside, GpsBabelReadsOurFiles)
{
    const std::string gpsbabel = findTool("gpsbabel");
    // Without the tool there is nothing to compare with, so the test is skipped rather than
    // failed.
    if (gpsbabel.empty())
        GTEST_SKIP() << "GPSBabel is not installed";
    TempDir dir;
    const Layer layer = magellanLayer("Evening ride", {410, 411, 412, 413, 414});
    ASSERT_EQ(writeTrack_LOG(layer, dir.file("ride.log")), kOk);
    ASSERT_EQ(writeWaypoints_UPT(layer, dir.file("places.upt")), kOk);
    // The transform filter turns the track points into waypoints and deletes the track, so that
    // the table has one row per point; the output goes to standard output, where runTool collects
    // it.
    const auto track = runTool({gpsbabel, "-i", "magellan", "-f", dir.file("ride.log"), "-x", "transform,wpt=trk,del",
        "-o", "unicsv,utc=0", "-F", "-"});
    ASSERT_EQ(track.status, 0) << track.output;
    const std::vector<std::vector<std::string>> table = csvCells(track.output);
    ASSERT_FALSE(table.empty());
    // Looks columns up by title, so their order does not matter. A title that is not found gives
    // the number of titles, an index past the last one.
    const auto column = [&](const char* title) {
        return std::find(table[0].begin(), table[0].end(), title) - table[0].begin();
    };
    const auto lat = column("Latitude"), lon = column("Longitude"), ele = column("Altitude");
    ASSERT_LT(ele, static_cast<long>(table[0].size())) << track.output;
    int count = 0;
    for (size_t r = 1; r < table.size(); ++r, ++count) {
        // Both at and stod throw on a missing or unreadable cell, which ends the test as a
        // failure.
        EXPECT_NEAR(std::stod(table[r].at(lat)), 47.0 + 0.01 * count, 2e-5) << track.output;
        EXPECT_NEAR(std::stod(table[r].at(lon)), 8.5, 2e-5) << track.output;
        EXPECT_EQ(std::stod(table[r].at(ele)), 410 + count) << track.output;
    }
    // Guards against a table with titles only, for which the loop would check nothing.
    EXPECT_EQ(count, 5) << track.output;
    const auto places = runTool({gpsbabel, "-i", "magellan", "-f", dir.file("places.upt"), "-o", "unicsv", "-F", "-"});
    ASSERT_EQ(places.status, 0) << places.output;
    EXPECT_NE(places.output.find("\"Camp  north 2\""), std::string::npos) << places.output;
    EXPECT_NE(places.output.find("-33.500000,-70.250000"), std::string::npos) << places.output;
}

} // namespace
