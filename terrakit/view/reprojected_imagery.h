#pragma once
// Pictures carried between the window's two pixel grids, the UTM grid of the current zone and
// the degree grid of tile sets laid out in latitude and longitude, by one affine transform fitted
// at three window corners and drawn as a single textured sprite: the degree-grid set of a blended
// map drawn onto the UTM window, and a UTM picture redrawn along meridians and parallels before
// it is packed as a ground overlay.
//
// Both run with the device held: inside Paint under sceneLock, or in an export between its own
// off-screen frames.
#include <array>

#include "platform/gfx/surface.h"

#include "terrakit/view/user_maps.h"

namespace terrakit {

struct LatLon {
    double lat = 0, lon = 0;
};

// The window's corners on WGS-84, from the view's UTM corner, zoom and zone.
struct WindowCorners {
    LatLon topLeft, topRight, bottomLeft, bottomRight;
};
WindowCorners windowCornersLatLon(int width, int height);

// Where reprojectToLatLon puts picture pixels (0, 0), (0, H) and (W, 0), and the offsets in
// pixels it derives them from: D of the right edge's bottom against its top, F of the top
// edge's right end against its left end.
struct LatLonWarp {
    double d = 0, f = 0;
    std::array<PlanePoint, 3> targets;
};
LatLonWarp latLonWarp(const WindowCorners& corners, int width, int height);

// Draws the degree-grid composition of the tile buffer onto the window: 0, or -1 when the fit is
// singular (nothing drawn). frameTarget holds the composition when the tiles are magnified; null
// is the back buffer. The caller has set view.geographicTiles.
int drawReprojectedLayer(const gfx::Surface* frameTarget = nullptr);
// Redraws the UTM picture into the device's current render target so that its edges run along
// meridians and parallels: 0, or -1 when no work texture can be made or the fit is singular.
int reprojectToLatLon(const gfx::Surface& picture);

} // namespace terrakit
