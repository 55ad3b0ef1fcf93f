#pragma once
// Building the vertex grid of the 3-D model and of the 2-D view's relief mesh for a view, from
// the elevation query or from the elevation tiles. The view and every outside service reach the
// builder through ModelArea and ModelSources, so the builder runs on any thread and under test.
#include <cstdint>
#include <functional>

#include "terrakit/terrain/model_grid.h"

namespace terrakit {

// The rectangle of the view the model covers.
struct ModelArea {
    // Metres in `zone`: west and north are the view's origin, east and south lie a window away.
    double west = 0, north = 0, east = 0, south = 0;
    int zone = 0;
    int windowWidth = 0, windowHeight = 0;
    double metresPerPixel = 1;
    // A degree-gridded view takes its vertex positions from the degree box.
    bool degreeGridded = false;
    double northLat = 0, southLat = 0, westLon = 0, eastLon = 0;
    double degreesPerPixel = 0;
};

struct ModelSources {
    // GetElevation (easting, northing, zone, mode, -1).
    std::function<float(double easting, double northing, int zone, int mode)> query;
    // getViewTileElevation with queueing on.
    std::function<float(double lat, double lon)> tileElevation;
    // RequestViewElevationTiles: 0 when all tiles are there, else minus the share present.
    std::function<int()> requestTiles;
    std::function<bool()> downloading;
    // Cancel or engine stop.
    std::function<bool()> cancelled;
    std::function<void(float percent)> progress;
    std::function<void(int milliseconds)> sleep;
    std::function<double()> secondsNow;
    // The tiles did not come in time: tells the user.
    std::function<void()> tilesTimedOut;
    // The lowest elevation of the enabled tracks, for a model without any elevation.
    std::function<double()> lowestTrackElevation;
};

struct ModelBuildSettings {
    int numVertices = 40000;
    float unitSize = 4.0f;
    int interpolation = 2;
    bool forceNasa = true;
};

struct ModelGridSize {
    int columns = 0, rows = 0;
};

// Rows from the budget and the window's proportions; the budget falls in steps of 100 (not
// below 100) until a cell is at least unitSize high.
ModelGridSize sizeModelGrid(int budget, float unitSize, int windowWidth, int windowHeight, double metresPerPixel);

enum class ModelSource { Query, Tiles };

// The source a build takes for this area: the query when interpolating from tracks, or when
// tiles are not forced and the query answers at the north-west corner.
ModelSource chooseModelSource(const ModelArea& area, const ModelBuildSettings& settings, const ModelSources& sources);

// Fills `out` for the area. False when cancelled or when the elevation tiles did not come.
bool buildModelGrid(
    const ModelArea& area, const ModelBuildSettings& settings, const ModelSources& sources, ModelGrid& out);

// The relief mesh's vertex budget for a detail level (0 to 4; 4,000 for any other).
int reliefVertexBudget(int detail);

struct ReliefMeshSettings {
    int detail = 2;
    float unitSize = 4.0f;
    // Degrees per pixel of the view's elevation tile set.
    double tilePixelDegrees = 0;
};

// The relief mesh of the 2-D view: a lattice one cell beyond the view on every side, snapped so
// that a moving view keeps its vertices on the same ground points, with elevations from tiles.
// The grid keeps true heights (the elevation query reads it); the relief pass exaggerates them
// when it draws.
void buildReliefMesh(
    const ModelArea& area, const ReliefMeshSettings& settings, const ModelSources& sources, ModelGrid& out);

} // namespace terrakit
