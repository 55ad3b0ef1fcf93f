/*
 * Checks the TCX reader against short documents built as strings, and the TCX writer through files
 * in a temporary folder. Reader tests parse a document and compare tracks, points, samples and
 * waypoints with a table of expected values, or with the GPX reading of the same ride. Writer
 * tests share a fixture that opens a log and installs a scripted host, whose recorded message
 * boxes show when the writer warned or refused. They search the written text for elements that
 * must or must not be there, and several then read the file back, so a change in the reader can
 * fail writer tests too. The last test hands the files to GPSBabel and is skipped where that is
 * not installed.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/tcx_reader.h"
#include "terrakit/formats/xml_time.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/format_fixtures.h"
#include "tests/terrakit/formats/outside_tool.h"

using namespace terrakit;
using testing_support::findTool;
using testing_support::readFile;
using testing_support::runTool;
using testing_support::TempDir;

namespace {

// The result is expected, not asserted, because a fatal gtest assertion cannot be used in a
// function that returns a value. A failed reading therefore still returns a layer, and callers
// assert the number of tracks before they index it.
Layer readCrs(const std::string& text)
{
    Layer layer;
    EXPECT_EQ(readCrsDocument(text, "/rides/test.tcx", layer), kOk);
    return layer;
}

// std::to_string writes six decimals, so 47.1 becomes 47.100000 and the steps of 1e-5 used for
// long tracks survive. The longitude is 8.5 for every point, which lets a test spot a longitude
// taken from elsewhere.
std::string trackpoint(double lat, const std::string& extra = {})
{
    return "<Trackpoint><Position><LatitudeDegrees>" + std::to_string(lat) +
        "</LatitudeDegrees><LongitudeDegrees>8.5</LongitudeDegrees></Position>" + extra + "</Trackpoint>";
}

TEST(TcxReader, TracksSegmentsAndDroppedPoints)
{
    const std::string three = trackpoint(47.0) + trackpoint(47.1) + trackpoint(47.2);
    struct Row {
        const char* name;
        std::string document;
        // Points kept in each track, in document order; its length is also the number of tracks
        // expected.
        std::vector<int> counts;
        std::vector<int> segmentStarts; // of the first track
    };
    // In the first row two Track elements of three points join into one list of six, and index 3
    // is marked as a segment start; the track's first point is not marked. The stray coordinates,
    // longitude 9 and latitude 46, differ from those of the good points so that the checks below
    // notice them if they leak. The last row has its points directly in Course and Activity,
    // without a Track around them.
    const Row rows[] = {
        {"two Track elements of one activity",
            "<Activity><Lap><Track>" + three + "</Track><Track>" + three + "</Track></Lap></Activity>", {6}, {3}},
        {"a point without position is dropped",
            "<Activity><Track>" + trackpoint(47.0) + "<Trackpoint><Time>2020-01-01T00:00:00Z</Time></Trackpoint>" +
                trackpoint(47.1) + "</Track></Activity>",
            {2}, {}},
        {"a position without one of its coordinates is dropped, not put at 0 or at the point before",
            "<Activity><Track><Trackpoint><Position><LongitudeDegrees>9</LongitudeDegrees></Position></Trackpoint>" +
                trackpoint(47.0) +
                "<Trackpoint><Position><LongitudeDegrees>9</LongitudeDegrees></Position></Trackpoint>"
                "<Trackpoint><Position><LatitudeDegrees>46</LatitudeDegrees></Position></Trackpoint>" +
                trackpoint(47.1) + "</Track></Activity>",
            {2}, {}},
        {"an activity without points is no track",
            "<Activity><Track></Track></Activity><Course><Track>" + three + "</Track></Course>", {3}, {}},
        {"courses and activities, each a track",
            "<Courses><Course>" + three + "</Course></Courses><Activities><Activity>" + three +
                "</Activity></Activities>",
            {3, 3}, {}},
    };
    for (const Row& row : rows) {
        const Layer layer = readCrs(row.document);
        ASSERT_EQ(layer.numTracks(), static_cast<int>(row.counts.size())) << row.name;
        for (size_t i = 0; i < row.counts.size(); ++i) {
            EXPECT_EQ(layer.tracks[i].list.count(), row.counts[i]) << row.name;
        }
        std::vector<int> starts;
        // Every row expects at least one track, so after the assertion above the first one exists.
        for (int i = 0; i < layer.tracks[0].list.count(); ++i)
            if (layer.tracks[0].list.points[static_cast<size_t>(i)].newSegment)
                starts.push_back(i);
        EXPECT_EQ(starts, row.segmentStarts) << row.name;
        // The projected position must be filled in beside latitude and longitude. Its sign matters
        // as well: the writer test below marks a point as deleted by making the easting negative.
        EXPECT_GT(layer.tracks[0].list.points[0].easting, 0) << row.name;
        // A longitude of 9 or a latitude of 46 here would mean that half a position had been mixed
        // into a neighbouring point.
        for (const TrackPoint& p : layer.tracks[0].list.points) {
            EXPECT_EQ(p.lon, 8.5) << row.name;
            EXPECT_GE(p.lat, 47.0) << row.name;
        }
    }
}

TEST(TcxReader, SensorValues)
{
    struct Row {
        const char* name;
        std::string extra;
        uint8_t hr, cad;
        int16_t power;
        // These tell that the element occurred, not that its value was usable: the rows with a
        // heart rate of 300 and a cadence of 255 expect the flag set while the point itself holds
        // no sample.
        bool hasHr, hasCad, hasPower;
    };
    // Samples are kept in a byte, where 300 would wrap to 44 (300 - 256), so the range must be
    // checked before the value is narrowed. The rows also cover an attribute on HeartRateBpm and a
    // namespace prefix on Watts, neither of which may hide the value.
    const Row rows[] = {
        {"heart rate and cadence",
            "<HeartRateBpm "
            "xsi:type=\"HeartRateInBeatsPerMinute_t\"><Value>142</Value></HeartRateBpm><Cadence>88</Cadence>",
            142, 88, kNoPower, true, true, false},
        {"Watts", "<Extensions><TPX><Watts>250</Watts></TPX></Extensions>", kNoHeartRateAlt, kNoCadence, 250, false,
            false, true},
        {"ns3:Watts", "<Extensions><ns3:TPX><ns3:Watts>251</ns3:Watts></ns3:TPX></Extensions>", kNoHeartRateAlt,
            kNoCadence, 251, false, false, true},
        {"a heart rate of 300 is no sample, not 44", "<HeartRateBpm><Value>300</Value></HeartRateBpm>", kNoHeartRateAlt,
            kNoCadence, kNoPower, true, false, false},
        {"a cadence of 255 is no sample", "<Cadence>255</Cadence>", kNoHeartRateAlt, kNoCadence, kNoPower, false, true,
            false},
    };
    for (const Row& row : rows) {
        const Layer layer = readCrs("<Activity><Track>" + trackpoint(47.0, row.extra) + "</Track></Activity>");
        ASSERT_EQ(layer.numTracks(), 1) << row.name;
        // Indexing the first point needs no check of its own, since an activity without points
        // makes no track and the number of tracks has been asserted.
        const TrackPoint& p = layer.tracks[0].list.points[0];
        EXPECT_EQ(p.hr, row.hr) << row.name;
        EXPECT_EQ(p.cad, row.cad) << row.name;
        EXPECT_EQ(p.power, row.power) << row.name;
        EXPECT_EQ(layer.tracks[0].list.hasHr, row.hasHr) << row.name;
        EXPECT_EQ(layer.tracks[0].list.hasCad, row.hasCad) << row.name;
        EXPECT_EQ(layer.tracks[0].list.hasPower, row.hasPower) << row.name;
    }
}

// A value's closing tag is passed over only as "</name>" straight after its text; written any
// other way it is walked as a tag, and the values after it are read all the same.
TEST(TcxReader, ValuesWhoseClosingTagsAreWrittenOtherwise)
{
    // Placed last in most rows: if an odd closing tag before it threw the reader off, the 250
    // watts would be missing.
    const std::string watts = "<Extensions><TPX><Watts>250</Watts></TPX></Extensions>";
    struct Row {
        const char* name;
        std::string extra;
        uint8_t hr, cad;
        int16_t power;
    };
    // Each row bends the closing tags of Cadence and Value, apart from the last two, which cover
    // an element without text and blanks around the text. The self-closed Cadence is expected to
    // read as 0, not as a missing sample.
    const Row rows[] = {
        {"a blank before the closing bracket",
            "<Cadence>88</Cadence ><HeartRateBpm><Value>142</Value ></HeartRateBpm>" + watts, 142, 88, 250},
        {"a comment between text and closing tag",
            "<Cadence>88<!-- x --></Cadence><HeartRateBpm><Value>142<!-- y --></Value></HeartRateBpm>" + watts, 142, 88,
            250},
        {"values without closing tags",
            "<Cadence>88<HeartRateBpm><Value>142</HeartRateBpm><Extensions><TPX><Watts>250</TPX></Extensions>", 142, 88,
            250},
        {"another element's closing tag",
            "<Cadence>88</Value><HeartRateBpm><Value>142</Cadence></HeartRateBpm>" + watts, 142, 88, 250},
        {"a longer name's closing tag",
            "<Cadence>88</CadenceX><HeartRateBpm><Value>142</Values></HeartRateBpm>" + watts, 142, 88, 250},
        {"a self-closing element", "<Cadence /><HeartRateBpm><Value>142</Value></HeartRateBpm>" + watts, 142, 0, 250},
        {"white space around the value",
            "<Cadence> 88 </Cadence><HeartRateBpm><Value>\n142\n</Value></HeartRateBpm>" + watts, 142, 88, 250},
    };
    for (const Row& row : rows) {
        // The same irregularities are put on the point's own fields: a blank in the closing tags
        // of Time and LongitudeDegrees, a comment after the latitude, and a wrong name closing the
        // altitude. Every row thus checks position, time and elevation along with its samples.
        const std::string point = "<Trackpoint><Time>2020-01-01T00:00:00Z</Time ><Position><LatitudeDegrees>47.5"
                                  "<!-- c --></LatitudeDegrees><LongitudeDegrees>8.5</LongitudeDegrees ></Position>"
                                  "<AltitudeMeters>410.5</AltitudeMetersX>" +
            row.extra + "</Trackpoint>";
        // The regular second point shows that the reader found the end of the first one; had it
        // lost its place, the count or the latitude 47.6 would be wrong.
        const Layer layer = readCrs("<Activity><Track>" + point + trackpoint(47.6) + "</Track></Activity>");
        ASSERT_EQ(layer.numTracks(), 1) << row.name;
        ASSERT_EQ(layer.tracks[0].list.count(), 2) << row.name;
        const TrackPoint& p = layer.tracks[0].list.points[0];
        EXPECT_EQ(p.hr, row.hr) << row.name;
        EXPECT_EQ(p.cad, row.cad) << row.name;
        EXPECT_EQ(p.power, row.power) << row.name;
        EXPECT_DOUBLE_EQ(p.lat, 47.5) << row.name;
        EXPECT_DOUBLE_EQ(p.lon, 8.5) << row.name;
        EXPECT_FLOAT_EQ(static_cast<float>(p.ele), 410.5f) << row.name;
        // 2020-01-01T00:00:00Z in seconds since 1970.
        EXPECT_EQ(p.time, 1577836800) << row.name;
        EXPECT_DOUBLE_EQ(layer.tracks[0].list.points[1].lat, 47.6) << row.name;
    }
}

// A long track is sized from the points ahead of it; the room it did not need (the document goes
// on with other tracks) is given back, and every point is read whatever the guess.
TEST(TcxReader, LongTracksBeforeOthersReadWholeWithoutSpareRoom)
{
    struct Row {
        const char* name;
        // Points in the activity and in the course that follows it.
        int first, second;
    };
    const Row rows[] = {
        {"a long activity, then a long course", 6000, 6000},
        {"a long activity, then a short course", 6000, 3},
        {"a short activity, then a long course", 3, 6000},
    };
    for (const Row& row : rows) {
        std::string document = "<TrainingCenterDatabase><Activities><Activity><Track>";
        // Latitudes climb by 1e-5 per point from 47, and from 46 in the second track, so the last
        // latitude reveals both a missing point and a point that went to the wrong track.
        for (int i = 0; i < row.first; ++i)
            document += trackpoint(47.0 + 1e-5 * i);
        document += "</Track></Activity></Activities><Courses><Course><Track>";
        for (int i = 0; i < row.second; ++i)
            document += trackpoint(46.0 + 1e-5 * i);
        document += "</Track></Course></Courses></TrainingCenterDatabase>";
        const Layer layer = readCrs(document);
        ASSERT_EQ(layer.numTracks(), 2) << row.name;
        for (int t = 0; t < 2; ++t) {
            const std::vector<TrackPoint>& points = layer.tracks[static_cast<size_t>(t)].list.points;
            ASSERT_EQ(points.size(), static_cast<size_t>(t == 0 ? row.first : row.second)) << row.name;
            // The slack is a quarter of the points plus 1024. For 6000 points that allows 8524, so
            // room reserved for both long tracks together, 12000, would fail; for 3 points it
            // allows 1027, well short of the 6000 that follow.
            EXPECT_LE(points.capacity(), points.size() + points.size() / 4 + 1024) << row.name;
            // The 6000th point of the activity lies at 47 + 5999 * 1e-5 = 47.05999. The tolerance
            // is a hundredth of the step between points, so being off by a single point fails.
            EXPECT_NEAR(points.back().lat, (t == 0 ? 47.0 : 46.0) + 1e-5 * static_cast<double>(points.size() - 1), 1e-7)
                << row.name;
        }
    }
}

TEST(TcxReader, NamesAndCoursePoints)
{
    // Name occurs here in a course, in course points inside and outside it, and in Author, and
    // what it names depends on where it stands. The point called Again has no position, which
    // tests what is carried over from Summit before it.
    const Layer layer =
        readCrs("<TrainingCenterDatabase><Courses><Course><Name>Inner</Name><Track>" + trackpoint(47.0) +
            "</Track><CoursePoint><Name>Inside</Name></CoursePoint></Course></Courses>"
            "<CoursePoint><Name>Summit</Name><PointType>Summit</PointType><Position><LatitudeDegrees>46.5"
            "</LatitudeDegrees><LongitudeDegrees>7.25</LongitudeDegrees></Position></CoursePoint>"
            "<CoursePoint><Name>Again</Name></CoursePoint>"
            "<Author><Name>Author name</Name></Author></TrainingCenterDatabase>");
    ASSERT_EQ(layer.numTracks(), 1);
    EXPECT_EQ(layer.tracks[0].name, "") << "the course's own Name is walked over";
    EXPECT_EQ(layer.name, "Author name") << "a Name outside any course names the layer";
    ASSERT_EQ(layer.numWaypoints(), 2) << "course points inside a course are not read";
    EXPECT_EQ(layer.waypoints[0].name.view(), "Summit");
    EXPECT_EQ(layer.waypoints[0].symbol.view(), "Summit");
    EXPECT_DOUBLE_EQ(layer.waypoints[0].position.lat, 46.5);
    EXPECT_DOUBLE_EQ(layer.waypoints[1].position.lon, 7.25) << "without its own position it repeats the last";
    // Neither course point gives an altitude, so the elevation must be marked as missing rather
    // than read as zero.
    EXPECT_EQ(layer.waypoints[1].position.ele, kNoElevation);
}

// ride-with-sensors-activity.tcx and ride-with-sensors-course.tcx are GPSBabel's TCX of
// ride-with-sensors.gpx (see MADE_WITH.txt): the same points, times and sensor values.
TEST(TcxReader, FilesOfAnotherProgramReadLikeTheirSource)
{
    Layer gpx;
    // The GPX reading serves as the reference, so a failure here can also come from the GPX
    // reader.
    ASSERT_EQ(readTrack_GPX((testing_support::kOutsideFixtures / "ride-with-sensors.gpx").string(), gpx), kOk);
    const PointList& source = gpx.tracks[0].list;
    for (const char* name : {"ride-with-sensors-activity.tcx", "ride-with-sensors-course.tcx"}) {
        Layer layer;
        ASSERT_EQ(readTrack_CRS((testing_support::kOutsideFixtures / name).string(), layer), kOk) << name;
        ASSERT_EQ(layer.numTracks(), 1) << name;
        const PointList& list = layer.tracks[0].list;
        // The loop below runs over this list but indexes the source with the same number, so the
        // counts have to agree first.
        ASSERT_EQ(list.count(), source.count()) << name;
        EXPECT_TRUE(list.hasHr && list.hasCad && list.hasTime && list.hasEle) << name;
        for (size_t i = 0; i < list.points.size(); ++i) {
            const TrackPoint &p = list.points[i], &q = source.points[i];
            // 1e-7 degrees is about a centimetre of latitude, enough to absorb the rounding of
            // decimals in the converted files. Times and samples are whole numbers and must match
            // exactly.
            EXPECT_NEAR(p.lat, q.lat, 1e-7) << name << " " << i;
            EXPECT_NEAR(p.lon, q.lon, 1e-7) << name << " " << i;
            EXPECT_NEAR(p.ele, q.ele, 1e-3) << name << " " << i;
            EXPECT_EQ(p.time, q.time) << name << " " << i;
            EXPECT_EQ(p.hr, q.hr) << name << " " << i;
            EXPECT_EQ(p.cad, q.cad) << name << " " << i;
        }
    }
}

// Gives each writer test its own folder, log and host. gtest builds a new fixture object per test,
// so message boxes and files do not carry over from one test to another.
class TcxWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
        setHostServices(&host_);
    }
    // Runs even when SetUp fails, and before the members are destroyed. The host pointer has to be
    // cleared while host_ still exists, and the log closed before dir_ goes away, since Windows
    // does not normally delete a file that is open.
    void TearDown() override
    {
        setHostServices(nullptr);
        closeLogFile();
    }

    // Builds a track whose values follow from the index: latitude 47 + 0.001 * i, elevation 400 +
    // i and, if timed, a time 5 seconds after the point before. Point 2 is thus at 47.002, 402
    // metres and 1600000010. The start, 1600000000, is 2020-09-13T12:26:40Z, which later tests
    // look for in the text. Untimed tracks have both the list's flag off and kNoTime in each
    // point.
    static Track timedTrack(int points, bool timed)
    {
        Track track;
        initTrack(track);
        track.list.hasTime = timed;
        track.list.hasEle = 1;
        for (int i = 0; i < points; ++i) {
            TrackPoint p = noSamplePoint();
            setPointPosition(p, 47 + 0.001 * i, 8);
            p.ele = 400 + i;
            p.time = timed ? 1600000000 + 5 * i : kNoTime;
            track.list.points.push_back(p);
        }
        return track;
    }

    // Leaves the path in path_, so that a test can read the same file back afterwards. It expects
    // the writing to succeed, so tests of refused files call the writer directly.
    std::string write(const std::string& name, const Layer& layer, bool course = false)
    {
        path_ = dir_.file(name);
        EXPECT_EQ(writeTrack_TCX(path_, course, layer), kOk);
        // Carriage returns are removed so that searches spanning several lines can use a plain
        // newline whichever line ends the writer uses.
        std::string text = readFile(path_), out;
        for (char c : text)
            if (c != '\r')
                out += c;
        return out;
    }

    TempDir dir_;
    ScriptedHost host_;
    std::string path_;
};

TEST_F(TcxWriter, SensorNoneValuesAreLeftOut)
{
    Layer layer;
    initLayer(layer);
    Track track = timedTrack(4, true);
    // The list says that all three kinds of sample are present, so leaving out a value has to be
    // decided point by point.
    track.list.hasHr = track.list.hasCad = track.list.hasPower = 1;
    // 255 for heart rate and cadence and -1 for power stand for no sample. Zero is treated
    // differently by kind: a heart rate of 0 must be left out, while a cadence of 0 and a power of
    // 0 are real values and must be written.
    const struct {
        uint8_t hr, cad;
        int16_t power;
    } samples[] = {{255, 255, -1}, {0, 90, 0}, {150, 0, 300}, {255, 255, -1}};
    for (size_t i = 0; i < 4; ++i) {
        track.list.points[i].hr = samples[i].hr;
        track.list.points[i].cad = samples[i].cad;
        track.list.points[i].power = samples[i].power;
    }
    // A negative easting marks the point as deleted. The writer still gives it a Trackpoint
    // element, but an empty one.
    track.list.points[3].easting = -track.list.points[3].easting;
    layer.tracks = {track};
    const std::string text = write("ride.tcx", layer);
    EXPECT_EQ(text.find("<Value>255</Value>"), std::string::npos);
    EXPECT_EQ(text.find("<Value>0</Value>"), std::string::npos);
    EXPECT_NE(text.find("<Value>150</Value>"), std::string::npos);
    EXPECT_EQ(text.find("<Cadence>255</Cadence>"), std::string::npos);
    EXPECT_NE(text.find("<Cadence>90</Cadence>"), std::string::npos);
    EXPECT_NE(text.find("<Cadence>0</Cadence>"), std::string::npos);
    EXPECT_EQ(text.find("<Watts>-1</Watts>"), std::string::npos);
    EXPECT_NE(text.find("<Watts>0</Watts>"), std::string::npos);
    EXPECT_NE(text.find("<Watts>300</Watts>"), std::string::npos);
    EXPECT_NE(text.find("<Trackpoint>\n</Trackpoint>\n"), std::string::npos) << "a deleted point is empty";
    EXPECT_TRUE(host_.boxes.empty()) << "times are valid";

    Layer back;
    ASSERT_EQ(readTrack_CRS(path_, back), kOk);
    // Four points were written, and the reader drops the empty one because it has no position.
    ASSERT_EQ(back.tracks[0].list.count(), 3);
    EXPECT_FALSE(hasHeartRate(back.tracks[0].list.points[0]));
    EXPECT_FALSE(hasPower(back.tracks[0].list.points[0]));
    EXPECT_EQ(back.tracks[0].list.points[2].power, 300);
    // Third point: 1600000000 + 2 * 5 seconds.
    EXPECT_EQ(back.tracks[0].list.points[2].time, 1600000010);
}

TEST_F(TcxWriter, CoursesAndFabricatedTimes)
{
    Layer layer;
    initLayer(layer);
    // Neither track has times, so every time in the file must be made up by the writer.
    layer.tracks = {timedTrack(3, false), timedTrack(2, false)};
    layer.stats.numPoints = 5;
    // The course argument is left at false here; it is the path's ending that makes this a course.
    const std::string text = write("Mountain Loop.crs", layer);
    ASSERT_EQ(host_.boxes.size(), 1u) << "the warning is shown once";
    EXPECT_EQ(
        host_.boxes[0].text, "Warning, time values are not valid or not increasing--using fabricated time stamps.");
    EXPECT_NE(text.find("<Courses>"), std::string::npos) << "a path ending in s is a course";
    // The name comes from the file, and its last letter gives way to the track's index, so the two
    // courses of one file can be told apart.
    EXPECT_NE(text.find("<Name>Mountain Loo0</Name>"), std::string::npos);
    EXPECT_NE(text.find("<Name>Mountain Loo1</Name>"), std::string::npos);
    EXPECT_NE(text.find("<TotalTimeSeconds>3</TotalTimeSeconds>"), std::string::npos);
    EXPECT_NE(text.find("<Time>2014-04-26T13:00:10Z</Time>"), std::string::npos);
    // The made-up clock starts at 13:00:10 and moves ten seconds per point: the first track takes
    // 10, 20 and 30, the second 40 and 50. Were it to restart for the second track, 13:00:50 would
    // not appear.
    EXPECT_NE(text.find("<Time>2014-04-26T13:00:50Z</Time>"), std::string::npos) << "the clock runs on across tracks";
    EXPECT_EQ(xferProgress.load(), 100);

    // An activity is a record of a ride: it is not given made-up times but refused, with a message.
    host_.boxes.clear();
    // This name does not end in s, so with course set to false the same layer is now written as an
    // activity.
    const std::string activityPath = dir_.file("ride.tcx");
    EXPECT_EQ(writeTrack_TCX(activityPath, false, layer), kFailed);
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_NE(host_.boxes[0].text.find("TCX activity needs a time on every point"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(activityPath)) << "nothing is written";
}

// Each track keeps the times it has; only a course track without usable times of its own is given
// made-up ones, and no Lap or Id is ever written without a time.
TEST_F(TcxWriter, TimesAreNeverInventedForTimedTracks)
{
    const int64_t year2005 = 1115000000; // 2005-05-02
    Track old = timedTrack(3, true);
    for (size_t i = 0; i < 3; ++i)
        old.list.points[i].time = year2005 + 5 * static_cast<int64_t>(i);
    // The list still claims to have times and the later points do have them, so looking at the
    // flag alone would miss the gap. The first point matters most, because an activity's Id and
    // StartTime are taken from it.
    Track firstUntimed = timedTrack(3, true);
    firstUntimed.list.points[0].time = kNoTime;

    struct Row {
        const char* name;
        std::vector<Track> tracks;
        bool course;
        int result;
        size_t messages;
        // Pieces of text that must and must not occur in the file. A refused row leaves both
        // empty, as the loop moves on before it looks at them.
        std::vector<const char*> present, absent;
    };
    // Two untimed points take 13:00:10 and 13:00:20, so 13:00:30 in the first row would mean that
    // the clock had also run for the timed track. The old track lasts from 02:13:20 to 02:13:30,
    // hence its total of 10 seconds. In the activity of two timed tracks even the text 2014- is
    // barred, as that is the year of the made-up times.
    const Row rows[] = {
        {"course: the 2005 track keeps its times beside an untimed one", {old, timedTrack(2, false)}, true, kOk, 1,
            {"<Time>2005-05-02T02:13:20Z</Time>", "<Time>2005-05-02T02:13:30Z</Time>",
                "<Time>2014-04-26T13:00:10Z</Time>", "<TotalTimeSeconds>10</TotalTimeSeconds>"},
            {"2014-04-26T13:00:30Z"}},
        {"activity: two timed tracks keep their own times", {old, timedTrack(2, true)}, false, kOk, 0,
            {"<Id>2005-05-02T02:13:20Z</Id>", "<Lap StartTime=\"2005-05-02T02:13:20Z\">",
                "<Id>2020-09-13T12:26:40Z</Id>"},
            {"2014-", "StartTime=\"\""}},
        {"activity: a first point without a time is refused, not written as an empty StartTime", {old, firstUntimed},
            false, kFailed, 1, {}, {}},
        {"course: a first point without a time gets made-up times on that track only", {old, firstUntimed}, true, kOk,
            1, {"<Time>2005-05-02T02:13:20Z</Time>", "<Time>2014-04-26T13:00:10Z</Time>"},
            {"StartTime=\"\"", "<Id></Id>"}},
    };
    for (const Row& row : rows) {
        Layer layer;
        initLayer(layer);
        layer.tracks = row.tracks;
        host_.boxes.clear();
        path_ = dir_.file(row.course ? "plan.crs" : "ride.tcx");
        // Rows share these two names, so an earlier row's file is removed first and cannot be
        // taken for this row's output. Removing a file that is not there is no error.
        std::filesystem::remove(path_);
        ASSERT_EQ(writeTrack_TCX(path_, row.course, layer), row.result) << row.name;
        EXPECT_EQ(host_.boxes.size(), row.messages)
            << row.name << ": a message only when something could not be written as it is";
        if (row.result != kOk)
            continue;
        std::string text;
        for (char c : readFile(path_))
            if (c != '\r')
                text += c;
        for (const char* present : row.present)
            EXPECT_NE(text.find(present), std::string::npos) << row.name << ": " << present << "\n" << text;
        for (const char* absent : row.absent)
            EXPECT_EQ(text.find(absent), std::string::npos) << row.name << ": " << absent;
        Layer back;
        ASSERT_EQ(readTrack_CRS(path_, back), kOk) << row.name;
        ASSERT_EQ(back.numTracks(), 2) << row.name;
        // The old track's last point must come back as 1115000010 whatever track stands beside it.
        EXPECT_EQ(back.tracks[0].list.points[2].time, year2005 + 10) << row.name;
    }
}

// The segments of an activity are the Track elements of its lap; a missing elevation is left out.
TEST_F(TcxWriter, SegmentsAndMissingElevations)
{
    Layer layer;
    initLayer(layer);
    Track track = timedTrack(5, true);
    // The segment mark sits on the first point of the new segment, so points 0 to 2 belong to the
    // first Track element and points 3 and 4 to the second.
    track.list.points[3].newSegment = 1;
    track.list.points[1].ele = kNoElevation;
    layer.tracks = {track};
    const std::string text = write("ride.tcx", layer);
    // The track's real elevations run from 400 to 404, so an altitude beginning with -1 could come
    // only from a marker for a missing value written out as a number.
    EXPECT_EQ(text.find("<AltitudeMeters>-1"), std::string::npos);
    EXPECT_NE(text.find("</Track>\n<Track>\n"), std::string::npos);
    Layer back;
    ASSERT_EQ(readTrack_CRS(path_, back), kOk);
    // The checked at() throws if nothing was read back, which fails the test instead of reading
    // past an empty vector.
    const PointList& list = back.tracks.at(0).list;
    ASSERT_EQ(list.count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.points[i].newSegment, i == 3 ? 1 : 0) << i;
    EXPECT_EQ(list.points[1].ele, kNoElevation);
    // The point after the gap keeps its own elevation, 400 + 2, so the missing one has not shifted
    // the others.
    EXPECT_EQ(list.points[2].ele, 402);
}

// GPSBabel reads what we write with the same number of points.
TEST_F(TcxWriter, AnotherProgramReadsOurTcx)
{
    const std::string gpsbabel = findTool("gpsbabel");
    if (gpsbabel.empty())
        GTEST_SKIP() << "GPSBabel is not installed";
    Layer layer;
    initLayer(layer);
    Track track = timedTrack(30, true);
    // Just the first track gets a heart rate; timedTrack leaves the second, of seven points,
    // without samples.
    track.list.hasHr = 1;
    for (TrackPoint& p : track.list.points)
        p.hr = 120;
    layer.tracks = {track, timedTrack(7, true)};
    for (bool course : {false, true}) {
        write(course ? "ride.crs" : "ride.tcx", layer, course);
        // gtrnctr is GPSBabel's name for TCX. The transform filter turns track points into
        // waypoints and deletes the tracks, so the CSV has one line for each point. Times are
        // asked for in UTC, which keeps the check below independent of the machine's time zone,
        // and "-" sends the result to standard output, where it can be counted.
        const auto run = runTool(
            {gpsbabel, "-i", "gtrnctr", "-f", path_, "-x", "transform,wpt=trk,del", "-o", "unicsv,utc=0", "-F", "-"});
        ASSERT_EQ(run.status, 0) << run.output;
        size_t lines = 0;
        for (char c : run.output)
            lines += c == '\n';
        // The head, every point, and for activities a point of each lap's start.
        EXPECT_EQ(lines, 1u + 37u + (course ? 0u : 2u)) << run.output;
        EXPECT_NE(run.output.find(",120,"), std::string::npos) << "heart rate";
        EXPECT_NE(run.output.find("2020/09/13,12:26:40"), std::string::npos) << "times";
    }
}

} // namespace
