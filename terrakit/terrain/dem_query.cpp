// Queries over the elevation model files: corner test, lazy loading within the memory budget,
// the three interpolators and the filling of margins and voids from neighbouring files.
#include "terrakit/terrain/dem_query.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>

#include "terrakit/core/repaint_hook.h"
#include "terrakit/model/geodesy.h"

namespace terrakit {
namespace {

// A threshold for starting to evict, not a hard cap: the total is compared with it before a load,
// so it can end up higher.
constexpr int64_t kDefaultDemCacheBytes = 10'000'000;
constexpr double kArcSeconds = 3600.0;
constexpr double kNeighbourStep = 35.0;
// Added to a file's own coordinates, so it counts metres in a UTM file and arc seconds in a
// geographic one.
constexpr double kVoidFillStep = 45.0;
constexpr double kBoundsRetryStep = 15.0;
// One sixth, which makes the four B-spline weights along an axis add up to 1.
constexpr float kBsplineScale = 0.16666667f;

// Milliseconds from the coarse clock: the least recently used grid is all the tick decides, and
// the fine clock would cost a good part of a query.
uint32_t demTick()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint32_t>(
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1'000'000u);
}

// Keeps a grid from being freed while an interpolation over it is under way.
class DemPin {
public:
    // A count rather than a flag, because a nested query may pin the same grid again before the
    // outer one has finished.
    explicit DemPin(dem& file) : file_(file) { ++file_.pins; }
    ~DemPin() { --file_.pins; }
    DemPin(const DemPin&) = delete;
    DemPin& operator=(const DemPin&) = delete;

private:
    dem& file_;
};

// Frees at most one grid, the unpinned one with the smallest lastUse. When every loaded grid is
// pinned nothing is freed, and the caller loads its grid all the same.
void evictLeastRecentlyUsedDem()
{
    DemState& s = demState();
    dem* oldest = nullptr;
    for (dem& d : s.demList) {
        if (d.loaded() && d.pins == 0 && (!oldest || d.lastUse < oldest->lastUse))
            oldest = &d;
    }
    if (!oldest)
        return;
    // The size is taken off the total before unload, so the sum does not depend on what unload
    // leaves of the grid.
    s.demLoadedBytes -= oldest->gridBytes();
    oldest->unload();
}

// Cubic B-spline weight at distance t, in cells, written as a sum of truncated cubes. At t = 0 it
// is (8 - 4) / 6 = 2/3, at t = 1 it is (27 - 32 + 6) / 6 = 1/6, and from 2 cells away it is 0.
float bsplineWeight(float t)
{
    auto p = [](float s) { return s > 0 ? s * s * s : 0.0f; };
    return (p(t + 2) - 4 * p(t + 1) + 6 * p(t) - 4 * p(t - 1)) * kBsplineScale;
}

// Reference system 0 means coordinates in arc seconds of longitude and latitude; other values are
// treated as UTM metres in the file's zone.
bool isGeographic(const dem& d) { return d.referenceSystem == 0; }

// Atomic, so the limit can be set or read without demLock.
std::atomic<int64_t> cacheBytes{kDefaultDemCacheBytes};

} // namespace

// Frees nothing by itself; the new limit is first felt when ensureLoaded next has a grid to read.
void setDemCacheBytes(int64_t bytes) { cacheBytes = bytes; }

int64_t demCacheBytes() { return cacheBytes.load(); }

std::recursive_mutex& demLock()
{
    static std::recursive_mutex lock;
    return lock;
}

DemState& demState()
{
    static DemState state;
    return state;
}

void clearDemList()
{
    std::lock_guard<std::recursive_mutex> lock(demLock());
    // Replacing the whole state resets the byte total and both last-hit indexes together with the
    // list they describe.
    demState() = DemState{};
}

void ping3dModelProgress() { pingModelProgress(); }

