// Elevations: one 1201 x 1201 elevation model file (UTM, 30 m, about 8.7 MB, one profile record
// per 146 + 170 k samples, line feeds between records) written into a temporary folder on first
// use, and the terrain tiles of one relief tile filled in the pool's buffers.
//   BM_OpenDem: reading the file's header and all its profiles into a grid. Goal: under 50 ms.
//   BM_GetElevationBilinear: GetElevation at random points inside the file, mode 0 (a million
//   per iteration; items per second). Goal: above 10 million a second.
//   BM_GetElevationBspline, BM_GetElevationLagrange: the same with the cubic modes.
//   BM_BuildReliefPixels/shaded: the 512 x 512 pixels of one relief tile from terrain tiles in
//   the buffers, plain and hill-shaded.
//   BM_BuildReliefPixelsPortable: the same with the portable code in place of the vector forms
//   (in builds with the test hooks), to see what they bring; CPU of the whole process.
//   BM_BuildReliefTexture: the whole entry point, hill-shaded, into a pool slot (X8R8G8B8) whose
//   texture is made on its first claim, as in a session's first minutes. Goal: under 5 ms on one
//   core: its /one_core twin holds the whole process on one core and labels whether the mean
//   meets it.
// A relief tile is worked out in bands of rows on helper threads: the CPU column of the relief
// benchmarks is the calling thread's alone, that of their /all_threads twins the whole process's
// (every band's).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/win/system.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/terrain/dem_file.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/dem_query.h"
#include "terrakit/terrain/elevation_tiles.h"
#include "terrakit/terrain/relief_tiles.h"
#include "terrakit/tiles/texture_pool.h"

#include "bench/headless_frame.h"
#include "bench/one_core.h"
#include "bench/smoke.h"

namespace {

constexpr int kSamples = 1201;
constexpr double kWest = 400000, kSouth = 3500000, kSpacing = 30;
const int kQueriesPerIteration = benchsupport::sized(1'000'000);

std::string fixedReal(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%24.15E", v);
    return text;
}

std::string padded(std::string text)
{
    text.resize(1024, ' ');
    return text;
}

std::string writeLargeDem(const std::string& folder)
{
    const std::string path = folder + "/large.dem";
    std::string a(1024, ' ');
    auto put = [&](size_t column, const std::string& text) { a.replace(column - 1, text.size(), text); };
    char field[64];
    std::snprintf(field, sizeof field, "%6d%6d%6d%6d", 1, 1, 1, 12);
    put(145, field);
    std::snprintf(field, sizeof field, "%6d%6d%6d", 2, 2, 4);
    put(529, field);
    const double east = kWest + (kSamples - 1) * kSpacing, north = kSouth + (kSamples - 1) * kSpacing;
    const double corners[8] = {kWest, kSouth, kWest, north, east, north, east, kSouth};
    for (int i = 0; i < 8; ++i)
        put(547 + 24 * static_cast<size_t>(i), fixedReal(corners[i]));
    std::snprintf(field, sizeof field, "%12.6E%12.6E%12.6E%6d%6d", kSpacing, kSpacing, 1.0, 1, kSamples);
    put(817, field);
    put(891, " 3");
    std::ofstream out(path, std::ios::binary);
    out << a << '\n';
    for (int k = 0; k < kSamples; ++k) {
        std::snprintf(field, sizeof field, "%6d%6d%6d%6d", 1, k + 1, kSamples, 1);
        std::string record =
            field + fixedReal(kWest + k * kSpacing) + fixedReal(kSouth) + fixedReal(0) + fixedReal(0) + fixedReal(3000);
        int inRecord = 146;
        for (int l = 0; l < kSamples; ++l) {
            if (inRecord == 0) {
                out << padded(record) << '\n';
                record.clear();
                inRecord = 170;
            }
            std::snprintf(
                field, sizeof field, "%6d", static_cast<int>(1500 + 500 * std::sin(k / 50.0) * std::cos(l / 70.0)));
            record += field;
            --inRecord;
        }
        out << padded(record) << '\n';
    }
    return path;
}

// The file's folder, removed with it when the program ends.
struct LargeDemFolder {
    std::string folder;
    std::string path;
    LargeDemFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mapwright-dem-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            folder = pattern;
        path = writeLargeDem(folder.empty() ? std::string(".") : folder);
    }
    ~LargeDemFolder()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
};

