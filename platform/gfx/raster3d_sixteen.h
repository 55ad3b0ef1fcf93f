#pragma once
// Sixteen pixels at a time of a lit, bilinear-textured, depth-tested span with AVX-512 (F, BW,
// DQ, VL). Internal to the triangle rasteriser. Lane for lane the arithmetic of the four-pixel
// form (raster3d_four.h), as the masked eight-pixel form (raster3d_masked.h) is, so the pixels are
// bit-identical to both. A row of nine to sixteen pixels takes one group where it took two, with
// the lanes past its end masked off; rows of up to eight pixels go two to a group (HeldRows). The
// texel pairs are still loaded eight to a register, one load each, and blended as the eight-pixel
// form blends them. The group size, lane mask and rounding division are the 2-D rasterisers'
// (wide_groups.h).
#include "platform/gfx/raster3d_masked.h"
#include "platform/gfx/wide_groups.h"

#if MW_HAVE_AVX2_PATHS()

// GCC 12 takes the undefined upper lanes some AVX-512 intrinsics start from for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace gfx::raster3d::sixteen {

using four::Span;
using four::Steppers;
using four::Texels;

using raster::wide::div255;
using raster::wide::kGroupPixels;
using raster::wide::leadingLanes;

// Rows longer than this go in groups of sixteen; shorter ones in one group of eight.
constexpr int kLongestEightGroup = 8;

// Sixteen pixels' (1/w, u/w, v/w, 0), one a register, as each attribute's sixteen values in one
// register.
[[MW_GFX_WIDE_TARGET]] inline void attributeLanes(const __m128 (&a)[kGroupPixels], __m512& iw, __m512& u, __m512& v)
{
    // Pixels 4k..4k+3 in register k, each pixel's (1/w, u/w, v/w, 0) in a lane.
    __m512 quads[4];
    for (int k = 0; k < 4; ++k) {
        const __m512 first = _mm512_castps128_ps512(a[4 * k]);
        quads[k] = _mm512_insertf32x4(
            _mm512_insertf32x4(_mm512_insertf32x4(first, a[4 * k + 1], 1), a[4 * k + 2], 2), a[4 * k + 3], 3);
    }
    const __m512i pick = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i pickV = _mm512_add_epi32(pick, _mm512_set1_epi32(2));
    // 1/w of eight pixels in the lower half, u/w in the upper; v/w in the lower.
    const __m512 iwAndULow = _mm512_permutex2var_ps(quads[0], pick, quads[1]);
    const __m512 iwAndUHigh = _mm512_permutex2var_ps(quads[2], pick, quads[3]);
    const __m512 vLow = _mm512_permutex2var_ps(quads[0], pickV, quads[1]);
    const __m512 vHigh = _mm512_permutex2var_ps(quads[2], pickV, quads[3]);
    iw = _mm512_shuffle_f32x4(iwAndULow, iwAndUHigh, _MM_SHUFFLE(1, 0, 1, 0));
    u = _mm512_shuffle_f32x4(iwAndULow, iwAndUHigh, _MM_SHUFFLE(3, 2, 3, 2));
    v = _mm512_shuffle_f32x4(vLow, vHigh, _MM_SHUFFLE(1, 0, 1, 0));
}

// The next sixteen pixels' 1/w, u/w and v/w: sixteen additions one after the other, as one pixel
// at a time.
[[MW_GFX_WIDE_TARGET]] inline void nextAttributes(Steppers& s, __m512& iw, __m512& u, __m512& v)
{
    __m128 a[kGroupPixels];
    a[0] = s.attrs;
    for (int i = 1; i < kGroupPixels; ++i)
        a[i] = _mm_add_ps(a[i - 1], s.attrStep);
    s.attrs = _mm_add_ps(a[kGroupPixels - 1], s.attrStep);
    attributeLanes(a, iw, u, v);
}