// Turns a query into the file's own units: latitude 47.5 becomes 171000 arc seconds. The bounds
// point (bx, by) serves the corner test and (x, y) the interpolation; they are kept apart because
// demListElevation may shift the first without moving the second.
bool dem::groundPoint(const DemQuery& q, double& bx, double& by, double& x, double& y) const
{
    if (isGeographic(*this)) {
        double lat = 0, lon = 0;
        UTMToLatLong(kWgs84Ellipsoid, q.boundsNorthing, q.boundsEasting, q.zone, lat, lon);
        bx = lon * kArcSeconds;
        by = lat * kArcSeconds;
        UTMToLatLong(kWgs84Ellipsoid, q.northing, q.easting, q.zone, lat, lon);
        x = lon * kArcSeconds;
        y = lat * kArcSeconds;
        return true;
    }
    // UTM coordinates mean nothing in another zone, and no conversion between zones is done here,
    // so such a file gives no answer.
    if (q.zone != zone)
        return false;
    bx = q.boundsEasting;
    by = q.boundsNorthing;
    x = q.easting;
    y = q.northing;
    return true;
}

// A side excludes a point only when the point is beyond both of its corners. With east corners at
// x = 100 and 104, x = 102 still passes and 105 does not. Slanted files therefore let some points
// through that have no cell, which the grid checks and sentinels must catch.
bool dem::outsideCorners(double x, double y) const
{
    const auto& c = corners; // SW x y, NW x y, NE x y, SE x y
    return (x > c[4] && x > c[6]) || (x < c[0] && x < c[2]) || (y < c[1] && y < c[7]) || (y > c[3] && y > c[5]);
}

bool dem::ensureLoaded()
{
    if (loaded())
        return true;
    // A failed load is remembered, so later queries do not read the same bad file again.
    if (unusable)
        return false;
    DemState& s = demState();
    // Checked before the load, and one grid at most is freed. With a limit of 10000000 and 9000000
    // held, a grid of 3000000 is added without eviction; the next load, finding 12000000, frees
    // one first.
    if (s.demLoadedBytes > demCacheBytes())
        evictLeastRecentlyUsedDem();
    ping3dModelProgress();
    const bool ok = load();
    ping3dModelProgress();
    if (!ok) {
        unusable = true;
        return false;
    }
    s.demLoadedBytes += gridBytes();
    return true;
}

