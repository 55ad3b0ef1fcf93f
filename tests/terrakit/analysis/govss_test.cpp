// The threshold power from a timed run, the power of one window, the score of a track against
// the script's independent computation, the tracks too short or too bare to score, and the score
// of a run with gaps in its elevations.
#include "terrakit/analysis/govss.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "terrakit/core/events.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/control_host.h"
#include "tests/support/source_tree.h"
#include "tests/terrakit/analysis/analysis_track_fixture.h"

using namespace terrakit;
using terrakit::testing::eastwardTrack;
using terrakit::testing::hillyRunExpected;
using terrakit::testing::layerOf;

namespace {

class Govss : public ::testing::Test {
protected:
    void SetUp() override { athlete = AthleteSettings{}; }
    void TearDown() override
    {
        athlete = AthleteSettings{};
        freeAllLayers();
        layers.clear();
    }
};

TEST_F(Govss, ThresholdPowerFromTheAthleteEntry)
{
    struct Row {
        const char* name;
        int16_t type;
        const char* text;
        float dist;
        int32_t time;
        double watts;
    };
    const std::vector<Row> rows = {
        {"typed power", 1, "275 W", 0, 0, 275},
        {"typed text without a number", 1, "fast", 0, 0, 0},
        {"10 km in 40 minutes on the flat", 0, "", 10, 2400, 543.39},
        {"no duration keeps the default", 0, "", 10, 0, 400},
        {"a negative duration keeps the default", 0, "", 10, -5, 400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AthleteEntry e;
        e.height = 1.903f;
        e.weight = 99;
        e.type = row.type;
        e.filename = row.text;
        e.dist = row.dist;
        e.time = row.time;
        setAthleteValues(e);
        EXPECT_NEAR(athlete.thresholdPower, row.watts, 0.01);
    }
}

TEST_F(Govss, WindowPower)
{
    // 360 m in 119 s weighs in as a steady 3 m/s over the 120 s window.
    Track flat = eastwardTrack({0, 0}, 360, 119);
    int64_t t0 = flat.list.points[0].time;
    EXPECT_NEAR(windowPower(t0, flat.list.points), 368.64, 0.01);
    EXPECT_EQ(windowPower(t0 - 1, flat.list.points), 0) << "before the track";
    EXPECT_EQ(windowPower(t0, eastwardTrack({0, 0}, 0, 119).list.points), 0) << "standing still";

    // Grades past 50 % count as 50 %.
    Track steep = eastwardTrack({0, 300}, 360, 119);
    Track steeper = eastwardTrack({0, 3000}, 360, 119);
    EXPECT_DOUBLE_EQ(windowPower(t0, steep.list.points), windowPower(t0, steeper.list.points));
    Track down = eastwardTrack({300, 0}, 360, 119);
    Track downer = eastwardTrack({3000, 0}, 360, 119);
    EXPECT_DOUBLE_EQ(windowPower(t0, down.list.points), windowPower(t0, downer.list.points));
}

TEST_F(Govss, HillyRunMatchesTheIndependentComputation)
{
    athlete.thresholdPower = 300;
    athlete.thresholdTime = 3600;
    Track run = terrakit::testing::hillyRunTrack();
    TrackLoad load;
    ASSERT_TRUE(trackGOVSS(run.list, load));
    EXPECT_NEAR(load.averagePower, hillyRunExpected("average_power"), 1e-3);
    EXPECT_NEAR(load.lactateAdjustedPower, hillyRunExpected("lactate_adjusted_power"), 1e-3);
    EXPECT_NEAR(load.score, hillyRunExpected("score"), 1e-3);
    EXPECT_GT(run.list.points[10].power, 0) << "the estimate is written into the points";
}

TEST_F(Govss, TracksThatCannotBeScored)
{
    athlete.thresholdPower = 300;
    athlete.thresholdTime = 3600;
    struct Row {
        const char* name;
        Track track;
    };
    Track untimed = eastwardTrack({0, 1, 2}, 100, 60);
    untimed.list.hasTime = 0;
    std::vector<Row> rows = {
        {"no time data", untimed},
        {"exactly 120 s", eastwardTrack({0, 0, 0}, 100, 60)},
        {"under 120 s", eastwardTrack({0, 0}, 100, 30)},
        {"no points", eastwardTrack({}, 1, 1)},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (TrackPoint& p : row.track.list.points)
            p.power = 77;
        TrackLoad load;
        load.score = 5;
        EXPECT_FALSE(trackGOVSS(row.track.list, load));
        EXPECT_EQ(load.score, 5) << "outputs untouched";
        for (const TrackPoint& p : row.track.list.points)
            EXPECT_EQ(p.power, 77);
    }
}

// A fix that jumped thousands of kilometres gives a window a power past what a point holds: the
// point keeps the largest power it can hold, not a wrapped number.
TEST_F(Govss, AFixThatJumpedLeavesThePointsTheLargestPowerTheyHold)
{
    athlete.thresholdPower = 300;
    athlete.thresholdTime = 3600;
    Track run = eastwardTrack({0, 0, 0, 0, 0, 0}, 100, 60);
    constexpr double kJumpMetres = 5e6;
    run.list.points[3].easting += kJumpMetres;
    TrackLoad load;
    ASSERT_TRUE(trackGOVSS(run.list, load));
    int held = 0;
    for (const TrackPoint& p : run.list.points)
        held += p.power == std::numeric_limits<int16_t>::max();
    EXPECT_GT(held, 0) << "the windows over the jump";
}

TEST_F(Govss, LayerReportMeansScoresAndAddsEnergy)
{
    shelltest::ControlHost host;
    athlete.thresholdPower = 300;
    athlete.thresholdTime = 3600;
    Track one = terrakit::testing::hillyRunTrack();
    TrackLoad single;
    Track copy = one;
    ASSERT_TRUE(trackGOVSS(copy.list, single));
    layers.push_back(layerOf({one, one, eastwardTrack({0, 0}, 10, 30)}));
    host.sink.take();
    EXPECT_NEAR(calcGOVSS("/tracks/run.gpx"), single.score, 1e-9);
    EXPECT_EQ(calcGOVSS("/tracks/other.gpx"), -1);
    bool fired = false;
    for (const auto& f : host.sink.take()) {
        if (static_cast<EventId>(f.id) != EventId::returnGOVSS)
            continue;
        fired = true;
        TrackLoad mean = single;
        mean.energyKcal = 2 * single.energyKcal;
        EXPECT_EQ(std::get<std::string>(f.args.at(0)), govssReport(mean, true));
    }
    EXPECT_TRUE(fired);
    EXPECT_NEAR(layers[0].stats.govss, single.score, 1e-9);

    // Before the athlete's threshold is known there is no score to show, and nothing divides by 0.
    athlete.thresholdPower = 0;
    athlete.thresholdTime = 0;
    EXPECT_EQ(calcGOVSS("/tracks/run.gpx"), 0);
    std::string report = govssReport(single, false);
    EXPECT_EQ(report.rfind("GOVSS Score        = n/a\r\nLactate Adj. Power = ", 0), 0u) << report;
}

// Each file with gaps in its elevations (tests/terrakit/model/data/make_elevation_gap_fixtures.sh)
// scores as the same run whose points without an elevation carry the one on the straight line,
// along the track, between the points around them; before its first and after its last elevation
// a run is level. The ride's filled log keeps each filled altitude to the millimetre, which moves
// a step's grade by under 0.00003 and the score by far less than the tolerance; the terraces'
// filled elevations are exact, and so is their score.
TEST_F(Govss, APointWithoutAnElevationTakesTheLineBetweenTheMeasuredOnes)
{
    shelltest::ControlHost host;
    athlete.thresholdPower = 300;
    athlete.thresholdTime = 3600;
    struct Row {
        const char* withGaps;
        const char* filled;
        double tolerance;
    };
    const Row rows[] = {
        {"ride-altitude-gaps.nmea.log", "ride-altitude-interpolated.nmea.log", 1e-5},
        {"ride-terraces-gaps.gpx", "ride-terraces.gpx", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.withGaps);
        const std::string withGaps =
            testing_support::sourcePath(std::string("tests/terrakit/model/data/") + row.withGaps);
        const std::string filled = testing_support::sourcePath(std::string("tests/terrakit/model/data/") + row.filled);
        ASSERT_EQ(AddLayer(withGaps, false, false, false), 0);
        ASSERT_EQ(AddLayer(filled, false, false, false), 0);
        const double expected = calcGOVSS(filled.c_str());
        EXPECT_GT(expected, 0);
        EXPECT_NEAR(calcGOVSS(withGaps.c_str()), expected, row.tolerance);
    }
}

} // namespace