// Two rows' first eight pixels' 1/w, u/w and v/w, the first row's in lanes 0..7: each row's eight
// additions one after the other, the two rows' side by side.
[[MW_GFX_WIDE_TARGET]] inline void pairAttributes(
    const Steppers& first, const Steppers& second, __m512& iw, __m512& u, __m512& v)
{
    constexpr int kHalf = kGroupPixels / 2;
    __m128 a[kGroupPixels];
    a[0] = first.attrs;
    a[kHalf] = second.attrs;
    for (int i = 1; i < kHalf; ++i) {
        a[i] = _mm_add_ps(a[i - 1], first.attrStep);
        a[kHalf + i] = _mm_add_ps(a[kHalf + i - 1], second.attrStep);
    }
    attributeLanes(a, iw, u, v);
}

// A group's 1/w, u/w and v/w worked out ahead of its pixels, and the next group's first (1/w,
// u/w, v/w, 0).
struct AttributeLanes {
    __m512 iw, u, v;
    __m128 next;
};

[[MW_GFX_WIDE_TARGET]] inline AttributeLanes firstAttributes(Steppers s)
{
    AttributeLanes lanes;
    nextAttributes(s, lanes.iw, lanes.u, lanes.v);
    lanes.next = s.attrs;
    return lanes;
}

// Where sixteen (u, v) fall among the texels, as eight::texelSpots finds eight.
[[MW_GFX_WIDE_TARGET, gnu::always_inline]] inline void texelSpots(
    const Texels& t, __m512 u, __m512 v, __m512i& column, __m512i& row, __m512i& acrossWeight, __m512i& downWeight)
{
    const __m512 width = _mm512_set1_ps(t.width), height = _mm512_set1_ps(t.height);
    const __m512 half = _mm512_set1_ps(0.5f), minusOne = _mm512_set1_ps(-1.0f), scale = _mm512_set1_ps(65536.0f);
    __m512 fu = _mm512_sub_ps(_mm512_mul_ps(u, width), half), fv = _mm512_sub_ps(_mm512_mul_ps(v, height), half);
    fu = _mm512_max_ps(_mm512_min_ps(fu, width), minusOne);
    fv = _mm512_max_ps(_mm512_min_ps(fv, height), minusOne);
    const __m512i one = _mm512_set1_epi32(65536), oneI = _mm512_set1_epi32(1), byte = _mm512_set1_epi32(0xFF);
    const __m512i fixedU = _mm512_add_epi32(_mm512_cvttps_epi32(_mm512_mul_ps(fu, scale)), one);
    const __m512i fixedV = _mm512_add_epi32(_mm512_cvttps_epi32(_mm512_mul_ps(fv, scale)), one);
    column = _mm512_sub_epi32(_mm512_srai_epi32(fixedU, 16), oneI);
    row = _mm512_sub_epi32(_mm512_srai_epi32(fixedV, 16), oneI);
    acrossWeight = _mm512_and_si512(_mm512_srli_epi32(fixedU, 8), byte);
    downWeight = _mm512_and_si512(_mm512_srli_epi32(fixedV, 8), byte);
}

