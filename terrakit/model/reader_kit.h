#pragma once
// What every track reader shares: points that start with no samples, and arrays that a fill pass
// can never write past, whatever a first counting pass made of the same bytes.
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// A track point with no time, no elevation and every sensor at its "none" value; position zero.
TrackPoint noSamplePoint();

// Counts one more item added to a reader's arrays (test builds can make it fail here).
#ifdef MW_TEST_HOOKS
void noteReaderAllocation();
#else
inline void noteReaderAllocation() { }
#endif

// Sets latitude and longitude and the UTM position on WGS-84 they give.
void setPointPosition(TrackPoint& p, double lat, double lon);
// The UTM position on WGS-84 of the point's own latitude and longitude.
void setUtmFromLatLon(TrackPoint& p);

// The UTM positions of all the points from their latitudes and longitudes, in batches, which is
// quicker than one at a time and gives the same values.
void setUtmPositions(std::vector<TrackPoint>& points);
void setUtmPositions(TrackPoint* points, size_t count);

// The threads work on a large file or list is shared among: one per CPU this thread may run on,
// at most eight.
size_t sideBySideThreads();

// Makes room for count points at once; a large list asks for huge pages, which spares most of
// the page faults of filling it.
void reservePoints(PointList& list, size_t count);

// While it lives, other threads have the kernel supply the fresh pages of a list's reserved
// points (the clearing of new memory, a large part of filling it), ahead of the reader that fills
// them; the contents are never touched, so the reader needs no wait. Does nothing for a small list.
class PointPagesAhead {
public:
    explicit PointPagesAhead(const PointList& list);
    // The same for the reserved room of any array: bytes from data on.
    PointPagesAhead(const void* data, size_t bytes);
    ~PointPagesAhead();
    PointPagesAhead(const PointPagesAhead&) = delete;
    PointPagesAhead& operator=(const PointPagesAhead&) = delete;

private:
    std::vector<std::thread> helpers_;
};

// Whether a position lies on the earth: finite, latitude within 90 degrees of the equator and
// longitude within 180 of the prime meridian.
bool isOnEarth(double lat, double lon);
// Drops the waypoints and track points whose position is off the earth (a point that started a
// segment hands that on to the next one kept) and logs how many, as
// "<reader>: N positions off the earth left out of '<path>'". The number dropped.
size_t dropOffEarthPositions(const char* reader, const std::string& path, Layer& layer);

// Appends a point with no samples and returns it; the list grows as needed.
TrackPoint& appendNoSamplePoint(PointList& list);

// Appends a default item to one of a reader's growing arrays and returns it.
template <typename T>
T& appendItem(std::vector<T>& items)
{
    noteReaderAllocation();
    return items.emplace_back();
}

inline TrackPoint& appendItem(PointArray& points) { return appendItem(points.edit()); }

// The next free slot of an array that was counted ahead: nullptr once capacity items are in it,
// so a fill pass that finds more than the count pass did stops instead of writing past the end.
template <typename T>
T* nextCountedSlot(std::vector<T>& items, size_t capacity)
{
    if (items.size() >= capacity)
        return nullptr;
    noteReaderAllocation();
    return &items.emplace_back();
}

inline TrackPoint* nextCountedSlot(PointArray& points, size_t capacity)
{
    return nextCountedSlot(points.edit(), capacity);
}

#ifdef MW_TEST_HOOKS
namespace test_hooks {
// Makes the reader arrays answer an allocation failure (std::bad_alloc) once this many more
// items have been added; a negative count switches it off.
void failReaderAllocationsAfter(long long items);
} // namespace test_hooks
#endif

} // namespace terrakit
