// The climbing, training-load, lap and power-meter methods called through the dispatch
// interface as the host's windows call them, with elevations from the DEM fixtures.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/analysis/elevation_assign.h"
#include "terrakit/analysis/govss.h"
#include "terrakit/control/dispatch_map.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/settings3d.h"

#include "tests/support/control_host.h"
#include "tests/terrakit/analysis/analysis_track_fixture.h"
#include "tests/terrakit/terrain/dem_fixture.h"

using namespace terrakit;
using com::Variant;

namespace {

constexpr const char* kStatsFile = "/tracks/hills.gpx";

class AnalysisStatsMethods : public terrakit::testing::DemFolderTest {
protected:
    void SetUp() override
    {
        DemFolderTest::SetUp();
        listFolder();
        clearLayers();
    }
    void TearDown() override
    {
        clearLayers();
        // Command 3 of requestClimbingStats leaves the cancel flag set, and setAthleteStats
        // changes athlete. Both are globals, so they go back to their defaults here.
        athlete = AthleteSettings{};
        assignElevationCancel = false;
        DemFolderTest::TearDown();
    }
    void clearLayers()
    {
        EngineGuard lock(sceneLock);
        freeAllLayers();
        layers.clear();
        host.sink.take();
        host.site.boxes.clear();
    }
    void addLayer(std::vector<Track> tracks)
    {
        EngineGuard lock(sceneLock);
        layers.push_back(terrakit::testing::layerOf(std::move(tracks), kStatsFile));
    }
    Variant call(const char* method, std::vector<Variant> args)
    {
        com::ScopedVariant result;
        EXPECT_EQ(host.call(dispatchMap().idOfName(method), args, result.get()), com::S_OK) << method;
        return *result;
    }
    // Command 0 asks for the climbing report, 1 assigns elevations from the DEM files and 3 stops
    // such an assignment. The answer is 0 on success; the tests expect -1 for a report or
    // assignment on a file that is not loaded and for a run that was stopped.
    int32_t climbing(const char* path, int32_t command)
    {
        shelltest::Bstr file(path);
        return call("requestClimbingStats",
            {file.arg(), Variant::fromI4(command), Variant::fromI2(0), Variant::fromR8(0), Variant::fromR8(0),
                Variant::fromR8(0), Variant::fromR8(0), Variant::fromI2(0), Variant::fromI2(0)})
            .i4;
    }
    std::vector<shelltest::RecordingSink::Fired> events(EventId id)
    {
        std::vector<shelltest::RecordingSink::Fired> out;
        // take empties the sink, so events of other kinds are thrown away with it. A test has to
        // ask for the one kind it needs, once per batch of calls.
        for (auto& f : host.sink.take())
            if (static_cast<EventId>(f.id) == id)
                out.push_back(std::move(f));
        return out;
    }
    shelltest::ControlHost host;
};

// Points on the first fixture's grid in zone 12: (column, row) -> easting, northing.
Track gridTrack(const std::vector<std::pair<int, int>>& nodes)
{
    // eastwardTrack supplies the points with elevation 0 and their other fields; only the position
    // is replaced. One grid step is 30 m, so node (10, 20) becomes easting 405300 and northing
    // 3560610.
    Track t = terrakit::testing::eastwardTrack(std::vector<double>(nodes.size(), 0), 1, 1);
    for (size_t i = 0; i < nodes.size(); ++i) {
        t.list.points[i].easting = 405000 + 30.0 * nodes[i].first;
        t.list.points[i].northing = 3560010 + 30.0 * nodes[i].second;
        t.list.points[i].zone = 12;
    }
    return t;
}

TEST_F(AnalysisStatsMethods, AssignsElevationsFromTheDemFiles)
{
    // Values of make_dem_fixtures.py's surface at these nodes.
    Track t = gridTrack({{10, 20}, {11, 20}, {12, 21}, {13, 21}});
    // The fifth point copies the fourth and is then moved away. Its expected 0 is the elevation
    // gridTrack gave it, not a value of the model.
    t.list.points.push_back(t.list.points.back());
    t.list.points.back().easting = 300000; // outside every file: it keeps the elevation it holds
    addLayer({t});
    host.sink.take();
    EXPECT_EQ(climbing(kStatsFile, 1), 0);
    const std::vector<double> expected = {1145, 1158, 1159, 1170, 0};
    EngineGuard lock(sceneLock);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(layers[0].tracks[0].list.points[i].ele, expected[i], 0.5) << i;
    EXPECT_EQ(layers[0].modified, 1);
}

// A hiker's barometric heights where the elevation model has no data stay: the model corrects
// what it covers and makes nothing up past its edge, and the status line says how much it covered.
// A correction that changed nothing leaves the file unmodified.
TEST_F(AnalysisStatsMethods, AssignmentKeepsTheRecordedElevationsPastTheModelsEdge)
{
    const std::vector<std::pair<int, int>> nodes = {{10, 20}, {11, 20}, {12, 21}, {13, 21}, {14, 21}, {15, 21}};
    std::vector<double> model;
    // The expected heights come from GetElevation at the same positions, so the rows below can ask
    // for equality instead of the half metre allowed in the test above.
    for (const TrackPoint& p : gridTrack(nodes).list.points)
        model.push_back(GetElevation(p.easting, p.northing, p.zone, 0, -1));
    // If the fixture did not cover the nodes, the points meant to lie inside the model would be
    // outside it too and the table would prove nothing, so the test stops here.
    ASSERT_NEAR(model[0], 1145, 0.5) << "the fixture covers the grid";
    ASSERT_GT(model[5], 0) << "and the track's last node";
    struct Row {
        const char* name;
        size_t pastFrom; // the points from here on lie past every file
        std::vector<double> recorded, corrected;
        bool modified;
        std::string said; // the status line once the track is done
    };
    const std::string fourOfSix = "4 of 6 points corrected; 2 outside the elevation model kept their recorded heights";
    // The first count in the message is of points the model covers, not of points that change: the
    // third row already holds the model's heights, reports 4 of 6 and still leaves the file
    // unmodified. In the second row a height of -1 is replaced inside the model and stays -1
    // outside it.
    const Row rows[] = {
        {"heights inside and past the model", 4, {2000, 2001, 2002, 2003, 2004, 2005},
            {model[0], model[1], model[2], model[3], 2004, 2005}, true, fourOfSix},
        {"a point without one past the model", 4, {-1, -1, -1, -1, 2004, -1},
            {model[0], model[1], model[2], model[3], 2004, -1}, true, fourOfSix},
        {"heights the model already gives", 4, {model[0], model[1], model[2], model[3], 2004, 2005},
            {model[0], model[1], model[2], model[3], 2004, 2005}, false, fourOfSix},
        {"every point past the model", 0, {2000, 2001, 2002, 2003, 2004, 2005}, {2000, 2001, 2002, 2003, 2004, 2005},
            false, "The elevation model covers none of this track"},
        {"every point inside the model", 6, {2000, 2001, 2002, 2003, 2004, 2005},
            {model[0], model[1], model[2], model[3], model[4], model[5]}, true, "Elevation assignment finished."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearLayers();
        Track t = gridTrack(nodes);
        for (size_t i = 0; i < row.recorded.size(); ++i) {
            t.list.points[i].ele = row.recorded[i];
            if (i >= row.pastFrom)
                t.list.points[i].easting = 300000 + 30.0 * static_cast<double>(i);
        }
        addLayer({t});
        host.sink.take();
        EXPECT_EQ(climbing(kStatsFile, 1), 0);
        const auto lines = events(EventId::updateStatusBar);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(std::get<std::string>(lines.back().args.at(0)), row.said);
        EngineGuard lock(sceneLock);
        const Layer& layer = layers.at(0);
        for (size_t i = 0; i < row.corrected.size(); ++i)
            EXPECT_DOUBLE_EQ(layer.tracks[0].list.points[i].ele, row.corrected[i]) << i;
        EXPECT_EQ(layer.modified, row.modified ? 1 : 0);
    }
}

TEST_F(AnalysisStatsMethods, AssignmentStatusLinesAndCancel)
{
    std::vector<std::pair<int, int>> nodes;
    // The nodes fill five rows of 50: point 0 is (0, 10) and point 249 is (49, 14). With 250
    // points, a status line every 100 falls at 0, 100 and 200, before the closing one.
    for (int i = 0; i < 250; ++i)
        nodes.push_back({i % 50, 10 + i / 50});
    addLayer({gridTrack(nodes)});
    host.sink.take();
    EXPECT_EQ(climbing(kStatsFile, 1), 0);
    std::vector<std::string> lines;
    for (const auto& f : events(EventId::updateStatusBar))
        lines.push_back(std::get<std::string>(f.args.at(0)));
    const std::vector<std::string> expected = {"---Assign Elevation: Track 1, point 0 of 250\n",
        "---Assign Elevation: Track 1, point 100 of 250\n", "---Assign Elevation: Track 1, point 200 of 250\n",
        "Elevation assignment finished."};
    EXPECT_EQ(lines, expected);

    // A cancel left over from an earlier run does not stop the next one; unknown files answer -1.
    EXPECT_EQ(climbing(kStatsFile, 3), 0);
    EXPECT_TRUE(assignElevationCancel);
    // A run that heeded the old flag would answer -1, as the stopped run in the next test does.
    EXPECT_EQ(climbing(kStatsFile, 1), 0);
    EXPECT_EQ(climbing("/tracks/none.gpx", 1), -1);
    EXPECT_EQ(climbing("/tracks/none.gpx", 2), -1);
}

// The host's Stop button, pressed while the status line of point 100 is shown, ends the run at
// the next point: the points done keep their new elevations, the rest their old ones.
TEST_F(AnalysisStatsMethods, StopPressedDuringTheAssignment)
{
    std::vector<std::pair<int, int>> nodes;
    for (int i = 0; i < 250; ++i)
        nodes.push_back({i % 50, 10 + i / 50});
    Track t = gridTrack(nodes);
    // The value -5 marks a point as untouched, so the checks below can find where the run ended.
    for (TrackPoint& p : t.list.points)
        p.ele = -5;
    addLayer({t});
    // The sink calls this while the assignment is still running, so command 3 arrives as a nested
    // call from inside command 1, on the same fixture and host.
    host.sink.onFired = [this](const shelltest::RecordingSink::Fired& f) {
        if (static_cast<EventId>(f.id) == EventId::updateStatusBar &&
            std::get<std::string>(f.args.at(0)).find("point 100 of") != std::string::npos)
            climbing(kStatsFile, 3);
    };
    EXPECT_EQ(climbing(kStatsFile, 1), -1);
    host.sink.onFired = nullptr;
    EngineGuard lock(sceneLock);
    const auto& points = layers[0].tracks[0].list.points;
    // The stop takes effect between points: 100, whose status line triggered it, is still
    // assigned, and 101 is the first one left alone.
    EXPECT_NE(points[100].ele, -5);
    EXPECT_EQ(points[101].ele, -5) << "the stop is seen before the next point is asked for";
    EXPECT_EQ(points[249].ele, -5);
    bool finished = false;
    for (const auto& f : host.sink.take())
        finished |= static_cast<EventId>(f.id) == EventId::updateStatusBar &&
            std::get<std::string>(f.args.at(0)) == "Elevation assignment finished.";
    EXPECT_FALSE(finished);
}

TEST_F(AnalysisStatsMethods, ClimbingReportThroughTheInterface)
{
    addLayer({gridTrack({{10, 20}, {11, 20}, {12, 21}, {13, 21}})});
    {
        EngineGuard lock(sceneLock);
        auto& pts = layers[0].tracks[0].list.points;
        for (size_t i = 0; i < pts.size(); ++i)
            pts[i].ele = std::vector<double>{0, 5, 10, 5}[i];
    }
    host.sink.take();
    EXPECT_EQ(climbing("/tracks/none.gpx", 0), -1);
    EXPECT_TRUE(events(EventId::returnClimbingStats).empty());

    EXPECT_EQ(climbing(kStatsFile, 0), 0);
    auto fired = events(EventId::returnClimbingStats);
    ASSERT_EQ(fired.size(), 1u);
    std::string text = std::get<std::string>(fired[0].args.at(0));
    // The recorded heights 0, 5, 10, 5 climb 10 m, about 33 ft; the drop at the end is not
    // subtracted. The DEM heights 1145, 1158, 1159 and 1170 climb 13 + 1 + 11 = 25 m, about 82 ft.
    EXPECT_NE(text.find("Straight GPS: \t      33 ft\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Straight DEM: \t      82 ft\r\n"), std::string::npos) << "1145 to 1170 m: " << text;
    EXPECT_EQ(text.find("DEM (elevation)"), std::string::npos) << "the fixture covers the track";
    EXPECT_EQ(std::get<int16_t>(fired[0].args.at(1)), 1);
}

TEST_F(AnalysisStatsMethods, AthleteGovssLapsAndPower)
{
    shelltest::Bstr name("runner"), power("275 W"), empty("");
    // The type picks where the threshold power comes from. Type 1 reads it from the text, so "275
    // W" gives 275 with distance and time left at 0; type 0 works it out from the other figures,
    // and distance 10 with time 2400 gives about 543.39.
    auto athleteCall = [&](int16_t type, shelltest::Bstr& text, float dist, int32_t time) {
        return call("setAthleteStats",
            {name.arg(), Variant::fromR4(40), Variant::fromI2(0), Variant::fromR4(1.903f), Variant::fromR4(99),
                Variant::fromI2(type), text.arg(), Variant::fromR4(dist), Variant::fromR4(0), Variant::fromI4(time),
                Variant::fromR4(50), Variant::fromR4(190), Variant::fromR4(0), Variant::fromR4(0), empty.arg()})
            .i2;
    };
    EXPECT_EQ(athleteCall(1, power, 0, 0), 0);
    EXPECT_DOUBLE_EQ(athlete.thresholdPower, 275);
    EXPECT_EQ(athleteCall(0, empty, 10, 2400), 0);
    EXPECT_NEAR(athlete.thresholdPower, 543.39, 0.01);

    shelltest::Bstr none("/tracks/none.gpx"), file(kStatsFile), csv("");
    EXPECT_EQ(call("computeGOVSS", {none.arg(), Variant::fromR8(0), empty.arg()}).r8, -1.0);

    addLayer({terrakit::testing::eastwardTrack(std::vector<double>(26, 0), 100, 10)});
    host.sink.take();
    EXPECT_EQ(call("requestLapAnalysis",
                  {file.arg(), Variant::fromI4(4), Variant::fromBool(false), csv.arg(), Variant::fromR8(1000),
                      Variant::fromR8(1000), Variant::fromR8(0), Variant::fromR8(0)})
                  .i4,
        0);
    auto laps = events(EventId::returnLap);
    // A request that finds no laps to list still sends one returnLap event, and the -1 in its
    // first value marks it as the clearing row.
    ASSERT_EQ(laps.size(), 1u) << "only the clearing row";
    EXPECT_EQ(std::get<double>(laps[0].args.at(0)), -1.0);

    // The power-meter file reader is not there yet: every file reads as unreadable.
    EXPECT_EQ(call("attachPower", {Variant::fromI2(3), none.arg(), csv.arg(), Variant::fromR8(0)}).r8, 0.0);
    EXPECT_EQ(call("attachPower", {Variant::fromI2(3), file.arg(), csv.arg(), Variant::fromR8(0)}).r8, -1.0);
    ASSERT_EQ(host.site.boxes.size(), 1u);
    EXPECT_EQ(host.site.boxes[0].text, "Error reading power tap file.");
    EXPECT_EQ(call("attachPower", {Variant::fromI2(0), file.arg(), csv.arg(), Variant::fromR8(0)}).r8, -1.0);
    EXPECT_EQ(call("attachPower", {Variant::fromI2(2), file.arg(), csv.arg(), Variant::fromR8(0)}).r8, 0.0)
        << "resampling needs no power file";
    {
        EngineGuard lock(sceneLock);
        // Resampling changes the stored track itself. Its 26 points had 25 gaps, and 25 times the
        // step of 10 given to eastwardTrack makes the 250 points found here.
        EXPECT_EQ(layers[0].tracks[0].list.points.size(), 250u);
        // Removing the tracks but keeping the layer makes a file that is found but holds nothing.
        // That case answers -1 with its own message, unlike a file that is not loaded.
        layers[0].tracks.clear();
    }
    host.site.boxes.clear();
    EXPECT_EQ(call("attachPower", {Variant::fromI2(2), file.arg(), csv.arg(), Variant::fromR8(0)}).r8, -1.0);
    ASSERT_EQ(host.site.boxes.size(), 1u);
    EXPECT_EQ(host.site.boxes[0].text, "Error: no tracks in this file.  Choose a file with GPS tracks.");
}

} // namespace
