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

namespace detail {
std::atomic<bool> avx2Chosen{processorHasAvx2() && !std::getenv("MW_GFX_NO_AVX2")};
} // namespace detail

void allowAvx2Paths(bool allowed)
{
    detail::avx2Chosen.store(allowed && processorHasAvx2(), std::memory_order_relaxed);
}

} // namespace gfx