// Bilinear samples at sixteen (u, v), as four::sampleBilinear takes four.
[[MW_GFX_WIDE_TARGET]] inline __m512i sampleBilinear(const Texels& t, __m512 u, __m512 v, __m512i& offsetsOut)
{
    __m512i x, y, wu, wv;
    texelSpots(t, u, v, x, y, wu, wv);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i secondLastX = _mm512_set1_epi32(t.maxX - 1), secondLastY = _mm512_set1_epi32(t.maxY - 1);
    // Unsigned, an index before the first pair is past the last one as well: one comparison finds both.
    if ((_mm512_cmpgt_epu32_mask(x, secondLastX) | _mm512_cmpgt_epu32_mask(y, secondLastY)) != 0) {
        const __mmask16 beforeX = _mm512_cmpgt_epi32_mask(zero, x), afterX = _mm512_cmpgt_epi32_mask(x, secondLastX);
        const __mmask16 beforeY = _mm512_cmpgt_epi32_mask(zero, y), afterY = _mm512_cmpgt_epi32_mask(y, secondLastY);
        // Pairs clamped to one edge texel move inside with the weight pinned to it (four::pairStart).
        const __m512i full = _mm512_set1_epi32(256);
        x = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(x, afterX, secondLastX), beforeX, zero);
        wu = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(wu, afterX, full), beforeX, zero);
        y = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(y, afterY, secondLastY), beforeY, zero);
        wv = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(wv, afterY, full), beforeY, zero);
    }
    const __m512i pitch = _mm512_set1_epi32(static_cast<int32_t>(t.pitch));
    const __m512i topOffsets = _mm512_add_epi32(_mm512_mullo_epi32(y, pitch), x);
    offsetsOut = topOffsets;
    const __m256i offsetsLow = _mm512_castsi512_si256(topOffsets);
    const __m256i offsetsHigh = _mm512_extracti64x4_epi64(topOffsets, 1);
    const uint32_t* bottomRow = t.texels + t.pitch;
    const __m256i low = masked::blendPairs(masked::loadPairs(t.texels, offsetsLow),
        masked::loadPairs(bottomRow, offsetsLow), _mm512_castsi512_si256(wu), _mm512_castsi512_si256(wv));
    const __m256i high = masked::blendPairs(masked::loadPairs(t.texels, offsetsHigh),
        masked::loadPairs(bottomRow, offsetsHigh), _mm512_extracti64x4_epi64(wu, 1), _mm512_extracti64x4_epi64(wv, 1));
    const __m512i samples = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    return _mm512_or_si512(samples, _mm512_set1_epi32(static_cast<int32_t>(t.fill)));
}

// Channel-wise div255 of a * b for sixteen pixels.
[[MW_GFX_WIDE_TARGET]] inline __m512i modulate(__m512i a, __m512i b)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i low = div255(_mm512_mullo_epi16(_mm512_unpacklo_epi8(a, zero), _mm512_unpacklo_epi8(b, zero)));
    const __m512i high = div255(_mm512_mullo_epi16(_mm512_unpackhi_epi8(a, zero), _mm512_unpackhi_epi8(b, zero)));
    return _mm512_packus_epi16(low, high);
}

[[MW_GFX_WIDE_TARGET]] inline __m512i combine(const Span& span, __m512i texel, __m512i diffuse)
{
    const __m512i product = modulate(texel, diffuse);
    const __m512i rgb = span.colorModulate ? product : span.colorSelectTexture ? texel : diffuse;
    const __m512i alpha = span.alphaOp == TextureOp::SelectTexture ? texel
        : span.alphaOp == TextureOp::Modulate                      ? product
                                                                   : diffuse;
    constexpr __mmask64 alphaBytes = 0x8888888888888888ull;
    return _mm512_mask_blend_epi8(alphaBytes, rgb, alpha);
}

// A Gouraud colour's sixteen pixels: value plus 0..15 steps in each channel (the one-pixel sums,
// which wrap alike). quarter[k]: 4k..4k+3 steps in the lanes of register k.
struct ColorRamp {
    __m512i quarter[4];
};

[[MW_GFX_WIDE_TARGET]] inline ColorRamp colorRamp(__m128i step)
{
    const __m512i steps = _mm512_broadcast_i32x4(step);
    const __m512i counts = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512i first = _mm512_mullo_epi32(steps, counts), four = _mm512_slli_epi32(steps, 2);
    const __m512i second = _mm512_add_epi32(first, four), third = _mm512_add_epi32(second, four);
    return {{first, second, third, _mm512_add_epi32(third, four)}};
}

