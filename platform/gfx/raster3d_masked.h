#pragma once
// Eight pixels at a time of a lit, bilinear-textured, depth-tested span with AVX-512 (F, BW, DQ,
// VL). Internal to the triangle rasteriser. Lane for lane the arithmetic of the four-pixel form
// (raster3d_four.h), so the pixels are bit-identical to it; what AVX-512 changes is how much of
// it one instruction does: a group's channels in 16 bits fill one register, the lanes drawn are
// a mask, and the loads and stores of the depth and target rows take that mask, so that a
// group may end anywhere. A triangle's rows are mostly short (six or seven pixels), so the whole
// row goes in groups of eight, the last one masked, with no four-pixel or one-pixel tail (the
// rasteriser leaves rows of one or two pixels to its one-pixel loop, where they cost less).
#include "platform/gfx/raster3d_eight.h"
#include "platform/gfx/raster3d_four.h"

#if MW_HAVE_AVX2_PATHS()

#define MW_GFX_MASKED_TARGET gnu::target("avx512f,avx512bw,avx512dq,avx512vl")

// GCC 12 takes the undefined upper lanes some AVX-512 intrinsics start from for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace gfx::raster3d::masked {

using four::Span;
using four::Steppers;
using four::Texels;

// The next eight pixels' 1/w, u/w and v/w: eight additions one after the other, as one pixel
// at a time, then each attribute's eight values gathered into one register.
[[MW_GFX_MASKED_TARGET]] inline void nextAttributes(Steppers& s, __m256& iw, __m256& u, __m256& v)
{
    __m128 a[8];
    a[0] = s.attrs;
    for (int i = 1; i < 8; ++i)
        a[i] = _mm_add_ps(a[i - 1], s.attrStep);
    s.attrs = _mm_add_ps(a[7], s.attrStep);
    // Pixels 0..3 in one register and 4..7 in another, each pixel's (1/w, u/w, v/w, 0) in a lane.
    __m512 low = _mm512_castps128_ps512(a[0]), high = _mm512_castps128_ps512(a[4]);
    low = _mm512_insertf32x4(_mm512_insertf32x4(_mm512_insertf32x4(low, a[1], 1), a[2], 2), a[3], 3);
    high = _mm512_insertf32x4(_mm512_insertf32x4(_mm512_insertf32x4(high, a[5], 1), a[6], 2), a[7], 3);
    const __m512i pick = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512 iwAndU = _mm512_permutex2var_ps(low, pick, high);
    iw = _mm512_castps512_ps256(iwAndU);
    u = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(iwAndU), 1));
    v = _mm512_castps512_ps256(_mm512_permutex2var_ps(low, _mm512_add_epi32(pick, _mm512_set1_epi32(2)), high));
}

// The texel pairs (x, x + 1) at eight offsets, pixel i's pair in 64-bit lane i. One load each:
// the gather instructions took longer on the processors measured.
[[MW_GFX_MASKED_TARGET]] inline __m512i loadPairs(const uint32_t* texels, __m256i offsets)
{
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
    // The second pair is loaded straight into the upper half.
    auto pairs = [&](int i) {
        const __m128d first = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + at[i])));
        return _mm_castpd_si128(_mm_loadh_pd(first, reinterpret_cast<const double*>(texels + at[i + 1])));
    };
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(pairs(0)), pairs(2), 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(pairs(4)), pairs(6), 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// Four pixels' bilinear blends, pixel i's pairs in 128-bit lane i as 16-bit channels (left texel
// in words 0..3, right in 4..7): down first, then across, truncating after each, as
// four::bilinearPair. down: the weight toward the lower row in every word of a pixel's lane;
// across: 256 minus the weight toward the right texel in words 0..3, the weight in 4..7. The
// blend is left in words 0..3 and again in 4..7 of each lane.
[[MW_GFX_MASKED_TARGET]] inline __m512i bilinearFour(__m512i top, __m512i bottom, __m512i down, __m512i across)
{
    const __m512i full = _mm512_set1_epi16(256);
    const __m512i columns = _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(top, _mm512_sub_epi16(full, down)), _mm512_mullo_epi16(bottom, down)), 8);
    const __m512i parts = _mm512_mullo_epi16(columns, across);
    return _mm512_srli_epi16(_mm512_add_epi16(parts, _mm512_shuffle_epi32(parts, _MM_PERM_BADC)), 8);
}