// Gives the range of this file's cells within a box in the file's own units. Despite the name, the
// incoming low and high are not widened: the first cell found overwrites them, and they stay
// untouched when the result is false.
bool dem::widenByCellsWithin(double west, double south, double east, double north, float& low, float& high)
{
    const auto& c = corners; // SW x y, NW x y, NE x y, SE x y
    // Tested before ensureLoaded, so files away from the box are not read and do not push other
    // grids out.
    if (east < std::min(c[0], c[2]) || west > std::max(c[4], c[6]) || north < std::min(c[1], c[7]) ||
        south > std::max(c[3], c[5]))
        return false;
    if (!ensureLoaded())
        return false;
    lastUse = demTick();
    bool any = false;
    // The margin rows and columns are left out of the range, so a grid with nothing inside its
    // margins returns false.
    for (int32_t r = kDemMargin; r < gridRows - kDemMargin; ++r) {
        const double y = cellY(r);
        if (y < south || y > north)
            continue;
        for (int32_t c = kDemMargin; c < gridColumns - kDemMargin; ++c) {
            const double x = cellX(c);
            const float v = cell(r, c);
            if (x < west || x > east || isElevationSentinel(v))
                continue;
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
    }
    return any;
}

// Runs the cheap tests first, so a grid is loaded only for a point that passes the zone and corner
// tests. Both sentinels leave here as kNoElevationData, so callers need not tell a void from a
// missing cell.
float dem::elevationAt(const DemQuery& q)
{
    double bx = 0, by = 0, x = 0, y = 0;
    if (!groundPoint(q, bx, by, x, y) || outsideCorners(bx, by))
        return kNoElevationData;
    if (!ensureLoaded())
        return kNoElevationData;
    lastUse = demTick();
    // Interpolators can ask the whole list again to fill a cell, and that may load another file
    // and evict a grid. Without the pin it could be this one, while references into its cells are
    // still in use.
    DemPin pin(*this);
    float v = kNoElevationData;
    if (q.mode == 2)
        v = lagrange(q.zone, q.ownIndex, q.noFill, x, y);
    else if (q.mode == 1)
        v = bspline(q.zone, q.ownIndex, q.noFill, x, y);
    else
        v = bilinear(q.zone, q.ownIndex, q.noFill, x, y);
    return isElevationSentinel(v) ? kNoElevationData : v;
}

// Reads one raw cell without interpolating: the asked corner of the cell square around the point.
// If the point falls in row 3, column 7, BottomRight reads row 4, column 8.
float dem::cornerValue(const DemQuery& q, CornerKind corner)
{
    double bx = 0, by = 0, x = 0, y = 0;
    if (!groundPoint(q, bx, by, x, y) || outsideCorners(bx, by) || !ensureLoaded())
        return kNoElevationData;
    lastUse = demTick();
    const double column = std::floor((x - originX) / resolutionX);
    const double row = std::floor((top - y) / resolutionY);
    const double r = row + (corner == CornerKind::BottomLeft || corner == CornerKind::BottomRight ? 1 : 0);
    const double c = column + (corner == CornerKind::TopRight || corner == CornerKind::BottomRight ? 1 : 0);
    // Compared as doubles before the casts, since converting an out-of-range double to int32_t is
    // undefined; the negated form also rejects NaN.
    if (!(r >= 0 && r < gridRows && c >= 0 && c < gridColumns))
        return kNoElevationData;
    return cell(static_cast<int32_t>(r), static_cast<int32_t>(c));
}

// Blends the four cells around the point. Corners without data are first looked for in
// neighbouring files and then, unless noFill is set, estimated by fillVoid.
float dem::bilinear(int queryZone, int ownIndex, bool noFill, double x, double y)
{
    if (!loaded())
        return kNoElevationData;
    const double fc = std::floor((x - originX) / resolutionX);
    const double fr = std::floor((top - y) / resolutionY);
    if (!(fc >= 0 && fr >= 0 && fc + 1 < gridColumns && fr + 1 < gridRows))
        return kNoElevationData;
    const auto col = static_cast<int32_t>(fc), row = static_cast<int32_t>(fr);
    // Pointers into the grid, so that a filled corner can be stored for later queries.
    float* corner[4] = {&cell(row, col), &cell(row, col + 1), &cell(row + 1, col), &cell(row + 1, col + 1)};
    float v[4] = {*corner[0], *corner[1], *corner[2], *corner[3]};
    if (v[0] == kElevationVoid && v[1] == kElevationVoid && v[2] == kElevationVoid && v[3] == kElevationVoid)
        return kElevationVoid;
    if (v[0] == kNoElevationData || v[1] == kNoElevationData || v[2] == kNoElevationData || v[3] == kNoElevationData) {
        // Neighbours are asked with the centre of the cell square, not the corner itself: a corner
        // lies on the boundary between squares, where slight misalignment of two grids would
        // select a different one.
        double ce = (cellX(col) + cellX(col + 1)) / 2, cn = (cellY(row) + cellY(row + 1)) / 2;
        int zone = queryZone;
        if (isGeographic(*this)) {
            double northing = 0, easting = 0;
            latLongToUTM(kWgs84Ellipsoid, cn / kArcSeconds, ce / kArcSeconds, northing, easting, zone);
            ce = easting;
            cn = northing;
        }
        static constexpr CornerKind kinds[4] = {
            CornerKind::TopLeft, CornerKind::TopRight, CornerKind::BottomLeft, CornerKind::BottomRight};
        for (int i = 0; i < 4; ++i) {
            if (v[i] != kNoElevationData)
                continue;
            float n = demNeighbourValue(zone, ownIndex, kinds[i], ce, cn);
            // Only the outcome of fillVoid is written to the grid; a value found in a neighbour is
            // used for this query and looked up again next time. A failed fill is stored as
            // kElevationVoid, which keeps later queries from repeating the search.
            if (!noFill && isElevationSentinel(n)) {
                const int32_t r = row + (i >= 2 ? 1 : 0), c = col + (i % 2);
                n = fillVoid(zone, cellX(c), cellY(r), ownIndex);
                if (n == kNoElevationData)
                    n = kElevationVoid;
                *corner[i] = n;
            }
            v[i] = n;
        }
    }
    for (float value : v) {
        if (value == kElevationVoid)
            return kNoElevationData;
    }
    // Fractions run south from the upper row and east from the left column. With 100 and 110 above
    // 120 and 130, fy = 0.5 and fx = 0.25, left is 110, right is 120 and the result 112.5.
    const double fy = (cellY(row) - y) / resolutionY;
    const double fx = (x - cellX(col)) / resolutionX;
    const double left = v[2] * fy + v[0] * (1 - fy);
    const double right = v[3] * fy + v[1] * (1 - fy);
    return static_cast<float>((1 - fx) * left + fx * right);
}

// Returns a cell, first replacing a sentinel with the list's bilinear answer and keeping that in
// the grid. If no file answers, a void is stored, and unlike in lagrange it is tried again next
// time.
float dem::sampleOrFill(int32_t row, int32_t column, int zone)
{
    float& sample = cell(row, column);
    if (!isElevationSentinel(sample))
        return sample;
    sample = groundElevation(cellX(column), cellY(row), zone, -1);
    return sample;
}

bool dem::cubicWindow(double x, double y, double (*round)(double), int32_t& col0, int32_t& row0) const
{
    if (!loaded())
        return false;
    const double c = round((x - originX) / resolutionX), r = round((top - y) / resolutionY);
    // The window spans one cell before and two after (col0, row0). With 10 columns, col0 may be 1
    // to 7, so that col0 + 2 is at most 9. Floor and trunc differ only for negatives, which are
    // refused here.
    if (!(c >= 1 && c <= gridColumns - 3 && r >= 1 && r <= gridRows - 3))
        return false;
    col0 = static_cast<int32_t>(c);
    row0 = static_cast<int32_t>(r);
    return true;
}

// Smooths rather than passing through the samples: exactly on a cell, that cell counts for 2/3 x
// 2/3 = 4/9 and its neighbours supply the rest.
float dem::bspline(int queryZone, int /*ownIndex*/, bool /*noFill*/, double x, double y)
{
    int32_t col0 = 0, row0 = 0;
    if (!cubicWindow(x, y, std::floor, col0, row0))
        return kNoElevationData;
    const auto fx = static_cast<float>((x - cellX(col0)) / resolutionX);
    const auto fy = static_cast<float>((cellY(row0) - y) / resolutionY);
    float sum = 0;
    for (int i = -1; i <= 2; ++i) {
        const float wy = bsplineWeight(static_cast<float>(i) - fy);
        for (int j = -1; j <= 2; ++j) {
            const float sample = sampleOrFill(row0 + i, col0 + j, queryZone);
            if (isElevationSentinel(sample))
                return kNoElevationData;
            sum += sample * wy * bsplineWeight(static_cast<float>(j) - fx);
        }
    }
    return sum;
}

// Cubic through four samples per axis, so a point exactly on a cell returns that cell's value.
// Some weights are negative, so the result can lie outside the range of the samples.
float dem::lagrange(int queryZone, int /*ownIndex*/, bool /*noFill*/, double x, double y)
{
    int32_t col0 = 0, row0 = 0;
    if (!cubicWindow(x, y, std::trunc, col0, row0))
        return kNoElevationData;
    // The samples sit at t = 0, 1, 2, 3 and the point between 1 and 2. At t = 1.5 the weights are
    // -0.0625, 0.5625, 0.5625, -0.0625.
    auto weights = [](double t, double w[4]) {
        w[0] = -(t - 1) * (t - 2) * (t - 3) / 6;
        w[1] = t * (t - 2) * (t - 3) / 2;
        w[2] = -t * (t - 1) * (t - 3) / 2;
        w[3] = t * (t - 1) * (t - 2) / 6;
    };
    double wx[4], wy[4];
    weights((x - cellX(col0)) / resolutionX + 1, wx);
    weights((y - cellY(row0 + 1)) / resolutionY + 1, wy);
    double result = 0;
    for (int c = 0; c < 4; ++c) {
        double columnSum = 0;
        for (int r = 0; r < 4; ++r) {
            // Rows are read from south to north, because wy measures upward from row0 + 1, which
            // is t = 1.
            float& sample = cell(row0 + 2 - r, col0 - 1 + c);
            if (sample == kElevationVoid)
                return kElevationVoid;
            if (sample == kNoElevationData) {
                // The answer is kept in the grid. On failure that is kElevationVoid, so the next
                // query over this cell stops at the test above.
                sample = groundElevation(cellX(col0 - 1 + c), cellY(row0 + 2 - r), queryZone, -1);
                if (isElevationSentinel(sample))
                    return kElevationVoid;
            }
            columnSum += sample * wy[r];
        }
        result += columnSum * wx[c];
    }
    return static_cast<float>(result);
}

// Averages four points diagonally around a cell, and gives up if one is missing: 100, 104, 98 and
// 102 give 101. Passing ownIndex, which is not -1, sets noFill in the nested queries; that is what
// ends the recursion.
float dem::fillVoid(int queryZone, double x, double y, int ownIndex)
{
    static constexpr double offsets[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    double sum = 0;
    for (const auto& o : offsets) {
        const float v = groundElevation(x + o[0] * kVoidFillStep, y + o[1] * kVoidFillStep, queryZone, ownIndex);
        if (v == kElevationVoid)
            return kNoElevationData;
        sum += v;
    }
    return static_cast<float>(sum / 4);
}

// Takes a point in this file's units and asks the whole list, this file included, always
// bilinearly. For a geographic file the zone computed from the point replaces queryZone.
float dem::groundElevation(double x, double y, int queryZone, int ownIndex)
{
    if (isGeographic(*this)) {
        double northing = 0, easting = 0;
        latLongToUTM(kWgs84Ellipsoid, y / kArcSeconds, x / kArcSeconds, northing, easting, queryZone);
        x = easting;
        y = northing;
    }
    return demListElevation(x, y, queryZone, 0, ownIndex);
}

float demNeighbourValue(int zone, int ownIndex, CornerKind corner, double easting, double northing)
{
    DemState& s = demState();
    const auto count = static_cast<int32_t>(s.demList.size());
    auto value = [&](int32_t i, double e, double n, float& out) {
        // The range check also covers a remembered index that no longer fits the list.
        if (i == ownIndex || i < 0 || i >= count)
            return false;
        const DemQuery q{zone, 0, i, false, static_cast<float>(e), static_cast<float>(n), e, n};
        out = s.demList[static_cast<size_t>(i)].cornerValue(q, corner);
        if (isElevationSentinel(out))
            return false;
        s.lastNeighbourHit = i;
        return true;
    };
    float out = kNoElevationData;
    if (value(s.lastNeighbourHit, easting, northing, out))
        return out;
    for (int32_t i = 0; i < count; ++i) {
        if (value(i, easting, northing, out))
            return out;
    }
    // The second pass moves the point diagonally from the cell centre towards the wanted corner,
    // -35 and +35 m for TopLeft, to reach a file that starts just beyond the edge.
    const double dx =
        corner == CornerKind::TopLeft || corner == CornerKind::BottomLeft ? -kNeighbourStep : kNeighbourStep;
    const double dy =
        corner == CornerKind::TopLeft || corner == CornerKind::TopRight ? kNeighbourStep : -kNeighbourStep;
    for (int32_t i = 0; i < count; ++i) {
        if (value(i, easting + dx, northing + dy, out))
            return out;
    }
    return kNoElevationData;
}

float demElevationAtLatLon(double lat, double lon)
{
    std::lock_guard<std::recursive_mutex> lock(demLock());
    if (demState().demList.empty())
        return kElevationVoid;
    double northing = 0, easting = 0;
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, lat, lon, northing, easting, zone);
    return demListElevation(easting, northing, zone, 0, -1);
}

bool demFilesListed()
{
    std::lock_guard<std::recursive_mutex> lock(demLock());
    return !demState().demList.empty();
}

bool demCellRange(double south, double west, double north, double east, float& low, float& high)
{
    std::lock_guard<std::recursive_mutex> lock(demLock());
    bool any = false;
    float fileLow = 0, fileHigh = 0;
    for (dem& d : demState().demList) {
        double x0 = west * kArcSeconds, y0 = south * kArcSeconds, x1 = east * kArcSeconds, y1 = north * kArcSeconds;
        if (!isGeographic(d)) {
            // The box's corners in the file's zone; its edges there bound the view's.
            x0 = y0 = std::numeric_limits<double>::max();
            x1 = y1 = std::numeric_limits<double>::lowest();
            for (const double lat : {south, north})
                for (const double lon : {west, east}) {
                    double n = 0, e = 0;
                    int zone = 0;
                    latLongToUTM(kWgs84Ellipsoid, lat, lon, n, e, zone);
                    // A box may straddle a zone boundary. Its corners must share the file's zone
                    // before their eastings can be compared.
                    e = eastingInZone(lat, lon, zone, d.zone);
                    x0 = std::min(x0, e);
                    x1 = std::max(x1, e);
                    y0 = std::min(y0, n);
                    y1 = std::max(y1, n);
                }
        }
        if (!d.widenByCellsWithin(x0, y0, x1, y1, fileLow, fileHigh))
            continue;
        low = any ? std::min(low, fileLow) : fileLow;
        high = any ? std::max(high, fileHigh) : fileHigh;
        any = true;
    }
    return any;
}

float demListElevation(double easting, double northing, int zone, int mode, int fill)
{
    DemState& s = demState();
    const auto count = static_cast<int32_t>(s.demList.size());
    // The value of fill matters only as -1 or not; it does not exclude a file. The bounds point is
    // rounded to float, which near a northing of 5000000 means steps of half a metre.
    DemQuery q{zone, mode, 0, fill != -1, static_cast<float>(easting), static_cast<float>(northing), easting, northing};
    auto answer = [&](int32_t i, float& out) {
        q.ownIndex = i;
        out = s.demList[static_cast<size_t>(i)].elevationAt(q);
        if (isElevationSentinel(out))
            return false;
        s.lastDemHit = i;
        return true;
    };
    float out = kNoElevationData;
    // Successive points tend to fall in the same file. Where files overlap, the last one to answer
    // therefore goes ahead of those listed before it.
    if (s.lastDemHit >= 0 && s.lastDemHit < count && answer(s.lastDemHit, out))
        return out;
    for (int32_t i = 0; i < count; ++i) {
        if (answer(i, out))
            return out;
    }
    // Only the corner test sees the shifted point; interpolation still uses the true position. A
    // point up to 15 m west or south of a file can thus be answered from cells beyond its corners.
    q.boundsEasting = static_cast<float>(easting + kBoundsRetryStep);
    q.boundsNorthing = static_cast<float>(northing + kBoundsRetryStep);
    for (int32_t i = 0; i < count; ++i) {
        if (answer(i, out))
            return out;
    }
    return kElevationVoid;
}

} // namespace terrakit