// Sixteen pixels' colours from their channels in 16.16, pixel 4m + k's in lane k of sums[m]:
// >> 16 and saturated to 0..255, as the one-pixel word() and four::nextColors saturate them. The
// packs leave pixel 4m + k in word 4k + m; the last permute puts them in order.
[[MW_GFX_WIDE_TARGET]] inline __m512i packColors(__m512i sums0, __m512i sums1, __m512i sums2, __m512i sums3)
{
    const __m512i words =
        _mm512_packus_epi16(_mm512_packs_epi32(_mm512_srai_epi32(sums0, 16), _mm512_srai_epi32(sums1, 16)),
            _mm512_packs_epi32(_mm512_srai_epi32(sums2, 16), _mm512_srai_epi32(sums3, 16)));
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm512_permutexvar_epi32(order, words);
}

[[MW_GFX_WIDE_TARGET]] inline __m512i nextColors(__m128i& value, const ColorRamp& ramp, __m128i step16)
{
    const __m512i start = _mm512_broadcast_i32x4(value);
    value = _mm_add_epi32(value, step16);
    return packColors(_mm512_add_epi32(start, ramp.quarter[0]), _mm512_add_epi32(start, ramp.quarter[1]),
        _mm512_add_epi32(start, ramp.quarter[2]), _mm512_add_epi32(start, ramp.quarter[3]));
}

// Two rows' first eight pixels of a Gouraud colour: the first row's in lanes 0..7, the second's
// in 8..15.
[[MW_GFX_WIDE_TARGET]] inline __m512i pairColors(__m128i first, __m128i second, const ColorRamp& ramp)
{
    const __m512i firstStart = _mm512_broadcast_i32x4(first), secondStart = _mm512_broadcast_i32x4(second);
    return packColors(_mm512_add_epi32(firstStart, ramp.quarter[0]), _mm512_add_epi32(firstStart, ramp.quarter[1]),
        _mm512_add_epi32(secondStart, ramp.quarter[0]), _mm512_add_epi32(secondStart, ramp.quarter[1]));
}

// What a triangle's rows share: the eight-pixel form's steps and texture fetching ahead, and
// the steps of sixteen pixels and to each of a group's lanes, worked out once per triangle.
struct TriangleSpans {
    masked::TriangleSpans eight;
    __m512i zRamp, zStep16; // 0..15 steps of depth, sixteen steps
    ColorRamp diffuseRamp, specularRamp;
    __m128i diffuseStep16, specularStep16;

    [[MW_GFX_WIDE_TARGET]] TriangleSpans(__m128i diffuseStep, __m128i specularStep, int32_t zStep, bool specular)
        : eight(diffuseStep, specularStep, zStep, specular),
          zRamp(_mm512_mullo_epi32(
              _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), _mm512_set1_epi32(zStep))),
          zStep16(_mm512_set1_epi32(static_cast<int32_t>(kGroupPixels * static_cast<uint32_t>(zStep)))),
          diffuseRamp(colorRamp(diffuseStep)), specularRamp(specular ? colorRamp(specularStep) : ColorRamp{}),
          diffuseStep16(_mm_slli_epi32(diffuseStep, 4)), specularStep16(_mm_slli_epi32(specularStep, 4))
    {
    }
};

// The texture fetching ahead takes a group's first and last pixels' offsets in lanes 0 and 7.
[[MW_GFX_WIDE_TARGET]] inline __m256i firstAndLastOffsets(__m512i offsets)
{
    const __m512i ends = _mm512_setr_epi32(0, 0, 0, 0, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0);
    return _mm512_castsi512_si256(_mm512_permutexvar_epi32(ends, offsets));
}

