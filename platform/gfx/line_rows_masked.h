#pragma once
// Antialiased solid line rows sixteen pixels at a time with AVX-512 (F, BW, DQ, VL). Internal to
// the line rasteriser (line.cpp). Lane for lane the arithmetic of the four- and eight-pixel forms
// there, so the pixels are bit-identical to theirs; what AVX-512 changes is how much of it one
// instruction does. A track's rows are some nine pixels long: the eight-pixel form drew most of
// them in two groups, the second mostly masked; here one group of sixteen holds the whole row,
// the lanes past its end masked off, and the target row is loaded and stored with the mask of
// the lanes drawn, so a group may end anywhere (at the surface's right edge too) and no
// four-pixel or one-pixel tail finishes it. The rows' spans are worked out eight rows at a time
// in double lanes, and each row's chain of across and along additions before any row's pixels:
// a row's work is one long chain of dependent steps, and so the chains of a batch overlap.
#include <cstdint>

#include "platform/gfx/wide_groups.h"
#include "platform/port/simd.h"

#if MW_HAVE_AVX2_PATHS()

// GCC 12 takes the undefined upper lanes some AVX-512 intrinsics start from for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace gfx::raster::lineMasked {

// Pixels in one group; the across and along values advance eight pixels per register.
using wide::kGroupPixels;
constexpr int kHalfGroup = 8;

// What the rows of one segment share, set up once per segment.
struct Constants {
    __m512 half, negHalf, halfLength, negHalfLength, alphaF, pointFive, one, nearEnd, farEnd;
    // (stepAcross x 8, stepAlong x 8): the step of a chain register, see Chain.
    __m512 step;
    __m512i rgb16, fill, spreadLow, spreadHigh;
};

[[MW_GFX_WIDE_TARGET]] inline Constants constants(float half, float halfLength, float length, float alphaF,
    float stepAcross, float stepAlong, uint32_t rgb, uint32_t fill)
{
    Constants k;
    k.half = _mm512_set1_ps(half);
    // -half exactly, as the other forms flip its sign bit.
    k.negHalf = _mm512_xor_ps(k.half, _mm512_set1_ps(-0.0f));
    k.halfLength = _mm512_set1_ps(halfLength);
    k.negHalfLength = _mm512_xor_ps(k.halfLength, _mm512_set1_ps(-0.0f));
    k.alphaF = _mm512_set1_ps(alphaF);
    k.pointFive = _mm512_set1_ps(0.5f);
    k.one = _mm512_set1_ps(1.0f);
    k.nearEnd = _mm512_set1_ps(0.5f);
    k.farEnd = _mm512_set1_ps(length - 0.5f);
    k.step = _mm512_mask_mov_ps(_mm512_set1_ps(stepAcross), 0xFF00, _mm512_set1_ps(stepAlong));
    // The source's colour channels in 16 bits, as the blend unpacks a pixel; its alpha lanes are
    // filled in per pixel.
    k.rgb16 = _mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int32_t>(rgb)), _mm512_setzero_si512());
    k.fill = _mm512_set1_epi32(static_cast<int32_t>(fill));
    // Byte picks that spread the alpha of a 128-bit lane's first (second) two pixels over their
    // four 16-bit channels each; an alpha's second byte is zero.
    k.spreadLow = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5));
    k.spreadHigh = _mm512_broadcast_i32x4(_mm_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13));
    return k;
}

// overlap() of line.cpp on sixteen lanes, the operands of min and max in the same order.
[[MW_GFX_WIDE_TARGET]] inline __m512 overlapSixteen(__m512 c, __m512 half, __m512 negHalf, const Constants& k)
{
    const __m512 hi = _mm512_min_ps(half, _mm512_add_ps(c, k.pointFive));
    const __m512 lo = _mm512_max_ps(negHalf, _mm512_sub_ps(c, k.pointFive));
    return _mm512_min_ps(k.one, _mm512_max_ps(_mm512_setzero_ps(), _mm512_sub_ps(hi, lo)));
}