// Eight pixels' bilinear blends from their texel pairs (loadPairs) in the rows above and below,
// with the weights across and down in 1/256, one 32-bit lane a pixel.
[[MW_GFX_MASKED_TARGET]] inline __m256i blendPairs(__m512i top, __m512i bottom, __m256i wu, __m256i wv)
{
    // The weights as 16-bit words: word 2i of wv, of wu and of 256 - wu (the upper half of
    // across) hold pixel i's. Each pixel's 128-bit lane takes its own: the weight down in every
    // word, 256 - wu for the left texel's words and wu for the right's.
    const __m512i down = _mm512_castsi256_si512(wv);
    const __m512i across =
        _mm512_inserti64x4(_mm512_castsi256_si512(wu), _mm256_sub_epi32(_mm256_set1_epi32(256), wu), 1);
    const __m512i downPick = _mm512_set_epi16(
        6, 6, 6, 6, 6, 6, 6, 6, 4, 4, 4, 4, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i acrossPick = _mm512_set_epi16(
        6, 6, 6, 6, 22, 22, 22, 22, 4, 4, 4, 4, 20, 20, 20, 20, 2, 2, 2, 2, 18, 18, 18, 18, 0, 0, 0, 0, 16, 16, 16, 16);
    const __m512i eight = _mm512_set1_epi16(8);
    const __m512i downLow = _mm512_permutexvar_epi16(downPick, down);
    const __m512i downHigh = _mm512_permutexvar_epi16(_mm512_add_epi16(downPick, eight), down);
    const __m512i acrossLow = _mm512_permutexvar_epi16(acrossPick, across);
    const __m512i acrossHigh = _mm512_permutexvar_epi16(_mm512_add_epi16(acrossPick, eight), across);
    const __m512i low = bilinearFour(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(top)),
        _mm512_cvtepu8_epi16(_mm512_castsi512_si256(bottom)), downLow, acrossLow);
    const __m512i high = bilinearFour(_mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(top, 1)),
        _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(bottom, 1)), downHigh, acrossHigh);
    // Per 128-bit lane i: pixel i twice, then pixel i + 4 twice.
    const __m512i packed = _mm512_packus_epi16(low, high);
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 2, 6, 10, 14, 0, 0, 0, 0, 0, 0, 0, 0);
    return _mm512_castsi512_si256(_mm512_permutexvar_epi32(order, packed));
}

// Bilinear samples at eight (u, v), as four::sampleBilinear takes four.
[[MW_GFX_MASKED_TARGET]] inline __m256i sampleBilinear(const Texels& t, __m256 u, __m256 v, __m256i& offsetsOut)
{
    __m256i x, y, wu, wv;
    eight::texelSpots(t, u, v, x, y, wu, wv);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i secondLastX = _mm256_set1_epi32(t.maxX - 1), secondLastY = _mm256_set1_epi32(t.maxY - 1);
    // Unsigned, an index before the first pair is past the last one as well: one comparison finds both.
    if ((_mm256_cmpgt_epu32_mask(x, secondLastX) | _mm256_cmpgt_epu32_mask(y, secondLastY)) != 0) {
        const __mmask8 beforeX = _mm256_cmpgt_epi32_mask(zero, x), afterX = _mm256_cmpgt_epi32_mask(x, secondLastX);
        const __mmask8 beforeY = _mm256_cmpgt_epi32_mask(zero, y), afterY = _mm256_cmpgt_epi32_mask(y, secondLastY);
        // Pairs clamped to one edge texel move inside with the weight pinned to it (four::pairStart).
        const __m256i full = _mm256_set1_epi32(256);
        x = _mm256_mask_mov_epi32(_mm256_mask_mov_epi32(x, afterX, secondLastX), beforeX, zero);
        wu = _mm256_mask_mov_epi32(_mm256_mask_mov_epi32(wu, afterX, full), beforeX, zero);
        y = _mm256_mask_mov_epi32(_mm256_mask_mov_epi32(y, afterY, secondLastY), beforeY, zero);
        wv = _mm256_mask_mov_epi32(_mm256_mask_mov_epi32(wv, afterY, full), beforeY, zero);
    }
    const __m256i pitch = _mm256_set1_epi32(static_cast<int32_t>(t.pitch));
    const __m256i topOffsets = _mm256_add_epi32(_mm256_mullo_epi32(y, pitch), x);
    offsetsOut = topOffsets;
    const __m512i top = loadPairs(t.texels, topOffsets);
    const __m512i bottom = loadPairs(t.texels + t.pitch, topOffsets);

    const __m256i samples = blendPairs(top, bottom, wu, wv);
    return _mm256_or_si256(samples, _mm256_set1_epi32(static_cast<int32_t>(t.fill)));
}

