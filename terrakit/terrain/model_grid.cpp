/*
 * Holds the one elevation grid that the 3-D model and elevation lookups share, and answers height
 * questions about any grid passed in. A finished grid is moved into the shared slot under a
 * recursive lock, which also advances a counter that can be read without the lock. Lookups turn a
 * position into a cell by its distance from the first, north-west vertex, then blend that cell's
 * four corners or three of them.
 */
#include "terrakit/terrain/model_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "terrakit/model/geodesy.h"
#include "terrakit/terrain/dem_index.h"

namespace terrakit {
namespace {

ModelGrid grid3d;
std::atomic<uint64_t> gridGeneration{0};

float gridFloat(double v) { return static_cast<float>(v); }

} // namespace

void ModelGrid::allocate(int columnCount, int rowCount)
{
    columns = columnCount;
    rows = rowCount;
    // Negative counts become 0 here, since a cast to size_t would turn them into huge sizes. Zone,
    // cell size and elevation range keep their old values.
    const size_t n = static_cast<size_t>(std::max(0, columnCount)) * static_cast<size_t>(std::max(0, rowCount));
    vertices.assign(n, ModelVertex{});
    normals.assign(n, gfx::Vec3{});
}

void computeModelNormals(ModelGrid& g)
{
    g.normals.resize(g.vertices.size());
    for (int r = 0; r < g.rows; ++r) {
        // An edge row or column stands in for its missing neighbour, so the slope there spans one
        // cell instead of two.
        const int up = r > 0 ? r - 1 : r, down = r + 1 < g.rows ? r + 1 : r;
        for (int c = 0; c < g.columns; ++c) {
            const int left = c > 0 ? c - 1 : c, right = c + 1 < g.columns ? c + 1 : c;
            const ModelVertex& L = g.at(r, left);
            const ModelVertex& R = g.at(r, right);
            const ModelVertex& U = g.at(up, c);
            const ModelVertex& D = g.at(down, c);
            const double dx = R.easting - L.easting, dy = U.northing - D.northing;
            const double sx = dx != 0 ? (R.elevation - L.elevation) / dx : 0;
            const double sy = dy != 0 ? (U.elevation - D.elevation) / dy : 0;
            // With 0.5 as the upward part, a rise of 5 m over 10 m eastward gives (-0.5, 0, 0.5),
            // a lean of 45 degrees.
            gfx::Vec3 n{gridFloat(-sx), gridFloat(-sy), 0.5f};
            g.normals[static_cast<size_t>(r) * g.columns + c] = gfx::normalize(n);
        }
    }
}

float gridElevationAt(const ModelGrid& g, double e, double n)
{
    if (!g.hasCells())
        return kModelNoData;
    const ModelVertex& first = g.vertices.front();
    const ModelVertex& last = g.vertices.back();
    // Written as a negated test so that a NaN coordinate is rejected too.
    if (!(e > first.easting && e < last.easting && n < first.northing && n > last.northing))
        return kModelNoData;
    const double colF = std::floor((e - first.easting) / g.cellWidth);
    const double rowF = std::floor((first.northing - n) / g.cellHeight);
    // Rounding in the cell size can still put a point just inside the edge on the last row or
    // column, which has no cell beyond it.
    if (colF < 0 || rowF < 0 || colF >= g.columns - 1 || rowF >= g.rows - 1)
        return kModelNoData;
    const int col = static_cast<int>(colF), row = static_cast<int>(rowF);
    const ModelVertex& a = g.at(row, col);
    const ModelVertex& b = g.at(row, col + 1);
    const ModelVertex& c = g.at(row + 1, col);
    const ModelVertex& d = g.at(row + 1, col + 1);
    if (!(a.measured && b.measured && c.measured && d.measured))
        return kModelNoData;
    const double fy = (a.northing - n) / (a.northing - c.northing);
    const double left = fy * c.elevation + (1 - fy) * a.elevation;
    const double right = fy * d.elevation + (1 - fy) * b.elevation;
    const double fx = (e - a.easting) / (b.easting - a.easting);
    return static_cast<float>((1 - fx) * left + fx * right);
}

std::optional<double> drawnSurfaceHeight(const ModelGrid& g, double e, double n)
{
    if (!g.hasCells())
        return std::nullopt;
    const ModelVertex& first = g.vertices.front();
    const double colF = (e - first.easting) / g.cellWidth;
    const double rowF = (first.northing - n) / g.cellHeight;
    // Checked before the casts below, because converting NaN or an out-of-range double to int is
    // undefined.
    if (!(colF >= 0 && rowF >= 0 && colF <= g.columns - 1 && rowF <= g.rows - 1))
        return std::nullopt;
    // The last column and row belong to the cell before them.
    const int col = std::min(static_cast<int>(colF), g.columns - 2);
    const int row = std::min(static_cast<int>(rowF), g.rows - 2);
    const double east = colF - col, south = rowF - row;
    const double northWest = g.at(row, col).elevation, northEast = g.at(row, col + 1).elevation;
    const double southWest = g.at(row + 1, col).elevation, southEast = g.at(row + 1, col + 1).elevation;
    // Up to the diagonal the north-west triangle applies. With corners NW 10, NE 20, SW 30, SE 0,
    // the point 0.75 east and 0.75 south lies past it: 0 + 0.25 * 30 + 0.25 * 20 = 12.5, where a
    // bilinear blend gives 10.
    if (east + south <= 1)
        return northWest + east * (northEast - northWest) + south * (southWest - northWest);
    return southEast + (1 - east) * (southWest - southEast) + (1 - south) * (northEast - southEast);
}

std::recursive_mutex& modelGridLock()
{
    // Recursive, so a thread already holding it can still publish or look up.
    static std::recursive_mutex lock;
    return lock;
}

ModelGrid& publishedModelGrid() { return grid3d; }

void publishModelGrid(ModelGrid&& grid)
{
    std::lock_guard<std::recursive_mutex> lock(modelGridLock());
    grid3d = std::move(grid);
    // Raised after the move and under the lock, so whoever sees the new number and then locks
    // finds that grid or a later one.
    ++gridGeneration;
}

void free3dGrid() { publishModelGrid(ModelGrid{}); }

void discard3dGrid()
{
    free3dGrid();
    setUse3dGridForElevation(false);
}

uint64_t modelGridGeneration() { return gridGeneration.load(); }

std::optional<float> modelGridElevation(double easting, double northing, uint8_t zone)
{
    std::lock_guard<std::recursive_mutex> lock(modelGridLock());
    if (grid3d.empty())
        return std::nullopt;
    // A grid with zone 0 takes the easting unchanged.
    if (zone != grid3d.zone && grid3d.zone != 0)
        easting = shiftEastingToZone(northing, easting, zone, grid3d.zone);
    // A point outside a published grid yields kModelNoData, not an empty optional.
    return gridElevationAt(grid3d, easting, northing);
}

} // namespace terrakit