const std::string& largeDem()
{
    static const LargeDemFolder large;
    return large.path;
}

void BM_OpenDem(benchmark::State& state)
{
    const std::string& path = largeDem();
    for (auto _ : state) {
        terrakit::dem file;
        file.path = path;
        if (!file.load())
            state.SkipWithError("the file did not load");
        benchmark::DoNotOptimize(file.grid.data());
    }
}
BENCHMARK(BM_OpenDem)->Unit(benchmark::kMillisecond);

void elevationQueries(benchmark::State& state, int mode)
{
    terrakit::clearDemList();
    {
        std::lock_guard<std::recursive_mutex> lock(terrakit::demLock());
        terrakit::dem file;
        file.path = largeDem();
        file.open();
        terrakit::demState().demList.push_back(std::move(file));
    }
    terrakit::setDemCacheBytes(int64_t{1} << 30);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> along(100, (kSamples - 2) * kSpacing);
    std::vector<std::pair<double, double>> points(4096);
    for (auto& p : points)
        p = {kWest + along(random), kSouth + along(random)};
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kQueriesPerIteration; ++i) {
            const auto& p = points[static_cast<size_t>(i) & 4095];
            sum += terrakit::GetElevation(p.first, p.second, 12, mode, -1);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQueriesPerIteration);
    terrakit::clearDemList();
}
void BM_GetElevationBilinear(benchmark::State& state) { elevationQueries(state, 0); }
void BM_GetElevationBspline(benchmark::State& state) { elevationQueries(state, 1); }
void BM_GetElevationLagrange(benchmark::State& state) { elevationQueries(state, 2); }
BENCHMARK(BM_GetElevationBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetElevationBspline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetElevationLagrange)->Unit(benchmark::kMillisecond);

constexpr int32_t kReliefSet = 40;
constexpr int32_t kReliefColumn = -1784000, kReliefRow = 516000;

// The device and pool of the relief benchmarks, with every terrain tile of the relief tile
// filled with a gentle slope.
struct ReliefBench {
    bench::DiscardingSink sink;
    bool ready = false;
    ReliefBench()
    {
        if (!bench::startMapDevice(sink))
            return;
        terrakit::setUseDXT1(false);
        terrakit::setMemoryStatusSource([] { return win::MemoryStatus{1ull << 34, 1ull << 33, 50}; });
        ready = terrakit::initMemoryPool(*terrakit::dx.d3dDevice, 25);
        const terrakit::TileSetInfo& info = terrakit::tileSetCatalog[kReliefSet];
        const int32_t source = terrakit::reliefSourceSet(info.pixelDegrees);
        const double north = (kReliefRow / 1000.0 + 1) * info.tileDegrees;
        const double west = kReliefColumn / 1000.0 * info.tileDegrees;
        terrakit::EngineGuard pool(terrakit::poolLock);
        for (int i = 0; i < terrakit::kReliefTilePixels; i += 8) {
            for (int j = 0; j < terrakit::kReliefTilePixels; j += 8) {
                const int32_t x = terrakit::elevationColumnSpot(source, west + j * info.pixelDegrees).tileColumn;
                const int32_t y = terrakit::elevationRowSpot(source, north - i * info.pixelDegrees).tileRow;
                if (terrakit::findDemBuffer(0, x, y, source) >= 0)
                    continue;
                const int slot = terrakit::allocDemBuffer(x, y, source, 0);
                uint8_t* b = terrakit::demBuffer(slot);
                for (int p = 0; p < 256 * 256; ++p) {
                    const int v = 32768 + 800 + (p % 256) * 3 + (p / 256);
                    b[p * 3] = static_cast<uint8_t>(v >> 8);
                    b[p * 3 + 1] = static_cast<uint8_t>(v);
                    b[p * 3 + 2] = 0;
                }
                terrakit::demBufferFlag(slot) = 1;
            }
        }
    }
    ~ReliefBench()
    {
        terrakit::freeMemoryPool();
        terrakit::setMemoryStatusSource(nullptr);
        bench::stopMapDevice();
    }
};