// Half of overSixteen: the pixels whose alpha the byte picks spread, channels in 16 bits.
[[MW_GFX_WIDE_TARGET]] inline __m512i overSixteenHalf(__m512i alpha, __m512i spread, __m512i dst16, const Constants& k)
{
    constexpr __mmask32 kAlphaChannels = 0x88888888u;
    const __m512i a = _mm512_shuffle_epi8(alpha, spread);
    const __m512i s = _mm512_mask_blend_epi16(kAlphaChannels, k.rgb16, a);
    return wide::div255(_mm512_add_epi16(
        _mm512_mullo_epi16(s, a), _mm512_mullo_epi16(dst16, _mm512_sub_epi16(_mm512_set1_epi16(255), a))));
}

// pixel::overFour for sixteen pixels of the segment's colour, alpha in the 32-bit lanes (0 to
// 255), over dst: each 128-bit lane as overFour's register.
[[MW_GFX_WIDE_TARGET]] inline __m512i overSixteen(__m512i alpha, __m512i dst, const Constants& k)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i low = overSixteenHalf(alpha, k.spreadLow, _mm512_unpacklo_epi8(dst, zero), k);
    const __m512i high = overSixteenHalf(alpha, k.spreadHigh, _mm512_unpackhi_epi8(dst, zero), k);
    return _mm512_packus_epi16(low, high);
}

// The across and along values of a row's pixels, one float addition per pixel as the one-pixel
// loop steps. A chain register holds eight pixels: across in lanes 0..7, along in 8..15. The first
// one starts with every lane at the row's first pixel and adds the step to the lanes of pixels
// 1..7, then 2..7, ... so that lane i has had i additions one after the other; each later
// register is the one before plus the step eight times.
[[MW_GFX_WIDE_TARGET]] inline __m512 startChain(float across, float along, const Constants& k)
{
    __m512 v = _mm512_mask_mov_ps(_mm512_set1_ps(across), 0xFF00, _mm512_set1_ps(along));
    for (int j = 1; j < kHalfGroup; ++j) {
        const unsigned later = (0xFFu << j) & 0xFFu;
        v = _mm512_mask_add_ps(v, static_cast<__mmask16>(later | later << kHalfGroup), v, k.step);
    }
    return v;
}

[[MW_GFX_WIDE_TARGET]] inline __m512 eightOn(__m512 v, const Constants& k)
{
    for (int j = 0; j < kHalfGroup; ++j)
        v = _mm512_add_ps(v, k.step);
    return v;
}

// A group's sixteen across and sixteen along values.
struct Group {
    __m512 across, along;
};

[[MW_GFX_WIDE_TARGET]] inline Group groupOf(__m512 first, __m512 second)
{
    return Group{_mm512_shuffle_f32x4(first, second, 0x44), _mm512_shuffle_f32x4(first, second, 0xEE)};
}

// The first group of a row whose first pixel has these across and along values.
[[MW_GFX_WIDE_TARGET]] inline Group firstGroup(float across, float along, const Constants& k)
{
    const __m512 first = startChain(across, along, k);
    return groupOf(first, eightOn(first, k));
}

// The group after g.
[[MW_GFX_WIDE_TARGET]] inline Group nextGroup(const Group& g, const Constants& k)
{
    const __m512 third = eightOn(_mm512_shuffle_f32x4(g.across, g.along, 0xEE), k);
    return groupOf(third, eightOn(third, k));
}

