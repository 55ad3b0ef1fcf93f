#pragma once
// Four pixels at a time of a lit, bilinear-textured, depth-tested span (SSE2). Internal to the
// triangle rasteriser. Every lane repeats the one-pixel loop's arithmetic step for step - the
// same float additions in the same order, the same divisions, truncations and 8-bit roundings -
// so the pixels are bit-identical to it; the one-pixel loop finishes each span's last pixels.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/blend.h"
#include "platform/port/simd.h"

#if MW_USE_SSE2()

namespace gfx::raster3d::four {

// One texture level as the bilinear sampler reads it (addressing clamps at the edges).
struct Texels {
    const uint32_t* texels;
    size_t pitch;
    int maxX, maxY;
    float width, height;
    uint32_t fill;
    bool shortRows; // pitch and row indices below 32768
};

// The span's interpolants, advanced past the pixels drawn exactly as the one-pixel loop
// advances them.
struct Steppers {
    int32_t z, zStep;       // depth, 16-bit units with 14 fractional bits
    __m128 attrs, attrStep; // 1/w, u/w, v/w, 0: one addition per pixel, as one pixel at a time
    __m128i diffuse, diffuseStep, specular, specularStep; // channels b, g, r, a in 16.16
};

struct Span {
    uint32_t* dst;
    uint16_t* depth;
    int x, end; // [x, end) in pixels; x is left at the first pixel not drawn
    int limit;  // pixels the target and depth rows hold: groups never reach past it
    uint32_t dstFill;
    bool zWrite, specular, colorModulate, colorSelectTexture;
    TextureOp alphaOp;
};

inline __m128i select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The next four pixels' 1/w, u/w and v/w, one vector each.
inline void nextAttributes(Steppers& s, __m128& iw, __m128& u, __m128& v)
{
    __m128 a0 = s.attrs;
    __m128 a1 = _mm_add_ps(a0, s.attrStep);
    __m128 a2 = _mm_add_ps(a1, s.attrStep);
    __m128 a3 = _mm_add_ps(a2, s.attrStep);
    s.attrs = _mm_add_ps(a3, s.attrStep);
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    iw = a0;
    u = a1;
    v = a2;
}

// The next four pixels of a Gouraud colour as 0xAARRGGBB words, saturated like the one-pixel word().
inline __m128i nextColors(__m128i& value, __m128i delta)
{
    __m128i v0 = value, v1 = _mm_add_epi32(v0, delta), v2 = _mm_add_epi32(v1, delta), v3 = _mm_add_epi32(v2, delta);
    value = _mm_add_epi32(v3, delta);
    __m128i low = _mm_packs_epi32(_mm_srai_epi32(v0, 16), _mm_srai_epi32(v1, 16));
    __m128i high = _mm_packs_epi32(_mm_srai_epi32(v2, 16), _mm_srai_epi32(v3, 16));
    return _mm_packus_epi16(low, high);
}

// Four pixels' depths from z on, each a step further (wrapping as the one-pixel sum does).
inline __m128i depthLanes(int32_t z, int32_t zStep)
{
    const uint32_t u = static_cast<uint32_t>(z), step = static_cast<uint32_t>(zStep);
    return _mm_setr_epi32(static_cast<int32_t>(u), static_cast<int32_t>(u + step), static_cast<int32_t>(u + 2 * step),
        static_cast<int32_t>(u + 3 * step));
}

// The next four pixels' depths as 16-bit values in the low half: z >> 14 clamped to 0..65535.
inline __m128i nextDepths(__m128i& lanes, __m128i step4)
{
    __m128i zs = lanes;
    lanes = _mm_add_epi32(lanes, step4);
    __m128i units = _mm_andnot_si128(_mm_srai_epi32(zs, 31), _mm_srai_epi32(zs, 14));
    // Signed saturation around 32768 clamps the top; the xor moves the values back.
    __m128i biased = _mm_sub_epi32(units, _mm_set1_epi32(32768));
    return _mm_xor_si128(_mm_packs_epi32(biased, biased), _mm_set1_epi16(static_cast<short>(0x8000)));
}

// Channel-wise div255 of a * b for four pixels.
inline __m128i modulate(__m128i a, __m128i b)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i low = pixel::div255(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)));
    __m128i high = pixel::div255(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)));
    return _mm_packus_epi16(low, high);
}

// Two pixels' bilinear blends in 16-bit lanes: down first, then across, truncating after each.
inline __m128i bilinearPair(__m128i p00, __m128i p01, __m128i p10, __m128i p11, __m128i wu, __m128i wv)
{
    const __m128i full = _mm_set1_epi16(256);
    const __m128i iwv = _mm_sub_epi16(full, wv), iwu = _mm_sub_epi16(full, wu);
    __m128i left = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(p00, iwv), _mm_mullo_epi16(p10, wv)), 8);
    __m128i right = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(p01, iwv), _mm_mullo_epi16(p11, wv)), 8);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, iwu), _mm_mullo_epi16(right, wu)), 8);
}