// Draws a span longer than eight pixels in groups of sixteen, the lanes past its end masked off,
// as masked::drawReplaceLessEqual draws groups of eight (and leaves span.x and the steppers as it
// does, also where the span passes the rows' limit); shorter spans go to that form, unless the
// first group's attributes come worked out already (firstLanes).
[[MW_GFX_WIDE_TARGET]] inline void drawReplaceLessEqual(Span& spanInOut, Steppers& steppersInOut, const Texels& t,
    TriangleSpans& triangle, const AttributeLanes* firstLanes = nullptr)
{
    if (!firstLanes && spanInOut.end - spanInOut.x <= kLongestEightGroup) {
        masked::drawReplaceLessEqual(spanInOut, steppersInOut, t, triangle.eight);
        return;
    }
    const int first = spanInOut.x;
    Span span = spanInOut;
    Steppers s = steppersInOut;
    const bool wholeSpan = span.end <= span.limit;
    const int end = wholeSpan ? span.end : span.x + std::max(0, span.limit - span.x) / kGroupPixels * kGroupPixels;
    const __m128i diffuseStep16 = triangle.diffuseStep16, specularStep16 = triangle.specularStep16;
    const __m512i dstFill = _mm512_set1_epi32(static_cast<int32_t>(span.dstFill));
    __m512i zLanes = _mm512_add_epi32(_mm512_set1_epi32(s.z), triangle.zRamp);
    const __m512i zStep16 = triangle.zStep16;
    for (; span.x < end; span.x += kGroupPixels) {
        const __mmask16 inSpan = leadingLanes(end - span.x);
        const __m512i zs = zLanes;
        zLanes = _mm512_add_epi32(zLanes, zStep16);
        // z >> 14 clamped to 0..65535, as four::nextDepths.
        const __m256i z = _mm512_cvtusepi32_epi16(_mm512_max_epi32(_mm512_srai_epi32(zs, 14), _mm512_setzero_si512()));
        uint16_t* depth = span.depth + span.x;
        const __m256i stored = _mm256_maskz_loadu_epi16(inSpan, depth);
        const __mmask16 pass = _mm256_mask_cmple_epu16_mask(inSpan, z, stored);
        __m512 iw, u, v;
        if (firstLanes && span.x == first) {
            iw = firstLanes->iw, u = firstLanes->u, v = firstLanes->v;
            s.attrs = firstLanes->next;
        } else {
            nextAttributes(s, iw, u, v);
        }
        if (pass == 0) {
            s.diffuse = _mm_add_epi32(s.diffuse, diffuseStep16);
            if (span.specular)
                s.specular = _mm_add_epi32(s.specular, specularStep16);
            continue;
        }
        const __m512 w = _mm512_div_ps(_mm512_set1_ps(1.0f), iw);
        __m512i offsets;
        const __m512i texel = sampleBilinear(t, _mm512_mul_ps(u, w), _mm512_mul_ps(v, w), offsets);
        if (span.x == first)
            triangle.eight.prefetch.nextRows(t, firstAndLastOffsets(offsets));
        __m512i color = combine(span, texel, nextColors(s.diffuse, triangle.diffuseRamp, diffuseStep16));
        if (span.specular)
            color = _mm512_adds_epu8(color, nextColors(s.specular, triangle.specularRamp, specularStep16));
        _mm512_mask_storeu_epi32(span.dst + span.x, pass, _mm512_or_si512(color, dstFill));
        if (span.zWrite)
            _mm256_mask_storeu_epi16(depth, pass, z);
    }
    // A masked last group moves the steppers past the end: nothing is drawn after it then.
    s.z = _mm_cvtsi128_si32(_mm512_castsi512_si128(zLanes));
    spanInOut.x = end;
    steppersInOut = s;
}

// Draws two spans longer than eight pixels, both inside the rows, one after the other, the
// additions of both first groups worked out before either's pixels: each row's sixteen additions
// one after the other are a long chain, and the two chains overlap.
[[MW_GFX_WIDE_TARGET]] inline void drawLongPair(Span& first, Steppers& firstSteppers, Span& second,
    Steppers& secondSteppers, const Texels& t, TriangleSpans& triangle)
{
    const AttributeLanes firstLanes = firstAttributes(firstSteppers), secondLanes = firstAttributes(secondSteppers);
    drawReplaceLessEqual(first, firstSteppers, t, triangle, &firstLanes);
    drawReplaceLessEqual(second, secondSteppers, t, triangle, &secondLanes);
}

