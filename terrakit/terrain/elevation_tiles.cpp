#include "terrakit/terrain/elevation_tiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "platform/gfx/vector_paths.h"
#include "platform/port/simd.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/terrain/dem_file.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_grid.h"
#include "terrakit/tiles/tile_requests.h"

namespace terrakit {
namespace {

constexpr double kTerrainPi = 3.14159265;
constexpr double kElevationTileFeetPerMetre = 3.28084;
constexpr double kDegreeKeyFactor = 100000;
constexpr int32_t kGetterNoData = -2;
constexpr int32_t kTerrainSetStep = 2;
constexpr int32_t kLastReliefSourceSet = 2379;
constexpr double kUsViewSouth = 24, kUsViewWest = -125, kUsViewEast = -64;

std::atomic<ElevationTileGetter> tileGetter{nullptr};
std::atomic<int32_t> viewElevationSet{kFirstTerrainTileSet};

bool isTerrainSet(int32_t set) { return set >= kFirstTerrainTileSet && set <= kLastTerrainTileSet; }

const TileSetInfo& setInfo(int32_t set) { return tileSetCatalog[static_cast<size_t>(set)]; }

// The Mercator grid of the terrain tiles ends at this latitude; beyond it (and at the poles, where
// the projection is infinite) a position is taken at the edge.
constexpr double kTerrainLastLatitude = 85.0511287798;

double terrainY(double lat)
{
    lat = std::clamp(lat, -kTerrainLastLatitude, kTerrainLastLatitude);
    const double phi = lat * kTerrainPi / 180;
    return std::log(std::tan(phi) + 1 / std::cos(phi)) * 180 / kTerrainPi;
}

// The samples of one elevation buffer, read as whole metres with the index clamped to the tile.
class ElevationSamples {
public:
    ElevationSamples(bool terrain, const uint8_t* data, bool image) : terrain_(terrain), image_(image), data_(data) { }
    int edge() const { return terrain_ ? kTerrainTileSamples : kDegreeTileSamples; }
    [[gnu::always_inline]] float at(int row, int column) const
    {
        row = std::clamp(row, 0, edge() - 1);
        column = std::clamp(column, 0, edge() - 1);
        return atIndex(static_cast<size_t>(row) * static_cast<size_t>(edge()) + static_cast<size_t>(column));
    }
    // Columns left..right of a row, those past the tile's edges read at the edge.
    void copyRow(int row, int left, int right, float* out) const
    {
        row = std::clamp(row, 0, edge() - 1);
        int x = left;
        for (; x <= right && x < 0; ++x)
            *out++ = at(row, x);
        // Inside the tile the kind of sample is settled once for the whole stretch.
        const int inside = std::min(right, edge() - 1);
        const size_t base = static_cast<size_t>(row) * static_cast<size_t>(edge());
        if (terrain_) {
            for (; x <= inside; ++x)
                *out++ = terrainSample(data_ + (base + static_cast<size_t>(x)) * 3);
        } else if (image_) {
            for (; x <= inside; ++x)
                *out++ = degreeSample(data_ + (base + static_cast<size_t>(x)) * 2, true);
        } else {
            for (; x <= inside; ++x)
                *out++ = degreeSample(data_ + (base + static_cast<size_t>(x)) * 2, false);
        }
        for (; x <= right; ++x)
            *out++ = at(row, x);
    }

private:
    // red x 256 + green + blue / 256 - 32768, truncated toward zero: the blue fraction moves a
    // negative whole number one up.
    [[gnu::always_inline]] static float terrainSample(const uint8_t* p)
    {
        const int whole = (p[0] << 8 | p[1]) - 32768;
        return static_cast<float>(whole < 0 && p[2] != 0 ? whole + 1 : whole);
    }
    [[gnu::always_inline]] static float degreeSample(const uint8_t* p, bool image)
    {
        return static_cast<float>(static_cast<int16_t>(image ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]));
    }
    [[gnu::always_inline]] float atIndex(size_t i) const
    {
        return terrain_ ? terrainSample(data_ + i * 3) : degreeSample(data_ + i * 2, image_);
    }
    bool terrain_;
    bool image_;
    const uint8_t* data_;
};

// The buffer holding the tile: its index, or -32766 / -32765. Expects the request-queue lock and
// poolLock held.
// The getter also reads tiles kept in the disk store, and asks for a download only while
// downloading is on: offline, the stored terrain must still reach the relief and the elevations.
int32_t findElevationTile(int32_t set, int32_t column, int32_t row, bool fetch)
{
    int32_t slot = -1;
    const ElevationTileGetter getter = tileGetter.load();
    if (fetch && getter)
        slot = getter(set, column, row);
    else
        slot = findDemBuffer(0, column, row, set);
    if (slot >= 0)
        return slot;
    return slot == kGetterNoData ? static_cast<int32_t>(kElevationVoid) : static_cast<int32_t>(kElevationPending);
}

bool queueingOn(bool allowQueueing) { return allowQueueing && downloadState().downloadingEnabled.load(); }

struct ShadeVector {
    double x, y, z;
};

ShadeVector normalised(ShadeVector v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? ShadeVector{v.x / length, v.y / length, v.z / length} : v;
}

// From the height differences across a sample, west to east and north to south.
ElevationNormal normalFromSlopes(float eastward, float southward)
{
    const ShadeVector n = normalised({eastward, southward, 0.5});
    return {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
}

ElevationNormal sampleNormal(const ElevationSamples& z, int y, int x)
{
    return normalFromSlopes(z.at(y, x + 1) - z.at(y, x - 1), z.at(y + 1, x) - z.at(y - 1, x));
}

// Whole-unit height differences below this, either way, have their normals looked up: the
// samples are whole metres (or feet), and most ground is gentle.
constexpr int kTabledSlope = 64;

const std::array<ElevationNormal, kTabledSlope * kTabledSlope>& tabledNormals()
{
    static const auto table = [] {
        std::array<ElevationNormal, kTabledSlope * kTabledSlope> normals{};
        for (int y = 0; y < kTabledSlope; ++y)
            for (int x = 0; x < kTabledSlope; ++x)
                normals[static_cast<size_t>(y * kTabledSlope + x)] =
                    normalFromSlopes(static_cast<float>(x), static_cast<float>(y));
        return normals;
    }();
    return table;
}

// normalFromSlopes, from the table where it holds the slopes: a difference's sign is that of
// its part of the normal, the rest of the working is the same either way.
ElevationNormal tabledNormalFromSlopes(const ElevationNormal* table, float eastward, float southward)
{
    const float x = std::fabs(eastward), y = std::fabs(southward);
    if (x < kTabledSlope && y < kTabledSlope) {
        const int column = static_cast<int>(x), row = static_cast<int>(y);
        if (static_cast<float>(column) == x && static_cast<float>(row) == y) {
            ElevationNormal n = table[row * kTabledSlope + column];
            n.x = std::copysign(n.x, eastward);
            n.y = std::copysign(n.y, southward);
            return n;
        }
    }
    return normalFromSlopes(eastward, southward);
}

const ShadeVector kShadeLight = normalised({0.75, 1, -0.001});

// One part of the normals of two samples, one on the sample row (upper) and one below it,
// blended with gy as the elevation's fraction: the first step of lightBetween, the same for
// every point of a row that reads the same two samples.
[[gnu::always_inline]] inline double verticalBlend(float upper, float lower, double gy)
{
    return gy * upper + (1 - gy) * lower;
}

// The light from the vertical blends left and right of a point, gx its fraction between them.
[[gnu::always_inline]] inline double lightFromBlends(const double (&left)[3], const double (&right)[3], double gx)
{
    double part[3];
    for (int axis = 0; axis < 3; ++axis)
        part[axis] = static_cast<float>((1 - gx) * left[axis] + gx * right[axis]);
    const ShadeVector n = normalised({part[0], part[1], part[2]});
    const double v = n.x * kShadeLight.x + n.y * kShadeLight.y + n.z * kShadeLight.z;
    if (v < 0)
        return 0;
    return v > 1 ? 255 : 255 * v;
}

// The light between four sample normals: a and cc on the sample row, b and e below them; gx and
// gy as the elevation's fractions.
double lightBetween(const ElevationNormal& a, const ElevationNormal& b, const ElevationNormal& cc,
    const ElevationNormal& e, double gx, double gy)
{
    const double left[3] = {verticalBlend(a.x, b.x, gy), verticalBlend(a.y, b.y, gy), verticalBlend(a.z, b.z, gy)};
    const double right[3] = {verticalBlend(cc.x, e.x, gy), verticalBlend(cc.y, e.y, gy), verticalBlend(cc.z, e.z, gy)};
    return lightFromBlends(left, right, gx);
}

// The lights of the points of a run of a row: blends holds the vertical blends of the run's
// sample columns, each part in an array of its own, and point k reads columns at[k] and
// at[k] + 1 of them with the fraction gx[k]. Every form below gives lightFromBlends's answer,
// with the same operations in the same order.
struct ShadeRun {
    const double* blends[3];
    const int* at;
    const double* gx;
    size_t count;
    double* out;
};

void portableLights(const ShadeRun& run, size_t k)
{
    for (; k < run.count; ++k) {
        const auto x = static_cast<size_t>(run.at[k]);
        const double left[3] = {run.blends[0][x], run.blends[1][x], run.blends[2][x]};
        const double right[3] = {run.blends[0][x + 1], run.blends[1][x + 1], run.blends[2][x + 1]};
        run.out[k] = lightFromBlends(left, right, run.gx[k]);
    }
}

std::atomic<bool> portableShadingOnly{false};

#if MW_USE_SSE2()
void sse2Lights(const ShadeRun& run)
{
    const __m128d one = _mm_set1_pd(1), zero = _mm_setzero_pd(), full = _mm_set1_pd(255);
    const __m128d lightX = _mm_set1_pd(kShadeLight.x), lightY = _mm_set1_pd(kShadeLight.y),
                  lightZ = _mm_set1_pd(kShadeLight.z);
    size_t k = 0;
    for (; k + 2 <= run.count; k += 2) {
        const __m128d x = _mm_loadu_pd(run.gx + k);
        const __m128d notX = _mm_sub_pd(one, x);
        const auto first = static_cast<size_t>(run.at[k]), second = static_cast<size_t>(run.at[k + 1]);
        // Each load holds one point's left and right blend.
        auto part = [&](int axis) {
            const __m128d p = _mm_loadu_pd(run.blends[axis] + first), q = _mm_loadu_pd(run.blends[axis] + second);
            const __m128d mixed =
                _mm_add_pd(_mm_mul_pd(notX, _mm_unpacklo_pd(p, q)), _mm_mul_pd(x, _mm_unpackhi_pd(p, q)));
            return _mm_cvtps_pd(_mm_cvtpd_ps(mixed));
        };
        __m128d nx = part(0), ny = part(1), nz = part(2);
        const __m128d length =
            _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, nx), _mm_mul_pd(ny, ny)), _mm_mul_pd(nz, nz)));
        const __m128d positive = _mm_cmpgt_pd(length, zero);
        auto unit = [&](__m128d v) {
            return _mm_or_pd(_mm_and_pd(positive, _mm_div_pd(v, length)), _mm_andnot_pd(positive, v));
        };
        nx = unit(nx);
        ny = unit(ny);
        nz = unit(nz);
        const __m128d v =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, lightX), _mm_mul_pd(ny, lightY)), _mm_mul_pd(nz, lightZ));
        const __m128d above = _mm_cmpgt_pd(v, one), below = _mm_cmplt_pd(v, zero);
        __m128d light = _mm_mul_pd(full, v);
        light = _mm_or_pd(_mm_and_pd(above, full), _mm_andnot_pd(above, light));
        light = _mm_andnot_pd(below, light);
        _mm_storeu_pd(run.out + k, light);
    }
    portableLights(run, k);
}
#endif

