// The seven climbing totals on small tracks whose climbs are known, the report text, and the
// hilly run checked against the script's own sums.
#include "terrakit/analysis/climbing_stats.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "terrakit/core/display_settings.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/source_tree.h"
#include "tests/terrakit/analysis/analysis_track_fixture.h"

using namespace terrakit;
using terrakit::testing::eastwardTrack;
using terrakit::testing::layerOf;

namespace {

// Elevation-model answers by easting; everything else has no data.
ElevationAt demByEasting(std::map<double, float> values)
{
    // The map is captured by value because the returned function outlives the parameter. The
    // lookup needs the exact double, so the keys must be computed as the track's eastings are, and
    // a point between two fixes has no data.
    return [values](const TrackPoint& at) {
        auto it = values.find(at.easting);
        return it == values.end() ? -32766.0f : it->second;
    };
}

// With a slope of 1, easting 500030 gives 30 m, and unlike the map above it answers for points
// between the fixes too.
ElevationAt demRisingEast(double slope)
{
    return [slope](const TrackPoint& at) { return static_cast<float>((at.easting - 500000) * slope); };
}

TEST(ClimbingStats, RecordedElevationRunsAgainstMinimumGain)
{
    struct Row {
        const char* name;
        double mingain;
        double custom;
    };
    const std::vector<Row> rows = {
        {"every rise", 0, 10},
        {"the run of 10 exceeds 8", 8, 10},
        {"a run must exceed the minimum, not reach it", 10, 0},
    };
    // The 10 m are climbed in two steps of 5, so a minimum of 8 lets them through only if the run
    // is added up before it is compared.
    Layer layer = layerOf({eastwardTrack({0, 5, 10, 5}, 10, 1)});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClimbingOptions o;
        o.mingain = row.mingain;
        // An empty map leaves the model without an answer anywhere, so both flags must stay false
        // while the recorded totals are still worked out.
        ClimbingTotals t = computeClimbingTotals(layer, o, demByEasting({}));
        EXPECT_DOUBLE_EQ(t.rows[kRowStraightGps], 10);
        EXPECT_DOUBLE_EQ(t.rows[kRowCustom], row.custom);
        EXPECT_FALSE(t.anyDemValid);
        EXPECT_FALSE(t.allDemValid);
    }
}

