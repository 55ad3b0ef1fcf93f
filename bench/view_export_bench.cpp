// An 8000 x 6000 export of a 1920 x 1080 view, saved as JPEG with its world file, with every tile
// of the export (41 x 31 UTM topo tiles of 200 pixels, each a different solid colour) in the disk
// tile store as the download threads keep them (DXT1): reading and drawing them at the export
// size, encoding and saving. Goal: under 2 s on one core; the process is held on one core and the
// device on one thread while it runs, and the label says whether the slowest export meets it.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/imaging/image.h"

#include "terrakit/core/host_services.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_dxt1.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/view_export.h"
#include "terrakit/view/view_state.h"

#include "bench/headless_frame.h"
#include "bench/one_core.h"
#include "bench/smoke.h"

namespace {

bench::DiscardingSink sink;
constexpr int kTopo = 3;
constexpr uint8_t kZone = 12;
constexpr double kTileMetres = 3200;
constexpr double kGoalSeconds = 2;
const int kExportWidth = benchsupport::sized(8000), kExportHeight = benchsupport::sized(6000);
constexpr int kViewWidth = 1920;
constexpr double kTileMetresAPixel = 16;

// FNV-1a of the saved picture, shown beside the time: builds that differ in speed must not differ here.
std::string exportedFileDigest(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    uint64_t hash = 0xCBF29CE484222325ull;
    for (auto it = std::istreambuf_iterator<char>(file); it != std::istreambuf_iterator<char>(); ++it)
        hash = (hash ^ static_cast<unsigned char>(*it)) * 0x100000001B3ull;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool storeTilesAround(double easting, double northing, double halfWidth, double halfHeight)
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
            std::vector<uint8_t> png;
            if (!imaging::encodeImage(tile, imaging::FileFormat::Png, png))
                return false;
            const std::string response =
                "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n" + std::string(png.begin(), png.end());
            std::vector<uint8_t> dds;
            if (!convertTileToDds(response, kTopo, dds) || appendTile(kTopo, x, y, kZone, dds.data(), dds.size()) < 0)
                return false;
        }
    }
    return true;
}

void BM_ExportFromStoredTiles(benchmark::State& state)
{
    using namespace terrakit;
    const bench::OneCore oneCore;
    if (!bench::startMapDevice(sink)) {
        state.SkipWithError("engine could not be started");
        return;
    }
    setUseDXT1(true);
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
    view.UTMzoom = kTileMetresAPixel * kExportWidth / kViewWidth;
    exportState.exportWarned = true;
    std::string folder = (std::filesystem::temp_directory_path() / "mw-export-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no scratch folder");
        return;
    }
    setMapDataDir(folder);
    if (!initIndexFile() ||
        !storeTilesAround(
            view.UTMposX, view.UTMposY, kExportWidth / 2 * kTileMetresAPixel, kExportHeight / 2 * kTileMetresAPixel)) {
        state.SkipWithError("tiles could not be stored");
        return;
    }
    ExportRequest request;
    request.filename = folder + "/export.jpg";
    request.width = kExportWidth;
    request.height = kExportHeight;
    request.includeWorldFile = 1;
    std::vector<double> seconds;
    std::string digest;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (exportView(request) != 0)
            state.SkipWithError("the export failed");
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        digest = exportedFileDigest(request.filename);
        // A cancelled export (a tile missing from the store) answers 0 too, but saves nothing.
        const bool saved = std::filesystem::remove(request.filename);
        state.ResumeTiming();
        if (!saved) {
            state.SkipWithError("no picture was saved");
            break;
        }
    }
    if (!seconds.empty()) {
        // The slowest export (the first, with every tile read afresh) is the one judged.
        std::sort(seconds.begin(), seconds.end());
        const double median = seconds[seconds.size() / 2], slowest = seconds.back();
        char goal[128];
        std::snprintf(goal, sizeof goal, " core %d; median %.2f s, slowest %.2f s, goal under %.0f s on one core: %s",
            oneCore.core(), median, slowest, kGoalSeconds, slowest < kGoalSeconds ? "met" : "not met");
        state.SetLabel(digest + goal);
    }
    if (requestQueue)
        state.SkipWithError("a tile was missing from the store");
    closeIndexFiles();
    std::filesystem::remove_all(folder);
    destroyRequestQueue();
    freeMemoryPool();
    setMemoryStatusSource(nullptr);
    bench::stopMapDevice();
}
BENCHMARK(BM_ExportFromStoredTiles)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(3));

} // namespace