#if MW_HAVE_AVX2_PATHS()
// One part of the normals of points k .. k + 3, each blended between its left and right.
// Points k and k + 2 are loaded into the low lane, k + 1 and k + 3 into the high, each as left,
// right.
[[gnu::target("avx2")]] inline __m256d reliefPartFour(const double* b, const int* at, __m256d x, __m256d notX)
{
    const __m256d p = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(b + at[0])), _mm_loadu_pd(b + at[2]), 1);
    const __m256d q = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(b + at[1])), _mm_loadu_pd(b + at[3]), 1);
    const __m256d mixed =
        _mm256_add_pd(_mm256_mul_pd(notX, _mm256_unpacklo_pd(p, q)), _mm256_mul_pd(x, _mm256_unpackhi_pd(p, q)));
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(mixed));
}

[[gnu::target("avx2")]] inline __m256d reliefUnitFour(__m256d v, __m256d length, __m256d positive)
{
    return _mm256_or_pd(_mm256_and_pd(positive, _mm256_div_pd(v, length)), _mm256_andnot_pd(positive, v));
}

// sse2Lights four points at a time. Only AVX2 is asked of the compiler, not FMA, so that no
// multiply and add are fused into one rounding.
[[gnu::target("avx2")]] void avx2Lights(const ShadeRun& run)
{
    const __m256d one = _mm256_set1_pd(1), zero = _mm256_setzero_pd(), full = _mm256_set1_pd(255);
    const __m256d lightX = _mm256_set1_pd(kShadeLight.x), lightY = _mm256_set1_pd(kShadeLight.y),
                  lightZ = _mm256_set1_pd(kShadeLight.z);
    size_t k = 0;
    for (; k + 4 <= run.count; k += 4) {
        const __m256d x = _mm256_loadu_pd(run.gx + k);
        const __m256d notX = _mm256_sub_pd(one, x);
        const int* at = run.at + k;
        __m256d nx = reliefPartFour(run.blends[0], at, x, notX);
        __m256d ny = reliefPartFour(run.blends[1], at, x, notX);
        __m256d nz = reliefPartFour(run.blends[2], at, x, notX);
        const __m256d length = _mm256_sqrt_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(nx, nx), _mm256_mul_pd(ny, ny)), _mm256_mul_pd(nz, nz)));
        const __m256d positive = _mm256_cmp_pd(length, zero, _CMP_GT_OS);
        nx = reliefUnitFour(nx, length, positive);
        ny = reliefUnitFour(ny, length, positive);
        nz = reliefUnitFour(nz, length, positive);
        const __m256d v = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(nx, lightX), _mm256_mul_pd(ny, lightY)), _mm256_mul_pd(nz, lightZ));
        const __m256d above = _mm256_cmp_pd(v, one, _CMP_GT_OS), below = _mm256_cmp_pd(v, zero, _CMP_LT_OS);
        __m256d light = _mm256_mul_pd(full, v);
        light = _mm256_or_pd(_mm256_and_pd(above, full), _mm256_andnot_pd(above, light));
        light = _mm256_andnot_pd(below, light);
        _mm256_storeu_pd(run.out + k, light);
    }
    _mm256_zeroupper(); // as at the end of the relief colours
    portableLights(run, k);
}
#endif

