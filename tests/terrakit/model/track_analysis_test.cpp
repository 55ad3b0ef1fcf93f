#include "terrakit/model/track_analysis.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/core/display_settings.h"
#include "terrakit/model/geodesy.h"

using namespace terrakit;

namespace {

TrackPoint point(double x, int64_t time, float fraction, double ele = 0)
{
    TrackPoint p{};
    p.easting = 500000 + x;
    p.northing = 5000000;
    p.zone = 31;
    p.time = time;
    p.fraction = fraction;
    p.ele = ele;
    return p;
}

TEST(TrackAnalysis, MovingTest)
{
    struct Case {
        const char* name;
        TrackPoint a, b;
        bool moving;
    };
    const Case cases[] = {
        {"same time, far apart", point(0, 100, 0.5f), point(1000, 100, 0.5f), true},
        {"same time, same place", point(0, 100, 0), point(0, 100, 0), true},
        {"exactly minSpeed is stopped", point(0, 100, 0), point(3.6, 110, 0), false},
        {"just above minSpeed", point(0, 100, 0), point(3.7, 110, 0), true},
        {"fractions count", point(0, 100, 0.5f), point(1, 100, 0.75f), true},
        {"order does not matter", point(3.7, 110, 0), point(0, 100, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isMoving(c.a, c.b), c.moving) << c.name;
}

TEST(TrackAnalysis, SmoothProfile)
{
    PointList list;
    list.points = {point(0, 0, 0, 10), point(1, 1, 0, 20), point(2, 2, 0, 60)};
    list.hasEle = 1;
    list.color = 0x1234;
    PointList out;
    ASSERT_EQ(smoothProfile(list, out, 2), 0);
    ASSERT_EQ(out.count(), 3);
    for (const TrackPoint& p : out.points)
        EXPECT_DOUBLE_EQ(p.ele, 30) << "every window covers all three points";
    EXPECT_EQ(out.color, 0x1234);
    EXPECT_EQ(out.points[2].time, 2);
    EXPECT_EQ(list.points[0].ele, 10) << "the source is untouched";

    // A deleted point takes no part; a point without an elevation (-1) takes the line across its
    // gap, 10 m along the 30 m from 10 to 30 (the deleted point left out), in the windows of the
    // others, and keeps none itself.
    TrackPoint deleted = point(25, 0, 0, 500);
    deleted.easting = -deleted.easting;
    list.points = {
        point(0, 0, 0, 0), point(10, 0, 0, 10), point(20, 0, 0, -1), deleted, point(40, 0, 0, 30), point(50, 0, 0, 40)};
    ASSERT_EQ(smoothProfile(list, out, 1), 0);
    const double bridged = 10 + 20.0 / 3;
    const double expected[] = {5, (10 + bridged) / 3, -1, 500, (bridged + 70) / 3, 35};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(out.points[i].ele, expected[i]) << i;

    PointList untouched;
    untouched.color = 77;
    list.hasEle = 0;
    EXPECT_EQ(smoothProfile(list, untouched, 2), -1);
    EXPECT_EQ(untouched.color, 77);
    EXPECT_EQ(untouched.count(), 0);
}

// A steady ramp stays that ramp across a gap of any length: the running mean takes the line across
// the gap, not the measured points far beyond it.
TEST(TrackAnalysis, SmoothingCarriesARampAcrossItsGaps)
{
    struct Row {
        const char* name;
        int gapFrom, gapTo; // the points without an elevation
    };
    const Row rows[] = {{"one point", 10, 10}, {"three points", 10, 12}, {"forty points", 10, 49}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PointList list;
        list.hasEle = 1;
        for (int i = 0; i < 60; ++i)
            list.points.push_back(point(10.0 * i, i, 0, i >= row.gapFrom && i <= row.gapTo ? -1 : 0.33 * i));
        PointList out;
        ASSERT_EQ(smoothProfile(list, out, 2), 0);
        // Away from the ends, where the window shrinks, every value is the ramp's own.
        for (int i = 2; i < 58; ++i) {
            const bool inGap = i >= row.gapFrom && i <= row.gapTo;
            EXPECT_NEAR(out.points[static_cast<size_t>(i)].ele, inGap ? -1 : 0.33 * i, 1e-9) << i;
        }
    }
}

// A stretch the receiver recorded nothing of (forty points of a steady ramp missing, one step ten
// times the others) leaves the ramp a ramp: the window takes the line across the step, not the
// points far beyond it, on any half-width. A change of pace between steps of ordinary lengths is no
// such stretch: those points are smoothed over their neighbours as they come.
TEST(TrackAnalysis, SmoothingCarriesARampAcrossAStretchRecordedAsOneStep)
{
    PointList list;
    list.hasEle = 1;
    for (int i = 0; i < 100; ++i)
        if (i < 40 || i >= 80)
            list.points.push_back(point(10.0 * i, i, 0, 0.33 * i));
    for (int halfWidth : {1, 2, 5}) {
        SCOPED_TRACE(halfWidth);
        PointList out;
        ASSERT_EQ(smoothProfile(list, out, halfWidth), 0);
        for (size_t k = static_cast<size_t>(halfWidth); k + static_cast<size_t>(halfWidth) < out.points.size(); ++k)
            EXPECT_NEAR(out.points[k].ele, list.points[k].ele, 1e-9) << "point at " << list.points[k].easting - 500000;
    }
    EXPECT_TRUE(holdsLongStep(list.points, 2));

    PointList paced;
    paced.hasEle = 1;
    double x = 0;
    for (int i = 0; i < 20; ++i) {
        paced.points.push_back(point(x, i, 0, i % 2 == 0 ? 0 : 1));
        x += i < 10 ? 5 : 30;
    }
    EXPECT_FALSE(holdsLongStep(paced.points, 2)) << "six times the steps before it";
    PointList smoothed;
    ASSERT_EQ(smoothProfile(paced, smoothed, 2), 0);
    for (size_t k = 0; k < paced.points.size(); ++k)
        EXPECT_NEAR(smoothed.points[k].ele, windowMeanElevation(paced.points, k, 2), 1e-12) << k;
}

} // namespace

// The profile's walk smooths a track whose points all hold an elevation point by point: the same
// values, to the last bit, as the whole track's arrays, for long steps anywhere (the first, the
// last, side by side, a few steps apart, one only a little longer than a window's reach) and for
// none; and each step measured as pointDistance measures it.
TEST(TrackAnalysis, StreamedSmoothingGivesTheValuesOfTheWholeTrack)
{
    struct Case {
        const char* name;
        std::vector<double> steps; // metres between successive points
    };
    const std::vector<double> even(30, 10.0);
    auto withLong = [&](std::initializer_list<std::pair<size_t, double>> longOnes) {
        std::vector<double> steps = even;
        for (const auto& [at, length] : longOnes)
            steps[at] = length;
        return steps;
    };
    std::vector<double> paced;
    for (int i = 0; i < 30; ++i)
        paced.push_back(i < 15 ? 5 : 30);
    const std::vector<Case> cases = {
        {"one point", {}},
        {"two points", {10}},
        {"no long step", paced},
        {"the first step long", withLong({{0, 400}})},
        {"the last step long", withLong({{29, 400}})},
        {"two long steps side by side, neither long beside the other", withLong({{10, 300}, {11, 500}})},
        {"long steps three apart", withLong({{8, 250}, {11, 420}})},
        {"a step nine times the others", withLong({{14, 90}})},
        {"a step ten and a half times the others", withLong({{5, 105}, {20, 1000}})},
        {"two points, one long step after a short one", {1, 100}},
    };
    for (const Case& c : cases) {
        std::vector<TrackPoint> points;
        double x = 0;
        for (size_t i = 0; i <= c.steps.size(); ++i) {
            points.push_back(point(x, static_cast<int64_t>(i), 0, 300 + 40 * std::sin(0.7 * static_cast<double>(i))));
            if (i < c.steps.size())
                x += c.steps[i];
        }
        for (int halfWidth : {0, 1, 2, 5}) {
            SCOPED_TRACE(std::string(c.name) + ", half-width " + std::to_string(halfWidth));
            const SmoothedElevations whole = smoothedAcrossGaps(points, walkedPoints(points), halfWidth);
            StreamedSmoothing streamed(points, halfWidth);
            for (size_t k = 0; k < points.size(); ++k) {
                EXPECT_EQ(streamed.at(k), whole.values[k]) << "point " << k;
                if (k > 0) {
                    EXPECT_EQ(streamed.stepLength(k - 1), pointDistance(points[k - 1], points[k])) << "step " << k - 1;
                }
            }
        }
    }
}
