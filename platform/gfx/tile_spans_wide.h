#pragma once
// Sixteen pixels a step of the unrotated bilinear spans (the tile pass) with AVX-512 (F, BW, DQ,
// VL). Internal to the sprite rasteriser. Per pixel the products, sums and shifts of the eight-
// and four-pixel forms, so the pixels do not change; what the wide registers change is how much
// one instruction does. A pixel's four channels stay in its 32-bit lane: the even bytes (blue,
// red) are masked into 16-bit lanes and the odd ones (green, alpha) shifted down into them, so
// no unpacking and packing reorders the pixels, and a group's texel pairs are picked out of two
// loads of 32 texels by one two-source permute each. The lanes past a span's end are masked off
// (the target is loaded and stored with the mask, never touched there), so no shorter steps
// finish a span.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gfx/wide_groups.h"
#include "platform/port/simd.h"

namespace gfx::raster::wide {

// Two loads of sixteen texels: a group of sixteen pixels shrunk to 0.75 spans about 22 texels,
// to half 32 (the texel after the last pixel's left one included).
constexpr int kGroupTexels = 32;

} // namespace gfx::raster::wide

#if MW_HAVE_AVX2_PATHS()

namespace gfx::raster::wide {
constexpr int kWeightBits = 8;
constexpr uint32_t kWeightOne = 1u << kWeightBits;

// A group of sixteen pixels whose texel pairs lie among the kGroupTexels texels from first on:
// left[k] and right[k] say where pixel k's two texels lie among them, leftWeight[k] and
// rightWeight[k] are 256 - w and w in both 16-bit halves of pixel k's lane. The lanes past a
// span's end are zero.
struct alignas(64) Group {
    int32_t left[kGroupPixels], right[kGroupPixels];
    uint32_t leftWeight[kGroupPixels], rightWeight[kGroupPixels];
    int32_t first;
};

// Lays out the groups of a span of count pixels whose texel coordinates start at u and step by
// du (16 fractional bits), as the across table works out each pixel's texel and weight. Leaves
// groups empty where some group's pairs spread over more than kGroupTexels texels.
inline void makeGroups(int32_t u, int32_t du, int count, int fracBits, std::vector<Group>& groups)
{
    groups.clear();
    for (int start = 0; start < count; start += kGroupPixels) {
        const int pixels = std::min(kGroupPixels, count - start);
        int32_t texel[kGroupPixels];
        uint32_t weight[kGroupPixels];
        int32_t at = static_cast<int32_t>(static_cast<uint32_t>(u) + static_cast<uint32_t>(du) * start);
        for (int k = 0; k < pixels; ++k, at = static_cast<int32_t>(static_cast<uint32_t>(at) + du)) {
            texel[k] = at >> fracBits;
            weight[k] = (static_cast<uint32_t>(at) >> (fracBits - kWeightBits)) & (kWeightOne - 1);
        }
        const int32_t first = *std::min_element(texel, texel + pixels);
        const int32_t last = *std::max_element(texel, texel + pixels);
        if (static_cast<int64_t>(last) + 1 - first >= kGroupTexels) {
            groups.clear();
            return;
        }
        Group group{};
        group.first = first;
        for (int k = 0; k < pixels; ++k) {
            group.left[k] = texel[k] - first;
            group.right[k] = texel[k] + 1 - first;
            group.leftWeight[k] = (kWeightOne - weight[k]) * 0x10001u;
            group.rightWeight[k] = weight[k] * 0x10001u;
        }
        groups.push_back(group);
    }
}

// (a * wa + b * wb) >> 8 per channel, each pixel's channels in its own lane.
[[MW_GFX_WIDE_TARGET]] inline __m512i lerpChannels(__m512i a, __m512i b, __m512i wa, __m512i wb)
{
    const __m512i evenBytes = _mm512_set1_epi32(0x00FF00FF);
    const __m512i even = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(a, evenBytes), wa),
                                               _mm512_mullo_epi16(_mm512_and_si512(b, evenBytes), wb)),
        kWeightBits);
    const __m512i odd = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(a, kWeightBits), wa),
        _mm512_mullo_epi16(_mm512_srli_epi16(b, kWeightBits), wb));
    // The odd channels' sums have their result in the high byte already: (odd & 0xFF00) | even.
    constexpr int kOddMaskedOrEven = 0xEC; // (odd & mask) | even
    return _mm512_ternarylogic_epi32(odd, even, _mm512_set1_epi32(static_cast<int>(0xFF00FF00u)), kOddMaskedOrEven);
}