// Draws two spans of at most eight pixels each, all inside the rows, in one group of sixteen:
// the first span's pixels in lanes 0..7, the second's in 8..15, the lanes past each span's end
// masked off. Every lane's arithmetic is what the eight-pixel form does for it, so which spans
// are paired does not change a pixel; the spans are left drawn whole (span.x at their end; the
// steppers are not advanced, as nothing of the spans is left to draw). lanes: the group's
// attributes, where they were worked out ahead (pairAttributes).
[[MW_GFX_WIDE_TARGET]] inline void drawPairReplaceLessEqual(Span& first, const Steppers& firstSteppers, Span& second,
    const Steppers& secondSteppers, const Texels& t, TriangleSpans& triangle, const AttributeLanes* lanes = nullptr)
{
    constexpr int kHalf = kGroupPixels / 2;
    const __mmask8 inFirst = static_cast<__mmask8>(leadingLanes(first.end - first.x));
    const __mmask8 inSecond = static_cast<__mmask8>(leadingLanes(second.end - second.x));
    uint16_t* firstDepth = first.depth + first.x;
    uint16_t* secondDepth = second.depth + second.x;
    uint32_t* firstDst = first.dst + first.x;
    uint32_t* secondDst = second.dst + second.x;
    first.x = first.end;
    second.x = second.end;
    const __m256i zRamp = triangle.eight.zRamp;
    const __m512i zs =
        _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_add_epi32(_mm256_set1_epi32(firstSteppers.z), zRamp)),
            _mm256_add_epi32(_mm256_set1_epi32(secondSteppers.z), zRamp), 1);
    // z >> 14 clamped to 0..65535, as four::nextDepths.
    const __m256i z = _mm512_cvtusepi32_epi16(_mm512_max_epi32(_mm512_srai_epi32(zs, 14), _mm512_setzero_si512()));
    const __m256i stored = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_maskz_loadu_epi16(inFirst, firstDepth)),
        _mm_maskz_loadu_epi16(inSecond, secondDepth), 1);
    const __mmask16 inSpans = static_cast<__mmask16>(inFirst | static_cast<unsigned>(inSecond) << kHalf);
    const __mmask16 pass = _mm256_mask_cmple_epu16_mask(inSpans, z, stored);
    if (pass == 0)
        return;
    __m512 iw, u, v;
    if (lanes)
        iw = lanes->iw, u = lanes->u, v = lanes->v;
    else
        pairAttributes(firstSteppers, secondSteppers, iw, u, v);
    const __m512 w = _mm512_div_ps(_mm512_set1_ps(1.0f), iw);
    __m512i offsets;
    const __m512i texel = sampleBilinear(t, _mm512_mul_ps(u, w), _mm512_mul_ps(v, w), offsets);
    triangle.eight.prefetch.nextRows(t, _mm512_castsi512_si256(offsets));
    triangle.eight.prefetch.nextRows(t, _mm512_extracti64x4_epi64(offsets, 1));
    __m512i color =
        combine(first, texel, pairColors(firstSteppers.diffuse, secondSteppers.diffuse, triangle.diffuseRamp));
    if (first.specular)
        color =
            _mm512_adds_epu8(color, pairColors(firstSteppers.specular, secondSteppers.specular, triangle.specularRamp));
    color = _mm512_or_si512(color, _mm512_set1_epi32(static_cast<int32_t>(first.dstFill)));
    const __mmask8 firstPass = static_cast<__mmask8>(pass), secondPass = static_cast<__mmask8>(pass >> kHalf);
    _mm256_mask_storeu_epi32(firstDst, firstPass, _mm512_castsi512_si256(color));
    _mm256_mask_storeu_epi32(secondDst, secondPass, _mm512_extracti64x4_epi64(color, 1));
    if (first.zWrite) {
        _mm_mask_storeu_epi16(firstDepth, firstPass, _mm256_castsi256_si128(z));
        _mm_mask_storeu_epi16(secondDepth, secondPass, _mm256_extracti128_si256(z, 1));
    }
}