// Per-pixel 8-bit weights (32-bit lanes) spread over each pixel's four 16-bit channel lanes:
// pixels 0 and 1 in low, 2 and 3 in high.
inline void spreadWeights(__m128i w, __m128i& low, __m128i& high)
{
    __m128i words = _mm_packs_epi32(w, w);
    words = _mm_unpacklo_epi16(words, words);
    low = _mm_unpacklo_epi32(words, words);
    high = _mm_unpackhi_epi32(words, words);
}

// Lane-wise a * b for 32-bit lanes whose products fit 32 bits (SSE2 multiplies only two at once).
inline __m128i multiply32(__m128i a, __m128i b)
{
    __m128i even = _mm_mul_epu32(a, b), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(
        _mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The texel pairs (x, x + 1) at four offsets, split into the four left and the four right texels.
inline void gatherPairs(const uint32_t* texels, __m128i offsets, __m128i& left, __m128i& right)
{
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), offsets);
    auto pair = [&](int i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + at[i])); };
    __m128i p01 = _mm_unpacklo_epi32(pair(0), pair(1)), p23 = _mm_unpacklo_epi32(pair(2), pair(3));
    left = _mm_unpacklo_epi64(p01, p23);
    right = _mm_unpackhi_epi64(p01, p23);
}

// The first of the two texels blended along one axis, with the weight toward the second. Where
// clamping makes both the same edge texel (index -1 or past the last), the pair is moved inside
// and the weight pinned to that edge texel: the blend of equal texels is the texel itself, and
// so is a blend weighted fully to it. Needs at least two texels along the axis.
inline void pairStart(__m128i index, __m128i weight, __m128i last, __m128i& first, __m128i& pinned)
{
    const __m128i zero = _mm_setzero_si128(), secondLast = _mm_sub_epi32(last, _mm_set1_epi32(1));
    __m128i before = _mm_cmplt_epi32(index, zero), after = _mm_cmpgt_epi32(index, secondLast);
    first = select(before, zero, select(after, secondLast, index));
    pinned = select(before, zero, select(after, _mm_set1_epi32(256), weight));
}

// Whether all four texel pairs lie inside the level along both axes, where no clamping applies.
inline bool pairsInside(__m128i iu, __m128i iv, __m128i lastX, __m128i lastY)
{
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
    __m128i outside = _mm_or_si128(_mm_cmplt_epi32(iu, zero), _mm_cmpgt_epi32(iu, _mm_sub_epi32(lastX, one)));
    outside =
        _mm_or_si128(outside, _mm_or_si128(_mm_cmplt_epi32(iv, zero), _mm_cmpgt_epi32(iv, _mm_sub_epi32(lastY, one))));
    return _mm_movemask_epi8(outside) == 0;
}

// Bilinear samples at four (u, v) in 0..1 across the level, as Level::sample does one: clamped
// coordinates, 16.16 fixed point, 8-bit weights. The level is at least 2 x 2 texels.
inline __m128i sampleBilinear(const Texels& t, __m128 u, __m128 v)
{
    const __m128 width = _mm_set1_ps(t.width), height = _mm_set1_ps(t.height);
    const __m128 half = _mm_set1_ps(0.5f), minusOne = _mm_set1_ps(-1.0f), scale = _mm_set1_ps(65536.0f);
    __m128 fu = _mm_sub_ps(_mm_mul_ps(u, width), half), fv = _mm_sub_ps(_mm_mul_ps(v, height), half);
    fu = _mm_max_ps(_mm_min_ps(fu, width), minusOne); // a NaN becomes the far edge, as in Level::sample
    fv = _mm_max_ps(_mm_min_ps(fv, height), minusOne);
    const __m128i one = _mm_set1_epi32(65536);
    __m128i fixedU = _mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(fu, scale)), one);
    __m128i fixedV = _mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(fv, scale)), one);
    const __m128i maxX = _mm_set1_epi32(t.maxX), maxY = _mm_set1_epi32(t.maxY), byte = _mm_set1_epi32(0xFF);
    const __m128i oneI = _mm_set1_epi32(1);
    __m128i iu = _mm_sub_epi32(_mm_srai_epi32(fixedU, 16), oneI), iv = _mm_sub_epi32(_mm_srai_epi32(fixedV, 16), oneI);
    __m128i x, wu, y, wv;
    wu = _mm_and_si128(_mm_srli_epi32(fixedU, 8), byte);
    wv = _mm_and_si128(_mm_srli_epi32(fixedV, 8), byte);
    if (pairsInside(iu, iv, maxX, maxY)) {
        x = iu;
        y = iv;
    } else {
        pairStart(iu, wu, maxX, x, wu);
        pairStart(iv, wv, maxY, y, wv);
    }
    const __m128i pitch = _mm_set1_epi32(static_cast<int32_t>(t.pitch));
    // Rows and pitch that fit 15 bits multiply exactly in one 16-bit multiply-add per lane.
    __m128i top = _mm_add_epi32(t.shortRows ? _mm_madd_epi16(y, pitch) : multiply32(y, pitch), x);
    __m128i p00, p01, p10, p11;
    gatherPairs(t.texels, top, p00, p01);
    gatherPairs(t.texels, _mm_add_epi32(top, pitch), p10, p11);

    const __m128i zero = _mm_setzero_si128();
    __m128i wuLow, wuHigh, wvLow, wvHigh;
    spreadWeights(wu, wuLow, wuHigh);
    spreadWeights(wv, wvLow, wvHigh);
    __m128i low = bilinearPair(_mm_unpacklo_epi8(p00, zero), _mm_unpacklo_epi8(p01, zero), _mm_unpacklo_epi8(p10, zero),
        _mm_unpacklo_epi8(p11, zero), wuLow, wvLow);
    __m128i high = bilinearPair(_mm_unpackhi_epi8(p00, zero), _mm_unpackhi_epi8(p01, zero),
        _mm_unpackhi_epi8(p10, zero), _mm_unpackhi_epi8(p11, zero), wuHigh, wvHigh);
    return _mm_or_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(static_cast<int32_t>(t.fill)));
}

