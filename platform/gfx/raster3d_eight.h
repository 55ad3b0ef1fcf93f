#pragma once
// Eight pixels at a time of a lit, bilinear-textured, depth-tested span (AVX2). Internal to the
// triangle rasteriser. Lane for lane the arithmetic of the four-pixel form (raster3d_four.h), which
// is that of the one-pixel loop: the interpolants advance by one addition per pixel in the same
// order, the samples, blends and roundings are the same, so the pixels are bit-identical.
// A triangle's rows are mostly short (six or seven pixels): one group of eight covers what took
// two groups of four.
#include "platform/gfx/raster3d_four.h"

#if MW_HAVE_AVX2_PATHS()

namespace gfx::raster3d::eight {

using four::Span;
using four::Steppers;
using four::Texels;

[[gnu::target("avx2")]] inline __m256i select(__m256i mask, __m256i a, __m256i b)
{
    return _mm256_blendv_epi8(b, a, mask);
}

[[gnu::target("avx2")]] inline __m256i div255(__m256i x)
{
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

// The next eight pixels' 1/w, u/w and v/w: eight additions one after the other, as one pixel
// at a time.
[[gnu::target("avx2")]] inline void nextAttributes(Steppers& s, __m256& iw, __m256& u, __m256& v)
{
    __m128 iwLow, uLow, vLow, iwHigh, uHigh, vHigh;
    four::nextAttributes(s, iwLow, uLow, vLow);
    four::nextAttributes(s, iwHigh, uHigh, vHigh);
    iw = _mm256_set_m128(iwHigh, iwLow);
    u = _mm256_set_m128(uHigh, uLow);
    v = _mm256_set_m128(vHigh, vLow);
}

// The texel pairs (x, x + 1) at eight offsets, split into the eight left and the eight right
// texels. Eight loads of 64 bits each: the AVX2 gather instructions took longer on the processors
// measured (AMD Zen 5: the terrain frame 9 per cent slower than with these loads).
[[gnu::target("avx2")]] inline void gatherPairs(const uint32_t* texels, __m256i offsets, __m256i& left, __m256i& right)
{
    __m128i lo = _mm256_castsi256_si128(offsets), hi = _mm256_extracti128_si256(offsets, 1);
    auto pair = [&](int at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + at)); };
    __m128i a0 = pair(_mm_cvtsi128_si32(lo)), a1 = pair(_mm_extract_epi32(lo, 1));
    __m128i a2 = pair(_mm_extract_epi32(lo, 2)), a3 = pair(_mm_extract_epi32(lo, 3));
    __m128i b0 = pair(_mm_cvtsi128_si32(hi)), b1 = pair(_mm_extract_epi32(hi, 1));
    __m128i b2 = pair(_mm_extract_epi32(hi, 2)), b3 = pair(_mm_extract_epi32(hi, 3));
    __m256i p01 = _mm256_set_m128i(_mm_unpacklo_epi32(b0, b1), _mm_unpacklo_epi32(a0, a1));
    __m256i p23 = _mm256_set_m128i(_mm_unpacklo_epi32(b2, b3), _mm_unpacklo_epi32(a2, a3));
    left = _mm256_unpacklo_epi64(p01, p23);
    right = _mm256_unpackhi_epi64(p01, p23);
}

// Two pixels' bilinear blends per 128-bit half in 16-bit lanes: down first, then across.
[[gnu::target("avx2")]] inline __m256i bilinearPairs(
    __m256i p00, __m256i p01, __m256i p10, __m256i p11, __m256i wu, __m256i wv)
{
    const __m256i full = _mm256_set1_epi16(256);
    const __m256i iwv = _mm256_sub_epi16(full, wv), iwu = _mm256_sub_epi16(full, wu);
    __m256i left = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(p00, iwv), _mm256_mullo_epi16(p10, wv)), 8);
    __m256i right = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(p01, iwv), _mm256_mullo_epi16(p11, wv)), 8);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(left, iwu), _mm256_mullo_epi16(right, wu)), 8);
}