void reliefPixels(benchmark::State& state, bool portable)
{
    ReliefBench setup;
    if (!setup.ready) {
        state.SkipWithError("no pool");
        return;
    }
    terrakit::setReliefSettings({700, 1800, state.range(0) != 0, false});
#ifdef MW_TEST_HOOKS
    terrakit::usePortableReliefPathsOnly(portable);
#else
    static_cast<void>(portable); // the portable forms are chosen through the test hooks
#endif
    imaging::Image picture;
    for (auto _ : state) {
        if (!terrakit::buildReliefPixels(kReliefColumn, kReliefRow, kReliefSet, false, picture))
            state.SkipWithError("a terrain tile is missing");
        benchmark::DoNotOptimize(picture.pixels.data());
    }
#ifdef MW_TEST_HOOKS
    terrakit::usePortableReliefPathsOnly(false);
#endif
    terrakit::setReliefSettings({});
}
void BM_BuildReliefPixels(benchmark::State& state) { reliefPixels(state, false); }
BENCHMARK(BM_BuildReliefPixels)->ArgName("shaded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildReliefPixels)
    ->Name("BM_BuildReliefPixels/all_threads")
    ->ArgName("shaded")
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
#ifdef MW_TEST_HOOKS
void BM_BuildReliefPixelsPortable(benchmark::State& state) { reliefPixels(state, true); }
BENCHMARK(BM_BuildReliefPixelsPortable)
    ->ArgName("shaded")
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
#endif

void BM_BuildReliefTexture(benchmark::State& state)
{
    ReliefBench setup;
    if (!setup.ready) {
        state.SkipWithError("no pool");
        return;
    }
    terrakit::setReliefSettings({700, 1800, true, false});
    for (auto _ : state)
        benchmark::DoNotOptimize(terrakit::BuildReliefTexture(kReliefColumn, kReliefRow, kReliefSet, 0));
    terrakit::setReliefSettings({});
}
BENCHMARK(BM_BuildReliefTexture)->Unit(benchmark::kMillisecond);

constexpr double kReliefGoalMs = 5;

void BM_BuildReliefTextureOneCore(benchmark::State& state)
{
    const bench::OneCore oneCore;
    ReliefBench setup;
    if (!setup.ready) {
        state.SkipWithError("no pool");
        return;
    }
    terrakit::setReliefSettings({700, 1800, true, false});
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(terrakit::BuildReliefTexture(kReliefColumn, kReliefRow, kReliefSet, 0));
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    terrakit::setReliefSettings({});
    if (!ms.empty()) {
        // Judged by the mean: the few tiles whose fresh texture comes slowly count with the others.
        const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
        std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
        const double median = ms[ms.size() / 2];
        char goal[128];
        std::snprintf(goal, sizeof goal, "core %d; median %.2f ms, mean %.2f ms, goal under %.0f ms: %s",
            oneCore.core(), median, mean, kReliefGoalMs, mean < kReliefGoalMs ? "met" : "not met");
        state.SetLabel(goal);
    }
}
BENCHMARK(BM_BuildReliefTextureOneCore)->Name("BM_BuildReliefTexture/one_core")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildReliefTexture)
    ->Name("BM_BuildReliefTexture/all_threads")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
