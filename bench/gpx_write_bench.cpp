// Saving a 1,000,000-point layer as GPX: positions, elevations and times (about 120 MB, the layer
// the GPX reading benchmark loads: 10 segments; goal under 0.6 s on one core), and the same with heart rate and
// cadence on every point (about 340 MB, for comparison).
//   BM_SaveMillionPointGpx*: the writer alone.
//   BM_WriteLayerFile: what the user pays for saving that layer from the layer list, the
//   snapshot taken under the scene lock included. Goal: within 1.2 times the writer alone.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "terrakit/core/engine_locks.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/model/layer_store.h"

#include "bench/smoke.h"

using namespace terrakit;

namespace {

const int kPoints = benchsupport::sized(1'000'000);

Layer generatedLayer(bool sensors)
{
    Layer layer;
    initLayer(layer);
    layer.name = "Generated ride";
    layer.fileName = "ride.gpx";
    layer.north = 47.6;
    layer.south = 47.3;
    layer.east = 8.8;
    layer.west = 8.4;
    Track track;
    initTrack(track);
    track.name = "Generated track";
    PointList& list = track.list;
    list.hasEle = list.hasTime = 1;
    list.hasHr = list.hasCad = sensors;
    list.allocate(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        TrackPoint& p = list.points[static_cast<size_t>(i)];
        p.lat = 47.3 + 0.0000003 * i;
        p.lon = 8.4 + 0.0000004 * i;
        p.easting = 460000 + 0.03 * i;
        p.northing = 5240000 + 0.033 * i;
        p.zone = 32;
        p.newSegment = i % 100'000 == 0 && i > 0;
        p.ele = 400 + (i % 5000) * 0.1;
        p.time = 1275395445 + i;
        p.hr = static_cast<uint8_t>(100 + i % 80);
        p.cad = static_cast<uint8_t>(60 + i % 40);
        p.temp = kNoTemperature;
        p.power = kNoPower;
    }
    layer.tracks.push_back(std::move(track));
    layer.stats.numPoints = kPoints;
    return layer;
}

void saveLayer(benchmark::State& state, bool sensors)
{
    const Layer layer = generatedLayer(sensors);
    std::string folderPattern = (std::filesystem::temp_directory_path() / "gpx-write-bench-XXXXXX").string();
    const std::string folder = mkdtemp(folderPattern.data());
    const std::string path = folder + "/ride.gpx";
    for (auto _ : state) {
        if (writeTrack_GPX(path, layer) != 0)
            state.SkipWithError("save failed");
    }
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove_all(folder);
}

void BM_SaveMillionPointGpx(benchmark::State& state) { saveLayer(state, false); }

void BM_WriteLayerFile(benchmark::State& state)
{
    std::string folderPattern = (std::filesystem::temp_directory_path() / "gpx-write-bench-XXXXXX").string();
    const std::string folder = mkdtemp(folderPattern.data());
    const std::string path = folder + "/ride.gpx";
    {
        Layer layer = generatedLayer(false);
        layer.path = path;
        EngineGuard lock(sceneLock);
        layers.push_back(std::move(layer));
    }
    for (auto _ : state) {
        if (writeLayerFile(path, "") != 0)
            state.SkipWithError("save failed");
    }
    removeLayer(path);
    std::filesystem::remove_all(folder);
}

void BM_SaveMillionPointGpxWithSensors(benchmark::State& state) { saveLayer(state, true); }

} // namespace

BENCHMARK(BM_SaveMillionPointGpx)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(5));
BENCHMARK(BM_SaveMillionPointGpxWithSensors)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(3));
BENCHMARK(BM_WriteLayerFile)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(5))->UseRealTime();
