#pragma once
// The vertex grid of the 3-D model (and of the 2-D view's relief mesh), as the scene draws it
// and the elevation query reads it.
//
// The grid is built aside and published whole, so a reader never sees a half-filled grid. The
// published grid is guarded by modelGridLock(), taken after every engine lock; nothing else is
// taken under it.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/gfx/math.h"

namespace terrakit {

inline constexpr float kModelNoData = -32766.0f;
// The lowest elevation before any value widened it, and the highest.
inline constexpr float kModelMinUnset = 2147483648.0f;
inline constexpr float kModelMaxUnset = -99999.0f;

struct ModelVertex {
    double easting = 0, northing = 0;
    // True metres: the views exaggerate only when they draw.
    double elevation = 0;
    // Filled only for elevations read from elevation tiles.
    double latitude = 0, longitude = 0;
    // False where no source had an elevation and the vertex holds one only for drawing.
    bool measured = true;
};

// Rows run from north to south, columns from west to east.
struct ModelGrid {
    int columns = 0, rows = 0;
    // The zone every easting is expressed in (the view's).
    int zone = 0;
    double cellWidth = 0, cellHeight = 0;
    double cellWidthDegrees = 0, cellHeightDegrees = 0;
    float minElevation = kModelMinUnset, maxElevation = kModelMaxUnset;
    std::vector<ModelVertex> vertices;
    std::vector<gfx::Vec3> normals;

    bool empty() const { return vertices.empty(); }
    // At least one whole cell with a size: what a lookup inside the grid needs.
    bool hasCells() const { return !empty() && columns >= 2 && rows >= 2 && cellWidth > 0 && cellHeight > 0; }
    // Sizes both arrays for columns x rows, reusing them when they have that size already.
    void allocate(int columnCount, int rowCount);
    ModelVertex& at(int row, int column) { return vertices[static_cast<size_t>(row) * columns + column]; }
    const ModelVertex& at(int row, int column) const { return vertices[static_cast<size_t>(row) * columns + column]; }
    void widenRange(float e)
    {
        if (e < minElevation)
            minElevation = e;
        if (e > maxElevation)
            maxElevation = e;
    }
};

// Slopes from the left/right and upper/lower neighbours (the vertex itself at the edges), of the
// true heights: the views draw an exaggeration through their world transform, which turns the
// normals with it.
void computeModelNormals(ModelGrid& grid);

// Bilinear elevation inside the grid; -32766 outside it, on its outer edge, or in a cell with a
// vertex no source measured.
float gridElevationAt(const ModelGrid& grid, double easting, double northing);

// The height of the surface the scenes draw over the grid, at a point inside it (its edges
// included): each cell as its two triangles, split along the diagonal from its south-west to its
// north-east corner, every vertex at the elevation it holds. None outside the grid.
std::optional<double> drawnSurfaceHeight(const ModelGrid& grid, double easting, double northing);

std::recursive_mutex& modelGridLock();
// Guarded by modelGridLock.
ModelGrid& publishedModelGrid();
// Replaces the published grid; every publish changes modelGridGeneration.
void publishModelGrid(ModelGrid&& grid);
// free3dGrid: the published grid is emptied.
void free3dGrid();
// free3dGrid and the elevation query leaves the grid alone.
void discard3dGrid();
uint64_t modelGridGeneration();

// The published grid's elevation at a UTM point (the easting re-expressed in the grid's zone
// when the point's zone differs); none while no grid is published.
std::optional<float> modelGridElevation(double easting, double northing, uint8_t zone);

} // namespace terrakit