// Blends the first n pixels from at (all sixteen when n is larger) with the values of g.
[[MW_GFX_WIDE_TARGET]] inline void drawGroup(uint32_t* at, int n, const Group& g, const Constants& k)
{
    const __mmask16 inRow = wide::leadingLanes(n);
    __m512 coverage = overlapSixteen(g.across, k.half, k.negHalf, k);
    // Only the pixels at the two flat ends are cut along the line.
    const __mmask16 atEnd =
        _mm512_cmp_ps_mask(g.along, k.nearEnd, _CMP_LT_OS) | _mm512_cmp_ps_mask(g.along, k.farEnd, _CMP_GT_OS);
    coverage = _mm512_mask_mul_ps(coverage, atEnd, coverage,
        overlapSixteen(_mm512_sub_ps(g.along, k.halfLength), k.halfLength, k.negHalfLength, k));
    const __m512i alpha = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(k.alphaF, coverage), k.pointFive));
    const __mmask16 drawn = _mm512_mask_cmpneq_epi32_mask(inRow, alpha, _mm512_setzero_si512());
    // Only the row's lanes are loaded and only those drawn stored: the group may reach past the
    // row's end, and past the surface's. The row's mask is known from the start, so the load goes
    // out while the coverage is worked out (with the mask of the lanes drawn it waited for it).
    const __m512i old = _mm512_maskz_loadu_epi32(inRow, at);
    const __m512i blended = _mm512_or_si512(overSixteen(alpha, _mm512_or_si512(old, k.fill), k), k.fill);
    _mm512_mask_storeu_epi32(at, drawn, blended);
}

// Pixels start .. end - 1 of a row, g the first group's values.
[[MW_GFX_WIDE_TARGET]] inline void drawRow(uint32_t* row, int start, int end, Group g, const Constants& k)
{
    for (int x = start;;) {
        drawGroup(row + x, end - x, g, k);
        x += kGroupPixels;
        if (x >= end)
            return;
        g = nextGroup(g, k);
    }
}

// A batch of a segment's rows that have pixels: each one's row number, its first and end pixel
// and the across and along values at its first pixel's centre. Room for a group of spans past
// the batch, which rowSpansEight stores whole.
constexpr int kBatchRows = 32;
constexpr int kSpanLanes = 8; // rows whose spans are worked out side by side
struct RowBatch {
    int count = 0;
    alignas(64) int y[kBatchRows + kSpanLanes];
    alignas(64) int start[kBatchRows + kSpanLanes];
    alignas(64) int end[kBatchRows + kSpanLanes];
    alignas(64) float across[kBatchRows + kSpanLanes];
    alignas(64) float along[kBatchRows + kSpanLanes];
    void add(int row, int first, int past, float acrossAt, float alongAt)
    {
        y[count] = row;
        start[count] = first;
        end[count] = past;
        across[count] = acrossAt;
        along[count] = alongAt;
        ++count;
    }
};

// pixel::toPixel for eight values: kept within int's range, then cut toward zero. The values here
// are finite (a segment is cut to its target before its rows are worked out).
[[MW_GFX_WIDE_TARGET]] inline __m256i toPixelEight(__m512d v)
{
    return _mm512_cvttpd_epi32(_mm512_max_pd(_mm512_min_pd(v, _mm512_set1_pd(1e9)), _mm512_set1_pd(-1e9)));
}

