#pragma once
// A smoke run: with MW_BENCH_SMOKE set in its environment, a benchmark program only shows that
// each of its benchmarks still runs to its end (the test run starts every program so): its inputs
// a thousandth of their size and each benchmark one iteration. Its figures then mean nothing.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace benchsupport {

inline constexpr int kSmokeShrink = 1000;

inline bool smokeRun()
{
    static const bool smoke = std::getenv("MW_BENCH_SMOKE") != nullptr;
    return smoke;
}

// A count of points, records or entries: itself, or a thousandth of it (at least one) in a smoke
// run.
inline int sized(int count) { return smokeRun() ? std::max(1, count / kSmokeShrink) : count; }

// A benchmark's fixed number of iterations: one in a smoke run.
inline benchmark::IterationCount iterations(benchmark::IterationCount count) { return smokeRun() ? 1 : count; }

// A benchmark's least measuring time in seconds: next to none in a smoke run.
inline double minTime(double seconds) { return smokeRun() ? 1e-9 : seconds; }

} // namespace benchsupport
