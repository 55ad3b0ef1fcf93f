// The race organisers' penalty report: off-route stretches, checkpoints passed in order or
// missed, laps completed, speed in the zones, and the two files it writes.
#include "terrakit/analysis/penalty_report.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/port/safe_file.h"

#include "terrakit/core/display_settings.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/analysis/race_course_fixture.h"

namespace terrakit {
namespace {

using testing::pointAt;
using testing::trackOf;

constexpr double kCourseLon = -111.0;
constexpr double kStartLat = 32.0;
constexpr double kRiderStep = 0.0005; // degrees of latitude between the rider's points, about 55 m
constexpr double kFarEast = 0.007;    // about 660 m east of the course
constexpr double kLoopEast = 0.01;    // the return leg of a loop, about 940 m east
constexpr int64_t kStart = 1700000000;

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class PenaltyReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (Layer* l : {&vcpLayer, &speedZonesLayer, &penaltyRouteLayer, &rider}) {
            *l = Layer{};
            initLayer(*l);
        }
        penaltyRouteLayer.tracks.push_back(
            trackOf({pointAt(kStartLat - 1, kCourseLon), pointAt(kStartLat + 1, kCourseLon)}));
        rider.fileName = "rider.gpx";
        rider.name = "Rider <One>";
    }
    void TearDown() override
    {
        for (Layer* l : {&vcpLayer, &speedZonesLayer, &penaltyRouteLayer})
            *l = Layer{};
    }
    void addCheckpoint(double lat, double lon)
    {
        Waypoint w;
        initWaypoint(w);
        w.position = pointAt(lat, lon);
        vcpLayer.waypoints.push_back(w);
    }
    // North along the course from kStartLat, one point every 10 s; `east(i)` moves point i.
    template <typename East>
    static std::vector<TrackPoint> northward(int n, East east, int64_t firstTime = kStart)
    {
        std::vector<TrackPoint> pts;
        for (int i = 0; i < n; ++i)
            pts.push_back(pointAt(kStartLat + kRiderStep * i, kCourseLon + east(i), firstTime + 10 * i));
        return pts;
    }
    void report(std::vector<TrackPoint> pts)
    {
        rider.tracks = {trackOf(std::move(pts))};
        writePenaltyReport(rider, dir.path());
        log = testing_support::readFile(dir.file("rider.gpx-log.html"));
        status = testing_support::readFile(dir.file("rider.gpx-log-status.html"));
    }
    Layer rider;
    testing_support::TempDir dir;
    std::string log, status;
};