// Two short spans that go in one group, waiting for the next two.
struct PairedRows {
    Span first, second;
    Steppers firstSteppers, secondSteppers;
};

// Draws two groups of two short spans one after the other, the additions of both worked out
// before either's pixels, so that their chains overlap.
[[MW_GFX_WIDE_TARGET]] inline void drawTwoPairs(PairedRows& a, PairedRows& b, const Texels& t, TriangleSpans& triangle)
{
    AttributeLanes first, second;
    pairAttributes(a.firstSteppers, a.secondSteppers, first.iw, first.u, first.v);
    pairAttributes(b.firstSteppers, b.secondSteppers, second.iw, second.u, second.v);
    drawPairReplaceLessEqual(a.first, a.firstSteppers, a.second, a.secondSteppers, t, triangle, &first);
    drawPairReplaceLessEqual(b.first, b.firstSteppers, b.second, b.secondSteppers, t, triangle, &second);
}

// A triangle's rows, handed over one by one, drawn as they make groups: spans of up to eight
// pixels two to a group of sixteen, the first waiting for the next, and each such group for the
// next group; longer spans two by two. The groups waiting together have their additions worked
// out together, before either's pixels: each chain of additions is long, and two chains
// overlap. A triangle's rows never share a pixel, so the order they are drawn in changes none.
class HeldRows {
public:
    // Takes a span lying wholly inside the rows (drawn now or by finish()); false for any other.
    [[MW_GFX_WIDE_TARGET]] bool take(const Span& span, const Steppers& s, const Texels& t, TriangleSpans& triangle)
    {
        if (span.end > span.limit)
            return false;
        if (span.end - span.x <= kLongestEightGroup)
            takeShort(span, s, t, triangle);
        else
            takeLong(span, s, t, triangle);
        return true;
    }

    // Draws what still waits: at most a group of two short spans, one short span and one long.
    [[MW_GFX_WIDE_TARGET]] void finish(const Texels& t, TriangleSpans& triangle)
    {
        if (holdingShort_)
            masked::drawReplaceLessEqual(short_.span, short_.steppers, t, triangle.eight);
        if (holdingPair_)
            drawPairReplaceLessEqual(pair_.first, pair_.firstSteppers, pair_.second, pair_.secondSteppers, t, triangle);
        if (holdingLong_)
            drawReplaceLessEqual(long_.span, long_.steppers, t, triangle);
    }

private:
    struct Row {
        Span span;
        Steppers steppers;
    };
    Row short_{}, long_{};
    PairedRows pair_{};
    bool holdingShort_ = false, holdingPair_ = false, holdingLong_ = false;

    [[MW_GFX_WIDE_TARGET]] void takeShort(const Span& span, const Steppers& s, const Texels& t, TriangleSpans& triangle)
    {
        holdingShort_ = !holdingShort_;
        if (holdingShort_) {
            short_ = Row{span, s};
            return;
        }
        PairedRows pair{short_.span, span, short_.steppers, s};
        holdingPair_ = !holdingPair_;
        if (holdingPair_)
            pair_ = pair;
        else
            drawTwoPairs(pair_, pair, t, triangle);
    }

    [[MW_GFX_WIDE_TARGET]] void takeLong(const Span& span, const Steppers& s, const Texels& t, TriangleSpans& triangle)
    {
        holdingLong_ = !holdingLong_;
        if (holdingLong_) {
            long_ = Row{span, s};
            return;
        }
        Span second = span;
        Steppers secondSteppers = s;
        drawLongPair(long_.span, long_.steppers, second, secondSteppers, t, triangle);
    }
};

} // namespace gfx::raster3d::sixteen

#pragma GCC diagnostic pop

#undef MW_GFX_WIDE_TARGET
#endif
