#pragma once
// Whether the rasterisers take their AVX2 forms (eight pixels per step, lane for lane the
// arithmetic of the four-pixel SSE2 forms, so the pixels do not change): where the processor
// has AVX2, unless the MW_GFX_NO_AVX2 environment switch is set or allowAvx2Paths(false) was
// called (the tests compare both).
#include <atomic>

namespace gfx {

namespace detail {
extern std::atomic<bool> avx2Chosen;
extern std::atomic<bool> avx512Chosen;
} // namespace detail

inline bool avx2Paths() { return detail::avx2Chosen.load(std::memory_order_relaxed); }
// False: the SSE2 (or portable) forms even where the processor has AVX2. True: AVX2 where it is.
void allowAvx2Paths(bool allowed);
// Whether the processor has AVX2 (and AVX2 forms are compiled in).
bool processorHasAvx2();

// Whether the AVX-512 forms run (the textured, depth-tested triangle rows eight pixels per step,
// the antialiased line rows, the unrotated bilinear tile spans and the glyph rows sixteen per
// step, each with the lanes past a row's end masked off; the same pixels again): where the processor has
// AVX-512 F, BW, DQ and VL and the AVX2 forms run, unless the MW_GFX_NO_AVX512 environment switch
// is set or allowAvx512Paths(false) was called.
inline bool avx512Paths() { return detail::avx512Chosen.load(std::memory_order_relaxed); }
// False: the AVX2 forms (or older) even where the processor has AVX-512. True: AVX-512 where it is
// and the AVX2 forms are allowed.
void allowAvx512Paths(bool allowed);
// What allowAvx512Paths last said (at start: whether the switch is unset), whatever the AVX2 choice.
bool avx512PathsAllowed();
bool processorHasAvx512();

} // namespace gfx