void shadeRunLights(const ShadeRun& run)
{
    if (portableShadingOnly.load(std::memory_order_relaxed))
        return portableLights(run, 0);
#if MW_HAVE_AVX2_PATHS()
    if (gfx::avx2Paths())
        return avx2Lights(run);
#endif
#if MW_USE_SSE2()
    sse2Lights(run);
#else
    portableLights(run, 0);
#endif
}

// Between a sample (upper) and the one below it, fy as the point's fraction: the first step of
// elevationBetween, the same for every point of a row between two sample columns.
[[gnu::always_inline]] inline double elevationDown(double upper, double lower, double fy)
{
    return (1 - fy) * lower + fy * upper;
}

// Between the blends down two neighbouring sample columns, fx as the point's fraction.
[[gnu::always_inline]] inline float elevationAcross(double left, double right, double fx, bool feet)
{
    const auto result = static_cast<float>(left * (1 - fx) + fx * right);
    return feet ? static_cast<float>(result / kElevationTileFeetPerMetre) : result;
}

// a and b on the sample row, d and e below them.
[[gnu::always_inline]] inline float elevationBetween(
    double a, double b, double d, double e, double fx, double fy, bool feet)
{
    return elevationAcross(elevationDown(a, d, fy), elevationDown(b, e, fy), fx, feet);
}

} // namespace

