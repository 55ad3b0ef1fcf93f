/*
 * Checks the geometry helpers for point lists: reversing, joining, splitting, measuring the
 * distance between two paths and merging them into one. Test points carry a tag in their time
 * field, so the tags of a result show which input points survived and in what order. Paths run due
 * east with 0.001 degrees between points, about 94 m at latitude 32, which lets offsets in
 * latitude stand for sideways distances.
 */
#include "terrakit/analysis/path_operations.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "terrakit/model/geodesy.h"

#include "tests/terrakit/analysis/race_course_fixture.h"

namespace terrakit {
namespace {

// A point at (lat, lon) with its UTM position filled, tagged by its time.
TrackPoint pathPoint(double lat, double lon, int64_t tag = 0, double ele = 100)
{
    TrackPoint p = testing::pointAt(lat, lon, tag);
    p.ele = ele;
    return p;
}

PointList pathOf(int count, int64_t firstTag, double lat = 32.0)
{
    PointList list;
    for (int i = 0; i < count; ++i)
        list.points.push_back(pathPoint(lat, -110.0 + 0.001 * i, firstTag + i));
    return list;
}

std::vector<int64_t> tagsOf(const PointList& list)
{
    std::vector<int64_t> tags;
    for (const TrackPoint& p : list.points)
        tags.push_back(p.time);
    return tags;
}

TEST(PathOperations, NewListsCarryTheEdgeDefaults)
{
    const PointList made = reversedPointList(pathOf(3, 0));
    EXPECT_EQ(made.color, 0xFFFF00);
    EXPECT_EQ(made.width, 3);
    EXPECT_EQ(made.alpha, 180);
    EXPECT_EQ(made.pattern, 0);
    EXPECT_EQ(made.hasEle, 1);
    // Summing the flags checks in one go that they are all zero.
    EXPECT_EQ(made.hasTime + made.hasHr + made.hasCad + made.hasPower + made.hasTemp + made.selected, 0);
    EXPECT_EQ(tagsOf(made), (std::vector<int64_t>{2, 1, 0}));
}

TEST(PathOperations, ConcatenationSharesTheJoiningPoints)
{
    // The tens digit of a tag names its list. Each join drops the last point of the earlier list
    // as travelled, so 3 + 4 + 2 points become 7; with the middle list backward, 20 is the one
    // dropped.
    const PointList a = pathOf(3, 10), b = pathOf(4, 20), c = pathOf(2, 30);
    struct Row {
        const char* name;
        std::vector<bool> forward;
        std::vector<int64_t> expected;
    };
    const Row rows[] = {
        {"all forward", {true, true, true}, {10, 11, 20, 21, 22, 30, 31}},
        {"middle backward", {true, false, true}, {10, 11, 23, 22, 21, 30, 31}},
        {"last backward", {true, true, false}, {10, 11, 20, 21, 22, 31, 30}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PointList joined = concatenateEdges({&a, &b, &c}, row.forward);
        EXPECT_EQ(joined.count(), 7);
        EXPECT_EQ(tagsOf(joined), row.expected);
    }
}

TEST(PathOperations, SplitKeepsThePointInBothHalves)
{
    const PointList list = pathOf(5, 0);
    struct Row {
        int k;
        std::vector<int64_t> first, second;
    };
    // The halves together hold one point more than the list. A negative index acts as 0 and gives
    // a first half of one point.
    const Row rows[] = {{1, {0, 1}, {1, 2, 3, 4}}, {3, {0, 1, 2, 3}, {3, 4}}, {-4, {0}, {0, 1, 2, 3, 4}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.k);
        const SplitPaths halves = splitPointList(list, row.k);
        EXPECT_EQ(tagsOf(halves.first), row.first);
        EXPECT_EQ(tagsOf(halves.second), row.second);
    }
}

TEST(PathOperations, ClosestPointOnASegment)
{
    const TrackPoint a = pathPoint(32.0, -110.0, 7, 100), b = pathPoint(32.0, -109.99, 9, 200);
    struct Row {
        const char* name;
        TrackPoint p;
        double lon, ele;
        int64_t time;
    };
    // The first point lies 0.0025 of 0.01 degrees along, so the height is 100 + 0.25 * 100 = 125,
    // while the time is taken from the segment's first point and not interpolated.
    const Row rows[] = {
        {"inside, a quarter along", pathPoint(32.001, -109.9975), -109.9975, 125, 7},
        {"before a: a", pathPoint(32.0, -110.01), -110.0, 100, 7},
        {"beyond b: b", pathPoint(32.0, -109.98), -109.99, 200, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const TrackPoint& c : {closestPointOnSegment(a, b, row.p), closestPointOnSegmentUTM(a, b, row.p)}) {
            EXPECT_NEAR(c.lon, row.lon, 1e-4);
            EXPECT_NEAR(c.ele, row.ele, 2);
            EXPECT_EQ(c.time, row.time);
            EXPECT_EQ(c.newSegment, 0);
        }
    }
    TrackPoint noHeight = b;
    noHeight.ele = kNoElevation;
    // A height missing at one end makes the result's height missing, rather than mixing the marker
    // value into an interpolation.
    EXPECT_EQ(closestPointOnSegment(a, noHeight, pathPoint(32.001, -109.995)).ele, kNoElevation);
    const TrackPoint same = closestPointOnSegment(a, a, pathPoint(33, -100));
    EXPECT_EQ(same.time, 7) << "a segment of one point answers that point";
}

TEST(PathOperations, HausdorffStopsOnceAboveTheLimit)
{
    const PointList base = pathOf(5, 0, 32.0);
    PointList near = pathOf(5, 0, 32.0001);               // about 11 m north
    near.points[4] = pathPoint(32.01, -110.0 + 0.004, 4); // about 1.1 km north
    PointList early = near;
    early.points[0] = pathPoint(32.0045, -110.0, 0); // about 500 m north

    // No point exceeds 5000 m, so the scan reaches the last point and returns the true maximum.
    EXPECT_NEAR(directedHausdorff(early, base, 5000), 1109, 5) << "exact at or below the limit";
    // Point 0 already exceeds 100 m, so point 4 is not reached: a result above the limit means too
    // far and is not the full distance.
    EXPECT_NEAR(directedHausdorff(early, base, 100), 499, 5) << "the first distance above the limit ends the scan";
    EXPECT_LT(directedHausdorff(pathOf(3, 0, 32.0001), base, 100), 12);
    PointList single = pathOf(1, 0);
    // A path of one point has no segment to measure against.
    EXPECT_EQ(directedHausdorff(near, single, 10), std::numeric_limits<double>::infinity());
}

TEST(PathOperations, MergedPathRunsBetweenTheTwo)
{
    const PointList a = pathOf(6, 0, 32.0), b = pathOf(6, 100, 32.001);
    const PointList merged = mergePaths(a, b);
    ASSERT_EQ(merged.count(), 6);
    // The ends are taken from the first path unchanged; the inner points move halfway to the
    // second.
    EXPECT_EQ(merged.points.front().lat, 32.0);
    EXPECT_EQ(merged.points.back().lat, 32.0);
    for (int i = 1; i < 5; ++i) {
        EXPECT_NEAR(merged.points[static_cast<size_t>(i)].lat, 32.0005, 1e-6) << i;
        // Point 1 lies opposite the point tagged 101, where two segments of the other path meet.
        // The earlier one supplies the time, 100.
        EXPECT_EQ(merged.points[static_cast<size_t>(i)].time, 99 + i)
            << "the time of the nearest segment's first point";
    }
    EXPECT_EQ(mergePaths(pathOf(2, 0), b).count(), 2) << "two points stay whatever the other path";
    PointList dense = pathOf(2, 0);
    // The inserted point is about 0.9 m from the first.
    dense.points.insert(dense.points.begin() + 1, pathPoint(32.0, -110.0 + 0.00001, 5));
    EXPECT_EQ(mergePaths(dense, dense).count(), 2) << "a point closer than 10 m to the last one kept is dropped";
}

} // namespace
} // namespace terrakit
