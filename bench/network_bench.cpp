// Building the trail network of 100 recorded rides, 1,000 points each, generated here: every
// ride follows one of eight winding trails through a 3 km square, one point every 3 m, off the
// trail by a GPS error that drifts slowly (a few metres) plus a little jitter, so passes of one
// trail cross each other every hundred metres or so and the trails cross one another.
// Goal: under 1 s.
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

#include "terrakit/analysis/network_build.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"

#include "bench/smoke.h"

using namespace terrakit;

namespace {

const int kRides = benchsupport::sized(100);
constexpr int kRidePoints = 1000;
constexpr int kTrails = 8;

std::vector<Track> benchRides()
{
    std::mt19937 random(34);
    std::normal_distribution<double> jitter(0, 0.3);
    std::uniform_real_distribution<double> phase(0, 2 * M_PI);
    std::vector<Track> rides;
    for (int r = 0; r < kRides; ++r) {
        const int trail = r % kTrails;
        const double heading = trail * M_PI / kTrails;
        const double phaseAcross = phase(random), phaseAlong = phase(random);
        Track t;
        initTrack(t);
        for (int i = 0; i < kRidePoints; ++i) {
            const double s = i * 3.0 - 1500; // metres along the trail
            const double drift = 3 * std::sin(s / 150 + phaseAcross) + 2 * std::sin(s / 61 + phaseAlong);
            const double wiggle = 60 * std::sin(s / 140 + trail) + drift;
            TrackPoint p{};
            p.easting = 500000 + s * std::cos(heading) - wiggle * std::sin(heading) + jitter(random);
            p.northing = 4980000 + s * std::sin(heading) + wiggle * std::cos(heading) + jitter(random);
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
    size_t slots = 0;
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
        slots = nodes.size();
    }
    // Two slots per intersection record.
    state.counters["records"] = static_cast<double>(slots / 2);
    layers.clear();
    state.SetItemsProcessed(state.iterations() * kRides * kRidePoints);
}
BENCHMARK(BM_BuildTrailNetwork)->Unit(benchmark::kMillisecond);

} // namespace