void setElevationTileGetter(ElevationTileGetter getter) { tileGetter = getter; }

int32_t elevationTileSet() { return viewElevationSet.load(); }

void setElevationTileSet(int32_t tileSet) { viewElevationSet = tileSet; }

float getTileElevation(int32_t tileSet, bool allowQueueing, double lat, double lon)
{
    if (!isElevationTileSet(tileSet))
        return kNoElevationData;
    const ElevationRowSpot row = elevationRowSpot(tileSet, lat);
    const ElevationColumnSpot column = elevationColumnSpot(tileSet, lon);
    const bool queue = queueingOn(allowQueueing);
    float result = 0;
    {
        EngineGuard queueGuard(requestQueueLock);
        EngineGuard poolGuard(poolLock);
        ElevationTileCursor cursor(tileSet, allowQueueing);
        result = cursor.elevation(row, column);
    }
    if (queue)
        wakeDownloadThreads();
    return result;
}

float getViewTileElevation(bool allowQueueing, double lat, double lon)
{
    return getTileElevation(elevationTileSet(), allowQueueing, lat, lon);
}

int32_t reliefSourceSet(double pixelDegrees)
{
    for (int32_t set = kFirstTerrainTileSet; set <= kLastReliefSourceSet; set += kTerrainSetStep) {
        if (setInfo(set).pixelDegrees > pixelDegrees)
            return set;
    }
    return kLastReliefSourceSet;
}

