#pragma once
// A synthetic hill under the view, a draped map painted for it and a track over it: the 3-D
// scene and the relief pass as the engine makes them, without elevation files or tiles. Shared
// by the scene tests and the 3-D benchmark.
#include <cmath>

#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/terrain/model_build.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit::testing {

// A fifth of the view's width high above a plain at 40 m, centred on the view's centre.
inline double hillHeight(double easting, double northing)
{
    const double width = dx.screenRect.width() * view.UTMzoom;
    const double spread = 0.18 * width;
    const double dx0 = easting - view.UTMposX, dy0 = northing - view.UTMposY;
    return 40 + 0.2 * width * std::exp(-(dx0 * dx0 + dy0 * dy0) / (2 * spread * spread));
}

inline ModelSources hillSources()
{
    ModelSources s;
    s.query = [](double e, double n, int, int) { return static_cast<float>(hillHeight(e, n)); };
    s.tileElevation = [](double lat, double lon) {
        double northing = 0, easting = 0;
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, lat, lon, northing, easting, zone);
        return static_cast<float>(hillHeight(easting, northing));
    };
    s.requestTiles = [] { return 0; };
    return s;
}

// The scene and its settings at their start, a 3-D view of twice the exaggeration without the
// ball, and the view over the plain the hill stands on, without map tiles.
inline void startHillView()
{
    Init3dScene();
    settings3d = Settings3d{};
    settings3d.verticalExag = 2;
    settings3d.showBall = 0;
    settings3d.showTracks = true;
    view.UTMzone = 12;
    view.UTMzoom = 1;
    view.UTMposX = 500240;
    view.UTMposY = 4000160;
    view.TileSet = kNoMapTileSet;
}

// The 3-D model of the current view over the hill, published as the thread would publish it.
inline void publishHillModel(int budget)
{
    ModelBuildSettings settings;
    settings.numVertices = budget;
    settings.unitSize = 1;
    settings.interpolation = 0;
    settings.forceNasa = false;
    scene3d.area = currentModelArea();
    ModelGrid grid;
    buildModelGrid(scene3d.area, settings, hillSources(), grid);
    publishModelGrid(std::move(grid));
}

// The relief mesh of the current view over the hill.
inline void publishHillRelief(int detail)
{
    ReliefMeshSettings settings;
    settings.detail = detail;
    settings.unitSize = 1;
    ModelGrid grid;
    buildReliefMesh(currentModelArea(), settings, hillSources(), grid);
    publishModelGrid(std::move(grid));
}

// A map to drape: fields in two greens crossed by pale roads every 64 pixels and a blue lake,
// painted on the back buffer and captured as the 2-D view would be.
inline void paintAndCaptureMap()
{
    gfx::Device& d = *dx.d3dDevice;
    d.setRenderTarget(dx.backBuffer);
    const int w = dx.backBuffer->width(), h = dx.backBuffer->height();
    for (int y = 0; y < h; y += 32)
        for (int x = 0; x < w; x += 32) {
            const gfx::Rect cell{x, y, std::min(w, x + 32), std::min(h, y + 32)};
            d.clear(gfx::ClearTarget, ((x + y) / 32) % 2 ? 0xFF5E9E4Au : 0xFF7DB85Cu, 1.0f, &cell);
        }
    for (int x = 0; x < w; x += 64) {
        const gfx::Rect road{x, 0, std::min(w, x + 4), h};
        d.clear(gfx::ClearTarget, 0xFFE8DDB5u, 1.0f, &road);
    }
    for (int y = 0; y < h; y += 64) {
        const gfx::Rect road{0, y, w, std::min(h, y + 4)};
        d.clear(gfx::ClearTarget, 0xFFE8DDB5u, 1.0f, &road);
    }
    const gfx::Rect lake{w / 12, h * 2 / 3, w / 4, h * 9 / 10};
    d.clear(gfx::ClearTarget, 0xFF3A6FC4u, 1.0f, &lake);
    captureMapTexture();
}

// A track from the view's south-west up over the hill's top to its north-east, its elevations
// the hill's, with bounds as the layer store computes them.
inline Layer hillTrackLayer()
{
    Layer layer;
    Track track;
    track.list.hasEle = 1;
    const double w = dx.screenRect.width() * view.UTMzoom, h = dx.screenRect.height() * view.UTMzoom;
    for (int k = 0; k <= 120; ++k) {
        const double t = k / 120.0;
        TrackPoint p{};
        p.easting = view.UTMposX - 0.4 * w + 0.8 * w * t;
        p.northing = view.UTMposY - 0.35 * h + 0.7 * h * t + 0.08 * h * std::sin(t * 9);
        p.zone = static_cast<uint8_t>(view.UTMzone);
        p.ele = hillHeight(p.easting, p.northing);
        UTMToLatLong(kWgs84Ellipsoid, p.northing, p.easting, view.UTMzone, p.lat, p.lon);
        track.list.points.push_back(p);
    }
    layer.tracks.push_back(std::move(track));
    computeLayerBounds(layer);
    return layer;
}

// Camera at the resting place of the entry transition, looking at the view's centre.
inline void placeRestingCamera()
{
    camera3d.targetX = view.UTMposX;
    camera3d.targetY = view.UTMposY;
    camera3d.targetZ = hillHeight(view.UTMposX, view.UTMposY);
    applyTransitionFrame(59, 2.0);
    scene3d.transitionPending = false;
}

} // namespace terrakit::testing
