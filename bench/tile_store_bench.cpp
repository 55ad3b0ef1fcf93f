// The disk tile store over an index of 1,000,000 entries (28 MB, records in an order far from the
// sorted one, as downloads leave them), generated into a temporary folder on first use with a
// sparse data file that the entries point into.
//   BM_OpenIndex: opening the store (reading and sorting the index, opening the data file), and
//   closing it again. Goal: under 0.2 s.
//   BM_LookUpTile: isTileOnDisk for stored keys in random order. Goal: under 1 µs.
//   BM_ReadTile: getTileFromDisk of a 20 KB tile (from the page cache).
//   BM_AppendSmallTile: appendTile of a 2 KB payload (blob and index record written).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_store.h"

#include "bench/smoke.h"

namespace {

const int kEntries = benchsupport::sized(1'000'000);
constexpr int kColumns = 1000;
constexpr int32_t kTileSet = 15;
constexpr uint32_t kBlobBytes = 20000;

struct Key {
    int32_t x, y;
};

Key keyOf(int i) { return {i % kColumns, i / kColumns}; }

void put32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

class GeneratedStore {
public:
    GeneratedStore()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tile-store-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
        write();
        terrakit::initTileSetCatalog();
        terrakit::setUseDXT1(false);
        terrakit::setMapDataDir(folder_);
    }
    ~GeneratedStore()
    {
        terrakit::closeIndexFiles();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // Tile numbers in the order they were stored.
    const std::vector<int>& order() const { return order_; }

private:
    void write()
    {
        order_.resize(kEntries);
        for (int i = 0; i < kEntries; ++i)
            order_[static_cast<size_t>(i)] = i;
        std::shuffle(order_.begin(), order_.end(), std::mt19937(12345));
        std::string index = "INDEXV3";
        index.reserve(7 + size_t(kEntries) * 28);
        // A blob needs a range inside its file; the entries share a few, which lookups never read.
        for (int n = 0; n < kEntries; ++n) {
            const Key key = keyOf(order_[static_cast<size_t>(n)]);
            put32(index, static_cast<uint32_t>(key.x));
            put32(index, static_cast<uint32_t>(key.y));
            put32(index, 0);
            put32(index, static_cast<uint32_t>(n % 1000) * kBlobBytes);
            put32(index, kBlobBytes);
            put32(index, kTileSet);
            index.append(4, '\0');
        }
        std::ofstream(folder_ + "/MapIndex.dat", std::ios::binary) << index;
        std::string blob = "BEGIN TILE";
        blob.resize(kBlobBytes, 'b');
        std::ofstream data(folder_ + "/Maps0.dat", std::ios::binary);
        for (int n = 0; n < 1000; ++n)
            data << blob;
    }

    std::string folder_;
    std::vector<int> order_;
};

GeneratedStore& store()
{
    static GeneratedStore generated;
    return generated;
}

void BM_OpenIndex(benchmark::State& state)
{
    store();
    for (auto _ : state) {
        bool opened = terrakit::initIndexFile();
        benchmark::DoNotOptimize(opened);
        state.PauseTiming();
        terrakit::closeIndexFiles();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenIndex)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2.0));

void BM_LookUpTile(benchmark::State& state)
{
    store();
    terrakit::initIndexFile();
    std::vector<Key> keys;
    std::mt19937 random(99);
    for (int i = 0; i < 4096; ++i)
        keys.push_back(keyOf(static_cast<int>(random() % kEntries)));
    size_t next = 0;
    for (auto _ : state) {
        const Key& key = keys[next++ & 4095];
        benchmark::DoNotOptimize(terrakit::isTileOnDisk(kTileSet, key.x, key.y, 0));
    }
    terrakit::closeIndexFiles();
}
BENCHMARK(BM_LookUpTile);

void BM_ReadTile(benchmark::State& state)
{
    store();
    terrakit::initIndexFile();
    std::vector<uint8_t> buffer;
    int next = 0;
    for (auto _ : state) {
        const Key key = keyOf(store().order()[static_cast<size_t>(next++ % 1000)]);
        benchmark::DoNotOptimize(terrakit::getTileFromDisk(kTileSet, key.x, key.y, 0, buffer));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlobBytes);
    terrakit::closeIndexFiles();
}
BENCHMARK(BM_ReadTile);

void BM_AppendSmallTile(benchmark::State& state)
{
    store();
    terrakit::initIndexFile();
    const std::vector<uint8_t> payload(2000, 0x5A);
    int32_t row = -1;
    int32_t column = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(terrakit::appendTile(kTileSet, column++, row, 0, payload.data(), payload.size()));
    }
    terrakit::closeIndexFiles();
}
BENCHMARK(BM_AppendSmallTile)->Iterations(benchsupport::iterations(20000));

} // namespace
