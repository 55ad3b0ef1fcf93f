// Reading a FIT activity of 1,000,000 record messages (about 25 MB: time, position, altitude,
// heart rate, cadence, power and temperature, with a start/stop-all/start pair of events in the
// middle), generated into a temporary folder on first use.
//   BM_ReadFitFile: the reader with its file read, a layer of two tracks at the end.
//   BM_ReadFitBytes: the decoding and the points alone, from bytes already in memory.
//   BM_OpenFitLayer: what the user waits for when the program opens the file (AddLayer, as the
//   control's addTrack calls it): the reading, then the lengths, bounds, statistics and shading
//   range over every point, then removing the layer. Timed against the reader alone,
//   interleaved: the goal is the open at 10 million records a second or more, which with the
//   reader at 20 million is open_per_read at most 2 (the ratio holds on a busy machine, where
//   the rates do not).
// The goal is at least 10 million records a second (items_per_second). The reader works on several
// threads: the CPU column is the benchmark thread's alone, cpu_ms_all_threads the whole process's
// per read.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "terrakit/formats/fit_decoder.h"
#include "terrakit/formats/fit_reader.h"
#include "terrakit/model/layer_store.h"

#include "bench/smoke.h"

namespace {

const int kRecords = benchsupport::sized(1'000'000);

void put16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

std::string makeFit()
{
    std::string data;
    // Record definition, local type 0: timestamp, latitude, longitude, altitude, heart rate,
    // cadence, power, temperature.
    data += std::string("\x40\x00\x00\x14\x00\x08", 6);
    data += std::string(
        "\xFD\x04\x86\x00\x04\x85\x01\x04\x85\x02\x02\x84\x03\x01\x02\x04\x01\x02\x07\x02\x84\x0D\x01\x01", 24);
    // Event definition, local type 1: timestamp, event, event type.
    data += std::string("\x41\x00\x00\x15\x00\x03\xFD\x04\x86\x00\x01\x00\x01\x01\x00", 15);
    const uint32_t start = 1000000000 - 631065600;
    for (int i = 0; i < kRecords; ++i) {
        if (i == kRecords / 2) {
            for (uint8_t type : {uint8_t(4), uint8_t(0)}) {
                data += '\x01';
                put32(data, start + static_cast<uint32_t>(i));
                data += '\x00';
                data += static_cast<char>(type);
            }
        }
        data += '\x00';
        put32(data, start + static_cast<uint32_t>(i));
        put32(data, static_cast<uint32_t>(static_cast<int32_t>((47.0 + 1e-6 * (i % 50000)) * 2147483648.0 / 180)));
        put32(data, static_cast<uint32_t>(static_cast<int32_t>((8.0 + 1e-6 * (i / 50000)) * 2147483648.0 / 180)));
        put16(data, static_cast<uint16_t>((400 + i % 300 + 500) * 5));
        data += static_cast<char>(100 + i % 80);
        data += static_cast<char>(70 + i % 30);
        put16(data, static_cast<uint16_t>(150 + i % 200));
        data += static_cast<char>(15);
    }
    std::string file;
    file += '\x0E';
    file += '\x10';
    put16(file, 2132);
    put32(file, static_cast<uint32_t>(data.size()));
    file += ".FIT";
    put16(file, terrakit::fitCrc(0, reinterpret_cast<const uint8_t*>(file.data()), 12));
    file += data;
    put16(file, terrakit::fitCrc(0, reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    return file;
}

class GeneratedFit {
public:
    GeneratedFit() : bytes_(makeFit())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fit-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
        path_ = folder_ + "/million.fit";
        std::ofstream(path_, std::ios::binary) << bytes_;
    }
    ~GeneratedFit()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& path() const { return path_; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::string folder_;
    std::string path_;
};

const GeneratedFit& input()
{
    static const GeneratedFit file;
    return file;
}

bool readWhole(const terrakit::Layer& layer, int result)
{
    return result == 0 && layer.tracks.size() == 2 &&
        layer.tracks[0].list.count() + layer.tracks[1].list.count() == kRecords;
}

// CPU time of every thread of the process so far, in milliseconds.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)) * 1e3 +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs read(layer) once per iteration and reports the records read and the CPU time of all
// threads per read.
template <typename Read>
void readEachTime(benchmark::State& state, Read&& read)
{
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        terrakit::Layer layer;
        if (!readWhole(layer, read(layer))) {
            state.SkipWithError("the generated file did not read whole");
            break;
        }
    }
    state.counters["cpu_ms_all_threads"] =
        (processCpuMs() - cpuBefore) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ReadFitFile(benchmark::State& state)
{
    const GeneratedFit& file = input();
    readEachTime(state, [&](terrakit::Layer& layer) { return terrakit::ReadFitFile(file.path(), layer); });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.bytes().size()));
}

void BM_ReadFitBytes(benchmark::State& state)
{
    const GeneratedFit& file = input();
    readEachTime(
        state, [&](terrakit::Layer& layer) { return terrakit::readFitBytes(file.bytes(), "million.fit", layer); });
}

// Wall and CPU (every thread's) seconds that f takes.
struct Spent {
    double wall = 0;
    double cpu = 0;
};

template <typename F>
Spent timeOf(F&& f)
{
    const double cpuBefore = processCpuMs();
    const auto start = std::chrono::steady_clock::now();
    f();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        (processCpuMs() - cpuBefore) / 1e3};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Each iteration opens the file, then (untimed) reads it with the reader alone, so that the two
// meet the same load: open_per_read is the ratio of their median wall times, cpu_open_per_read
// of their CPU times (all threads; on one pinned core the truer of the two on a busy machine).
// A reader at 20 million records a second and an open at the goal of 10 million make it 2.
void BM_OpenFitLayer(benchmark::State& state)
{
    const GeneratedFit& file = input();
    std::vector<double> opens, reads, openCpu, readCpu;
    for (auto _ : state) {
        bool opened = false;
        const Spent open = timeOf([&] {
            opened = terrakit::AddLayer(file.path(), false, false, false) == 0 &&
                terrakit::layers.back().stats.numPoints == kRecords;
        });
        state.PauseTiming();
        terrakit::removeLayer(file.path());
        terrakit::Layer layer;
        const Spent read =
            timeOf([&] { opened = readWhole(layer, terrakit::ReadFitFile(file.path(), layer)) && opened; });
        opens.push_back(open.wall);
        openCpu.push_back(open.cpu);
        reads.push_back(read.wall);
        readCpu.push_back(read.cpu);
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError("the generated file did not open whole");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["open_ms"] = median(opens) * 1e3;
    state.counters["read_ms"] = median(reads) * 1e3;
    state.counters["open_per_read"] = median(opens) / std::max(median(reads), 1e-9);
    state.counters["cpu_open_per_read"] = median(openCpu) / std::max(median(readCpu), 1e-9);
    state.counters["goal_open_per_read"] = 2;
}

BENCHMARK(BM_ReadFitFile)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(5))->UseRealTime();
BENCHMARK(BM_ReadFitBytes)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(5))->UseRealTime();
BENCHMARK(BM_OpenFitLayer)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(9))->UseRealTime();

} // namespace
