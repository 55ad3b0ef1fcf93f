#pragma once
// What the rasterisers' AVX-512 forms share: a group is sixteen pixels, one 32-bit lane each; a
// row's last group has the lanes past its end masked off, so that no shorter steps finish it.
#include "platform/port/simd.h"

namespace gfx::raster::wide {

constexpr int kGroupPixels = 16;

} // namespace gfx::raster::wide

#if MW_HAVE_AVX2_PATHS()

// Chosen at run time where the processor has them (gfx::avx512Paths()).
#define MW_GFX_WIDE_TARGET gnu::target("avx512f,avx512bw,avx512dq,avx512vl")

namespace gfx::raster::wide {

// The first `pixels` lanes of a group (all sixteen from sixteen on).
[[MW_GFX_WIDE_TARGET]] inline __mmask16 leadingLanes(int pixels)
{
    return pixels >= kGroupPixels ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << pixels) - 1);
}

// x / 255 rounded on 16-bit lanes, as pixel::div255 works it out, for x + 128 < 65536 (products
// of two bytes, and a blend's two products whose weights add up to 255): (y + (y >> 8)) >> 8
// with y = x + 128 is the high half of y * 257, one multiply for two shifts and an add.
[[MW_GFX_WIDE_TARGET]] inline __m512i div255(__m512i x)
{
    return _mm512_mulhi_epu16(_mm512_add_epi16(x, _mm512_set1_epi16(128)), _mm512_set1_epi16(257));
}

} // namespace gfx::raster::wide

#endif
