// An 8000 x 6000 export of a 1920 x 1080 view, saved as JPEG, with every tile of the export (41 x
// 31 UTM topo tiles of 200 pixels, each a different solid colour) already in the texture pool:
// painting at the export size, encoding and saving. Goal: under 2 s on one core.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/imaging/image.h"

#include "terrakit/core/host_services.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/tile_pass.h"
#include "terrakit/view/view_export.h"
#include "terrakit/view/view_state.h"

#include "bench/headless_frame.h"

namespace {

bench::DiscardingSink sink;
constexpr int kTopo = 3;
constexpr uint8_t kZone = 12;
constexpr double kTileMetres = 3200;

bool poolTilesAround(double easting, double northing, double halfWidth, double halfHeight)
{
    using namespace terrakit;
    const int firstX = static_cast<int>(std::floor((easting - halfWidth) / kTileMetres)) - 1;
    const int lastX = static_cast<int>(std::floor((easting + halfWidth) / kTileMetres)) + 1;
    const int firstY = static_cast<int>(std::floor((northing - halfHeight) / kTileMetres)) - 1;
    const int lastY = static_cast<int>(std::floor((northing + halfHeight) / kTileMetres)) + 2;
    for (int x = firstX; x <= lastX; ++x) {
        for (int y = firstY; y <= lastY; ++y) {
            imaging::Image tile;
            tile.width = tile.height = 200;
            tile.pixels.assign(200 * 200, 0xFF000000u | static_cast<uint32_t>((x * 0x1F3A + y * 0x2C0041) & 0xFFFFFF));
            std::vector<uint8_t> png(80, 0);
            std::vector<uint8_t> body;
            if (!imaging::encodeImage(tile, imaging::FileFormat::Png, body))
                return false;
            png.insert(png.end(), body.begin(), body.end());
            const int slot = allocPoolSlot(kTopo, x, y, kZone);
            if (slot < 0 || decodeTile(png.data(), png.size(), slot, x, y, kTopo, kZone) != 0)
                return false;
        }
    }
    return true;
}

void BM_ExportFromPooledTiles(benchmark::State& state)
{
    using namespace terrakit;
    if (!bench::startMapDevice(sink)) {
        state.SkipWithError("engine could not be started");
        return;
    }
    setUseDXT1(false);
    setMemoryStatusSource([] { return win::MemoryStatus{1ull << 34, 1ull << 33, 50}; });
    initMemoryPool(*dx.d3dDevice, 25);
    initRequestQueue();
    downloadState().downloadingEnabled = false;
    paintState.engineReady = true;
    view.TileSet = kTopo;
    view.geographicTiles = 0;
    view.UTMzone = kZone;
    view.UTMposX = 494714.44;
    view.UTMposY = 3560850.84;
    // 8000 / 1920 of the native 16 m: the export draws the tiles at their own size.
    view.UTMzoom = 16.0 * 8000 / 1920;
    exportState.exportWarned = true;
    const std::string folder = (std::filesystem::temp_directory_path() / "mw-export-bench").string();
    std::filesystem::create_directories(folder);
    if (!poolTilesAround(view.UTMposX, view.UTMposY, 4000 * 16, 3000 * 16)) {
        state.SkipWithError("tiles could not be pooled");
        return;
    }
    ExportRequest request;
    request.filename = folder + "/export.jpg";
    request.width = 8000;
    request.height = 6000;
    request.includeWorldFile = 1;
    for (auto _ : state) {
        if (exportView(request) != 0)
            state.SkipWithError("the export failed");
    }
    if (requestQueue)
        state.SkipWithError("a tile was missing from the pool");
    std::filesystem::remove_all(folder);
    destroyRequestQueue();
    freeMemoryPool();
    setMemoryStatusSource(nullptr);
    setUseDXT1(true);
    bench::stopMapDevice();
}
BENCHMARK(BM_ExportFromPooledTiles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
