// The track analysis that runs before every frame or on a slider move: the turn and crossing
// search over a wavy track (about 40 segment tests per point) and the simplification's greedy
// removal, both on tracks generated here (sizes in the arguments, in points).
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

#include "terrakit/analysis/track_simplify.h"
#include "terrakit/analysis/turns_crossings.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"

using namespace terrakit;

namespace {

std::vector<TrackPoint> benchWavyTrack(int count)
{
    std::vector<TrackPoint> points;
    for (int i = 0; i < count; ++i) {
        TrackPoint p{};
        p.easting = 500000 + 5.0 * i + 30 * std::cos(i * 0.21);
        p.northing = 4000000 + 30 * std::sin(i * 0.23);
        p.zone = 10;
        p.time = 1700000000 + i;
        utmToWgs84LatLon(p.northing, p.easting, p.zone, p.lat, p.lon);
        points.push_back(p);
    }
    return points;
}

void BM_MarkTurnsAndCrossings(benchmark::State& state)
{
    const std::vector<TrackPoint> points = benchWavyTrack(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(markTurnsAndCrossings(points));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MarkTurnsAndCrossings)->Arg(1000)->Arg(10000);

void BM_SimplifyToATenth(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Layer layer;
    initLayer(layer);
    layer.path = "/bench/wavy.gpx";
    Track& track = layer.tracks.emplace_back();
    initTrack(track);
    track.list.points = benchWavyTrack(count);
    layers.push_back(std::move(layer));
    for (auto _ : state) {
        simplifyTracks(0, static_cast<int16_t>(SimplifyCommand::simplify), count / 10, 1, "/bench/wavy.gpx");
        simplifyTracks(0, static_cast<int16_t>(SimplifyCommand::cancel), 0, 1, "/bench/wavy.gpx");
    }
    layers.clear();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SimplifyToATenth)->Arg(1200)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
