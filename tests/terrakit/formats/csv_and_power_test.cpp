/*
 * Checks the CSV report and the reader of power meter text. The report tests build a layer in
 * memory, write it to a temporary directory through a fixture that pins time zone and units, and
 * compare the lines read back, or what Python's csv module makes of them. The text field rules are
 * also tested directly on single strings. The power tests feed short texts to the reader and look
 * at the points, whose position fields carry time, speed and distance instead of coordinates.
 */
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <sstream>

#include "terrakit/core/display_settings.h"
#include "terrakit/formats/csv_report.h"
#include "terrakit/formats/power_file.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/outside_tool.h"

using namespace terrakit;
using testing_support::findTool;
using testing_support::readFile;
using testing_support::runTool;
using testing_support::TempDir;

namespace {

// Runs the test body with local time in UTC and the unit system given, and restores both.
class CsvReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied into oldTz_ before setenv, which may invalidate the pointer getenv
        // returned.
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz)
            oldTz_ = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        oldUnits_ = displaySettings.unitSystem.load();
    }
    void TearDown() override
    {
        // A TZ that was unset is removed again instead of set to an empty text, since the two can
        // mean different zones. tzset then makes the C library take up the restored value.
        if (hadTz_)
            ::setenv("TZ", oldTz_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        displaySettings.unitSystem.store(oldUnits_);
    }

    // Writes the layer and returns the report's lines without their CR LF. Splitting is at every
    // LF, so a line break inside a quoted field would give two entries.
    std::vector<std::string> written(const Layer& layer)
    {
        EXPECT_EQ(writeTrack_CSV(dir_.file("report.csv"), layer), kOk);
        std::vector<std::string> lines;
        std::istringstream in(readFile(dir_.file("report.csv")));
        for (std::string line; std::getline(in, line);) {
            // back() may not be called on an empty string, so a line ended by LF alone is turned
            // into '\0' and fails the check.
            EXPECT_EQ(line.empty() ? '\0' : line.back(), '\r') << "CR LF line ends";
            if (!line.empty())
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    TempDir dir_;
    bool hadTz_ = false;
    std::string oldTz_;
    int16_t oldUnits_ = 0;
};

// Three points 0.001 degrees of latitude apart, about 111 m, with the middle one lacking a time.
// The power flag alone depends on the argument: each point has a power value either way.
Track csvTrack(bool power)
{
    Track track;
    initTrack(track);
    track.list.hasPower = power ? 1 : 0;
    const int64_t times[] = {1588312800, kNoTime, 1588312810};
    for (int i = 0; i < 3; ++i) {
        TrackPoint& p = appendNoSamplePoint(track.list);
        setPointPosition(p, 47.0 + 0.001 * i, 8.5);
        p.ele = 100;
        p.time = times[i];
        p.power = static_cast<int16_t>(200 + i);
        p.hr = 120;
        p.cad = 85;
    }
    return track;
}

TEST_F(CsvReport, LinesByLayerAndUnits)
{
    struct Row {
        const char* name;
        bool tracks, power, waypoints;
        int16_t units;
        std::vector<std::string> firstLines;
    };
    const std::string header =
        "Lat,Lon,Zone,Easting,Northing,Elevation,Time,Elapsed Time (seconds),Power,Distance(meters),HR,Cad";
    // Only the start of each report is compared. With power, two summary lines come before the
    // column header and an empty line after it.
    const Row rows[] = {
        {"power first", true, true, false, UnitsMetric,
            {"GOVSS,AvePower,LAP,IWF,total distance", "1.500000,2.000000,3.000000,4.000000,5.000000", header, ""}},
        {"no power: the header first", true, false, false, UnitsMetric, {header}},
        {"waypoints only", false, false, true, UnitsMetric,
            {"", "Waypoints:", "Lat,Lon,Zone,Easting,Northing,Elevation,Time,Name,Comment,Desc,Symbol,Type"}},
    };
    for (const Row& row : rows) {
        Layer layer;
        initLayer(layer);
        // Five different values, so that two summary columns exchanged would show.
        layer.stats.govss = 1.5;
        layer.stats.avePower = 2;
        layer.stats.lap = 3;
        layer.stats.iwf = 4;
        layer.stats.length = 5;
        if (row.tracks)
            layer.tracks.push_back(csvTrack(row.power));
        if (row.waypoints) {
            Waypoint& w = layer.waypoints.emplace_back();
            initWaypoint(w);
            w.name = "A";
            setPointPosition(w.position, 47, 8.5);
        }
        displaySettings.unitSystem.store(row.units);
        const std::vector<std::string> lines = written(layer);
        // Stops here when the report is too short, as the loop below indexes lines by the expected
        // count.
        ASSERT_GE(lines.size(), row.firstLines.size()) << row.name;
        for (size_t i = 0; i < row.firstLines.size(); ++i)
            EXPECT_EQ(lines[i], row.firstLines[i]) << row.name << " line " << i;
    }
}

TEST_F(CsvReport, PointColumns)
{
    Layer layer;
    initLayer(layer);
    layer.tracks.push_back(csvTrack(false));
    // A point and a waypoint without an elevation leave its column empty, in every unit.
    layer.tracks[0].list.points[2].ele = kNoElevation;
    Waypoint& w = layer.waypoints.emplace_back();
    initWaypoint(w);
    w.name = "A";
    setPointPosition(w.position, 47, 8.5);
    // Only statute units change the elevation: 100 m become 328.0, while nautical units keep
    // metres.
    for (const auto& [units, elevation] : std::vector<std::pair<int16_t, std::string>>{
             {UnitsStatute, "328.0"}, {UnitsMetric, "100.0"}, {UnitsNautical, "100.0"}}) {
        displaySettings.unitSystem.store(units);
        const std::vector<std::string> lines = written(layer);
        // The column header, three points, an empty line, the "Waypoints:" title, the waypoint
        // header and one waypoint.
        ASSERT_EQ(lines.size(), 8u);
        // The last point is 10 s after the first, and two steps of about 111 m give the 222 m.
        EXPECT_NE(lines[3].find(",,Fri May  1 06:00:10 2020,10,202,222."), std::string::npos) << lines[3];
        EXPECT_NE(lines[7].find(",,0,\"A\","), std::string::npos) << lines[7];
        // Longitude 8.5 lies in UTM zone 32 and latitude 47 in band T.
        EXPECT_EQ(lines[1].substr(0, 22), "47.000000,8.500000,32T") << lines[1];
        EXPECT_NE(lines[1].find("," + elevation + ",Fri May  1 06:00:00 2020,0,200,0.00,120,85"), std::string::npos)
            << lines[1];
        EXPECT_NE(lines[2].find("," + elevation + ",0,-1588312801,201,111."), std::string::npos)
            << "a point without time: \"0\" and the elapsed time from -1: " << lines[2];
    }
}

// Every text is quoted, even an empty one, and inner quotes are doubled. A leading =, +, - or @
// gets an apostrophe before it, so that a spreadsheet takes the field as text; the same sign
// further in, as in "a=b", is left alone.
TEST(CsvTextField, QuotingAndFormulas)
{
    struct Row {
        const char* text;
        const char* field;
    };
    const Row rows[] = {
        {"", "\"\""},
        {"Camp", "\"Camp\""},
        {"a, \"b\"\nc", "\"a, \"\"b\"\"\nc\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"'+1\""},
        {"-1", "\"'-1\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"a=b", "\"a=b\""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(csvTextField(row.text), row.field) << row.text;
}

// Python's csv module reads the waypoint texts back as they were (line ends in CR LF).
TEST_F(CsvReport, PythonReadsTheWaypointTexts)
{
    const std::string python = findTool("python3");
    if (python.empty())
        GTEST_SKIP() << "Python is not installed";
    Layer layer;
    initLayer(layer);
    Waypoint& w = layer.waypoints.emplace_back();
    initWaypoint(w);
    w.name = "Hut, \"Old\"\nnorth";
    w.cmt = "=1+1";
    w.desc = "plain";
    setPointPosition(w.position, 47, 8.5);
    ASSERT_EQ(writeTrack_CSV(dir_.file("report.csv"), layer), kOk);
    // The waypoint is row 3, after the empty line, the title and the header, and columns 7 to 11
    // are name, comment, description, symbol and type. newline='' stops Python from translating
    // the line ends, so the LF inside the name is seen as the CR LF it became in the file.
    const auto run = runTool({python, "-c",
        "import csv,sys,json\n"
        "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
        "print(json.dumps(rows[3][7:12]))\n",
        dir_.file("report.csv")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "[\"Hut, \\\"Old\\\"\\r\\nnorth\", \"'=1+1\", \"plain\", \"\", \"\"]\n");
}

// Minutes become seconds in ele (1.5 gives 90), speed goes to easting and distance to northing.
// Reading a line stops at its first unreadable column, an empty second one included. From there on
// ele, easting and northing keep the previous line's values, while power, cadence and heart rate
// fall back to -1, 255 and 0.
TEST(PowerFile, Samples)
{
    struct Row {
        const char* name;
        const char* line;
        double ele, easting, northing;
        int power, cad, hr;
    };
    // Each line follows "0.5,x,10,100,2,80,140" so that a line stopping early shows what it keeps.
    const Row rows[] = {
        {"all columns", "1.5,abc,30.2,250,12.4,90,150", 90, 30.2, 12.4, 250, 90, 150},
        {"no heart rate", "1.5,abc,30.2,250,12.4,90", 90, 30.2, 12.4, 250, 90, 0},
        {"no cadence", "1.5,abc,30.2,250,12.4", 90, 30.2, 12.4, 250, 255, 0},
        {"stops at watts", "1.5,abc,30.2,x,12.4,90,150", 90, 30.2, 2, -1, 255, 0},
        {"empty skipped column", "1.5,,30.2,250,12.4,90,150", 90, 10, 2, -1, 255, 0},
        {"nothing readable", "garbage", 30, 10, 2, -1, 255, 0},
        {"low eight bits", "1,a,1,70000,1,300,257", 60, 1, 1, 4464, 44, 1},
    };
    for (const Row& row : rows) {
        PointList list;
        ASSERT_EQ(
            readPowerText(list,
                std::string("Minutes,Time,Speed,Watts,Km,Cad,HR\r\n0.5,x,10,100,2,80,140\r\n\r\n") + row.line + "\r\n"),
            kOk);
        // The column titles and the blank line give no point, so the row's line is the second one.
        ASSERT_EQ(list.count(), 2) << row.name;
        const TrackPoint& p = list.points[1];
        EXPECT_DOUBLE_EQ(p.ele, row.ele) << row.name;
        EXPECT_DOUBLE_EQ(p.easting, row.easting) << row.name;
        EXPECT_DOUBLE_EQ(p.northing, row.northing) << row.name;
        // Power keeps its low 16 bits, so 70000 becomes 70000 - 65536 = 4464; cadence 300 and
        // heart rate 257 keep eight, giving 44 and 1.
        EXPECT_EQ(p.power, row.power) << row.name;
        EXPECT_EQ(p.cad, row.cad) << row.name;
        EXPECT_EQ(p.hr, row.hr) << row.name;
    }
}

// A file that cannot be opened is a failure, but an empty one or one with only column titles is
// read successfully as no points.
TEST(PowerFile, FilesAndEmptyOnes)
{
    TempDir dir;
    PointList list;
    EXPECT_EQ(readPowerFile(list, dir.file("missing.csv")), kFailed);
    for (const char* text : {"", "Minutes,Time,Speed,Watts,Km,Cad,HR\n"}) {
        std::FILE* f = std::fopen(dir.file("power.csv").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
        EXPECT_EQ(readPowerFile(list, dir.file("power.csv")), kOk);
        EXPECT_EQ(list.count(), 0) << text;
    }
}

} // namespace
