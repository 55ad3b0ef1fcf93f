// Laps at fixed distances, at stops and at returns to the start, as the host's lap window
// receives them, with the CSV export of a fixed-interval run.
#include "terrakit/analysis/lap_analysis.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "terrakit/core/display_settings.h"
#include "terrakit/core/events.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/control_host.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/terrakit/analysis/analysis_track_fixture.h"

using namespace terrakit;
using terrakit::testing::eastwardTrack;
using terrakit::testing::layerOf;

namespace {

struct LapRow {
    double dist;
    int32_t duration, transition, stopped, avgHr, maxHr, avgPow, maxPow;
    double gain = 0, loss = 0;
};

class LapAnalysis : public ::testing::Test {
protected:
    void TearDown() override
    {
        freeAllLayers();
        layers.clear();
        displaySettings.unitSystem = UnitsStatute;
    }
    std::vector<LapRow> run(std::vector<Track> tracks, LapRequest r, int* result = nullptr)
    {
        freeAllLayers();
        layers.clear();
        layers.push_back(layerOf(std::move(tracks)));
        host.sink.take();
        int answer = analyzeLaps("/tracks/run.gpx", r);
        if (result)
            *result = answer;
        return rowsSent();
    }
    // The laps of a file opened as the user opens one.
    std::vector<LapRow> runOnFile(const std::string& path, LapRequest r)
    {
        EXPECT_EQ(AddLayer(path, false, false, false), 0) << path;
        host.sink.take();
        EXPECT_EQ(analyzeLaps(path, r), 0);
        return rowsSent();
    }
    std::vector<LapRow> rowsSent()
    {
        std::vector<LapRow> rows;
        for (const auto& f : host.sink.take()) {
            if (static_cast<EventId>(f.id) != EventId::returnLap)
                continue;
            auto i = [&](size_t k) { return std::get<int32_t>(f.args.at(k)); };
            auto d = [&](size_t k) { return std::get<double>(f.args.at(k)); };
            rows.push_back({d(0), i(1), i(4), i(5), i(7), i(8), i(11), i(12), d(2), d(3)});
        }
        return rows;
    }
    shelltest::ControlHost host;
};

std::vector<double> flatElevations(size_t n) { return std::vector<double>(n, 100); }

TEST_F(LapAnalysis, FixedIntervals)
{
    struct Row {
        const char* name;
        Track track;
        std::vector<double> dists;
    };
    std::vector<Row> rows = {
        {"2,500 m in 100 m steps", eastwardTrack(flatElevations(26), 100, 10), {1000, 2000, 2500}},
        {"one step of 2,400 m", eastwardTrack(flatElevations(2), 2400, 240), {1000, 2000, 2400}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        LapRequest r;
        r.command = kLapFixed;
        r.interval = 1000;
        std::vector<LapRow> laps = run({row.track}, r);
        ASSERT_EQ(laps.size(), row.dists.size() + 1);
        EXPECT_EQ(laps[0].dist, -1) << "the clearing row comes first";
        for (size_t k = 0; k < row.dists.size(); ++k) {
            EXPECT_NEAR(laps[k + 1].dist, row.dists[k], 1e-6);
            EXPECT_EQ(laps[k + 1].avgHr, 255) << "no heart-rate data";
            EXPECT_EQ(laps[k + 1].avgPow, -1) << "no power data";
        }
        EXPECT_EQ(laps[1].duration, 100);
    }
}

// One ride logged twice (tests/terrakit/model/data/make_elevation_gap_fixtures.sh): with seven
// fixes that have no altitude, and the fixes with one alone. The laps' gains and losses are those
// of the altitudes: the same for both logs, and together the ups and downs of the altitudes.
TEST_F(LapAnalysis, APointWithoutAnElevationTakesNoPartInTheGainAndLoss)
{
    const std::string data = testing_support::sourcePath("tests/terrakit/model/data/");
    LapRequest r;
    r.command = kLapFixed;
    r.interval = 300;
    const std::vector<LapRow> gaps = runOnFile(data + "ride-altitude-gaps.nmea.log", r);
    const std::vector<LapRow> measured = runOnFile(data + "ride-altitude-measured.nmea.log", r);
    ASSERT_EQ(gaps.size(), 4u) << "the clearing row and three laps";
    ASSERT_EQ(measured.size(), gaps.size());
    double gain = 0, loss = 0;
    for (size_t k = 1; k < gaps.size(); ++k) {
        SCOPED_TRACE("lap " + std::to_string(k));
        EXPECT_NEAR(gaps[k].dist, measured[k].dist, 1e-6);
        EXPECT_NEAR(gaps[k].gain, measured[k].gain, 1e-4);
        EXPECT_NEAR(gaps[k].loss, measured[k].loss, 1e-4);
        gain += gaps[k].gain;
        loss += gaps[k].loss;
    }
    const std::vector<double> altitudes = {47.5, 47.8, 48.3, 48.6, 48.4, 48.9, 49.3, 49.8, 50.1, 49.9, 49.6, 49.7, 49.2,
        48.8, 48.5, 48.7, 48.2, 47.9, 48.1, 48.6, 49.0, 49.4, 49.1, 48.7, 48.3, 48.0, 47.6, 47.8, 47.5, 47.9};
    double up = 0, down = 0;
    for (size_t k = 1; k < altitudes.size(); ++k)
        (altitudes[k] > altitudes[k - 1] ? up : down) += std::fabs(altitudes[k] - altitudes[k - 1]);
    EXPECT_NEAR(gain, up, 1e-4);
    EXPECT_NEAR(loss, down, 1e-4);
}

// A track without elevations gains and loses nothing it measured: its rows carry none (the
// window shows "No Data"), where a level track's carry 0.
TEST_F(LapAnalysis, ATrackWithoutElevationsHasNoGainOrLoss)
{
    LapRequest r;
    r.command = kLapFixed;
    r.interval = 1000;
    Track level = eastwardTrack(flatElevations(26), 100, 10);
    Track unmeasured = eastwardTrack(std::vector<double>(26, -1), 100, 10);
    unmeasured.list.hasEle = 0;
    for (const auto& [name, track, expected] :
        {std::tuple{"level", level, 0.0}, std::tuple{"without elevations", unmeasured, -1.0}}) {
        SCOPED_TRACE(name);
        const std::vector<LapRow> laps = run({track}, r);
        ASSERT_EQ(laps.size(), 4u);
        for (size_t k = 1; k < laps.size(); ++k) {
            EXPECT_EQ(laps[k].gain, expected);
            EXPECT_EQ(laps[k].loss, expected);
        }
    }
}

TEST_F(LapAnalysis, RefusedRequestsSendOnlyTheClearingRow)
{
    struct Row {
        const char* name;
        int command;
        double interval;
    };
    const std::vector<Row> rows = {
        {"laps with waypoints computes nothing", kLapMarkOnly, 1000},
        {"no distance between boundaries", kLapFixed, 0},
        {"a negative distance", kLapFixedMarked, -5},
        {"an unknown command", 9, 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LapRequest r;
        r.command = row.command;
        r.interval = row.interval;
        int result = 1;
        std::vector<LapRow> laps = run({eastwardTrack(flatElevations(26), 100, 10)}, r, &result);
        ASSERT_EQ(laps.size(), 1u);
        EXPECT_EQ(laps[0].dist, -1);
        EXPECT_EQ(result, 0);
    }
}

// A fixed interval gives a lap for each point at most (a thousand for a file of fewer): a finer
// one is answered at once, with nothing sent, where it asked for a densified copy of billions of
// points. The rows it would have given are counted, not timed.
TEST_F(LapAnalysis, AnIntervalFinerThanThePointsTellApartIsRefusedAtOnce)
{
    struct Row {
        const char* name;
        Track track;
        double interval;
        bool taken;
    };
    const std::vector<Row> rows = {
        {"2,500 m in 26 points, a thousand laps", eastwardTrack(flatElevations(26), 100, 10), 2.5, true},
        {"2,500 m in 26 points, a few more", eastwardTrack(flatElevations(26), 100, 10), 2.49, false},
        {"2,500 m in 26 points, a millionth of a metre", eastwardTrack(flatElevations(26), 100, 10), 1e-6, false},
        {"2,500 m in 26 points, the smallest double", eastwardTrack(flatElevations(26), 100, 10),
            std::numeric_limits<double>::denorm_min(), false},
        {"1,999 m in 2,000 points, one lap a point", eastwardTrack(flatElevations(2000), 1, 1), 1, true},
        {"1,999 m in 2,000 points, finer", eastwardTrack(flatElevations(2000), 1, 1), 0.99, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With waypoints too where refused; a waypoint at each of a thousand laps is slow to place.
        for (int command : row.taken ? std::vector<int>{kLapFixed} : std::vector<int>{kLapFixed, kLapFixedMarked}) {
            LapRequest r;
            r.command = command;
            r.interval = row.interval;
            int result = 1;
            const std::vector<LapRow> laps = run({row.track}, r, &result);
            if (row.taken) {
                EXPECT_EQ(result, 0);
                ASSERT_FALSE(laps.empty());
                EXPECT_EQ(laps[0].dist, -1);
                EXPECT_LE(laps.size(), std::max<size_t>(row.track.list.points.size(), 1000) + 1);
            } else {
                EXPECT_EQ(result, kLapIntervalTooShort);
                EXPECT_TRUE(laps.empty()) << "not even the clearing row: the host keeps the rows it shows";
            }
        }
    }
}

// Moving east at 10 m/s a point a second, then standing for `stop` seconds, twice.
Track trackWithStops(int firstStop, int secondStop)
{
    Track t = eastwardTrack({}, 1, 1);
    double e = 500000;
    int64_t time = 1700000000;
    auto add = [&](double de) {
        e += de;
        t.list.points.push_back(terrakit::testing::zoneTenPoint(e, 4000000, 100, time++));
    };
    for (int leg = 0; leg < 3; ++leg) {
        for (int i = 0; i < 20; ++i)
            add(10);
        int stop = leg == 0 ? firstStop : leg == 1 ? secondStop : 0;
        for (int i = 0; i < stop; ++i)
            add(0);
    }
    return t;
}

TEST_F(LapAnalysis, MovingIntervalsEndAtLongStops)
{
    LapRequest r;
    r.command = kLapMoving;
    r.interval = 60;
    std::vector<LapRow> laps = run({trackWithStops(59, 61)}, r);
    ASSERT_EQ(laps.size(), 2u) << "the 59 s stop ends nothing; the stretch after the last boundary is not sent";
    EXPECT_NEAR(laps[1].dist, 390, 1e-6);
    EXPECT_EQ(laps[1].stopped, 61) << "the stop that ended the interval";

    laps = run({trackWithStops(61, 61)}, r);
    EXPECT_EQ(laps.size(), 3u);
}

// Three times round a 100 m square starting at its corner, a point every 10 m and 2 s.
Track squareLoop(int laps)
{
    Track t = eastwardTrack({}, 1, 1);
    int64_t time = 1700000000;
    const double dx[] = {1, 0, -1, 0}, dy[] = {0, 1, 0, -1};
    double e = 500000, n = 4000000;
    auto add = [&] {
        t.list.points.push_back(terrakit::testing::zoneTenPoint(e, n, 50, time));
        time += 2;
    };
    add();
    for (int lap = 0; lap < laps; ++lap)
        for (int side = 0; side < 4; ++side)
            for (int k = 0; k < 10; ++k) {
                e += 10 * dx[side];
                n += 10 * dy[side];
                add();
            }
    return t;
}

TEST_F(LapAnalysis, ReturnsToTheStart)
{
    LapRequest r;
    r.command = kLapReturns;
    r.mindist = 200;
    Track loop = squareLoop(3);
    loop.list.hasHr = 1;
    for (size_t i = 0; i < loop.list.points.size(); ++i)
        loop.list.points[i].hr = i % 2 ? 120 : (i % 4 ? 0 : 255); // 0 and 255 both mean no reading
    std::vector<LapRow> laps = run({loop}, r);
    ASSERT_EQ(laps.size(), 4u);
    EXPECT_EQ(laps[1].avgHr, 120);
    EXPECT_EQ(laps[1].maxHr, 120);
    EXPECT_EQ(laps[1].transition, 2) << "the first lap starts one point in";
    EXPECT_EQ(laps[2].transition, 0);

    laps = run({eastwardTrack(flatElevations(4), 5, 1)}, r);
    EXPECT_EQ(laps.size(), 1u) << "never farther than 30 m from the start";
}

// A track that comes back near the start and turns away again: a next lap that could begin before
// the last one ended began at the same point for ever with a least lap distance below a step. Each
// lap now begins where the last ended, so the rows are at most one a point.
TEST_F(LapAnalysis, ReturnsToTheStartEndWhateverTheLeastLapDistance)
{
    Track bounce = eastwardTrack({}, 1, 1);
    int64_t time = 1700000000;
    for (double metres : {0, 40, 20, 10, 25, 28, 50, 60})
        bounce.list.points.push_back(terrakit::testing::zoneTenPoint(500000 + metres, 4000000, 50, time++));
    for (double least : {1e-9, 1.0, 0.0, -5.0}) {
        SCOPED_TRACE(least);
        LapRequest r;
        r.command = kLapReturns;
        r.mindist = least;
        const std::vector<LapRow> laps = run({bounce}, r);
        ASSERT_FALSE(laps.empty());
        EXPECT_LE(laps.size(), bounce.list.points.size() + 1);
        EXPECT_LE(laps.back().dist, 120 + 1e-9) << "the laps together walk the 120 m of the track once at most";
    }
}

TEST_F(LapAnalysis, ExportOfFixedIntervals)
{
    testing_support::TempDir dir;
    displaySettings.unitSystem = UnitsMetric;
    LapRequest r;
    r.command = kLapFixed;
    r.interval = 1000;
    r.exportCsv = true;
    r.exportPath = dir.path() + "/laps.csv";
    std::vector<double> eles;
    for (int i = 0; i < 26; ++i)
        eles.push_back(100 + i);
    int result = -1;
    run({eastwardTrack(eles, 100, 10)}, r, &result);
    ASSERT_EQ(result, 0);
    std::ifstream in(r.exportPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
        "Lap,Distance,Moving Time,Climb,Loss,Stopped Time,Elevation\n"
        "1,1.000000,0:01:40,10.000000,0.000000,0:00:00,110.000000\n"
        "2,2.000000,0:01:40,10.000000,0.000000,0:00:00,120.000000\n"
        "3,2.500000,0:00:50,5.000000,0.000000,0:00:00,125.000000\n");

    r.exportPath = dir.path() + "/missing-folder/laps.csv";
    run({eastwardTrack(eles, 100, 10)}, r, &result);
    EXPECT_EQ(result, -1);
}

} // namespace

namespace {

// With waypoints at the boundaries, each boundary of a fixed-interval run gets one on the track,
// and the track itself is left as it was.
TEST_F(LapAnalysis, FixedIntervalsPlaceAWaypointAtEachBoundary)
{
    const Track track = eastwardTrack(flatElevations(26), 100, 10);
    LapRequest r;
    r.command = kLapFixedMarked;
    r.interval = 1000;
    const std::vector<LapRow> laps = run({track}, r);
    ASSERT_EQ(laps.size(), 4u) << "the clearing row and three laps";
    const Layer& layer = layers.front();
    ASSERT_GE(layer.waypoints.size(), 2u);
    const double firstEasting = track.list.points.front().easting;
    EXPECT_NEAR(layer.waypoints[0].position.easting, firstEasting + 1000, 0.01);
    EXPECT_NEAR(layer.waypoints[1].position.easting, firstEasting + 2000, 0.01);
    for (const Waypoint& w : layer.waypoints) {
        EXPECT_EQ(w.symbol.view(), "Waypoint");
        EXPECT_NEAR(w.position.northing, track.list.points.front().northing, 0.01) << "on the track";
    }
    ASSERT_EQ(layer.tracks.front().list.points.size(), track.list.points.size());
    EXPECT_EQ(layer.tracks.front().list.points.back().easting, track.list.points.back().easting);
}

TEST_F(LapAnalysis, MovingIntervalsWithWaypointsNameThemByTheStop)
{
    LapRequest r;
    r.command = kLapMovingMarked;
    r.interval = 60;
    const std::vector<LapRow> laps = run({trackWithStops(61, 75)}, r);
    ASSERT_EQ(laps.size(), 3u);
    const Layer& layer = layers.front();
    ASSERT_EQ(layer.waypoints.size(), 2u);
    EXPECT_EQ(layer.waypoints[0].name.view(), "0:01:01");
    EXPECT_EQ(layer.waypoints[1].name.view(), "0:01:15");
    EXPECT_NEAR(layer.waypoints[0].position.easting, 500000 + 200, 0.01) << "where moving resumes";
}

// Peaks and valleys: the boundaries sit on the turning points whose climb or descent on both
// sides exceeds the interval, however the track starts and whether or not it wiggles between.
TEST_F(LapAnalysis, PeaksAndValleysMarkEachSignificantTurn)
{
    struct Row {
        const char* name;
        std::vector<double> eles;
        std::vector<double> boundaryEles;
    };
    const std::vector<Row> rows = {
        {"a clean zigzag", {100, 125, 150, 175, 200, 175, 150, 125, 100, 75, 50, 75, 100, 125, 150, 125, 100, 75},
            {200, 50}},
        {"a wiggle on the way down", {100, 150, 200, 170, 140, 150, 120, 90, 60, 50, 100, 150, 100, 60}, {200, 50}},
        {"starting downhill", {200, 150, 100, 50, 100, 150, 200, 100, 0}, {50}},
        {"below sea level", {-400, -350, -300, -350, -400, -450, -400}, {-300}},
        {"no turn beyond the interval", {100, 110, 100, 110, 100}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LapRequest r;
        r.command = kLapPeaks;
        r.interval = 30;
        const std::vector<LapRow> laps = run({eastwardTrack(row.eles, 100, 10)}, r);
        EXPECT_EQ(laps.size(), row.boundaryEles.size() + 1);
        const Layer& layer = layers.front();
        ASSERT_EQ(layer.waypoints.size(), row.boundaryEles.size());
        for (size_t k = 0; k < row.boundaryEles.size(); ++k)
            EXPECT_EQ(layer.waypoints[k].position.ele, row.boundaryEles[k]) << k;
    }
}

} // namespace
