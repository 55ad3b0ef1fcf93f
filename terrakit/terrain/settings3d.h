#pragma once
// What the host sets for the 3-D view. The scene reads it when it is next built; the texture
// ratio also sizes the map texture draped over it.
//
// Written on the UI thread under sceneLock, which every reader holds.
#include <cstdint>

namespace terrakit {

struct Settings3d {
    int32_t numVertices = 200;
    float unitSize = 1.0f;
    bool invertMouse = false;
    // Elevation interpolation of DEM queries: 0 bilinear, 1 cubic B-spline, 2 Lagrange cubic,
    // 3 inverse distance of the loaded track points.
    int16_t interpolation = 0;
    float verticalExag = 1.0f;
    bool showTracks = true, showWayPoints = true;
    // Elevations come from the downloaded elevation tiles instead of the local DEM files.
    int16_t forceNasa = 0;
    float textureRatio = 1.0f;
    int16_t showBall = 0, showTransition = 0;
};

extern Settings3d settings3d;

// forceNasa as last applied, for the elevation query, which runs on any thread without sceneLock.
bool elevationsForcedFromTiles();

void apply3dSettings(int16_t forceNasa, int32_t numVertices, float unitSize, bool invertMouse, int16_t interpolation,
    float verticalExag, bool showTracks, bool showWayPoints, float textureRatio, int16_t showBall,
    int16_t showTransition);

} // namespace terrakit
