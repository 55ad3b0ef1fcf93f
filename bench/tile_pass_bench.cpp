// The tile pass over a 1920 x 1080 view whose tiles all sit in the texture pool: 10 x 6 UTM tiles
// of 200 pixels drawn at their own size, and 20 x 11 drawn at half size (zoomed out), each tile
// a different solid colour decoded once before timing.
#include <benchmark/benchmark.h>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/imaging/image.h"

#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/surfaces.h"
#include "terrakit/view/tile_pass.h"
#include "terrakit/view/view_state.h"

#include "bench/headless_frame.h"

namespace {

bench::DiscardingSink sink;
constexpr int kTopo = 3;
constexpr uint8_t kZone = 12;

bool startEngine(int tileScreenSize)
{
    using namespace terrakit;
    if (!bench::startMapDevice(sink))
        return false;
    setUseDXT1(false);
    // Fixed figures stand in for the machine's own, set before the pool is created and withdrawn
    // in stopEngine.
    setMemoryStatusSource([] { return win::MemoryStatus{1ull << 34, 1ull << 33, 50}; });
    if (!initMemoryPool(*dx.d3dDevice, 25))
        return false;
    initRequestQueue();
    view.TileSet = kTopo;
    view.geographicTiles = 0;
    view.UTMzone = kZone;
    viewGrid = ViewGrid{};
    viewGrid.tileScreenSize = tileScreenSize;
    viewGrid.firstTileCol = 1000;
    viewGrid.firstTileRow = 5000;
    // Rounded up so that a partly visible tile counts: 1080 / 200 is 5.4 and gives 6 rows, 1080 /
    // 100 gives 11.
    const int columns = (1920 + tileScreenSize - 1) / tileScreenSize;
    const int rows = (1080 + tileScreenSize - 1) / tileScreenSize;
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            imaging::Image tile;
            tile.width = tile.height = 200;
            // The column's and the row's parts fall in separate bits, so no two tiles share a
            // colour, and the top byte keeps them opaque: i = 1, j = 1 gives 0xFF301020.
            tile.pixels.assign(200 * 200, 0xFF000000u | static_cast<uint32_t>(i * 0x1020 + j * 0x300000));
            std::vector<uint8_t> png(80, 0);
            std::vector<uint8_t> body;
            if (!imaging::encodeImage(tile, imaging::FileFormat::Png, body))
                return false;
            png.insert(png.end(), body.begin(), body.end());
            // Columns count up and rows count down from the grid's first tile. These must agree
            // with viewGrid, or drawTiles would look for tiles that were not pooled.
            const int32_t x = 1000 + i, y = 5000 - j;
            const int slot = allocPoolSlot(kTopo, x, y, kZone);
            if (slot < 0 || decodeTile(png.data(), png.size(), slot, x, y, kTopo, kZone) != 0)
                return false;
        }
    }
    return true;
}

void stopEngine()
{
    // The pool was created on the device, so it is freed before the device stops; the two settings
    // go back for the next run, which starts the engine anew.
    terrakit::destroyRequestQueue();
    terrakit::freeMemoryPool();
    terrakit::setMemoryStatusSource(nullptr);
    terrakit::setUseDXT1(true);
    bench::stopMapDevice();
}

void BM_TilePassAllTilesPooled(benchmark::State& state)
{
    if (!startEngine(static_cast<int>(state.range(0)))) {
        state.SkipWithError("engine could not be started");
        return;
    }
    gfx::Device& device = *terrakit::dx.d3dDevice;
    for (auto _ : state) {
        device.beginScene();
        terrakit::drawTiles();
        device.endScene();
    }
    // An entry in the request queue means a tile was not found in the pool, so the timing would
    // not be that of a fully pooled view and the run is reported as an error.
    if (terrakit::requestQueue)
        state.SkipWithError("a pooled tile was requested");
    stopEngine();
}
// The argument is a tile's edge on screen: 200 draws the 200-pixel tiles at their own size, 100 at
// half size with more tiles.
BENCHMARK(BM_TilePassAllTilesPooled)->Arg(200)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