TEST_F(PenaltyReport, OffRouteStretchesLongerThanThreePoints)
{
    struct Row {
        const char* name;
        int firstOff, backOn;
        int rows;
    };
    const std::vector<Row> rows = {
        {"off for points 100 to 102", 100, 103, 0},
        {"off for points 100 to 103", 100, 104, 1},
        {"off to the end", 180, 1000, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        report(northward(200, [&](int i) { return i >= row.firstOff && i < row.backOn ? kFarEast : 0.0; }));
        EXPECT_EQ(count(log, "Off route at"), row.rows);
        EXPECT_EQ(count(status, "<tr><td>Off route</td>"), row.rows);
        // The marker is the point after the stretch's start; rows number from the first timed
        // checked point (index 5).
        if (row.rows) {
            EXPECT_NE(status.find("imarker101,\"click\");}'>97</td>"), std::string::npos) << status;
        }
    }
}

TEST_F(PenaltyReport, ACheckpointReachedEarlyMissesTheOnesBefore)
{
    addCheckpoint(kStartLat + 0.01, kCourseLon);
    addCheckpoint(kStartLat + 0.02, kCourseLon + 0.003); // 280 m off the rider's line
    addCheckpoint(kStartLat + 0.03, kCourseLon);
    report(northward(90, [](int) { return 0.0; }));
    EXPECT_EQ(count(log, "Cleared vcp#1 - Lap 1"), 1);
    EXPECT_EQ(count(log, "Missed vcp #2 - Lap 1"), 1);
    EXPECT_EQ(count(log, "Cleared vcp#3 - Lap 1"), 1);
    EXPECT_EQ(count(status, "<tr><td>Missed vcp #2 - Lap 1</td>"), 1);
    EXPECT_NE(log.find("<tr><td>Missed VCPs</td><td>1</td><td>600 Second Penalty</td></tr>"), std::string::npos);
    EXPECT_NE(log.find("Did not hit all vcps"), std::string::npos);
}

TEST_F(PenaltyReport, ThreeFullLapsCompleteTheCourse)
{
    for (double d : {0.01, 0.02, 0.03})
        addCheckpoint(kStartLat + d, kCourseLon);
    // Each lap goes north on the course and comes back south on a parallel road.
    auto laps = [&](int n) {
        std::vector<TrackPoint> pts;
        int64_t time = kStart;
        for (int lap = 0; lap < n; ++lap) {
            for (int i = 0; i <= 80; ++i, time += 10)
                pts.push_back(pointAt(kStartLat + kRiderStep * i, kCourseLon, time));
            for (int i = 80; i >= 0; --i, time += 10)
                pts.push_back(pointAt(kStartLat + kRiderStep * i, kCourseLon + kLoopEast, time));
        }
        for (int i = 0; i < 10; ++i, time += 10)
            pts.push_back(pointAt(kStartLat - kRiderStep * i, kCourseLon, time));
        return pts;
    };
    report(laps(3));
    EXPECT_EQ(count(log, "Cleared vcp#"), 9);
    EXPECT_NE(log.find("ALL VCPs cleared.  Course Completed."), std::string::npos);
    report(laps(2));
    EXPECT_NE(log.find("Did not hit all vcps"), std::string::npos);
}

TEST_F(PenaltyReport, SpeedAboveTheLimitInAZone)
{
    displaySettings.unitSystem = UnitsMetric;
    // A zone around the first five kilometres of the course.
    speedZonesLayer.tracks.push_back(
        trackOf({pointAt(kStartLat - 0.001, kCourseLon - 0.001), pointAt(kStartLat - 0.001, kCourseLon + 0.001),
            pointAt(kStartLat + 0.05, kCourseLon + 0.001), pointAt(kStartLat + 0.05, kCourseLon - 0.001)}));
    speedZonesLayer.tracks.push_back(trackOf({pointAt(40, 10), pointAt(40, 10.1), pointAt(40.1, 10.1)}));
    struct Row {
        const char* name;
        double kph;
        long penalty;
    };
    const std::vector<Row> rows = {{"72.9 km/h", 72.9, 120}, {"60.0 km/h", 60.0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Points 100 s apart at walking pace, but the step from point 3 at the row's speed.
        std::vector<TrackPoint> pts;
        double lat = kStartLat;
        int64_t time = kStart;
        for (int i = 0; i < 16; ++i) {
            pts.push_back(pointAt(lat, kCourseLon, time));
            lat += (i == 3 ? row.kph : 1.0) / 3.6 * 100 / 110900.0;
            time += 100;
        }
        // The step from point 3 measured exactly on the grid.
        pts[4].northing = pts[3].northing + row.kph / 3.6 * 100;
        pts[4].easting = pts[3].easting;
        pts[4].zone = pts[3].zone;
        report(pts);
        const int violations = row.penalty > 0 ? 1 : 0;
        EXPECT_EQ(count(log, "Speed violation of"), violations);
        EXPECT_NE(log.find("<tr><td>Total Speed Penalties</td><td>" + std::to_string(violations) + "</td><td>" +
                      std::to_string(row.penalty) + " Second Penalty</td></tr>"),
            std::string::npos)
            << log;
        EXPECT_NE(log.find("Racer only logged 0 points in speedzone # 2"), std::string::npos);
        EXPECT_EQ(count(log, "speedzone # 1"), 0) << "ten points in the first zone";
    }
}

TEST_F(PenaltyReport, NamesAreWrittenAsTextAndARiderWithoutTracksGetsNoFiles)
{
    report(northward(20, [](int) { return 0.0; }));
    EXPECT_NE(status.find("<th>Rider &lt;One&gt;</th>"), std::string::npos);
    EXPECT_NE(log.find("<h2>rider.gpx</h2>"), std::string::npos);

    Layer empty;
    initLayer(empty);
    empty.fileName = "empty.gpx";
    writePenaltyReport(empty, dir.path());
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.gpx-log.html")));
}

// A report that cannot be written whole (a full disk) says why and leaves the earlier reports as
// they were.
TEST_F(PenaltyReport, AReportOnAFullDiskSaysWhyAndKeepsTheEarlierOne)
{
    report(northward(20, [](int) { return 0.0; }));
    rider.tracks = {trackOf(northward(200, [](int i) { return i >= 100 && i < 104 ? kFarEast : 0.0; }))};
    port::SafeFileWriter::injectFailureAfterBytes(0);
    const std::string failure = writePenaltyReport(rider, dir.path());
    port::SafeFileWriter::injectFailureAfterBytes(-1);
    EXPECT_EQ(failure, "Error writing to \"" + dir.file("rider.gpx-log.html") + "\": No space left on device");
    EXPECT_EQ(testing_support::readFile(dir.file("rider.gpx-log.html")), log);
    EXPECT_EQ(testing_support::readFile(dir.file("rider.gpx-log-status.html")), status);
}

} // namespace
} // namespace terrakit