// Channel-wise div255 of a * b for eight pixels, in one register of 16-bit channels.
[[MW_GFX_MASKED_TARGET]] inline __m256i modulate(__m256i a, __m256i b)
{
    __m512i x = _mm512_mullo_epi16(_mm512_cvtepu8_epi16(a), _mm512_cvtepu8_epi16(b));
    x = _mm512_add_epi16(x, _mm512_set1_epi16(128));
    return _mm512_cvtepi16_epi8(_mm512_srli_epi16(_mm512_add_epi16(x, _mm512_srli_epi16(x, 8)), 8));
}

[[MW_GFX_MASKED_TARGET]] inline __m256i combine(const Span& span, __m256i texel, __m256i diffuse)
{
    const __m256i product = modulate(texel, diffuse);
    const __m256i rgb = span.colorModulate ? product : span.colorSelectTexture ? texel : diffuse;
    const __m256i alpha = span.alphaOp == TextureOp::SelectTexture ? texel
        : span.alphaOp == TextureOp::Modulate                      ? product
                                                                   : diffuse;
    constexpr __mmask32 alphaBytes = 0x88888888u;
    return _mm256_mask_blend_epi8(alphaBytes, rgb, alpha);
}

// A Gouraud colour's eight pixels: value plus 0..7 steps in each channel (the one-pixel sums,
// which wrap alike), as four::nextColors does four. ramp: 0..3 steps in the lanes of the first
// register, 4..7 in the second.
struct ColorRamp {
    __m512i low, high;
};

[[MW_GFX_MASKED_TARGET]] inline ColorRamp colorRamp(__m128i step)
{
    const __m512i steps = _mm512_broadcast_i32x4(step);
    const __m512i counts = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512i low = _mm512_mullo_epi32(steps, counts);
    return {low, _mm512_add_epi32(low, _mm512_slli_epi32(steps, 2))};
}

[[MW_GFX_MASKED_TARGET]] inline __m128i saturatedChannels(__m512i v)
{
    return _mm512_cvtusepi32_epi8(_mm512_max_epi32(_mm512_srai_epi32(v, 16), _mm512_setzero_si512()));
}

[[MW_GFX_MASKED_TARGET]] inline __m256i nextColors(__m128i& value, const ColorRamp& ramp, __m128i step8)
{
    const __m512i start = _mm512_broadcast_i32x4(value);
    value = _mm_add_epi32(value, step8);
    const __m128i low = saturatedChannels(_mm512_add_epi32(start, ramp.low));
    const __m128i high = saturatedChannels(_mm512_add_epi32(start, ramp.high));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// What a triangle's rows share: the steps of eight pixels and to each of a group's lanes (worked
// out once, not per row: the rows are few pixels long), and where the texture is fetched ahead.
struct TriangleSpans {
    __m256i zRamp, zStep8; // 0..7 steps of depth, eight steps
    ColorRamp diffuseRamp, specularRamp;
    __m128i diffuseStep8, specularStep8;
    eight::TexelPrefetch prefetch;

    [[MW_GFX_MASKED_TARGET]] TriangleSpans(__m128i diffuseStep, __m128i specularStep, int32_t zStep, bool specular)
        : zRamp(_mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(zStep))),
          zStep8(_mm256_set1_epi32(static_cast<int32_t>(8 * static_cast<uint32_t>(zStep)))),
          diffuseRamp(colorRamp(diffuseStep)), specularRamp(specular ? colorRamp(specularStep) : ColorRamp{}),
          diffuseStep8(_mm_slli_epi32(diffuseStep, 3)), specularStep8(_mm_slli_epi32(specularStep, 3))
    {
    }
};

