#include "platform/gfx/vector_paths.h"

#include <cstdlib>

#include "platform/port/simd.h"

namespace gfx {

bool processorHasAvx2()
{
#if MW_HAVE_AVX2_PATHS()
    // Also asked while static objects are made, before the run-time library has looked.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
#else
    return false;
#endif
}

bool processorHasAvx512()
{
#if MW_HAVE_AVX2_PATHS()
    static const bool has = (__builtin_cpu_init(),
        processorHasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"));
    return has;
#else
    return false;
#endif
}

namespace detail {
std::atomic<bool> avx2Chosen{processorHasAvx2() && !std::getenv("MW_GFX_NO_AVX2")};
// Only after avx2Chosen: both are made in this order in this one source.
std::atomic<bool> avx512Chosen{avx2Chosen.load() && processorHasAvx512() && !std::getenv("MW_GFX_NO_AVX512")};
} // namespace detail

namespace {
// What allowAvx512Paths last said, so that allowing AVX2 again brings AVX-512 back with it.
std::atomic<bool> avx512Allowed{!std::getenv("MW_GFX_NO_AVX512")};

void chooseAvx512() { detail::avx512Chosen.store(avx512Allowed.load() && avx2Paths() && processorHasAvx512()); }
} // namespace

void allowAvx2Paths(bool allowed)
{
    detail::avx2Chosen.store(allowed && processorHasAvx2(), std::memory_order_relaxed);
    chooseAvx512();
}

void allowAvx512Paths(bool allowed)
{
    avx512Allowed.store(allowed);
    chooseAvx512();
}

bool avx512PathsAllowed() { return avx512Allowed.load(); }

} // namespace gfx
