// The profile chart's costs on long tracks: the sample stream of one track sent through the
// automation interface (smoothing, one event a point), the marker's point index for a distance
// near the end, and the highlighted stretch between two distances. Tracks of 1,000 to 100,000
// points 10 m apart, made here.
#include <atomic>
#include <benchmark/benchmark.h>

#include "platform/com/dispatch.h"
#include "platform/win/messages.h"

#include "terrakit/control/control_module.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/profile_marker.h"

#include "bench/control_host.h"

namespace {

// Points run due north in one zone, so point i lies 10 * i metres along the track; the benchmarks
// below compute their distances from that. Elevation climbs from 400 to 449 and drops back every
// 50 points.
terrakit::PointList straightTrack(int64_t count)
{
    terrakit::PointList list;
    list.allocate(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        terrakit::TrackPoint& p = list.points[static_cast<size_t>(i)];
        p.easting = 500000;
        p.northing = 10.0 * static_cast<double>(i);
        p.zone = 32;
        p.ele = 400 + static_cast<double>(i % 50);
        p.time = 1600000000 + i;
    }
    list.hasEle = list.hasTime = 1;
    return list;
}

// A control with one loaded file of `points` points, as the host sees it.
struct ProfileHost {
    explicit ProfileHost(int64_t points)
    {
        // The global layer list is changed under the scene lock, which is held to the end of the
        // constructor. The control already exists by then, as members are built before this body
        // runs.
        terrakit::EngineGuard lock(terrakit::sceneLock);
        terrakit::Layer layer;
        terrakit::initLayer(layer);
        layer.path = "/bench/long.gpx";
        layer.tracks.resize(1);
        terrakit::initTrack(layer.tracks[0]);
        layer.tracks[0].list = straightTrack(points);
        terrakit::layers.push_back(std::move(layer));
        name = com::SysAllocString("/bench/long.gpx");
    }
    // The body runs before the members are destroyed, so the layers go while the control still
    // exists. It clears the whole global list, so two of these hosts must not overlap.
    ~ProfileHost()
    {
        com::SysFreeString(name);
        terrakit::freeAllLayers();
    }
    // A copy would free the same string twice.
    ProfileHost(const ProfileHost&) = delete;
    ProfileHost& operator=(const ProfileHost&) = delete;

    benchsupport::ControlHost host;
    // Refers into host and therefore has to be declared after it, since members are initialized in
    // order of declaration.
    com::IControl*& control = host.control;
    com::BSTR name = nullptr;
};

void BM_ProfileStream(benchmark::State& state)
{
    ProfileHost host(state.range(0));
    for (auto _ : state) {
        com::Variant args[3] = {com::Variant::fromBstr(host.name), com::Variant::fromI4(0), com::Variant::fromI4(0)};
        com::Variant result;
        host.control->invoke(22, args, 3, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result);
    }
    // Counting points as items gives a rate per point, comparable between track lengths.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProfileStream)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ProfileMarkerIndexNearTheEnd(benchmark::State& state)
{
    const terrakit::PointList list = straightTrack(state.range(0));
    // Halfway along the last segment: for 1,000 points 9,985 m, between point 998 at 9,980 m and
    // point 999 at 9,990 m.
    const double nearTheEnd = 10.0 * static_cast<double>(state.range(0) - 2) + 5;
    for (auto _ : state)
        benchmark::DoNotOptimize(terrakit::profileIndexAtDistance(list, nearTheEnd));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProfileMarkerIndexNearTheEnd)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_TrackIntervalHalfTheTrack(benchmark::State& state)
{
    ProfileHost host(state.range(0));
    // A track has one gap fewer than points: 1,000 points make 9,990 m, and the stretch asked for
    // runs from 2,497.5 to 7,492.5 m, the middle half.
    const double length = 10.0 * static_cast<double>(state.range(0) - 1);
    for (auto _ : state) {
        com::Variant args[5] = {com::Variant::fromBstr(host.name), com::Variant::fromI4(0),
            com::Variant::fromR8(length / 4), com::Variant::fromR8(3 * length / 4), com::Variant::fromR8(0)};
        com::Variant result;
        host.control->invoke(72, args, 5, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TrackIntervalHalfTheTrack)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
