// Loading a large GPX file into a layer with its statistics. The inputs are generated into a
// temporary folder on first use: 1,000,000 track points in 10 segments (about 100 MB), and
// 1,000,000 waypoints (about 160 MB) written as other programs write them.
//   BM_ReadGpx: the reader alone; BM_ReadGpxOneThread the same with every segment read on one
//   thread.
//   BM_LoadGpxWithStatistics: reader, bounds, track lengths and statistics, once each.
//   BM_OpenGpxLayer: the whole of opening the file as a layer (AddLayer, which also works out
//   the bounds a second time and the shading range), then removing it.
//   BM_ReadGpxWaypoints, BM_OpenGpxWaypointLayer: the same two for the file of waypoints; the
//   open's goal is under a second and 300 MB (open_ms, MB_peak).
//
//   BM_OpenReceiverGpx: the user's open (AddLayer as the control's addTrack calls it) of a file as
//   a receiver writes it, indented a line an element, each point with elevation, time and heart
//   rate and cadence extensions, against `cat` of the same file to /dev/null, interleaved: run it
//   pinned to one core (taskset -c N). Counters: open_ms and cat_ms (medians), open_per_cat
//   (their ratio) and the goal (at most 8).
//
// Counters: MB_file (file size), MB_peak (highest resident memory during the load above what
// the process held before it) and peak_per_file (their ratio).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/fault/translator.h"
#include "platform/port/numbers.h"

#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/xml_time.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"

#include "bench/receiver_gpx.h"
#include "bench/smoke.h"

namespace {

using benchsupport::ReceiverFile;

const int kPoints = benchsupport::sized(1'000'000);
constexpr int kSegments = 10;
const int kWaypoints = benchsupport::sized(1'000'000);

class GeneratedFile {
public:
    enum class Content { Track, Waypoints };

