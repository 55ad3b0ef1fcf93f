// The graphics device at the engine's frame sizes: a 2-D map frame (tiles, a long track, labels)
// and a 3-D terrain frame. Inputs are generated here; sizes are stated in each benchmark.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/gfx/bands.h"
#include "platform/gfx/image_io.h"
#include "platform/imaging/dxt1.h"

#include "tests/platform/imaging/photo_like.h"

#include "bench/peers/gfx_frames.h"

namespace {

using namespace gfx;
using bench::MapFrame;
using bench::TerrainFrame;

// Arg: raster threads, 0 for one per core.
void useRasterThreads(benchmark::State& state)
{
    setRasterThreads(static_cast<int>(state.range(0)));
    state.counters["threads"] = rasterThreads();
}

// 1920 x 1080: the tile pass, the track and the labels above, then present.
void BM_MapFrame2d(benchmark::State& state)
{
    useRasterThreads(state);
    MapFrame frame;
    for (auto _ : state) {
        frame.device->beginScene();
        frame.tilePass();
        frame.trackLine();
        frame.labelPass();
        frame.device->endScene();
        frame.device->present();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MapFrame2d)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of the 2-D frame alone.
template <void (MapFrame::*Part)()>
void BM_MapFrame2dPart(benchmark::State& state)
{
    useRasterThreads(state);
    MapFrame frame;
    frame.device->beginScene();
    for (auto _ : state)
        (frame.*Part)();
    frame.device->endScene();
}
BENCHMARK_TEMPLATE(BM_MapFrame2dPart, &MapFrame::tilePass)
    ->Name("BM_MapFrame2dTiles")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_MapFrame2dPart, &MapFrame::trackLine)
    ->Name("BM_MapFrame2dTrack")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_MapFrame2dPart, &MapFrame::labelPass)
    ->Name("BM_MapFrame2dLabels")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TerrainFrame3d(benchmark::State& state)
{
    useRasterThreads(state);
    TerrainFrame frame;
    for (auto _ : state) {
        frame.render();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TerrainFrame3d)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A downloaded map tile (Arg: 200, 256 or 512 pixels square, a made-up aerial picture) to DXT1
// blocks: the encoder alone.
void BM_EncodeDxt1Tile(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const imaging::Image tile = imaging::testing::photoLike(side, side);
    for (auto _ : state)
        benchmark::DoNotOptimize(imaging::encodeDxt1(tile.pixels.data(), side, side, side));
}
BENCHMARK(BM_EncodeDxt1Tile)->Arg(200)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// What a download thread does with a decoded tile (Arg pixels square): load it into a DXT1
// surface and save that as a DDS file in memory.
void BM_TileToDxt1Dds(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const imaging::Image tile = imaging::testing::photoLike(side, side);
    auto surface = Surface::create(side, side, Format::DXT1, Pool::SystemMem, UsageNone);
    std::vector<uint8_t> dds;
    for (auto _ : state) {
        loadSurfaceFromImage(*surface, nullptr, tile, nullptr, ImageFilter::None, 0);
        saveSurfaceToMemory(imaging::FileFormat::Dds, *surface, dds);
        benchmark::DoNotOptimize(dds.data());
    }
}
BENCHMARK(BM_TileToDxt1Dds)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace
