#pragma once
// Per-pixel arithmetic shared by the rasterisers: 8-bit channel products, lerps on two channels
// at once, and the blend equation of the device's blend states.
#include <algorithm>
#include <cstdint>

#include "platform/gfx/types.h"
#include "platform/gfx/vector_paths.h"
#include "platform/port/simd.h"

namespace gfx::pixel {

// A pixel coordinate from a computed bound, kept inside int's range (bounds of nearly
// degenerate spans may be astronomically large).
inline int toPixel(double v) { return v == v ? static_cast<int>(std::clamp(v, -1e9, 1e9)) : 0; }
inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// floor and ceil to pixel coordinates without a library call (they run per span).
inline int floorPixel(double v)
{
    int i = toPixel(v);
    return i - (v < i ? 1 : 0);
}
inline int ceilPixel(double v)
{
    int i = toPixel(v);
    return i + (v > i ? 1 : 0);
}

// round(x / 255) for 0 <= x <= 255 * 255 * 2, exact.
inline uint32_t div255(uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

#if MW_USE_SSE2()
// The four channels of a pixel in 16-bit lanes, and back (saturating).
inline __m128i unpack(uint32_t p)
{
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), _mm_setzero_si128());
}
inline uint32_t pack(__m128i v) { return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))); }
// Lane-wise div255 of products up to 255 * 255 + 255 * 255 - they stay below 2^16.
inline __m128i div255(__m128i x)
{
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
#endif

// Channel-wise a * b / 255 (rounded) of two 0xAARRGGBB values.
inline uint32_t modulate(uint32_t a, uint32_t b)
{
    if (b == 0xFFFFFFFFu)
        return a;
#if MW_USE_SSE2()
    return pack(div255(_mm_mullo_epi16(unpack(a), unpack(b))));
#else
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
        r |= div255(((a >> shift) & 0xFF) * ((b >> shift) & 0xFF)) << shift;
    return r;
#endif
}

// Bilinear blend of four texels with 8-bit weights (0..255 toward p01/p11 across, p10/p11 down):
// down first, then across, truncating after each step.
inline uint32_t bilinear(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t wu, uint32_t wv)
{
#if MW_USE_SSE2()
    const __m128i zero = _mm_setzero_si128();
    __m128i top = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p00)), _mm_cvtsi32_si128(static_cast<int>(p01))), zero);
    __m128i bottom = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p10)), _mm_cvtsi32_si128(static_cast<int>(p11))), zero);
    __m128i column = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(256 - wv))),
                                        _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(wv)))),
        8);
    __m128i w = _mm_cvtsi32_si128(static_cast<int>(wu << 16 | (256 - wu)));
    w = _mm_unpacklo_epi16(w, w);
    w = _mm_unpacklo_epi32(w, w);
    __m128i product = _mm_mullo_epi16(column, w);
    return pack(_mm_srli_epi16(_mm_add_epi16(product, _mm_srli_si128(product, 8)), 8));
#else
    auto channel = [&](int shift) {
        uint32_t a = (p00 >> shift) & 0xFF, b = (p01 >> shift) & 0xFF, c = (p10 >> shift) & 0xFF,
                 d = (p11 >> shift) & 0xFF;
        uint32_t left = (a * (256 - wv) + c * wv) >> 8, right = (b * (256 - wv) + d * wv) >> 8;
        return ((left * (256 - wu) + right * wu) >> 8) << shift;
    };
    return channel(0) | channel(8) | channel(16) | channel(24);
#endif
}

// Channel-wise a + (b - a) * w / 256 for w in 0..256, two channels per multiply.
inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t w)
{
    uint32_t iw = 256 - w;
    uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
    return rb | ag;
}

// lerp of a pixel and the one after it in memory (p[0], p[1]) by w in 0..255.
inline uint32_t lerpAdjacent(const uint32_t* p, uint32_t w) { return lerp(p[0], p[1], w); }

#if MW_HAVE_AVX2_PATHS()
// lerpRows eight pixels per step; returns the first pixel left.
[[gnu::target("avx2")]] inline int lerpRowsEight(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - w)), wb = _mm256_set1_epi16(static_cast<short>(w));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        __m256i low = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), wa),
                                            _mm256_mullo_epi16(_mm256_unpacklo_epi8(y, zero), wb)),
            8);
        __m256i high = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), wa),
                                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(y, zero), wb)),
            8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
    }
    return i;
}
#endif

// out[i] = lerp(a[i], b[i], w) for n pixels (w in 0..255), eight or four pixels per step where
// possible.
inline void lerpRows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n)
{
    int i = 0;
#if MW_HAVE_AVX2_PATHS()
    if (avx2Paths())
        i = lerpRowsEight(a, b, w, out, n);
#endif
#if MW_USE_SSE2()
    const __m128i zero = _mm_setzero_si128();
    const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w)), wb = _mm_set1_epi16(static_cast<short>(w));
    for (; i + 4 <= n; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), wa),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), wb)),
            8);
        __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), wa),
                                          _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), wb)),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < n; ++i)
        out[i] = lerp(a[i], b[i], w);
}

// Source-over with the source's own alpha: s * a + d * (255 - a), rounded per channel.
inline uint32_t over(uint32_t s, uint32_t d)
{
    uint32_t a = s >> 24;
    if (a == 255)
        return s;
    if (a == 0)
        return d;
#if MW_USE_SSE2()
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(unpack(s), _mm_set1_epi16(static_cast<short>(a))),
        _mm_mullo_epi16(unpack(d), _mm_set1_epi16(static_cast<short>(255 - a))));
    return pack(div255(sum));