// 8-bit weights (32-bit lanes) spread over each pixel's four 16-bit channel lanes, in the order
// the byte unpacks put the pixels: 0, 1 | 4, 5 in low, 2, 3 | 6, 7 in high.
[[gnu::target("avx2")]] inline void spreadWeights(__m256i w, __m256i& low, __m256i& high)
{
    __m256i words = _mm256_packs_epi32(w, w);
    words = _mm256_unpacklo_epi16(words, words);
    low = _mm256_unpacklo_epi32(words, words);
    high = _mm256_unpackhi_epi32(words, words);
}

// Where eight (u, v) fall among the texels: each pair's first column and row (one before the
// first texel at the edge) and the weights of the second column and row, in 1/256.
[[gnu::target("avx2"), gnu::always_inline]] inline void texelSpots(
    const Texels& t, __m256 u, __m256 v, __m256i& column, __m256i& row, __m256i& acrossWeight, __m256i& downWeight)
{
    const __m256 width = _mm256_set1_ps(t.width), height = _mm256_set1_ps(t.height);
    const __m256 half = _mm256_set1_ps(0.5f), minusOne = _mm256_set1_ps(-1.0f), scale = _mm256_set1_ps(65536.0f);
    __m256 fu = _mm256_sub_ps(_mm256_mul_ps(u, width), half), fv = _mm256_sub_ps(_mm256_mul_ps(v, height), half);
    fu = _mm256_max_ps(_mm256_min_ps(fu, width), minusOne);
    fv = _mm256_max_ps(_mm256_min_ps(fv, height), minusOne);
    const __m256i one = _mm256_set1_epi32(65536), oneI = _mm256_set1_epi32(1), byte = _mm256_set1_epi32(0xFF);
    const __m256i fixedU = _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(fu, scale)), one);
    const __m256i fixedV = _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(fv, scale)), one);
    column = _mm256_sub_epi32(_mm256_srai_epi32(fixedU, 16), oneI);
    row = _mm256_sub_epi32(_mm256_srai_epi32(fixedV, 16), oneI);
    acrossWeight = _mm256_and_si256(_mm256_srli_epi32(fixedU, 8), byte);
    downWeight = _mm256_and_si256(_mm256_srli_epi32(fixedV, 8), byte);
}

// Bilinear samples at eight (u, v), as four::sampleBilinear takes four.
[[gnu::target("avx2")]] inline __m256i sampleBilinear(const Texels& t, __m256 u, __m256 v, __m256i& topOut)
{
    __m256i iu, iv, wu, wv;
    texelSpots(t, u, v, iu, iv, wu, wv);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i secondLastX = _mm256_set1_epi32(t.maxX - 1), secondLastY = _mm256_set1_epi32(t.maxY - 1);
    __m256i beforeX = _mm256_cmpgt_epi32(zero, iu), afterX = _mm256_cmpgt_epi32(iu, secondLastX);
    __m256i beforeY = _mm256_cmpgt_epi32(zero, iv), afterY = _mm256_cmpgt_epi32(iv, secondLastY);
    __m256i x = iu, y = iv;
    if (!_mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(beforeX, afterX), _mm256_or_si256(beforeY, afterY)),
            _mm256_set1_epi32(-1))) {
        // Pairs clamped to one edge texel move inside with the weight pinned to it (four::pairStart).
        const __m256i full = _mm256_set1_epi32(256);
        x = select(beforeX, zero, select(afterX, secondLastX, iu));
        wu = select(beforeX, zero, select(afterX, full, wu));
        y = select(beforeY, zero, select(afterY, secondLastY, iv));
        wv = select(beforeY, zero, select(afterY, full, wv));
    }
    const __m256i pitch = _mm256_set1_epi32(static_cast<int32_t>(t.pitch));
    __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(y, pitch), x);
    __m256i p00, p01, p10, p11;
    topOut = top;
    gatherPairs(t.texels, top, p00, p01);
    gatherPairs(t.texels, _mm256_add_epi32(top, pitch), p10, p11);

    __m256i wuLow, wuHigh, wvLow, wvHigh;
    spreadWeights(wu, wuLow, wuHigh);
    spreadWeights(wv, wvLow, wvHigh);
    __m256i low = bilinearPairs(_mm256_unpacklo_epi8(p00, zero), _mm256_unpacklo_epi8(p01, zero),
        _mm256_unpacklo_epi8(p10, zero), _mm256_unpacklo_epi8(p11, zero), wuLow, wvLow);
    __m256i high = bilinearPairs(_mm256_unpackhi_epi8(p00, zero), _mm256_unpackhi_epi8(p01, zero),
        _mm256_unpackhi_epi8(p10, zero), _mm256_unpackhi_epi8(p11, zero), wuHigh, wvHigh);
    return _mm256_or_si256(_mm256_packus_epi16(low, high), _mm256_set1_epi32(static_cast<int32_t>(t.fill)));
}

