// Power-meter samples matched to a ride by time: spans, resampling to whole seconds, the
// attach pass at its gaps and ends, and the offset found by comparing speeds.
#include "terrakit/analysis/power_attach.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "tests/terrakit/analysis/analysis_track_fixture.h"

using namespace terrakit;
using terrakit::testing::eastwardTrack;
using terrakit::testing::layerOf;

namespace {

// A sample borrows the fields of a track point: ele holds its seconds since the meter started and
// easting its speed in km/h. The point's own time and position stay zero.
TrackPoint powerSample(double seconds, double kmh, int watts)
{
    TrackPoint s{};
    s.ele = seconds;
    s.easting = kmh;
    s.power = static_cast<int16_t>(watts);
    s.cad = 255;
    s.hr = 0;
    return s;
}

class PowerAttach : public ::testing::Test {
protected:
    // The searches leave their result in the global powerBestOffset, so it is cleared before and
    // after each test to keep one test's offset out of the next.
    void SetUp() override { powerBestOffset = 0; }
    void TearDown() override { powerBestOffset = 0; }
};

TEST_F(PowerAttach, SpansAndResampling)
{
    Layer ride = layerOf({eastwardTrack({0, 0}, 100, 1800), eastwardTrack({0, 0}, 100, 1800)});
    ride.tracks[1].list.points[0].time += 3600;
    // The ride now ends 5400 s after the first track began. The expected span runs from the first
    // point of the first track to the last point of the second, so the pause between the tracks
    // counts.
    ride.tracks[1].list.points[1].time = ride.tracks[0].list.points[0].time + 5400;
    EXPECT_EQ(attachPowerData(kPowerGpsSpan, ride, {}, 0), 5400);
    // The file span is last minus first, 93 - 3 = 90, and not the last sample's own seconds.
    EXPECT_EQ(attachPowerData(kPowerFileSpan, ride, {powerSample(3, 0, 0), powerSample(93, 0, 0)}, 0), 90);
    EXPECT_EQ(attachPowerData(kPowerFileSpan, ride, {}, 0), 0);

    Layer ten = layerOf({eastwardTrack({0, 10}, 100, 10)});
    ten.tracks[0].list.points[0].lat = 36.1;
    ten.tracks[0].list.points[0].lon = -122.0;
    ten.tracks[0].list.points[1].lat = 36.1;
    ten.tracks[0].list.points[1].lon = -121.99;
    EXPECT_EQ(attachPowerData(kPowerResample, ten, {}, 0), 0);
    const auto& pts = ten.tracks[0].list.points;
    // Two points 10 s apart become one point for each of the seconds 0 to 9. Point 5 lies halfway,
    // so its elevation is 5 and its longitude -121.995.
    ASSERT_EQ(pts.size(), 10u);
    EXPECT_EQ(pts.back().time - pts.front().time, 9) << "one second before the last point";
    EXPECT_DOUBLE_EQ(pts[5].ele, 5);
    EXPECT_NEAR(pts[5].lon, -121.995, 1e-9);
    EXPECT_EQ(pts[5].zone, 10);

    Layer still = layerOf({eastwardTrack({0, 0}, 100, 0)});
    // A track that lasts no time has no seconds to fill and is refused with -1.
    EXPECT_EQ(attachPowerData(kPowerResample, still, {}, 0), -1);
}

TEST_F(PowerAttach, NoSamplesAttachNothing)
{
    for (int command : {kPowerAttach, kPowerWideSearch, kPowerNarrowSearch}) {
        SCOPED_TRACE(command);
        Layer ride = layerOf({eastwardTrack({0, 0, 0}, 10, 1)});
        // A power value already present shows whether an empty sample list would overwrite it.
        for (TrackPoint& p : ride.tracks[0].list.points)
            p.power = 123;
        EXPECT_EQ(attachPowerData(command, ride, {}, 0), 0);
        for (const TrackPoint& p : ride.tracks[0].list.points)
            EXPECT_EQ(p.power, 123);
        EXPECT_EQ(ride.tracks[0].list.hasPower, 0);
    }
}

TEST_F(PowerAttach, GapsAndTheEndOfTheFile)
{
    struct Row {
        const char* name;
        double gap;
        bool noPowerInside;
    };
    const std::vector<Row> rows = {{"a 40 s gap holds no power", 40, true}, {"a 31 s gap still does", 31, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Samples at 0, 1, 2, then after the gap, then more; flat 200 W under a 300 W peak.
        std::vector<TrackPoint> samples = {powerSample(0, 36, 200), powerSample(1, 36, 200), powerSample(2, 36, 200)};
        // With a 40 s gap the later samples fall at 42 to 46 s, with 31 s at 33 to 37 s. Point 10
        // is therefore inside the gap in both rows, and point 59 is past the last sample.
        for (int k = 0; k < 5; ++k)
            samples.push_back(powerSample(2 + row.gap + k, 36, k == 4 ? 300 : 200));
        Layer ride = layerOf({eastwardTrack(std::vector<double>(60, 0), 10, 1)});
        attachPowerData(kPowerAttach, ride, samples, 0);
        const auto& pts = ride.tracks[0].list.points;
        EXPECT_EQ(pts[0].power, 200);
        if (row.noPowerInside)
            EXPECT_EQ(pts[10].power, -1);
        else
            EXPECT_NEAR(pts[10].power, 200, 1);
        EXPECT_EQ(pts[59].power, -1) << "after the last sample";
        EXPECT_EQ(ride.modified, 1);
    }
}

TEST_F(PowerAttach, OffsetFoundBySpeeds)
{
    // A ride of varying speed, one point a second; the meter started 300 s into it.
    auto speedAt = [](int t) { return 5 + 3 * std::sin(t / 37.0) + 2 * std::sin(t / 11.0); };
    Track t = eastwardTrack({}, 1, 1);
    double e = 500000;
    // The position advances by speedAt(s) in the second before s, so the speed measured between
    // neighbouring points matches the one given to the samples.
    for (int s = 0; s <= 1800; ++s) {
        if (s > 0)
            e += speedAt(s);
        t.list.points.push_back(terrakit::testing::zoneTenPoint(e, 4000000, 0, 1700000000 + s));
    }
    std::vector<TrackPoint> samples;
    // Sample s carries the speed of ride second s + 300, which makes 300 the offset where both
    // curves agree. The factor 3.6 turns m/s into km/h.
    for (int s = 0; s <= 1200; ++s)
        samples.push_back(powerSample(s, speedAt(s + 300) * 3.6, 150 + s % 50));
    Layer ride = layerOf({t});

    // The wide search has to come first: it stores the offset that the next command reads back and
    // that the narrow search starts from.
    double wide = attachPowerData(kPowerWideSearch, ride, samples, 0);
    EXPECT_LT(wide, 1.0);
    EXPECT_EQ(attachPowerData(kPowerBestOffset, ride, samples, 0), 300);
    double narrow = attachPowerData(kPowerNarrowSearch, ride, samples, powerBestOffset);
    EXPECT_LE(narrow, wide);
    EXPECT_NEAR(powerBestOffset, 300, 2);
    double attached = attachPowerData(kPowerAttach, ride, samples, powerBestOffset);
    EXPECT_NEAR(attached, narrow, 1e-9);
    // Ride second 420 minus the offset of 300 is sample 120, whose power is 150 + 20 = 170.
    EXPECT_EQ(ride.tracks[0].list.points[420].power, 150 + 120 % 50);
}

} // namespace