// Draws the whole span in groups of eight, the lanes past its end masked off (the depth and
// target rows are neither read nor written there), and leaves span.x at its end. Should the span
// pass the rows' limit, only whole groups are drawn, and span.x and the steppers are left at the
// first pixel not drawn for the other forms to finish.
[[MW_GFX_MASKED_TARGET]] inline void drawReplaceLessEqual(
    Span& spanInOut, Steppers& steppersInOut, const Texels& t, TriangleSpans& triangle)
{
    const int first = spanInOut.x;
    Span span = spanInOut;
    Steppers s = steppersInOut;
    const bool wholeSpan = span.end <= span.limit;
    const int end = wholeSpan ? span.end : span.x + std::max(0, span.limit - span.x) / 8 * 8;
    const __m128i diffuseStep8 = triangle.diffuseStep8, specularStep8 = triangle.specularStep8;
    const __m256i dstFill = _mm256_set1_epi32(static_cast<int32_t>(span.dstFill));
    __m256i zLanes = _mm256_add_epi32(_mm256_set1_epi32(s.z), triangle.zRamp);
    const __m256i zStep8 = triangle.zStep8;
    for (; span.x < end; span.x += 8) {
        const int left = end - span.x;
        const __mmask8 inSpan = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1);
        const __m256i zs = zLanes;
        zLanes = _mm256_add_epi32(zLanes, zStep8);
        // z >> 14 clamped to 0..65535, as four::nextDepths.
        const __m128i z = _mm256_cvtusepi32_epi16(_mm256_max_epi32(_mm256_srai_epi32(zs, 14), _mm256_setzero_si256()));
        uint16_t* depth = span.depth + span.x;
        const __m128i stored = _mm_maskz_loadu_epi16(inSpan, depth);
        const __mmask8 pass = _mm_mask_cmple_epu16_mask(inSpan, z, stored);
        __m256 iw, u, v;
        nextAttributes(s, iw, u, v);
        if (pass == 0) {
            s.diffuse = _mm_add_epi32(s.diffuse, diffuseStep8);
            if (span.specular)
                s.specular = _mm_add_epi32(s.specular, specularStep8);
            continue;
        }
        const __m256 w = _mm256_div_ps(_mm256_set1_ps(1.0f), iw);
        __m256i offsets;
        const __m256i texel = sampleBilinear(t, _mm256_mul_ps(u, w), _mm256_mul_ps(v, w), offsets);
        if (span.x == first)
            triangle.prefetch.nextRows(t, offsets);
        __m256i color = combine(span, texel, nextColors(s.diffuse, triangle.diffuseRamp, diffuseStep8));
        if (span.specular)
            color = _mm256_adds_epu8(color, nextColors(s.specular, triangle.specularRamp, specularStep8));
        _mm256_mask_storeu_epi32(span.dst + span.x, pass, _mm256_or_si256(color, dstFill));
        if (span.zWrite)
            _mm_mask_storeu_epi16(depth, pass, z);
    }
    // A masked last group moves the steppers past the end: nothing is drawn after it then.
    s.z = _mm256_cvtsi256_si32(zLanes);
    spanInOut.x = end;
    steppersInOut = s;
}

} // namespace gfx::raster3d::masked

#pragma GCC diagnostic pop

#undef MW_GFX_MASKED_TARGET
#endif
