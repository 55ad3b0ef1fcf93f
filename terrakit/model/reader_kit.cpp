/*
 * Gives track readers blank points, UTM positions, reserved memory and a filter for impossible
 * positions. Single points and batches go through the same kind of conversion from latitude and
 * longitude, so those must be set first; the filter judges by them too. Large reserved arrays can
 * have their pages supplied by helper threads while a reader fills them. The only process-wide
 * state here is the failure countdown of test builds.
 */
#include "terrakit/model/reader_kit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <system_error>

#include "platform/port/huge_pages.h"

#include "terrakit/core/log.h"
#include "terrakit/model/geodesy.h"

namespace terrakit {

#ifdef MW_TEST_HOOKS
namespace {
// Negative means off; 0 makes the next item fail.
std::atomic<long long> readerItemsBeforeFailure{-1};
} // namespace

void noteReaderAllocation()
{
    if (readerItemsBeforeFailure.load(std::memory_order_relaxed) < 0)
        return;
    // fetch_sub returns the value before the subtraction: set to 2, two items pass and the third
    // sees 0 and throws. The countdown is then off again, so it fails once.
    if (readerItemsBeforeFailure.fetch_sub(1) == 0) {
        readerItemsBeforeFailure = -1;
        throw std::bad_alloc();
    }
}

void test_hooks::failReaderAllocationsAfter(long long items) { readerItemsBeforeFailure = items; }
#endif

// The limits themselves count as on the earth: latitude 90 and longitude -180 pass, 180.1 does
// not.
bool isOnEarth(double lat, double lon)
{
    constexpr double kPole = 90, kAntimeridian = 180;
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= kPole && std::fabs(lon) <= kAntimeridian;
}

namespace {

bool isOffEarth(const TrackPoint& p) { return !isOnEarth(p.lat, p.lon); }

// Points of a track are only written to when one of them is off the earth, so that an array the
// list shares with another holder is copied only then.
size_t dropOffEarthPoints(PointList& list)
{
    const std::vector<TrackPoint>& read = list.points.view();
    if (std::none_of(read.begin(), read.end(), isOffEarth))
        return 0;
    // edit() may move the list to an array of its own, so the reference taken for the scan is not
    // used from here on.
    std::vector<TrackPoint>& points = list.points.edit();
    size_t kept = 0;
    bool segmentStarts = false;
    for (TrackPoint& p : points) {
        if (isOffEarth(p)) {
            segmentStarts |= p.newSegment != 0;
            continue;
        }
        // If a dropped point started a segment, the next kept one takes that over. Ahead of the
        // first kept point there is nothing to separate from, so its own flag stands.
        if (segmentStarts && kept > 0)
            p.newSegment = 1;
        segmentStarts = false;
        points[kept++] = p;
    }
    const size_t dropped = points.size() - kept;
    points.resize(kept);
    return dropped;
}

} // namespace

size_t dropOffEarthPositions(const char* reader, const std::string& path, Layer& layer)
{
    size_t dropped = 0;
    for (Track& track : layer.tracks)
        dropped += dropOffEarthPoints(track.list);
    const auto firstOff = std::remove_if(
        layer.waypoints.begin(), layer.waypoints.end(), [](const Waypoint& w) { return isOffEarth(w.position); });
    // Counted before the erase, which invalidates firstOff. Tracks that lost all their points stay
    // in the layer.
    dropped += static_cast<size_t>(layer.waypoints.end() - firstOff);
    layer.waypoints.erase(firstOff, layer.waypoints.end());
    if (dropped > 0)
        logPrintf("%s: %zu positions off the earth left out of '%s'\n", reader, dropped, path.c_str());
    return dropped;
}

// Zero would read as a real sample for time, cadence, temperature and power, so each gets its
// "none" value. The zero position passes isOnEarth, so a point never given one is not filtered out
// later.
TrackPoint noSamplePoint()
{
    TrackPoint p{};
    p.ele = kNoElevation;
    p.time = kNoTime;
    p.hr = kNoHeartRateAlt;
    p.cad = kNoCadence;
    p.temp = kNoTemperature;
    p.power = kNoPower;
    return p;
}

void setUtmFromLatLon(TrackPoint& p)
{
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, p.lat, p.lon, p.northing, p.easting, zone);
    p.zone = static_cast<uint8_t>(zone);
}