int32_t requestViewElevationTiles(const ElevationViewBox& box)
{
    const int32_t set = reliefSourceSet(2 * box.degreesPerPixel);
    setElevationTileSet(set);
    const bool queue = queueingOn(true);
    const double d = setInfo(set).tileDegrees;
    int64_t count = 0, present = 0;
    {
        EngineGuard queueGuard(requestQueueLock);
        EngineGuard poolGuard(poolLock);
        auto ensure = [&](int32_t column, int32_t row) {
            ++count;
            present += findElevationTile(set, column, row, true) >= 0;
        };
        const auto west = static_cast<int64_t>(std::floor((box.west + 180) / d));
        const auto east = static_cast<int64_t>(std::floor((box.east + 180) / d));
        if (isTerrainSet(set)) {
            const auto top = static_cast<int64_t>(std::trunc((180 - terrainY(box.north)) / d));
            const auto bottom = static_cast<int64_t>(std::trunc((180 - terrainY(box.south)) / d));
            for (int64_t c = west; c <= east; ++c)
                for (int64_t r = bottom; r >= top; --r)
                    ensure(static_cast<int32_t>(c), static_cast<int32_t>(r));
        }
    }
    if (queue)
        wakeDownloadThreads();
    if (present == count)
        return 0;
    return present == 0 ? -1 : -static_cast<int32_t>(present * 100 / count);
}

double hillshadeOn(int32_t tileSet, double lat, double lon)
{
    if (!isElevationTileSet(tileSet))
        return kElevationPending;
    const ElevationRowSpot row = elevationRowSpot(tileSet, lat);
    const ElevationColumnSpot column = elevationColumnSpot(tileSet, lon);
    EngineGuard queueGuard(requestQueueLock);
    EngineGuard poolGuard(poolLock);
    ElevationTileCursor cursor(tileSet, false);
    return cursor.shade(row, column);
}

double Hillshade(double lat, double lon) { return hillshadeOn(elevationTileSet(), lat, lon); }

bool viewInUnitedStates(double centerLat, double centerLon)
{
    return centerLat >= kUsViewSouth && centerLon >= kUsViewWest && centerLon <= kUsViewEast;
}

ElevationRowSpot elevationRowSpot(int32_t tileSet, double lat)
{
    const TileSetInfo& info = setInfo(tileSet);
    const double d = info.tileDegrees, pd = info.pixelDegrees;
    ElevationRowSpot s;
    if (isTerrainSet(tileSet)) {
        const double q = (180 - terrainY(lat)) / d;
        s.tileRow = static_cast<int32_t>(std::trunc(q));
        s.sampleRow = static_cast<int>(std::trunc((q - std::floor(q)) * kTerrainTileSamples));
        s.shadeRow = s.sampleRow;
        // The fraction counts from a degree-grid edge, also for these tiles.
        s.fy = std::fmod(lat - (std::floor((lat - 90) / d) * d + 90), pd) / pd;
        return s;
    }
    const double origin = isUsElevationTileSet(tileSet) ? 50 : 90;
    const double south = std::floor((lat - origin) / d) * d + origin;
    s.tileRow = static_cast<int32_t>(std::trunc(south / d * kDegreeKeyFactor));
    s.sampleRow = static_cast<int>(std::trunc(kDegreeTileSamples - (lat - south) / pd));
    s.shadeRow = static_cast<int>(std::trunc(kDegreeTileSamples - 1 - (lat - south) / pd));
    s.fy = std::fmod(lat - south, pd) / pd;
    return s;
}