// out[i] = lerp(a[i], b[i], w) for n pixels (w in 0..255), sixteen per step, the last step masked.
[[MW_GFX_WIDE_TARGET]] inline void lerpRows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n)
{
    const __m512i wa = _mm512_set1_epi16(static_cast<short>(kWeightOne - w));
    const __m512i wb = _mm512_set1_epi16(static_cast<short>(w));
    int i = 0;
    for (; i + kGroupPixels <= n; i += kGroupPixels)
        _mm512_storeu_si512(out + i, lerpChannels(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i), wa, wb));
    if (i < n) {
        const __mmask16 lanes = leadingLanes(n - i);
        _mm512_mask_storeu_epi32(out + i, lanes,
            lerpChannels(_mm512_maskz_loadu_epi32(lanes, a + i), _mm512_maskz_loadu_epi32(lanes, b + i), wa, wb));
    }
}

// The sixteen pixels of a group blended across, from the scratch row column (which holds
// kGroupTexels texels from the group's first on).
[[MW_GFX_WIDE_TARGET]] inline __m512i blendAcross(const Group& g, const uint32_t* column)
{
    const uint32_t* base = column + g.first;
    const __m512i lo = _mm512_loadu_si512(base), hi = _mm512_loadu_si512(base + kGroupPixels);
    const __m512i left = _mm512_permutex2var_epi32(lo, _mm512_load_si512(g.left), hi);
    const __m512i right = _mm512_permutex2var_epi32(lo, _mm512_load_si512(g.right), hi);
    return lerpChannels(left, right, _mm512_load_si512(g.leftWeight), _mm512_load_si512(g.rightWeight));
}

// The axis-aligned bilinear span of the tile blends (add or replace, no modulation) over all
// count pixels, sixteen per step, the last step masked; per pixel the arithmetic of the
// eight-pixel form.
template <bool Add>
[[MW_GFX_WIDE_TARGET]] inline void addOrReplaceSpan(const Group* groups, const uint32_t* column, uint32_t* dst,
    int count, uint32_t texFill, uint32_t dstFill, uint32_t dstEncodeOr)
{
    const __m512i texOr = _mm512_set1_epi32(static_cast<int>(texFill));
    const __m512i dstRead = _mm512_set1_epi32(static_cast<int>(dstFill));
    const __m512i dstWrite = _mm512_set1_epi32(static_cast<int>(dstEncodeOr));
    int i = 0;
    for (; i + kGroupPixels <= count; i += kGroupPixels, ++groups) {
        __m512i texels = _mm512_or_si512(blendAcross(*groups, column), texOr);
        if constexpr (Add)
            texels = _mm512_adds_epu8(texels, _mm512_or_si512(_mm512_loadu_si512(dst + i), dstRead));
        _mm512_storeu_si512(dst + i, _mm512_or_si512(texels, dstWrite));
    }
    if (i < count) {
        const __mmask16 lanes = leadingLanes(count - i);
        __m512i texels = _mm512_or_si512(blendAcross(*groups, column), texOr);
        if constexpr (Add)
            texels = _mm512_adds_epu8(texels, _mm512_or_si512(_mm512_maskz_loadu_epi32(lanes, dst + i), dstRead));
        _mm512_mask_storeu_epi32(dst + i, lanes, _mm512_or_si512(texels, dstWrite));
    }
}

} // namespace gfx::raster::wide

#endif
