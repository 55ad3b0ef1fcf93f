/*
 * Checks the helpers that fill point lists and waypoint arrays: points that start with every
 * optional field at its none value, slots handed out up to a counted capacity, positions computed
 * singly or in batches, and pages supplied while points are appended. Each test builds its own
 * list or array, runs a helper on it and compares the stored fields. The last test is compiled
 * only with MW_TEST_HOOKS, since it needs a hook that makes an append throw.
 */
#include "terrakit/model/reader_kit.h"

#include <gtest/gtest.h>
#include <new>

using namespace terrakit;

namespace {

TEST(ReaderKit, NoSamplePointHoldsNoneInEveryField)
{
    const TrackPoint p = noSamplePoint();
    EXPECT_EQ(p.ele, kNoElevation);
    EXPECT_EQ(p.time, kNoTime);
    EXPECT_FALSE(hasHeartRate(p));
    EXPECT_FALSE(hasCadence(p));
    EXPECT_FALSE(hasTemperature(p));
    EXPECT_FALSE(hasPower(p));
    EXPECT_EQ(p.newSegment, 0);
    EXPECT_EQ(p.easting, 0);

    PointList list;
    appendNoSamplePoint(list).hr = 120;
    appendNoSamplePoint(list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.points[0].hr, 120);
    EXPECT_FALSE(hasHeartRate(list.points[1])) << "each appended point starts with no samples";
}

TEST(ReaderKit, CountedSlotsStopAtTheCountedCapacity)
{
    struct Row {
        const char* name;
        size_t capacity;
        size_t asked;
        size_t filled;
    };
    const Row rows[] = {
        {"fewer than counted", 4, 2, 2},
        {"exactly the count", 3, 3, 3},
        {"more than counted (a crafted file)", 2, 5, 2},
        {"nothing counted", 0, 3, 0},
    };
    for (const Row& row : rows) {
        std::vector<Waypoint> items;
        // Room for the counted items is reserved up front, so filling up to that count cannot
        // reallocate. The limit is passed separately below because a vector may reserve more than
        // it was asked for.
        items.reserve(row.capacity);
        const Waypoint* first = nullptr;
        size_t refused = 0;
        for (size_t i = 0; i < row.asked; ++i) {
            // A null slot means the count is used up. With a capacity of 2 and 5 requests, two
            // slots are filled, three are refused and the size stays 2.
            Waypoint* slot = nextCountedSlot(items, row.capacity);
            if (!slot) {
                ++refused;
                continue;
            }
            first = first ? first : slot;
        }
        EXPECT_EQ(items.size(), row.filled) << row.name;
        EXPECT_EQ(refused, row.asked - row.filled) << row.name;
        if (first) {
            EXPECT_EQ(first, items.data()) << row.name << ": the array never moved";
        }
    }
}

TEST(ReaderKit, PositionsFromLatitudeAndLongitudeMatchOneByOneAndInBatches)
{
    std::vector<TrackPoint> points(37);
    for (size_t i = 0; i < points.size(); ++i) {
        // Latitudes run from -60 to 51.6 and longitudes from -170 to 161.2, so both hemispheres
        // are covered, and steps of 9.2 degrees pass the 6-degree width of a UTM zone each time.
        points[i].lat = -60 + 3.1 * static_cast<double>(i);
        points[i].lon = -170 + 9.2 * static_cast<double>(i);
    }
    // The copy is taken before the batch call, so the one-by-one results cannot come from it. Both
    // ways must then agree exactly, with no tolerance.
    std::vector<TrackPoint> single = points;
    setUtmPositions(points);
    for (size_t i = 0; i < single.size(); ++i) {
        setPointPosition(single[i], single[i].lat, single[i].lon);
        EXPECT_EQ(points[i].easting, single[i].easting) << i;
        EXPECT_EQ(points[i].northing, single[i].northing) << i;
        EXPECT_EQ(points[i].zone, single[i].zone) << i;
    }
}

// The pages of a large list are supplied by other threads while this one fills it: what is
// written stays written, wherever the helpers are.
TEST(ReaderKit, PagesSuppliedAheadLeaveTheFilledPointsAsWritten)
{
    for (size_t count : {size_t{10}, size_t{400'000}, size_t{1'200'000}}) {
        SCOPED_TRACE(count);
        PointList list;
        reservePoints(list, count);
        {
            // The list is reserved before this object is made, and the inner block ends its life
            // before the points are checked.
            const PointPagesAhead ahead(list);
            for (size_t i = 0; i < count; ++i) {
                TrackPoint& p = appendNoSamplePoint(list);
                p.time = static_cast<int64_t>(i);
                p.lat = static_cast<double>(i % 1000);
            }
        }
        ASSERT_EQ(list.points.size(), count);
        // Mismatches are counted and reported once, as a failure per point could print over a
        // million messages.
        size_t wrong = 0;
        for (size_t i = 0; i < count; ++i)
            wrong += list.points[i].time != static_cast<int64_t>(i) ||
                list.points[i].lat != static_cast<double>(i % 1000) || list.points[i].ele != kNoElevation;
        EXPECT_EQ(wrong, 0u);
    }
}

#ifdef MW_TEST_HOOKS
TEST(ReaderKit, AllocationFailureHookThrowsOnceAtTheGivenItem)
{
    PointList list;
    // The argument is the number of appends that still succeed: the third throws and adds nothing,
    // the fourth works again, which leaves three points.
    test_hooks::failReaderAllocationsAfter(2);
    appendNoSamplePoint(list);
    appendNoSamplePoint(list);
    EXPECT_THROW(appendNoSamplePoint(list), std::bad_alloc);
    EXPECT_NO_THROW(appendNoSamplePoint(list)) << "the hook switches itself off";
    EXPECT_EQ(list.count(), 3);
}
#endif

} // namespace