ElevationColumnSpot elevationColumnSpot(int32_t tileSet, double lon)
{
    const TileSetInfo& info = setInfo(tileSet);
    const double d = info.tileDegrees, pd = info.pixelDegrees;
    ElevationColumnSpot s;
    double dx = 0;
    if (isTerrainSet(tileSet)) {
        s.tileColumn = static_cast<int32_t>(std::floor((lon + 180) / d));
        dx = lon - (s.tileColumn * d - 180);
    } else {
        const double origin = isUsElevationTileSet(tileSet) ? -125 : -180;
        const double west = std::floor((lon - origin) / d) * d + origin;
        s.tileColumn = static_cast<int32_t>(std::trunc(west / d * kDegreeKeyFactor));
        dx = lon - west;
    }
    s.sampleColumn = static_cast<int>(std::trunc(dx / pd));
    s.fx = std::fmod(dx, pd) / pd;
    return s;
}

ElevationTileCursor::ElevationTileCursor(int32_t tileSet, bool allowQueueing)
    : set_(tileSet), fetch_(allowQueueing), terrain_(isTerrainSet(tileSet)),
      edge_(terrain_ ? kTerrainTileSamples : kDegreeTileSamples)
{
}

int32_t ElevationTileCursor::slotFor(int32_t tileColumn, int32_t tileRow)
{
    if (tileColumn == lastColumn_ && tileRow == lastRow_)
        return lastSlot_;
    const int32_t slot = findElevationTile(set_, tileColumn, tileRow, fetch_);
    queuedAny_ = queuedAny_ || slot == static_cast<int32_t>(kElevationPending);
    if (slot != lastSlot_)
        currentNormals_ = nullptr;
    lastColumn_ = tileColumn;
    lastRow_ = tileRow;
    lastSlot_ = slot;
    if (slot >= 0) {
        data_ = demBuffer(slot);
        image_ = demBufferFlag(slot) != 0;
        if (!data_)
            lastSlot_ = static_cast<int32_t>(kElevationPending);
    }
    return lastSlot_;
}

float ElevationTileCursor::elevation(const ElevationRowSpot& row, const ElevationColumnSpot& column)
{
    const int32_t slot = slotFor(column.tileColumn, row.tileRow);
    if (slot < 0)
        return static_cast<float>(slot);
    const ElevationSamples z(terrain_, data_, image_);
    const int r = row.sampleRow, c = column.sampleColumn;
    return elevationBetween(z.at(r, c), z.at(r, c + 1), z.at(r + 1, c), z.at(r + 1, c + 1), column.fx, row.fy,
        isUsElevationTileSet(set_) && image_);
}

ElevationTileCursor::Normal ElevationTileCursor::normalAt(int row, int column)
{
    if (row < 0 || row >= edge_ || column < 0 || column >= edge_)
        return sampleNormal(ElevationSamples(terrain_, data_, image_), row, column);
    const size_t i = static_cast<size_t>(row) * static_cast<size_t>(edge_) + static_cast<size_t>(column);
    if (!currentNormals_) {
        for (TileNormals& t : tileNormals_)
            if (t.slot == lastSlot_)
                currentNormals_ = &t;
        if (!currentNormals_) {
            TileNormals& t = tileNormals_.emplace_back();
            t.slot = lastSlot_;
            const size_t samples = static_cast<size_t>(edge_) * static_cast<size_t>(edge_);
            t.normals.reset(new Normal[samples]);
            t.known.assign(samples, 0);
            currentNormals_ = &t;
        }
    }
    TileNormals& t = *currentNormals_;
    if (!t.known[i]) {
        t.normals[i] = sampleNormal(ElevationSamples(terrain_, data_, image_), row, column);
        t.known[i] = 1;
    }
    return t.normals[i];
}

double ElevationTileCursor::shade(const ElevationRowSpot& row, const ElevationColumnSpot& column)
{
    const int32_t slot = slotFor(column.tileColumn, row.tileRow);
    if (slot < 0)
        return slot;
    const int r = row.shadeRow, c = column.sampleColumn;
    return lightBetween(
        normalAt(r, c), normalAt(r + 1, c), normalAt(r, c + 1), normalAt(r + 1, c + 1), column.fx, row.fy);
}

namespace {

// The range of sample rows (or columns) one tile row (or column) of a grid reads.
struct ElevationSampleSpan {
    int32_t key = 0;
    int low = INT_MAX, high = INT_MIN;           // of the elevations' sample row or column
    int shadeLow = INT_MAX, shadeHigh = INT_MIN; // of the shading's
    void include(int sample, int shadeSample)
    {
        low = std::min(low, sample);
        high = std::max(high, sample);
        shadeLow = std::min(shadeLow, shadeSample);
        shadeHigh = std::max(shadeHigh, shadeSample);
    }
};

// The index of the span of key, added at the end when new: the order in which the points first
// reach the tiles is the order in which missing ones are asked for.
size_t elevationSpanOf(std::vector<ElevationSampleSpan>& spans, int32_t key)
{
    for (size_t i = spans.size(); i-- > 0;)
        if (spans[i].key == key)
            return i;
    spans.push_back({key});
    return spans.size() - 1;
}

} // namespace