#else
    uint32_t ia = 255 - a;
    uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((s >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
#endif
}

#if MW_USE_SSE2()
// over() for four pixels at once; alpha holds each source's alpha byte again in 32-bit lanes.
// Alpha 255 gives the source and 0 the destination exactly, so the one formula covers over()'s
// shortcuts.
inline __m128i overFour(__m128i src, __m128i alpha, __m128i dst)
{
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    __m128i a16 = _mm_packs_epi32(alpha, alpha);
    a16 = _mm_unpacklo_epi16(a16, a16);
    const __m128i aLow = _mm_unpacklo_epi32(a16, a16), aHigh = _mm_unpackhi_epi32(a16, a16);
    auto half = [&](__m128i s, __m128i d, __m128i a) {
        return div255(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a))));
    };
    __m128i low = half(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero), aLow);
    __m128i high = half(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero), aHigh);
    return _mm_packus_epi16(low, high);
}
#endif

#if MW_HAVE_AVX2_PATHS()
// div255 on sixteen 16-bit lanes.
[[gnu::target("avx2")]] inline __m256i div255Eight(__m256i x)
{
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

// overFour for eight pixels (each 128-bit lane as overFour's register).
[[gnu::target("avx2")]] inline __m256i overEight(__m256i src, __m256i alpha, __m256i dst)
{
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    __m256i a16 = _mm256_packs_epi32(alpha, alpha);
    a16 = _mm256_unpacklo_epi16(a16, a16);
    const __m256i aLow = _mm256_unpacklo_epi32(a16, a16), aHigh = _mm256_unpackhi_epi32(a16, a16);
    __m256i low = div255Eight(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(src, zero), aLow),
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), _mm256_sub_epi16(full, aLow))));
    __m256i high = div255Eight(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(src, zero), aHigh),
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), _mm256_sub_epi16(full, aHigh))));
    return _mm256_packus_epi16(low, high);
}
#endif

// Channel-wise saturating sum, all four bytes at once: add the low seven bits, then repair the
// top bit and turn every byte that overflowed into 0xFF.
inline uint32_t addSaturate(uint32_t s, uint32_t d)
{
#if MW_USE_SSE2()
    return static_cast<uint32_t>(_mm_cvtsi128_si32(
        _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(s)), _mm_cvtsi32_si128(static_cast<int>(d)))));
#else
    const uint32_t top = 0x80808080u;
    uint32_t differ = (s ^ d) & top;
    uint32_t both = (s & d) & top;
    uint32_t sum = (s & ~top) + (d & ~top);
    uint32_t overflow = both | (differ & sum);
    overflow = (overflow << 1) - (overflow >> 7);
    return (sum ^ differ) | overflow;
#endif
}

struct BlendMode {
    bool enable = false;
    BlendOp op = BlendOp::Add;
    Blend src = Blend::One;
    Blend dest = Blend::Zero;

    static BlendMode from(const RenderStates& s) { return {s.alphaBlendEnable, s.blendOp, s.srcBlend, s.destBlend}; }
    static BlendMode sourceOver() { return {true, BlendOp::Add, Blend::SrcAlpha, Blend::InvSrcAlpha}; }
};

// The few blend equations that deserve their own loops, and the general one.
enum class BlendKind { Replace, Over, Add, General };

inline BlendKind classify(const BlendMode& m)
{
    if (!m.enable || (m.op == BlendOp::Add && m.src == Blend::One && m.dest == Blend::Zero))
        return BlendKind::Replace;
    if (m.op == BlendOp::Add && m.src == Blend::SrcAlpha && m.dest == Blend::InvSrcAlpha)
        return BlendKind::Over;
    if (m.op == BlendOp::Add && m.src == Blend::One && m.dest == Blend::One)
        return BlendKind::Add;
    return BlendKind::General;
}

// The factor of one channel (shift 0, 8, 16 or 24) for a blend factor.
inline uint32_t factor(Blend f, uint32_t s, uint32_t d, int shift)
{
    switch (f) {
    case Blend::Zero: return 0;
    case Blend::One: return 255;
    case Blend::SrcColor: return (s >> shift) & 0xFF;
    case Blend::InvSrcColor: return 255 - ((s >> shift) & 0xFF);
    case Blend::SrcAlpha: return s >> 24;
    case Blend::InvSrcAlpha: return 255 - (s >> 24);
    case Blend::DestAlpha: return d >> 24;
    case Blend::InvDestAlpha: return 255 - (d >> 24);
    case Blend::DestColor: return (d >> shift) & 0xFF;
    case Blend::InvDestColor: return 255 - ((d >> shift) & 0xFF);
    }
    return 0;
}

// result = op(s * srcFactor, d * destFactor) / 255 per channel, rounded once, clamped to 0..255.
inline uint32_t blendGeneral(const BlendMode& m, uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int32_t a = static_cast<int32_t>(((s >> shift) & 0xFF) * factor(m.src, s, d, shift));
        int32_t b = static_cast<int32_t>(((d >> shift) & 0xFF) * factor(m.dest, s, d, shift));
        int32_t v = m.op == BlendOp::Add ? a + b : m.op == BlendOp::Subtract ? a - b : b - a;
        v = std::clamp(v, 0, 255 * 255);
        r |= std::min(255u, div255(static_cast<uint32_t>(v))) << shift;
    }
    return r;
}

// d is the destination as read (alpha already filled for formats without it).
template <BlendKind K>
inline uint32_t blend(const BlendMode& m, uint32_t s, uint32_t d)
{
    if constexpr (K == BlendKind::Replace)
        return s;
    else if constexpr (K == BlendKind::Over)
        return over(s, d);
    else if constexpr (K == BlendKind::Add)
        return addSaturate(s, d);
    else
        return blendGeneral(m, s, d);
}

} // namespace gfx::pixel
