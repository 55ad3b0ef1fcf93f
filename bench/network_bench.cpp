// Building the trail network of 100 recorded rides, 1,000 points each, generated here: every
// ride follows one of eight trails through a 3 km square with a few metres of GPS scatter, so
// passes of one trail cross each other often and the trails cross one another. Goal: under 1 s.
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

#include "terrakit/analysis/network_build.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"

using namespace terrakit;

namespace {

constexpr int kRides = 100;
constexpr int kRidePoints = 1000;
constexpr int kTrails = 8;

std::vector<Track> benchRides()
{
    std::mt19937 random(34);
    std::normal_distribution<double> scatter(0, 2.5);
    std::vector<Track> rides;
    for (int r = 0; r < kRides; ++r) {
        const int trail = r % kTrails;
        const double heading = trail * M_PI / kTrails;
        Track t;
        initTrack(t);
        for (int i = 0; i < kRidePoints; ++i) {
            const double s = i * 3.0 - 1500; // metres along the trail
            const double wiggle = 60 * std::sin(s / 140 + trail);
            TrackPoint p{};
            p.easting = 500000 + s * std::cos(heading) - wiggle * std::sin(heading) + scatter(random);
            p.northing = 4980000 + s * std::sin(heading) + wiggle * std::cos(heading) + scatter(random);
            p.zone = 10;
            p.ele = 300 + s / 50;
            p.time = 1700000000 + i;
            utmToWgs84LatLon(p.northing, p.easting, p.zone, p.lat, p.lon);
            t.list.points.push_back(p);
        }
        rides.push_back(std::move(t));
    }
    return rides;
}

void BM_BuildTrailNetwork(benchmark::State& state)
{
    const std::vector<Track> rides = benchRides();
    NetworkBuildParams params;
    params.parallelThreshold = 10;
    params.faceThreshold = 15;
    params.contractionThreshold = 20;
    for (auto _ : state) {
        state.PauseTiming();
        layers.clear();
        Layer layer;
        initLayer(layer);
        layer.path = "/bench/rides.gpx";
        layer.tracks = rides;
        layers.push_back(std::move(layer));
        jobFlags.graphCancel = false;
        NodeTable nodes;
        state.ResumeTiming();
        benchmark::DoNotOptimize(buildTrailNetwork(params, nodes));
    }
    layers.clear();
    state.SetItemsProcessed(state.iterations() * kRides * kRidePoints);
}
BENCHMARK(BM_BuildTrailNetwork)->Unit(benchmark::kMillisecond);

} // namespace