    explicit GeneratedFile(Content content = Content::Track)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "gpx-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
        path_ = folder_ + "/million.gpx";
        if (content == Content::Track)
            write();
        else
            writeWaypoints();
    }
    ~GeneratedFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& path() const { return path_; }
    double megabytes() const { return static_cast<double>(std::filesystem::file_size(path_)) / 1e6; }

private:
    void write()
    {
        std::ofstream out(path_, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"gpx_bench\">\n"
               "<metadata><name>One million points</name></metadata>\n<trk><name>Long ride</name>\n";
        std::string chunk;
        const int64_t start = 1631425390;
        for (int i = 0; i < kPoints; ++i) {
            if (i % (kPoints / kSegments) == 0)
                chunk += i == 0 ? "<trkseg>\n" : "</trkseg>\n<trkseg>\n";
            // A slow spiral so that steps have length, climbs and descents.
            const double lat = 47.0 + 0.00001 * (i % 20000) + 0.0000003 * i;
            const double lon = 8.0 + 0.00002 * ((i / 20000) % 2 == 0 ? i % 20000 : 20000 - i % 20000);
            const double ele = 400 + 50 * ((i / 500) % 2 == 0 ? (i % 500) / 500.0 : 1 - (i % 500) / 500.0);
            chunk += port::cformat("<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>%s</time></trkpt>\n", lat,
                lon, ele, terrakit::formatIsoTime(start + i).c_str());
            if (chunk.size() > (1 << 20)) {
                out << chunk;
                chunk.clear();
            }
        }
        out << chunk << "</trkseg>\n</trk>\n</gpx>\n";
    }

    // Waypoints laid out as converters and receivers' exports write them: position, elevation,
    // time, name and symbol on each, a comment and a description on every tenth.
    void writeWaypoints()
    {
        std::ofstream out(path_, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"gpx_bench\">\n";
        std::string chunk;
        const int64_t start = 1631425390;
        static const char* const kSymbols[] = {"Flag, Blue", "Waypoint", "Summit", "Parking Area", "Campground"};
        for (int i = 0; i < kWaypoints; ++i) {
            const double lat = 46.0 + 2.0 * (i % 1000) / 1000.0 + 0.0000001 * i;
            const double lon = 7.0 + 3.0 * (i / 1000) / 1000.0;
            chunk += port::cformat("<wpt lat=\"%.9f\" lon=\"%.9f\">\n  <ele>%.3f</ele>\n  <time>%s</time>\n"
                                   "  <name>WPT%07d</name>\n",
                lat, lon, 300.0 + (i % 2500), terrakit::formatIsoTime(start + i).c_str(), i);
            if (i % 10 == 0)
                chunk += port::cformat("  <cmt>Spring %d</cmt>\n  <desc>Spring by the path, %d</desc>\n", i, i);
            chunk += port::cformat("  <sym>%s</sym>\n</wpt>\n", kSymbols[i % 5]);
            if (chunk.size() > (1 << 20)) {
                out << chunk;
                chunk.clear();
            }
        }
        out << chunk << "</gpx>\n";
    }

    std::string folder_;
    std::string path_;
};

const GeneratedFile& input()
{
    static const GeneratedFile file;
    return file;
}

const GeneratedFile& waypointInput()
{
    static const GeneratedFile file(GeneratedFile::Content::Waypoints);
    return file;
}

const ReceiverFile& receiverFile()
{
    static const ReceiverFile file;
    return file;
}

// Resident memory in kB from /proc/self/status ("VmRSS" now, "VmHWM" the peak since the last
// reset).
long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size() + 1);
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Seconds that f takes.
template <typename F>
double secondsOf(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of all the process's threads so far: on a busy machine, what the open asks
// for where its wall time says more about the other work.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs load once per iteration with the peak resident memory measured around it.
template <typename Load>
void measureLoads(benchmark::State& state, Load&& load, const GeneratedFile& file = input())
{
    // As on the program's UI thread, faults become exceptions (a large file is then mapped).
    fault::installThreadTranslator();
    double peakMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const long before = statusKb("VmRSS:");
        state.ResumeTiming();

        if (!load(file.path())) {
            state.SkipWithError("the generated file did not load");
            break;
        }

        state.PauseTiming();
        peakMb = std::max(peakMb, static_cast<double>(statusKb("VmHWM:") - before) / 1000.0);
        state.ResumeTiming();
    }
    state.counters["MB_file"] = file.megabytes();
    state.counters["MB_peak"] = peakMb;
    state.counters["peak_per_file"] = peakMb / file.megabytes();
}

void BM_ReadGpx(benchmark::State& state)
{
    measureLoads(state, [](const std::string& path) {
        terrakit::Layer layer;
        return terrakit::readTrack_GPX(path, layer) == 0 && layer.tracks.at(0).list.count() == kPoints;
    });
}

void BM_ReadGpxOneThread(benchmark::State& state)
{
    measureLoads(state, [](const std::string& path) {
        terrakit::Layer layer;
        return terrakit::readGpxFile(path, layer, terrakit::GpxPieces{.pieceBytes = 0}) == 0 &&
            layer.tracks.at(0).list.count() == kPoints;
    });
}

void BM_LoadGpxWithStatistics(benchmark::State& state)
{
    measureLoads(state, [](const std::string& path) {
        terrakit::Layer layer;
        if (terrakit::readTrack_GPX(path, layer) != 0)
            return false;
        terrakit::computeLayerBounds(layer);
        for (terrakit::Track& track : layer.tracks)
            terrakit::computeTrackLength(track.list);
        terrakit::computeLayerStats(layer);
        benchmark::DoNotOptimize(layer.stats.length);
        return layer.stats.numPoints == kPoints;
    });
}

void BM_OpenGpxLayer(benchmark::State& state)
{
    measureLoads(state, [](const std::string& path) {
        const bool opened =
            terrakit::AddLayer(path, false, false, false) == 0 && terrakit::layers.back().stats.numPoints == kPoints;
        terrakit::removeLayer(path);
        return opened;
    });
}

void BM_ReadGpxWaypoints(benchmark::State& state)
{
    measureLoads(
        state,
        [](const std::string& path) {
            terrakit::Layer layer;
            return terrakit::readTrack_GPX(path, layer) == 0 && layer.numWaypoints() == kWaypoints;
        },
        waypointInput());
}

// The user's open of a million waypoints: under a second and under 300 MB above what the process
// held before it (the counters open_ms, the median, and MB_peak against goal_ms and goal_MB;
// cpu_ms, the processor time of all its threads).
constexpr double kWaypointOpenGoalMs = 1000;
constexpr double kWaypointOpenGoalMb = 300;

void BM_OpenGpxWaypointLayer(benchmark::State& state)
{
    std::vector<double> opens, cpus;
    measureLoads(
        state,
        [&](const std::string& path) {
            bool opened = false;
            const double cpuBefore = processCpuSeconds();
            opens.push_back(secondsOf([&] {
                opened = terrakit::AddLayer(path, false, false, false) == 0 &&
                    terrakit::layers.back().numWaypoints() == kWaypoints;
            }));
            cpus.push_back(processCpuSeconds() - cpuBefore);
            terrakit::removeLayer(path);
            return opened;
        },
        waypointInput());
    state.counters["open_ms"] = median(opens) * 1e3;
    state.counters["cpu_ms"] = median(cpus) * 1e3;
    state.counters["goal_ms"] = kWaypointOpenGoalMs;
    state.counters["goal_MB"] = kWaypointOpenGoalMb;
}

// `cat path > /dev/null` as its own process; false when it did not run to the end.
bool catToNull(const std::string& path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "cat";
    std::string argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const bool spawned = posix_spawnp(&child, "cat", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr double kOpenPerCatGoal = 8;

void BM_OpenReceiverGpx(benchmark::State& state)
{
    const std::string& path = receiverFile().path();
    fault::installThreadTranslator();
    catToNull(path); // the file in the page cache for both
    std::vector<double> opens, cats;
    for (auto _ : state) {
        bool opened = false;
        opens.push_back(secondsOf([&] {
            opened = terrakit::AddLayer(path, false, false, false) == 0 &&
                terrakit::layers.back().stats.numPoints == kPoints;
        }));
        state.PauseTiming();
        terrakit::removeLayer(path);
        bool catted = false;
        cats.push_back(secondsOf([&] { catted = catToNull(path); }));
        state.ResumeTiming();
        if (!opened || !catted) {
            state.SkipWithError(opened ? "cat did not run" : "the generated file did not open whole");
            break;
        }
    }
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["MB_file"] = megabytes;
    state.counters["open_ms"] = median(opens) * 1e3;
    state.counters["cat_ms"] = median(cats) * 1e3;
    state.counters["open_per_cat"] = median(opens) / std::max(median(cats), 1e-9);
    state.counters["goal_open_per_cat"] = kOpenPerCatGoal;
}

// The extents of the layer read once: the pass every open makes after reading.
const terrakit::Layer& readLayer()
{
    static const terrakit::Layer layer = [] {
        fault::installThreadTranslator();
        terrakit::Layer read;
        terrakit::readTrack_GPX(input().path(), read);
        return read;
    }();
    return layer;
}

template <typename Bound>
void measureBounds(benchmark::State& state, Bound&& bound)
{
    terrakit::Layer layer = readLayer();
    if (layer.tracks.empty()) {
        state.SkipWithError("the generated file did not load");
        return;
    }
    for (auto _ : state) {
        bound(layer);
        benchmark::DoNotOptimize(layer.north);
    }
}

void BM_GpxLayerBounds(benchmark::State& state) { measureBounds(state, terrakit::computeLayerBounds); }

#ifdef MW_TEST_HOOKS
void BM_GpxLayerBoundsInOrder(benchmark::State& state)
{
    measureBounds(state, terrakit::test_hooks::computeLayerBoundsInOrder);
}
#endif

BENCHMARK(BM_ReadGpx)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(5))->UseRealTime();
BENCHMARK(BM_ReadGpxOneThread)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(5))->UseRealTime();
BENCHMARK(BM_LoadGpxWithStatistics)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsupport::iterations(5))
    ->UseRealTime();
BENCHMARK(BM_OpenGpxLayer)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(5))->UseRealTime();
BENCHMARK(BM_ReadGpxWaypoints)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(3))->UseRealTime();
BENCHMARK(BM_OpenGpxWaypointLayer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsupport::iterations(3))
    ->UseRealTime();
BENCHMARK(BM_OpenReceiverGpx)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(9))->UseRealTime();
BENCHMARK(BM_GpxLayerBounds)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef MW_TEST_HOOKS
BENCHMARK(BM_GpxLayerBoundsInOrder)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
