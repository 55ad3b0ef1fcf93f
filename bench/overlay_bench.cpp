// The overlay pass over a 1920 x 1080 view: one map layer holding a 100,000-point track that
// wanders over 40 x 24 km (points about 5 m apart) and 1,000 labelled waypoints with symbols
// spread over the same area, the UTM grid and the scale bar on. Three zooms: 1 m per pixel (a
// small part of the track in view), 5 m and 25 m per pixel (all of it).
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

#include "platform/gfx/device.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/symbol_table.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/surfaces.h"
#include "terrakit/view/view_state.h"

#include "bench/headless_frame.h"

namespace {

bench::DiscardingSink sink;
constexpr int kZone = 12;
constexpr double kCentreE = 450000, kCentreN = 4400000;
constexpr double kAreaWidth = 40000, kAreaHeight = 24000;
constexpr int kTrackPoints = 100000, kWaypoints = 1000;

terrakit::TrackPoint at(double e, double n)
{
    terrakit::TrackPoint p{};
    p.easting = e;
    p.northing = n;
    p.zone = kZone;
    p.ele = terrakit::kNoElevation;
    p.time = terrakit::kNoTime;
    terrakit::UTMToLatLong(terrakit::kWgs84Ellipsoid, n, e, kZone, p.lat, p.lon);
    return p;
}

void buildLayer()
{
    using namespace terrakit;
    layers.clear();
    Layer& layer = layers.emplace_back();
    layer.color = 0x2B2BD9;
    Track& t = layer.tracks.emplace_back();
    t.name = "Long wander";
    t.list.color = 0x2B2BD9;
    t.list.width = 3;
    t.list.alpha = 220;
    t.list.points.reserve(kTrackPoints);
    // A Lissajous figure with a wobble: every part of the area is crossed several times.
    for (int k = 0; k < kTrackPoints; ++k) {
        const double s = k / static_cast<double>(kTrackPoints) * 2 * M_PI;
        const double e = kCentreE + kAreaWidth / 2 * std::sin(7 * s) + 150 * std::sin(s * 900);
        const double n = kCentreN + kAreaHeight / 2 * std::sin(5 * s + 0.4) + 150 * std::cos(s * 700);
        t.list.points.push_back(at(e, n));
    }
    computeLayerBounds(layer);
    for (int k = 0; k < kWaypoints; ++k) {
        Waypoint w;
        char name[32];
        std::snprintf(name, sizeof name, "Point %d", k);
        w.name = name;
        w.symbol = GarminSymbolTable[static_cast<size_t>(k % 37)].name;
        // A 40 x 25 lattice over the area.
        w.position = at(kCentreE - kAreaWidth / 2 + (k % 40 + 0.5) * kAreaWidth / 40,
            kCentreN - kAreaHeight / 2 + (k / 40 + 0.5) * kAreaHeight / 25);
        layer.waypoints.push_back(w);
    }
}

bool startEngine()
{
    using namespace terrakit;
    if (!bench::startMapDevice(sink))
        return false;
    buildLayer();
    displaySettings.showScale = 1;
    displaySettings.utmGridSetting = 1;
    return true;
}

void stopEngine()
{
    terrakit::layers.clear();
    terrakit::displaySettings.utmGridSetting = 0;
    bench::stopMapDevice();
}

void showView(double metresPerPixel)
{
    using namespace terrakit;
    view.TileSet = kNoMapTileSet;
    view.geographicTiles = 0;
    view.UTMzone = kZone;
    view.UTMzoom = metresPerPixel;
    view.zoomRatio = 1;
    view.UTMposX = kCentreE;
    view.UTMposY = kCentreN;
    viewGrid.viewMetersPerPixel = metresPerPixel;
    viewGrid.viewLeftX = kCentreE - 960 * metresPerPixel;
    viewGrid.viewTopY = kCentreN + 540 * metresPerPixel;
    UTMToLatLong(kWgs84Ellipsoid, kCentreN, kCentreE, kZone, view.centerLat, view.centerLon);
}

void BM_OverlayPass(benchmark::State& state)
{
    if (!startEngine()) {
        state.SkipWithError("engine could not be started");
        return;
    }
    showView(static_cast<double>(state.range(0)));
    gfx::Device& device = *terrakit::dx.d3dDevice;
    auto& sprites = *terrakit::dx.spriteBatch;
    for (auto _ : state) {
        device.beginScene();
        sprites.begin(gfx::SpriteAlphaBlend | gfx::SpriteSortTexture | gfx::SpriteDoNotSaveState);
        terrakit::drawOverlays();
        sprites.end();
        device.endScene();
    }
    stopEngine();
}
BENCHMARK(BM_OverlayPass)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

} // namespace
