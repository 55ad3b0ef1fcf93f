// What the exception guard costs: a guarded call that does not fault (every automation call,
// window message and worker-loop turn pays it) against a direct call, and a caught fault with
// its report (log closed, so only the catch, the walk and the counter are timed).
#include <benchmark/benchmark.h>

#include "terrakit/model/crash_report.h"
#include "terrakit/model/exception_guard.h"
#include "terrakit/model/fault_injection.h"

namespace {

__attribute__((noinline)) int work(int value)
{
    benchmark::DoNotOptimize(value);
    return value + 1;
}

void BM_DirectCall(benchmark::State& state)
{
    int value = 0;
    for (auto _ : state)
        value = work(value);
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_DirectCall);

void BM_GuardedCallWithoutFault(benchmark::State& state)
{
    fault::installThreadTranslator();
    int value = 0;
    for (auto _ : state)
        value = terrakit::runGuarded("Bench", -1, [value] { return work(value); });
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_GuardedCallWithoutFault);

#ifdef MW_TEST_HOOKS
void BM_CaughtFault(benchmark::State& state)
{
    fault::installThreadTranslator();
    for (auto _ : state) {
        terrakit::setReportCountForTest(-1); // reporting off: no posts pile up
        benchmark::DoNotOptimize(
            terrakit::runGuarded("Bench", -1, [] { return terrakit::test_hooks::causeAccessViolation(); }));
    }
}
BENCHMARK(BM_CaughtFault);
#endif

} // namespace
