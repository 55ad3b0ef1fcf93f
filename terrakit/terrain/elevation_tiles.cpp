#include "terrakit/terrain/elevation_tiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>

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

double terrainY(double lat)
{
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
        const size_t i = static_cast<size_t>(row) * static_cast<size_t>(edge()) + static_cast<size_t>(column);
        if (terrain_) {
            // red x 256 + green + blue / 256 - 32768, truncated toward zero: the blue fraction
            // moves a negative whole number one up.
            const uint8_t* p = data_ + i * 3;
            const int whole = (p[0] << 8 | p[1]) - 32768;
            return static_cast<float>(whole < 0 && p[2] != 0 ? whole + 1 : whole);
        }
        const uint8_t* p = data_ + i * 2;
        const auto v = static_cast<int16_t>(image_ ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
        return static_cast<float>(v);
    }

private:
    bool terrain_;
    bool image_;
    const uint8_t* data_;
};

// The buffer holding the tile: its index, or -32766 / -32765. Expects the request-queue lock and
// poolLock held.
int32_t findElevationTile(int32_t set, int32_t column, int32_t row, bool queue)
{
    int32_t slot = -1;
    const ElevationTileGetter getter = tileGetter.load();
    if (queue && getter)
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

ShadeVector sampleNormal(const ElevationSamples& z, int y, int x)
{
    return normalised({z.at(y, x + 1) - z.at(y, x - 1), z.at(y + 1, x) - z.at(y - 1, x), 0.5});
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
            present += findElevationTile(set, column, row, queue) >= 0;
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
    : set_(tileSet), queue_(queueingOn(allowQueueing)), terrain_(isTerrainSet(tileSet)),
      edge_(terrain_ ? kTerrainTileSamples : kDegreeTileSamples)
{
}

int32_t ElevationTileCursor::slotFor(int32_t tileColumn, int32_t tileRow)
{
    if (tileColumn == lastColumn_ && tileRow == lastRow_)
        return lastSlot_;
    const int32_t slot = findElevationTile(set_, tileColumn, tileRow, queue_);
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
    const double a = z.at(r, c), b = z.at(r, c + 1), d = z.at(r + 1, c), e = z.at(r + 1, c + 1);
    const double fy = row.fy, fx = column.fx;
    const auto result = static_cast<float>(((1 - fy) * d + fy * a) * (1 - fx) + fx * ((1 - fy) * e + fy * b));
    return isUsElevationTileSet(set_) && image_ ? static_cast<float>(result / kElevationTileFeetPerMetre) : result;
}

ElevationTileCursor::Normal ElevationTileCursor::normalAt(int row, int column)
{
    if (row < 0 || row >= edge_ || column < 0 || column >= edge_) {
        const ShadeVector n = sampleNormal(ElevationSamples(terrain_, data_, image_), row, column);
        return {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
    }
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
        const ShadeVector n = sampleNormal(ElevationSamples(terrain_, data_, image_), row, column);
        t.normals[i] = {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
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
    const Normal a = normalAt(r, c), b = normalAt(r + 1, c), cc = normalAt(r, c + 1), e = normalAt(r + 1, c + 1);
    const double gx = column.fx, gy = row.fy;
    auto blend = [&](float Normal::*axis) {
        return static_cast<float>(
            (1 - gx) * (gy * a.*axis + (1 - gy) * b.*axis) + gx * (gy * cc.*axis + (1 - gy) * e.*axis));
    };
    const ShadeVector n = normalised({blend(&Normal::x), blend(&Normal::y), blend(&Normal::z)});
    static const ShadeVector light = normalised({0.75, 1, -0.001});
    const double v = n.x * light.x + n.y * light.y + n.z * light.z;
    if (v < 0)
        return 0;
    return v > 1 ? 255 : 255 * v;
}

} // namespace terrakit