[[gnu::target("avx2")]] inline __m256i modulate(__m256i a, __m256i b)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i low = div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero)));
    __m256i high = div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero)));
    return _mm256_packus_epi16(low, high);
}

[[gnu::target("avx2")]] inline __m256i combine(const Span& span, __m256i texel, __m256i diffuse)
{
    __m256i product = modulate(texel, diffuse);
    __m256i rgb = span.colorModulate ? product : span.colorSelectTexture ? texel : diffuse;
    __m256i alpha = span.alphaOp == TextureOp::SelectTexture ? texel
        : span.alphaOp == TextureOp::Modulate                ? product
                                                             : diffuse;
    return select(_mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)), alpha, rgb);
}

// The next eight pixels of a Gouraud colour as 0xAARRGGBB words.
[[gnu::target("avx2")]] inline __m256i nextColors(__m128i& value, __m128i delta)
{
    __m128i low = four::nextColors(value, delta);
    __m128i high = four::nextColors(value, delta);
    return _mm256_set_m128i(high, low);
}

// Fetches the texture's lines ahead of the rows that will read them. The texture is far larger
// than the caches, and its lines otherwise come from memory when a row first reaches them. A
// row's texels lie about as far from the previous row's as those from the row before, so from each
// row's first group on, the lines that group's pairs would have two rows further down are fetched
// (at its first and last pixel, both texel rows); and the line just past its last pixel, which
// the next triangle of the strip, beside this one, mostly reads. Only a hint: what is drawn does
// not depend on it (the terrain frame on one core some 5 per cent faster, more on a busy machine).
// Used by both eight-pixel forms; it keeps nothing but a triangle's last row start, and takes the
// triangle's steps only to be made where the masked form's constants are.
class TexelPrefetch {
public:
    template <typename... Steps>
    explicit TexelPrefetch(const Steps&...)
    {
    }

    [[gnu::target("avx2")]] void nextRows(const Texels& t, __m256i topOffsets)
    {
        const intptr_t first = _mm256_cvtsi256_si32(topOffsets), last = _mm256_extract_epi32(topOffsets, 7);
        const intptr_t pitch = static_cast<intptr_t>(t.pitch);
        constexpr intptr_t kLine = 64 / sizeof(uint32_t);
        fetch(t, last + kLine);
        fetch(t, last + kLine + pitch);
        if (rowStarts_ > 0) {
            const intptr_t ahead = kRowsAhead * (first - previousFirst_);
            fetch(t, first + ahead);
            fetch(t, last + ahead);
            fetch(t, first + ahead + pitch);
            fetch(t, last + ahead + pitch);
        }
        previousFirst_ = first;
        ++rowStarts_;
    }

private:
    static constexpr intptr_t kRowsAhead = 2;
    intptr_t previousFirst_ = 0;
    int rowStarts_ = 0;

    // As an address, not a pointer into the level: a guess may lie outside it.
    [[gnu::target("avx2")]] static void fetch(const Texels& t, intptr_t texel)
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(t.texels) + static_cast<uintptr_t>(texel) * sizeof(uint32_t);
        _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
    }
};