ElevationTileGrid::ElevationTileGrid(int32_t tileSet, bool allowQueueing, const std::vector<ElevationRowSpot>& rows,
    const std::vector<ElevationColumnSpot>& columns, bool shading)
{
    assign(tileSet, allowQueueing, rows, columns, shading);
}

void ElevationTileGrid::assign(int32_t tileSet, bool allowQueueing, const std::vector<ElevationRowSpot>& rows,
    const std::vector<ElevationColumnSpot>& columns, bool shading)
{
    rows_ = rows;
    columns_ = columns;
    runs_.clear();
    queuedAny_ = false;
    std::vector<ElevationSampleSpan> tileRows, tileColumns;
    rowTile_.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        rowTile_[i] = elevationSpanOf(tileRows, rows[i].tileRow);
        tileRows[rowTile_[i]].include(rows[i].sampleRow, rows[i].shadeRow);
    }
    for (size_t j = 0; j < columns.size(); ++j) {
        const size_t tile = elevationSpanOf(tileColumns, columns[j].tileColumn);
        tileColumns[tile].include(columns[j].sampleColumn, columns[j].sampleColumn);
        if (runs_.empty() || runs_.back().tile != tile)
            runs_.push_back({j, j, tile});
        runs_.back().end = j + 1;
    }
    tileColumns_ = tileColumns.size();
    windows_.resize(tileRows.size() * tileColumns_);
    if (windows_.empty())
        return;

    const bool terrain = isTerrainSet(tileSet);
    {
        EngineGuard queueGuard(requestQueueLock);
        EngineGuard poolGuard(poolLock);
        for (size_t r = 0; r < tileRows.size(); ++r) {
            for (size_t c = 0; c < tileColumns_; ++c) {
                Window& w = windows_[r * tileColumns_ + c];
                w.feet = false;
                w.top = w.left = w.width = w.normalLeft = w.normalWidth = 0;
                const ElevationSampleSpan& across = tileColumns[c];
                const ElevationSampleSpan& down = tileRows[r];
                w.answer = findElevationTile(tileSet, across.key, down.key, allowQueueing);
                queuedAny_ = queuedAny_ || w.answer == static_cast<int32_t>(kElevationPending);
                if (w.answer < 0)
                    continue;
                const uint8_t* data = demBuffer(w.answer);
                if (!data) {
                    w.answer = static_cast<int32_t>(kElevationPending);
                    continue;
                }
                const bool image = demBufferFlag(w.answer) != 0;
                w.feet = isUsElevationTileSet(tileSet) && image;
                // The elevations read a sample and the next ones; a normal reads one more each way.
                w.top = shading ? std::min(down.low, down.shadeLow - 1) : down.low;
                const int bottom = shading ? std::max(down.high + 1, down.shadeHigh + 2) : down.high + 1;
                w.left = shading ? across.low - 1 : across.low;
                const int right = shading ? across.high + 2 : across.high + 1;
                w.width = right - w.left + 1;
                w.heights.resize(static_cast<size_t>(w.width) * static_cast<size_t>(bottom - w.top + 1));
                const ElevationSamples z(terrain, data, image);
                for (int y = w.top; y <= bottom; ++y)
                    z.copyRow(y, w.left, right, w.heights.data() + static_cast<ptrdiff_t>(y - w.top) * w.width);
            }
        }
    }
    if (!shading)
        return;
    for (size_t r = 0; r < tileRows.size(); ++r) {
        for (size_t c = 0; c < tileColumns_; ++c) {
            Window& w = windows_[r * tileColumns_ + c];
            w.normalLeft = tileColumns[c].shadeLow;
            w.normalWidth = tileColumns[c].shadeHigh + 1 - w.normalLeft + 1;
        }
    }
    shadeColumns_.resize(columns.size());
    fx_.resize(columns.size());
    for (const ColumnRun& run : runs_) {
        for (size_t j = run.begin; j < run.end; ++j) {
            shadeColumns_[j] = columns[j].sampleColumn - tileColumns[run.tile].shadeLow;
            fx_[j] = columns[j].fx;
        }
    }
}