TEST(ClimbingStats, ElevationModelRuns)
{
    struct Row {
        const char* name;
        std::vector<float> dem;
        double maptech;
        double straightDem;
    };
    // The Maptech row counts a run once a fall closes it, and only above 10 m, so the 40 m still
    // open at the end give 0 there. The straight sum adds each rise as it comes and gets all 40.
    const std::vector<Row> rows = {
        {"a run of exactly 10 m", {0, 10, 5}, 0, 10},
        {"a run of 10.1 m", {0, 10.1f, 5}, 10.1, 10.1},
        {"a run still open at the end", {0, 20, 40}, 0, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::map<double, float> dem;
        for (size_t i = 0; i < row.dem.size(); ++i)
            dem[500000 + 10.0 * static_cast<double>(i)] = row.dem[i];
        // The recorded elevations are all 0, so any climb found must come from the model.
        Layer layer = layerOf({eastwardTrack(std::vector<double>(row.dem.size(), 0), 10, 1)});
        ClimbingTotals t = computeClimbingTotals(layer, ClimbingOptions{}, demByEasting(dem));
        // The model answers in floats, and 10.1f is not exactly 10.1, hence the tolerance.
        EXPECT_NEAR(t.rows[kRowMaptech], row.maptech, 1e-5);
        EXPECT_NEAR(t.rows[kRowStraightDem], row.straightDem, 1e-5);
        EXPECT_TRUE(t.allDemValid);
    }
}

TEST(ClimbingStats, TwentyMetreResamplingAndMissingModelData)
{
    struct Row {
        const char* name;
        double spacing;
        double topo; // with the model rising 1 m per metre east
    };
    // A 30 m leg is sampled at 20 m and again at its end, giving 20 + 10 = 30; without the sample
    // at the end the last 10 m would be lost.
    const std::vector<Row> rows = {
        {"30 m: at 20 m and at the end", 30, 30},
        {"20 m: at the end only", 20, 20},
        {"0 m: not at all", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Layer layer = layerOf({eastwardTrack({0, 0}, row.spacing, 10)});
        ClimbingTotals t = computeClimbingTotals(layer, ClimbingOptions{}, demRisingEast(1));
        EXPECT_NEAR(t.rows[kRowTopoUsa], row.topo, 1e-3);
    }
    // A step that starts where the model has no data adds nothing from the sentinel value.
    Layer layer = layerOf({eastwardTrack({0, 0}, 60, 10)});
    // The hole gives -32765 where the map above gives -32766, and both must count as missing.
    // Taken as a height, it would make the first step a climb of 32785 m.
    ElevationAt holeAtStart = [](const TrackPoint& at) {
        return at.easting == 500000 ? -32765.0f : static_cast<float>(at.easting - 500000);
    };
    // The custom total must read the model at 20 m steps here. Taken whole, the 60 m leg would
    // start in the hole and have no climb to count; in steps it has 20 to 40 and 40 to 60.
    ClimbingOptions subdivide;
    subdivide.datasource = 1;
    subdivide.toggle2 = 1;
    subdivide.extra1 = 20;
    ClimbingTotals t = computeClimbingTotals(layer, subdivide, holeAtStart);
    EXPECT_NEAR(t.rows[kRowTopoUsa], 40, 1e-3) << "from 20 m to 60 m only";
    EXPECT_NEAR(t.rows[kRowCustom], 40, 1e-3);
    // One sample without data is enough to clear the flag.
    EXPECT_FALSE(t.allDemValid);
}

TEST(ClimbingStats, ReportTextInBothUnits)
{
    ClimbingTotals t;
    // The values are in the order of the report's lines, from Mapwright to the custom algorithm,
    // and they differ where a swap of rows should show.
    t.rows = {100, 200, 0, 0, 0, 50, 10};
    t.anyDemValid = true;
    t.allDemValid = true;
    EXPECT_EQ(climbingReport(t, false, true, UnitsMetric),
        "Mapwright: \t     100 m\r\nStraight GPS: \t     200 m\r\nStraight DEM: \t       0 m\r\nMaptech: \t       0 "
        "m\r\nTopoUSA: \t       0 m\r\nStrava/Garmin: \t      50 m\r\nCustom Algorithm: \t      10 m\r\n");
    std::string feet = climbingReport(t, false, true, UnitsStatute);
    // The 24 characters are the first line up to its carriage return; 100 m is 328.08 ft, shown as
    // 328.
    EXPECT_EQ(feet.substr(0, 24), "Mapwright: \t     328 ft\r");

    struct Row {
        const char* name;
        bool any, all, tiles, downloading;
        const char* first;
    };
    // Downloading changes the text only when the model comes from tiles; the rows for files have
    // it on and their text does not mention it.
    const std::vector<Row> rows = {
        {"none, files", false, false, false, true, "No DEM (elevation) data for track, select Download/Cache.\r\n"},
        {"none, tiles, off", false, false, true, false, "No DEM (elevation) data, Downloading is Disabled.\r\n"},
        {"none, tiles, on", false, false, true, true, "No DEM (elevation) data, Downloading...\r\n"},
        {"some, files", true, false, false, true, "WARNING: Track covers missing DEM files!\r\n"},
        {"some, tiles, off", true, false, true, false,
            "WARNING: Track covers missing DEM files! Downloading is disabled.\r\n"},
        {"some, tiles, on", true, false, true, true, "WARNING: Track covers missing DEM files! Downloading...\r\n"},
        {"all", true, true, false, true, "Mapwright: \t"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        t.anyDemValid = row.any;
        t.allDemValid = row.all;
        std::string text = climbingReport(t, row.tiles, row.downloading, UnitsMetric);
        // Only the start of the text is compared, so whatever follows the message is left open.
        EXPECT_EQ(text.rfind(row.first, 0), 0u) << text;
    }
}

TEST(ClimbingStats, HillyRunMatchesTheIndependentSums)
{
    Layer layer = layerOf({terrakit::testing::hillyRunTrack()});
    // A data file that cannot be read gives an empty track, not an error, so the count is checked
    // before any sum is.
    ASSERT_EQ(layer.tracks[0].list.points.size(), 900u);
    ClimbingTotals t = computeClimbingTotals(layer, ClimbingOptions{}, demByEasting({}));
    EXPECT_NEAR(t.rows[kRowStraightGps], terrakit::testing::hillyRunExpected("straight_gps"), 1e-6);
    EXPECT_NEAR(t.rows[kRowStrava], terrakit::testing::hillyRunExpected("smoothed"), 1e-3);
    // The runner never stands still, so leaving out stops changes nothing and this row must equal
    // the smoothed one.
    EXPECT_NEAR(t.rows[kRowMapwright], terrakit::testing::hillyRunExpected("smoothed"), 1e-3) << "always moving";
}

// One ride logged twice (tests/terrakit/model/data/make_elevation_gap_fixtures.sh), with seven
// fixes that have no altitude and with those fixes on the straight line between the fixes around
// them: the totals of the ride's own elevations are the same, a gap taking the line across it.
TEST(ClimbingStats, AFixWithoutAnElevationTakesTheLineAcrossItsGap)
{
    const std::string data = testing_support::sourcePath("tests/terrakit/model/data/");
    ClimbingOptions filtered;
    filtered.extra2 = 3;
    // The line across a gap must hold with the extra filter on as well as off, since the filter
    // works on the filled elevations.
    for (const auto& [name, options] : {std::pair{"plain", ClimbingOptions{}}, std::pair{"filtered", filtered}}) {
        SCOPED_TRACE(name);
        std::vector<ClimbingTotals> totals;
        for (const char* file : {"ride-altitude-gaps.nmea.log", "ride-altitude-interpolated.nmea.log"}) {
            ASSERT_EQ(AddLayer(data + file, false, false, false), 0) << file;
            // The layer just loaded is the last in the store. Its totals are plain numbers, so
            // they stay valid after the layers are freed below.
            totals.push_back(computeClimbingTotals(layers.back(), options, demByEasting({})));
        }
        freeAllLayers();
        // The line's altitudes are kept to the millimetre.
        for (ClimbingRow row : {kRowStraightGps, kRowStrava, kRowMapwright, kRowCustom})
            EXPECT_NEAR(totals[0].rows[row], totals[1].rows[row], 0.01) << row;
        // The ups of the 30 altitudes the script gives, one after another.
        EXPECT_NEAR(totals[0].rows[kRowStraightGps], 5.2, 1e-4);
    }
}

} // namespace