// The texture stage: colour and alpha each from the texel, the diffuse colour or their product.
inline __m128i combine(const Span& span, __m128i texel, __m128i diffuse)
{
    __m128i product = modulate(texel, diffuse);
    __m128i rgb = span.colorModulate ? product : span.colorSelectTexture ? texel : diffuse;
    __m128i alpha = span.alphaOp == TextureOp::SelectTexture ? texel
        : span.alphaOp == TextureOp::Modulate                ? product
                                                             : diffuse;
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    return select(alphaMask, alpha, rgb);
}

// Draws the span four pixels at a time with the replace blend and the less-or-equal depth test.
// Spans of triangles are mostly short, so the last group is drawn with the lanes past the end
// masked off (they read and write back what the row holds) - as long as the group stays inside
// the rows. span.x is left at the first pixel not drawn.
[[gnu::always_inline]] inline void drawReplaceLessEqual(Span& spanInOut, Steppers& steppersInOut, const Texels& t)
{
    // Worked on in locals: the pixel stores may alias anything, which would send every field
    // through memory on every step.
    Span span = spanInOut;
    Steppers s = steppersInOut;
    const __m128i diffuseStep4 = _mm_slli_epi32(s.diffuseStep, 2), specularStep4 = _mm_slli_epi32(s.specularStep, 2);
    const __m128i dstFill = _mm_set1_epi32(static_cast<int32_t>(span.dstFill)), zero = _mm_setzero_si128();
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    __m128i zLanes = depthLanes(s.z, s.zStep);
    const __m128i zStep4 = _mm_set1_epi32(static_cast<int32_t>(4 * static_cast<uint32_t>(s.zStep)));
    for (; span.x < span.end && span.x + 4 <= span.limit; span.x += 4) {
        __m128i inSpan = _mm_cmpgt_epi32(_mm_set1_epi32(span.end - span.x), lanes);
        __m128i z = nextDepths(zLanes, zStep4);
        __m128i* depth = reinterpret_cast<__m128i*>(span.depth + span.x);
        __m128i stored = _mm_loadl_epi64(depth);
        __m128i zPass = _mm_cmpeq_epi16(_mm_subs_epu16(z, stored), zero); // z <= stored, unsigned
        __m128i pass = _mm_and_si128(_mm_unpacklo_epi16(zPass, zPass), inSpan);
        __m128i pass16 = _mm_packs_epi32(pass, pass);
        if (_mm_movemask_epi8(pass) == 0) {
            // Hidden: only the interpolants move on.
            __m128 iw, u, v;
            nextAttributes(s, iw, u, v);
            s.diffuse = _mm_add_epi32(s.diffuse, diffuseStep4);
            if (span.specular)
                s.specular = _mm_add_epi32(s.specular, specularStep4);
            continue;
        }
        __m128 iw, u, v;
        nextAttributes(s, iw, u, v);
        __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), iw);
        __m128i texel = sampleBilinear(t, _mm_mul_ps(u, w), _mm_mul_ps(v, w));
        __m128i color = combine(span, texel, nextColors(s.diffuse, s.diffuseStep));
        if (span.specular)
            color = _mm_adds_epu8(color, nextColors(s.specular, s.specularStep));
        __m128i* dst = reinterpret_cast<__m128i*>(span.dst + span.x);
        _mm_storeu_si128(dst, select(pass, _mm_or_si128(color, dstFill), _mm_loadu_si128(dst)));
        if (span.zWrite)
            _mm_storel_epi64(depth, select(pass16, z, stored));
    }
    s.z = _mm_cvtsi128_si32(zLanes);
    spanInOut.x = span.x;
    steppersInOut = s;
}

} // namespace gfx::raster3d::four
#endif