void setPointPosition(TrackPoint& p, double lat, double lon)
{
    p.lat = lat;
    p.lon = lon;
    setUtmFromLatLon(p);
}

void setUtmPositions(std::vector<TrackPoint>& points) { setUtmPositions(points.data(), points.size()); }

void setUtmPositions(TrackPoint* points, size_t count)
{
    size_t i = 0;
    // Whole batches first, single points for the rest: were kUtmBatch 8, 20 points would make two
    // batches and four single conversions.
    for (; i + kUtmBatch <= count; i += kUtmBatch) {
        double lat[kUtmBatch], lon[kUtmBatch], northing[kUtmBatch], easting[kUtmBatch];
        int zone[kUtmBatch];
        for (int k = 0; k < kUtmBatch; ++k) {
            lat[k] = points[i + static_cast<size_t>(k)].lat;
            lon[k] = points[i + static_cast<size_t>(k)].lon;
        }
        latLongToUTMBatch(kWgs84Ellipsoid, lat, lon, northing, easting, zone);
        for (int k = 0; k < kUtmBatch; ++k) {
            TrackPoint& p = points[i + static_cast<size_t>(k)];
            p.northing = northing[k];
            p.easting = easting[k];
            p.zone = static_cast<uint8_t>(zone[k]);
        }
    }
    for (; i < count; ++i)
        setUtmFromLatLon(points[i]);
}

size_t sideBySideThreads()
{
    constexpr int kMaxThreads = 8;
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the CPU set cannot be read, the work stays on one thread. Otherwise 16 usable CPUs give
    // 8.
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<size_t>(std::clamp(CPU_COUNT(&set), 1, kMaxThreads));
}

void reservePoints(PointList& list, size_t count) { port::reserveInHugePages(list.points, count); }

// Uses capacity, not size, to cover reserved points not yet filled. The range is fixed here, so
// reservePoints must come first.
PointPagesAhead::PointPagesAhead(const PointList& list)
    : PointPagesAhead(list.points.data(), list.points.capacity() * sizeof(TrackPoint))
{
}

PointPagesAhead::PointPagesAhead(const void* data, size_t bytes)
{
    constexpr size_t kBytesPerHelper = 24u << 20;
    constexpr size_t kMaxHelpers = 3;
    constexpr uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t end = start + bytes;
    // Rounded inwards to whole pages, so memory next to the array is left out; a range without one
    // whole page starts no thread.
    const uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const uintptr_t last = end & ~(kPage - 1);
    if (last <= first)
        return;
    // One helper per full 24 MiB, at most three: 10 MiB gets none, 60 MiB two, 200 MiB three.
    const size_t helpers = std::min<size_t>((last - first) / kBytesPerHelper, kMaxHelpers);
    if (helpers == 0)
        return;
    // Rounded up to a page, so the loop never needs more pieces than helpers; the last piece may
    // be shorter.
    const uintptr_t piece = ((last - first) / helpers + kPage - 1) & ~(kPage - 1);
    try {
        for (uintptr_t from = first; from < last; from += piece) {
            const size_t length = std::min<uintptr_t>(piece, last - from);
            // The call fills in page tables only; a kernel without it answers an error.
            helpers_.emplace_back(
                [from, length] { ::madvise(reinterpret_cast<void*>(from), length, MADV_POPULATE_WRITE); });
        }
    } catch (const std::system_error&) {
        // No thread to spare: the reader takes the pages itself as it fills them.
    }
}

// A std::thread still joinable when destroyed ends the program. Joining also keeps the helpers
// from outliving this object, so it must go before the array does.
PointPagesAhead::~PointPagesAhead()
{
    for (std::thread& helper : helpers_)
        helper.join();
}

TrackPoint& appendNoSamplePoint(PointList& list)
{
    // Counted before the append, so a forced failure leaves the list unchanged.
    noteReaderAllocation();
    return list.points.emplace_back(noSamplePoint());
}

} // namespace terrakit
