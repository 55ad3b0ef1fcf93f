// Frame cost of the map window at 1920 x 1080: the device's own clear and present of an empty
// frame, and a whole Paint of the no-map view (device checks, grids, clear, overlay batch,
// present), whose difference is Paint's own overhead.
#include <benchmark/benchmark.h>
#include <vector>

#include "platform/gfx/device.h"

#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/surfaces.h"
#include "terrakit/view/view_state.h"

namespace {

class DiscardingSink : public gfx::FrameSink {
public:
    gfx::Point size{1920, 1080};
    gfx::Point clientSize() const override { return size; }
    void present(const uint32_t* pixels, int, int, int) override { benchmark::DoNotOptimize(pixels[0]); }
};

DiscardingSink sink;

bool startEngine()
{
    terrakit::setFrameSink(&sink);
    terrakit::initTileSetCatalog();
    terrakit::resetViewState();
    terrakit::resetPaintState();
    if (!terrakit::InitDirectX() || !terrakit::CreateSurfaces())
        return false;
    terrakit::paintState.engineReady = true;
    terrakit::view.TileSet = terrakit::kNoMapTileSet;
    terrakit::selectTileLevel(false);
    return true;
}

void stopEngine()
{
    terrakit::shutdownDirectX();
    terrakit::setFrameSink(nullptr);
}

void BM_EmptyFrameClearAndPresent(benchmark::State& state)
{
    if (!startEngine()) {
        state.SkipWithError("device could not be made");
        return;
    }
    gfx::Device& device = *terrakit::dx.d3dDevice;
    for (auto _ : state) {
        device.beginScene();
        device.clear(gfx::ClearTarget, 0xFFFFFFFFu, 1.0f);
        device.endScene();
        device.present();
    }
    stopEngine();
}
BENCHMARK(BM_EmptyFrameClearAndPresent)->Unit(benchmark::kMillisecond);

void BM_PaintNoMapFullFrame(benchmark::State& state)
{
    if (!startEngine()) {
        state.SkipWithError("device could not be made");
        return;
    }
    for (auto _ : state)
        terrakit::Paint(1);
    stopEngine();
}
BENCHMARK(BM_PaintNoMapFullFrame)->Unit(benchmark::kMillisecond);

// Paint with presenting suppressed: what the painter adds besides the present.
void BM_PaintNoMapWithoutPresent(benchmark::State& state)
{
    if (!startEngine()) {
        state.SkipWithError("device could not be made");
        return;
    }
    terrakit::paintState.suppressPresent = true;
    for (auto _ : state)
        terrakit::Paint(1);
    stopEngine();
}
BENCHMARK(BM_PaintNoMapWithoutPresent)->Unit(benchmark::kMillisecond);

// Paint's fixed cost per frame, apart from the pixels: the same no-map frame on a 4 x 4 window.
void BM_PaintOwnOverhead(benchmark::State& state)
{
    sink.size = {4, 4};
    if (!startEngine()) {
        state.SkipWithError("device could not be made");
        return;
    }
    for (auto _ : state)
        terrakit::Paint(1);
    stopEngine();
    sink.size = {1920, 1080};
}
BENCHMARK(BM_PaintOwnOverhead)->Unit(benchmark::kMicrosecond);

// A map frame without tiles yet: the tile buffer stretched onto the frame (magnified 1.5 times).
void BM_PaintMapFrameStretch(benchmark::State& state)
{
    if (!startEngine()) {
        state.SkipWithError("device could not be made");
        return;
    }
    terrakit::setTileSetFlags(-1, 0, false);
    terrakit::view.TileSet = 3;
    terrakit::view.UTMzoom = 16 / 1.5;
    terrakit::selectTileLevel(false);
    for (auto _ : state)
        terrakit::Paint(1);
    stopEngine();
}
BENCHMARK(BM_PaintMapFrameStretch)->Unit(benchmark::kMillisecond);

} // namespace