void ElevationTileGrid::rowElevations(size_t row, float* out) const
{
    const ElevationRowSpot& s = rows_[row];
    for (const ColumnRun& run : runs_) {
        const Window& w = window(row, run);
        if (w.answer < 0) {
            std::fill(out + run.begin, out + run.end, static_cast<float>(w.answer));
            continue;
        }
        const float* upper = w.heights.data() + static_cast<ptrdiff_t>(s.sampleRow - w.top) * w.width;
        const float* lower = upper + w.width;
        // The blends down are shared by the points between two sample columns, so they are
        // worked out once per column.
        thread_local std::vector<double> down;
        const auto width = static_cast<size_t>(w.width);
        if (down.size() < width)
            down.resize(width);
        for (size_t x = 0; x < width; ++x)
            down[x] = elevationDown(upper[x], lower[x], s.fy);
        for (size_t j = run.begin; j < run.end; ++j) {
            const ElevationColumnSpot& c = columns_[j];
            const auto x = static_cast<size_t>(c.sampleColumn - w.left);
            out[j] = elevationAcross(down[x], down[x + 1], c.fx, w.feet);
        }
    }
}

ElevationTileGrid::ShadeReader::ShadeReader(const ElevationTileGrid& grid)
    : grid_(grid), normalRows_(2 * grid.tileColumns_)
{
}

void ElevationTileGrid::ShadeReader::fill(NormalRow& row, size_t window, int sampleRow) const
{
    const ElevationNormal* table = tabledNormals().data();
    const Window& w = grid_.windows_[window];
    row.window = window;
    row.sampleRow = sampleRow;
    row.normals.resize(static_cast<size_t>(w.normalWidth));
    const auto width = static_cast<ptrdiff_t>(w.width);
    const float* h = w.heights.data() + static_cast<ptrdiff_t>(sampleRow - w.top) * width + (w.normalLeft - w.left);
    for (ElevationNormal& n : row.normals) {
        n = tabledNormalFromSlopes(table, h[1] - h[-1], h[width] - h[-width]);
        ++h;
    }
}

void ElevationTileGrid::ShadeReader::rowShades(size_t row, double* out)
{
    const ElevationRowSpot& s = grid_.rows_[row];
    for (const ColumnRun& run : grid_.runs_) {
        const size_t index = grid_.windowIndex(row, run);
        const Window& w = grid_.windows_[index];
        if (w.answer < 0) {
            std::fill(out + run.begin, out + run.end, static_cast<double>(w.answer));
            continue;
        }
        NormalRow* kept = &normalRows_[2 * run.tile];
        if (kept[0].window != index || kept[0].sampleRow != s.shadeRow) {
            if (kept[1].window == index && kept[1].sampleRow == s.shadeRow)
                std::swap(kept[0], kept[1]);
            else
                fill(kept[0], index, s.shadeRow);
        }
        if (kept[1].window != index || kept[1].sampleRow != s.shadeRow + 1)
            fill(kept[1], index, s.shadeRow + 1);
        // The vertical half of the blend is the same for every point between two sample
        // columns, so it is worked out once per column.
        const auto width = static_cast<size_t>(w.normalWidth);
        if (blends_.size() < 3 * width)
            blends_.resize(3 * width);
        double* blendX = blends_.data();
        double* blendY = blendX + width;
        double* blendZ = blendY + width;
        const ElevationNormal* upper = kept[0].normals.data();
        const ElevationNormal* lower = kept[1].normals.data();
        for (size_t x = 0; x < width; ++x) {
            blendX[x] = verticalBlend(upper[x].x, lower[x].x, s.fy);
            blendY[x] = verticalBlend(upper[x].y, lower[x].y, s.fy);
            blendZ[x] = verticalBlend(upper[x].z, lower[x].z, s.fy);
        }
        shadeRunLights({{blendX, blendY, blendZ}, grid_.shadeColumns_.data() + run.begin, grid_.fx_.data() + run.begin,
            run.end - run.begin, out + run.begin});
    }
}

bool portableReliefPathsOnly() { return portableShadingOnly.load(std::memory_order_relaxed); }

#ifdef MW_TEST_HOOKS
void usePortableReliefPathsOnly(bool portable) { portableShadingOnly = portable; }
#endif

} // namespace terrakit
