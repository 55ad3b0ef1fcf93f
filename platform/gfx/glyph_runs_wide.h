#pragma once
// Source-over of modulated texel rows landing one to one on pixels (glyphs, masks) sixteen pixels
// per group with AVX-512 (F, BW, DQ, VL). Internal to the sprite rasteriser. A glyph's rows are
// mostly nine to twelve pixels long: one group takes a whole row, the lanes past its end and
// those whose texel is transparent masked off (the target is neither read nor written there), so
// no eight- or four-pixel step and no one-pixel loop finish it.
//
// The pixels are those of the one-pixel form bit for bit: the texel modulated channel by channel
// (for a white texel that is the colour with the texel's alpha scaled, as the one-pixel form's
// shortcut gives), then source-over with the modulated alpha, each product rounded by div255.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/types.h"
#include "platform/gfx/wide_groups.h"
#include "platform/port/simd.h"

#if MW_HAVE_AVX2_PATHS()

// GCC 12 takes the undefined upper lanes some AVX-512 intrinsics start from for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace gfx::raster::wide {

// What every group of one quad shares.
struct OverModulated {
    __m512i color;       // the modulating colour's channels in the four 16-bit lanes of each pixel
    __m512i texOr;       // alpha forced into texels of formats without it
    __m512i dstRead;     // ... and into the target's pixels as they are read
    __m512i dstWrite;    // ... and as they are written back
    __m512i alphaSpread; // byte picks copying each pixel's alpha lane to its four channel lanes
};

[[MW_GFX_WIDE_TARGET]] inline OverModulated overModulated(
    Color color, uint32_t texFill, uint32_t dstFill, uint32_t dstOr)
{
    OverModulated k;
    const uint64_t channels = uint64_t{color & 0xFF} | uint64_t{(color >> 8) & 0xFF} << 16 |
        uint64_t{(color >> 16) & 0xFF} << 32 | uint64_t{color >> 24} << 48;
    k.color = _mm512_set1_epi64(static_cast<long long>(channels));
    k.texOr = _mm512_set1_epi32(static_cast<int>(texFill));
    k.dstRead = _mm512_set1_epi32(static_cast<int>(dstFill));
    k.dstWrite = _mm512_set1_epi32(static_cast<int>(dstOr));
    // Within each 128-bit lane: the first pixel's alpha is bytes 6 and 7, the second's 14 and 15.
    constexpr long long kFirstAlpha = 0x0706070607060706, kSecondAlpha = 0x0F0E0F0E0F0E0F0E;
    k.alphaSpread = _mm512_set4_epi64(kSecondAlpha, kFirstAlpha, kSecondAlpha, kFirstAlpha);
    return k;
}

// Half a group (two pixels of each 128-bit lane, channels in 16 bits): the modulated texel over
// the target, rounded per channel as over() does (alpha 255 gives the source and 0 the target).
[[MW_GFX_WIDE_TARGET]] inline __m512i overHalf(__m512i texel, __m512i target, const OverModulated& k)
{
    const __m512i source = div255(_mm512_mullo_epi16(texel, k.color));
    const __m512i alpha = _mm512_shuffle_epi8(source, k.alphaSpread);
    const __m512i rest = _mm512_sub_epi16(_mm512_set1_epi16(255), alpha);
    return div255(_mm512_add_epi16(_mm512_mullo_epi16(source, alpha), _mm512_mullo_epi16(target, rest)));
}

// A group's texels (alpha forced where the texture has none) over the target's pixels as read
// (likewise), as they are written back.
[[MW_GFX_WIDE_TARGET]] inline __m512i overPixels(__m512i texel, __m512i old, const OverModulated& k)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i low = overHalf(_mm512_unpacklo_epi8(texel, zero), _mm512_unpacklo_epi8(old, zero), k);
    const __m512i high = overHalf(_mm512_unpackhi_epi8(texel, zero), _mm512_unpackhi_epi8(old, zero), k);
    return _mm512_or_si512(_mm512_packus_epi16(low, high), k.dstWrite);
}

