#pragma once
// What the host sets for the 3-D view. The scene reads it when it is next built; the texture
// ratio also sizes the map texture draped over it.
//
// Written on the UI thread under sceneLock, which every reader holds.
#include <cstdint>

namespace terrakit {

// The engine's values until the host first sets its own.
struct Settings3d {
    int32_t numVertices = 40000;
    float unitSize = 4.0f; // smallest cell height, metres
    bool invertMouse = true;
    // Elevation interpolation of DEM queries: 0 bilinear, 1 cubic B-spline, 2 Lagrange cubic,
    // 3 inverse distance of the loaded track points.
    int16_t interpolation = 2;
    float verticalExag = 2.0f;
    bool showTracks = false, showWayPoints = false;
    // Elevations come from the downloaded elevation tiles instead of the local DEM files.
    int16_t forceNasa = 1;
    float textureRatio = 2.0f;
    int16_t showBall = 1, showTransition = 0;
};

extern Settings3d settings3d;

// forceNasa as last applied, for the elevation query, which runs on any thread without sceneLock.
bool elevationsForcedFromTiles();

void apply3dSettings(int16_t forceNasa, int32_t numVertices, float unitSize, bool invertMouse, int16_t interpolation,
    float verticalExag, bool showTracks, bool showWayPoints, float textureRatio, int16_t showBall,
    int16_t showTransition);

} // namespace terrakit
