// Reading a TCX activity of 1,000,000 track points (time, position, altitude, heart rate,
// cadence and power) against the GPX reader on a GPX file of the same points, per byte. Both
// files are generated into a temporary folder on first use.
//   BM_ReadTcx: readTrack_CRS on the TCX file.
//   BM_ReadGpxOfTheSamePoints: readTrack_GPX on the GPX file.
//   BM_OpenTcxAndGpx/one_core, /every_core: the user's open of each file (AddLayer, as the
//   control's addTrack calls it, with faults translated as on the program's threads), TCX and
//   GPX taken in turns so that both meet the same load. Counters: tcx_MBps and gpx_MBps (bytes
//   of the file per second, medians) and tcx_per_gpx (their ratio; goal at least 1).
// Compare bytes_per_second: the goal is the TCX reader at least as fast as the GPX reader.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/fault/translator.h"
#include "platform/port/numbers.h"

#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/tcx_reader.h"
#include "terrakit/formats/xml_time.h"
#include "terrakit/model/layer_store.h"

#include "bench/one_core.h"
#include "bench/smoke.h"

namespace {

const int kTcxPoints = benchsupport::sized(1'000'000);

class GeneratedTracks {
public:
    GeneratedTracks()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tcx-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
        write();
    }
    ~GeneratedTracks()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string tcx() const { return folder_ + "/million.tcx"; }
    std::string gpx() const { return folder_ + "/million.gpx"; }

private:
    void write()
    {
        std::ofstream tcxOut(tcx(), std::ios::binary), gpxOut(gpx(), std::ios::binary);
        tcxOut
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TrainingCenterDatabase xmlns=\"http://www.garmin.com/"
               "xmlschemas/TrainingCenterDatabase/v2\">\n<Activities>\n<Activity Sport=\"Biking\">\n<Lap>\n<Track>\n";
        gpxOut << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"tcx_bench\" "
                  "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n<trk><trkseg>\n";
        std::string tcxChunk, gpxChunk;
        for (int i = 0; i < kTcxPoints; ++i) {
            const double lat = 47.0 + 0.00001 * (i % 20000) + 0.0000003 * i;
            const double lon = 8.0 + 0.00002 * (i % 7000);
            const double ele = 400 + (i % 500) / 10.0;
            const std::string time = terrakit::formatIsoTime(1631425390 + i);
            const int hr = 100 + i % 80, cad = 70 + i % 30, power = 150 + i % 200;
            tcxChunk += port::cformat("<Trackpoint><Time>%s</Time><Position><LatitudeDegrees>%.7f</LatitudeDegrees>"
                                      "<LongitudeDegrees>%.7f</LongitudeDegrees></Position><AltitudeMeters>%.1f"
                                      "</AltitudeMeters><HeartRateBpm><Value>%d</Value></HeartRateBpm><Cadence>%d"
                                      "</Cadence><Extensions><TPX><Watts>%d</Watts></TPX></Extensions></Trackpoint>\n",
                time.c_str(), lat, lon, ele, hr, cad, power);
            gpxChunk += port::cformat("<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>%s</time><extensions>"
                                      "<gpxtpx:TrackPointExtension><gpxtpx:hr>%d</gpxtpx:hr><gpxtpx:cad>%d</gpxtpx:cad>"
                                      "</gpxtpx:TrackPointExtension></extensions></trkpt>\n",
                lat, lon, ele, time.c_str(), hr, cad);
            if (tcxChunk.size() > (1 << 20)) {
                tcxOut << tcxChunk;
                gpxOut << gpxChunk;
                tcxChunk.clear();
                gpxChunk.clear();
            }
        }
        tcxOut << tcxChunk << "</Track>\n</Lap>\n</Activity>\n</Activities>\n</TrainingCenterDatabase>\n";
        gpxOut << gpxChunk << "</trkseg></trk>\n</gpx>\n";
    }

    std::string folder_;
};

const GeneratedTracks& tracks()
{
    static const GeneratedTracks generated;
    return generated;
}

// The first read of a run is slower whichever reader makes it (the process's memory is fresh
// then), so each benchmark reads its file once before it is measured.
template <typename Read>
void readEach(benchmark::State& state, const std::string& path, Read&& read)
{
    {
        terrakit::Layer unmeasured;
        read(path, unmeasured);
    }
    for (auto _ : state) {
        terrakit::Layer layer;
        if (read(path, layer) != 0 || layer.tracks.empty() || layer.tracks[0].list.count() != kTcxPoints) {
            state.SkipWithError("the generated file did not read whole");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kTcxPoints);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_ReadTcx(benchmark::State& state) { readEach(state, tracks().tcx(), terrakit::readTrack_CRS); }

void BM_ReadGpxOfTheSamePoints(benchmark::State& state) { readEach(state, tracks().gpx(), terrakit::readTrack_GPX); }

// Seconds the user's open of path takes; negative when it did not open whole.
double openSeconds(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    const bool opened =
        terrakit::AddLayer(path, false, false, false) == 0 && terrakit::layers.back().stats.numPoints == kTcxPoints;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    terrakit::removeLayer(path);
    return opened ? seconds : -1;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void measureOpens(benchmark::State& state, bool oneCore)
{
    std::optional<bench::OneCore> pinned;
    if (oneCore)
        pinned.emplace();
    fault::installThreadTranslator();
    const std::string tcx = tracks().tcx(), gpx = tracks().gpx();
    openSeconds(tcx);
    openSeconds(gpx);
    std::vector<double> tcxSeconds, gpxSeconds;
    for (auto _ : state) {
        tcxSeconds.push_back(openSeconds(tcx));
        gpxSeconds.push_back(openSeconds(gpx));
        if (tcxSeconds.back() < 0 || gpxSeconds.back() < 0) {
            state.SkipWithError("a generated file did not open whole");
            return;
        }
    }
    const double tcxMb = static_cast<double>(std::filesystem::file_size(tcx)) / 1e6;
    const double gpxMb = static_cast<double>(std::filesystem::file_size(gpx)) / 1e6;
    const double tcxRate = tcxMb / std::max(medianOf(tcxSeconds), 1e-9);
    const double gpxRate = gpxMb / std::max(medianOf(gpxSeconds), 1e-9);
    state.counters["tcx_MBps"] = tcxRate;
    state.counters["gpx_MBps"] = gpxRate;
    state.counters["tcx_per_gpx"] = tcxRate / gpxRate;
}

void BM_OpenTcxAndGpxOneCore(benchmark::State& state) { measureOpens(state, true); }
void BM_OpenTcxAndGpxEveryCore(benchmark::State& state) { measureOpens(state, false); }

BENCHMARK(BM_ReadTcx)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(3))->UseRealTime();
BENCHMARK(BM_ReadGpxOfTheSamePoints)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsupport::iterations(3))
    ->UseRealTime();
BENCHMARK(BM_OpenTcxAndGpxOneCore)
    ->Name("BM_OpenTcxAndGpx/one_core")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsupport::iterations(7))
    ->UseRealTime();
BENCHMARK(BM_OpenTcxAndGpxEveryCore)
    ->Name("BM_OpenTcxAndGpx/every_core")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsupport::iterations(7))
    ->UseRealTime();

} // namespace