// Narrows [start, end) of eight rows side by side to the pixels whose centres satisfy
// lo <= p * xc + q <= hi, for a p that is not zero (invP = 1 / p), lane for lane the one-row
// arithmetic with its floor and ceiling.
[[MW_GFX_WIDE_TARGET]] inline void narrowEight(
    double invP, __m512d q, double lo, double hi, __m256i& start, __m256i& end)
{
    const __m512d a = _mm512_mul_pd(_mm512_sub_pd(_mm512_set1_pd(lo), q), _mm512_set1_pd(invP));
    const __m512d b = _mm512_mul_pd(_mm512_sub_pd(_mm512_set1_pd(hi), q), _mm512_set1_pd(invP));
    const __mmask8 swapped = _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ);
    const __m512d low = _mm512_mask_blend_pd(swapped, a, b), high = _mm512_mask_blend_pd(swapped, b, a);
    const __m512d half = _mm512_set1_pd(0.5);
    const __m512d startAt = _mm512_sub_pd(low, half), endAt = _mm512_sub_pd(high, half);
    const __m256i startInt = toPixelEight(startAt), endInt = toPixelEight(endAt);
    // ceilPixel adds one where the bound lies above its integer, floorPixel takes one where below.
    const __mmask8 up = _mm512_cmp_pd_mask(startAt, _mm512_cvtepi32_pd(startInt), _CMP_GT_OQ);
    const __mmask8 down = _mm512_cmp_pd_mask(endAt, _mm512_cvtepi32_pd(endInt), _CMP_LT_OQ);
    const __m256i one = _mm256_set1_epi32(1);
    start = _mm256_max_epi32(start, _mm256_mask_add_epi32(startInt, up, startInt, one));
    end = _mm256_min_epi32(end, _mm256_add_epi32(_mm256_mask_sub_epi32(endInt, down, endInt, one), one));
}

// A segment as its rows are worked out: first point, across (nx, ny) and along (ux, uy) unit
// vectors with the reciprocals of their x parts, half width, antialiasing reach and length.
struct SegmentRows {
    double x1, y1, nx, ny, ux, uy, invNx, invUx, half, reach, length;
};

// The spans of rows y .. y + rows - 1 (up to eight) between columns left and right, for a
// segment neither horizontal nor vertical, added to the batch where they have pixels; lane for
// lane the one-row arithmetic.
[[MW_GFX_WIDE_TARGET]] inline void rowSpansEight(
    int left, int right, int y, int rows, const SegmentRows& g, RowBatch& batch)
{
    const __m256i ys = _mm256_add_epi32(_mm256_set1_epi32(y), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m512d yc = _mm512_sub_pd(_mm512_add_pd(_mm512_cvtepi32_pd(ys), _mm512_set1_pd(0.5)), _mm512_set1_pd(g.y1));
    const __m512d qAcross = _mm512_add_pd(_mm512_set1_pd(-g.x1 * g.nx), _mm512_mul_pd(yc, _mm512_set1_pd(g.ny)));
    const __m512d qAlong = _mm512_add_pd(_mm512_set1_pd(-g.x1 * g.ux), _mm512_mul_pd(yc, _mm512_set1_pd(g.uy)));
    __m256i start = _mm256_set1_epi32(left), end = _mm256_set1_epi32(right);
    narrowEight(g.invNx, qAcross, -g.half - g.reach, g.half + g.reach, start, end);
    narrowEight(g.invUx, qAlong, -g.reach, g.length + g.reach, start, end);
    const __m512d xc = _mm512_add_pd(_mm512_cvtepi32_pd(start), _mm512_set1_pd(0.5));
    const __m256 across = _mm512_cvtpd_ps(_mm512_add_pd(_mm512_mul_pd(xc, _mm512_set1_pd(g.nx)), qAcross));
    const __m256 along = _mm512_cvtpd_ps(_mm512_add_pd(_mm512_mul_pd(xc, _mm512_set1_pd(g.ux)), qAlong));
    const __mmask8 kept = _mm256_cmplt_epi32_mask(start, end) & static_cast<__mmask8>((1u << rows) - 1);
    // The kept rows packed to the front of each register, stored whole (the batch has room).
    const int at = batch.count;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(batch.y + at), _mm256_maskz_compress_epi32(kept, ys));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(batch.start + at), _mm256_maskz_compress_epi32(kept, start));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(batch.end + at), _mm256_maskz_compress_epi32(kept, end));
    _mm256_storeu_ps(batch.across + at, _mm256_maskz_compress_ps(kept, across));
    _mm256_storeu_ps(batch.along + at, _mm256_maskz_compress_ps(kept, along));
    batch.count = at + __builtin_popcount(kept);
}

} // namespace gfx::raster::lineMasked

#pragma GCC diagnostic pop

#endif