// Draws groups of eight while more than four pixels of the span are left and the group stays
// inside the rows; the four-pixel form and the one-pixel loop finish the span. span.x is left at
// the first pixel not drawn.
[[gnu::target("avx2")]] inline void drawReplaceLessEqual(
    Span& spanInOut, Steppers& steppersInOut, const Texels& t, TexelPrefetch& prefetch)
{
    const int first = spanInOut.x;
    Span span = spanInOut;
    Steppers s = steppersInOut;
    const __m128i diffuseStep4 = _mm_slli_epi32(s.diffuseStep, 2), specularStep4 = _mm_slli_epi32(s.specularStep, 2);
    const __m256i dstFill = _mm256_set1_epi32(static_cast<int32_t>(span.dstFill));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const uint32_t zStep = static_cast<uint32_t>(s.zStep);
    __m256i zLanes = _mm256_add_epi32(_mm256_set1_epi32(s.z), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(s.zStep)));
    const __m256i zStep8 = _mm256_set1_epi32(static_cast<int32_t>(8 * zStep));
    const __m256i maxDepth = _mm256_set1_epi32(65535);
    for (; span.end - span.x > 4 && span.x + 8 <= span.limit; span.x += 8) {
        __m256i inSpan = _mm256_cmpgt_epi32(_mm256_set1_epi32(span.end - span.x), lanes);
        const __m256i zs = zLanes;
        zLanes = _mm256_add_epi32(zLanes, zStep8);
        // z >> 14 clamped to 0..65535, as four::nextDepths, packed to eight 16-bit values.
        __m256i units =
            _mm256_min_epi32(_mm256_andnot_si256(_mm256_srai_epi32(zs, 31), _mm256_srai_epi32(zs, 14)), maxDepth);
        __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(units, units), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i z = _mm256_castsi256_si128(packed);
        __m128i* depth = reinterpret_cast<__m128i*>(span.depth + span.x);
        const __m128i stored = _mm_loadu_si128(depth);
        const __m128i zPass = _mm_cmpeq_epi16(_mm_subs_epu16(z, stored), _mm_setzero_si128());
        const __m256i pass = _mm256_and_si256(_mm256_cvtepi16_epi32(zPass), inSpan);
        if (_mm256_testz_si256(pass, pass)) {
            __m256 iw, u, v;
            nextAttributes(s, iw, u, v);
            s.diffuse = _mm_add_epi32(_mm_add_epi32(s.diffuse, diffuseStep4), diffuseStep4);
            if (span.specular)
                s.specular = _mm_add_epi32(_mm_add_epi32(s.specular, specularStep4), specularStep4);
            continue;
        }
        __m256 iw, u, v;
        nextAttributes(s, iw, u, v);
        const __m256 w = _mm256_div_ps(_mm256_set1_ps(1.0f), iw);
        __m256i top;
        const __m256i texel = sampleBilinear(t, _mm256_mul_ps(u, w), _mm256_mul_ps(v, w), top);
        if (span.x == first)
            prefetch.nextRows(t, top);
        __m256i color = combine(span, texel, nextColors(s.diffuse, s.diffuseStep));
        if (span.specular)
            color = _mm256_adds_epu8(color, nextColors(s.specular, s.specularStep));
        __m256i* dst = reinterpret_cast<__m256i*>(span.dst + span.x);
        _mm256_storeu_si256(dst, select(pass, _mm256_or_si256(color, dstFill), _mm256_loadu_si256(dst)));
        if (span.zWrite) {
            const __m128i pass16 = _mm_packs_epi32(_mm256_castsi256_si128(pass), _mm256_extracti128_si256(pass, 1));
            _mm_storeu_si128(depth, _mm_blendv_epi8(stored, z, pass16));
        }
    }
    s.z = _mm256_cvtsi256_si32(zLanes);
    spanInOut.x = span.x;
    steppersInOut = s;
}

} // namespace gfx::raster3d::eight
#endif
