// The automation frame's speed: calls through invoke (find the row, check and convert the
// arguments, run the body in its guard, answer), and events raised on a worker thread delivered
// to the host's sink on the UI thread.
#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

#include "platform/com/dispatch.h"
#include "platform/win/messages.h"

#include "terrakit/control/control_module.h"
#include "terrakit/core/events.h"

#include "bench/control_host.h"

namespace {

using Host = benchsupport::ControlHost;

// getSimStatus: five by-reference arguments written back.
void BM_InvokeFiveReferences(benchmark::State& state)
{
    Host host;
    double simTime = 0, tripTime = 0;
    int32_t a = 0, b = 0, c = 0;
    com::Variant args[5] = {com::Variant::refTo(&simTime), com::Variant::refTo(&a), com::Variant::refTo(&b),
        com::Variant::refTo(&c), com::Variant::refTo(&tripTime)};
    com::Variant result;
    for (auto _ : state) {
        host.control->invoke(41, args, 5, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.i2);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InvokeFiveReferences);

// setDefaultColor with the host's own argument kinds (I4 narrowed to I2): two arguments.
void BM_InvokeTwoArguments(benchmark::State& state)
{
    Host host;
    com::Variant args[2] = {com::Variant::fromI4(3), com::Variant::fromI4(0x00FF00)};
    com::Variant result;
    for (auto _ : state) {
        host.control->invoke(17, args, 2, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.i2);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InvokeTwoArguments);

// setCoordType: six arguments, a boolean among them (the body stores six settings and asks for
// a repaint, which draws nothing before the map engine exists).
void BM_InvokeSixArguments(benchmark::State& state)
{
    Host host;
    com::Variant args[6] = {com::Variant::fromI2(0), com::Variant::fromI2(0), com::Variant::fromI2(1),
        com::Variant::fromBool(true), com::Variant::fromI2(0), com::Variant::fromI2(0)};
    for (auto _ : state)
        host.control->invoke(84, args, 6, nullptr, nullptr, nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InvokeSixArguments);

// Events raised on a worker thread (a text and a real each, like the network build's status
// lines) until the UI thread's sink has them all.
void BM_PostedEventsWorkerToSink(benchmark::State& state)
{
    Host host;
    const long perBatch = state.range(0);
    for (auto _ : state) {
        long target = host.sink.count.load() + perBatch;
        std::thread worker([perBatch] {
            for (long i = 0; i < perBatch; ++i)
                terrakit::raise(terrakit::EventId::returnMakeNetworkMessage, std::string("--- building"), double(i));
        });
        while (host.sink.count.load() < target)
            win::PumpMessagesFor(1);
        worker.join();
    }
    state.SetItemsProcessed(state.iterations() * perBatch);
}
BENCHMARK(BM_PostedEventsWorkerToSink)->Arg(10000)->UseRealTime();

} // namespace