// Lanes whose texel is not transparent: the others leave the target as it is.
[[MW_GFX_WIDE_TARGET]] inline __mmask16 drawnLanes(__mmask16 lanes, __m512i texel)
{
    return _mm512_mask_test_epi32_mask(lanes, texel, _mm512_set1_epi32(static_cast<int>(0xFF000000u)));
}

// One row's pixels in `lanes`.
[[MW_GFX_WIDE_TARGET]] inline void overGroup(
    uint32_t* dst, const uint32_t* src, __mmask16 lanes, const OverModulated& k)
{
    const __m512i texel = _mm512_or_si512(_mm512_maskz_loadu_epi32(lanes, src), k.texOr);
    const __mmask16 drawn = drawnLanes(lanes, texel);
    const __m512i old = _mm512_or_si512(_mm512_maskz_loadu_epi32(drawn, dst), k.dstRead);
    _mm512_mask_storeu_epi32(dst, drawn, overPixels(texel, old, k));
}

// Two rows of up to eight pixels in one group, the first in the low eight lanes; `lanes` holds
// the same eight-lane mask twice.
[[MW_GFX_WIDE_TARGET]] inline void overRowPair(
    uint32_t* dst, ptrdiff_t dstPitch, const uint32_t* src, ptrdiff_t srcPitch, __mmask16 lanes, const OverModulated& k)
{
    const __mmask8 row = static_cast<__mmask8>(lanes);
    const __m512i texels = _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_maskz_loadu_epi32(row, src)), _mm256_maskz_loadu_epi32(row, src + srcPitch), 1);
    const __m512i texel = _mm512_or_si512(texels, k.texOr);
    const __mmask16 drawn = drawnLanes(lanes, texel);
    const __mmask8 drawnFirst = static_cast<__mmask8>(drawn), drawnSecond = static_cast<__mmask8>(drawn >> 8);
    const __m512i olds = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_maskz_loadu_epi32(drawnFirst, dst)),
        _mm256_maskz_loadu_epi32(drawnSecond, dst + dstPitch), 1);
    const __m512i out = overPixels(texel, _mm512_or_si512(olds, k.dstRead), k);
    _mm256_mask_storeu_epi32(dst, drawnFirst, _mm512_castsi512_si256(out));
    _mm256_mask_storeu_epi32(dst + dstPitch, drawnSecond, _mm512_extracti64x4_epi64(out, 1));
}

// Rows of `width` texels from src (rows srcPitch pixels apart) blended onto dst (dstPitch apart).
[[MW_GFX_WIDE_TARGET]] inline void overModulatedRows(uint32_t* dst, ptrdiff_t dstPitch, const uint32_t* src,
    ptrdiff_t srcPitch, int width, int rows, Color color, uint32_t texFill, uint32_t dstFill, uint32_t dstOr)
{
    const OverModulated k = overModulated(color, texFill, dstFill, dstOr);
    if (width <= kGroupPixels / 2) {
        const uint32_t row = (1u << width) - 1;
        const __mmask16 lanes = static_cast<__mmask16>(row | row << 8);
        int y = 0;
        for (; y + 2 <= rows; y += 2, dst += 2 * dstPitch, src += 2 * srcPitch)
            overRowPair(dst, dstPitch, src, srcPitch, lanes, k);
        if (y < rows)
            overGroup(dst, src, static_cast<__mmask16>(row), k);
        return;
    }
    const int whole = width / kGroupPixels * kGroupPixels;
    const __mmask16 tail = static_cast<__mmask16>((1u << (width - whole)) - 1);
    for (int y = 0; y < rows; ++y, dst += dstPitch, src += srcPitch) {
        for (int i = 0; i < whole; i += kGroupPixels)
            overGroup(dst + i, src + i, 0xFFFF, k);
        if (tail)
            overGroup(dst + whole, src + whole, tail, k);
    }
}

} // namespace gfx::raster::wide

#pragma GCC diagnostic pop

#endif
