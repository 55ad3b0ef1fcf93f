#include "platform/gfx/line.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/gfx/bands.h"
#include "platform/gfx/blend.h"
#include "platform/gfx/line_rows_masked.h"
#include "platform/port/simd.h"

namespace gfx {

namespace raster {

namespace {

// The part of the unit pixel interval [c - 0.5, c + 0.5] inside [-half, half].
inline float overlap(float c, float half)
{
    return std::clamp(std::min(c + 0.5f, half) - std::max(c - 0.5f, -half), 0.0f, 1.0f);
}

// Narrows [start, end) to the pixels whose centres satisfy lo <= p * xc + q <= hi; invP is 1 / p.
[[gnu::always_inline]] inline void narrow(double p, double invP, double q, double lo, double hi, int& start, int& end)
{
    if (p == 0) {
        if (q < lo || q > hi)
            end = start;
        return;
    }
    double a = (lo - q) * invP, b = (hi - q) * invP;
    if (a > b)
        std::swap(a, b);
    start = std::max(start, pixel::ceilPixel(a - 0.5));
    end = std::min(end, pixel::floorPixel(b - 0.5) + 1);
}

struct LineParams {
    uint32_t rgb, alpha, dstFill, pattern;
    float alphaF, half, length, halfLength, stepAcross, stepAlong, patternStart, invScale;
};

struct Span {
    uint32_t* row;
    int start, end;
    float across, along; // at the first pixel's centre
    int rowWidth;        // pixels the row holds
};

#if MW_USE_SSE2()
// overlap() for four pixels; min and max keep the operand order of std::min, std::max and
// std::clamp, so that every lane rounds and compares as the one-pixel form does.
inline __m128 overlap4(__m128 c, __m128 half)
{
    const __m128 pointFive = _mm_set1_ps(0.5f);
    __m128 hi = _mm_min_ps(half, _mm_add_ps(c, pointFive));
    __m128 lo = _mm_max_ps(_mm_xor_ps(half, _mm_set1_ps(-0.0f)), _mm_sub_ps(c, pointFive));
    return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(hi, lo)));
}

// Antialiased solid rows four pixels at a time: across and along still advance one pixel at a
// time (the same float additions as the one-pixel loop), the coverage, rounding and blend run
// on four lanes, from pixel x. Stops before a group would reach past the row; returns the first
// pixel left.
int lineRowFour(const Span& span, int x, const LineParams& p, float& across, float& along)
{
    const __m128 step = _mm_setr_ps(p.stepAcross, p.stepAlong, 0, 0), half = _mm_set1_ps(p.half);
    const __m128 halfLength = _mm_set1_ps(p.halfLength), alphaF = _mm_set1_ps(p.alphaF);
    const __m128 nearEnd = _mm_set1_ps(0.5f), farEnd = _mm_set1_ps(p.length - 0.5f);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3), fill = _mm_set1_epi32(static_cast<int32_t>(p.dstFill));
    const __m128i source = _mm_set1_epi32(static_cast<int32_t>(p.rgb));
    __m128 position = _mm_setr_ps(across, along, 0, 0);
    for (; x < span.end && x + 4 <= span.rowWidth; x += 4) {
        __m128 p0 = position, p1 = _mm_add_ps(p0, step), p2 = _mm_add_ps(p1, step), p3 = _mm_add_ps(p2, step);
        position = _mm_add_ps(p3, step);
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3); // p0: across of the four pixels, p1: along
        __m128 coverage = overlap4(p0, half);
        __m128 atEnd = _mm_or_ps(_mm_cmplt_ps(p1, nearEnd), _mm_cmpgt_ps(p1, farEnd));
        __m128 cut = _mm_mul_ps(coverage, overlap4(_mm_sub_ps(p1, halfLength), halfLength));
        coverage = _mm_or_ps(_mm_and_ps(atEnd, cut), _mm_andnot_ps(atEnd, coverage));
        __m128i alpha = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(alphaF, coverage), nearEnd));
        __m128i drawn = _mm_andnot_si128(
            _mm_cmpeq_epi32(alpha, _mm_setzero_si128()), _mm_cmpgt_epi32(_mm_set1_epi32(span.end - x), lanes));
        if (_mm_movemask_epi8(drawn) == 0)
            continue;
        __m128i* d = reinterpret_cast<__m128i*>(span.row + x);
        __m128i old = _mm_loadu_si128(d);
        __m128i blended =
            pixel::overFour(_mm_or_si128(source, _mm_slli_epi32(alpha, 24)), alpha, _mm_or_si128(old, fill));
        blended = _mm_or_si128(blended, fill);
        _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(drawn, blended), _mm_andnot_si128(drawn, old)));
    }
    alignas(16) float last[4];
    _mm_store_ps(last, position);
    across = last[0];
    along = last[1];
    return x;
}
#endif

#if MW_HAVE_AVX2_PATHS()
[[gnu::target("avx2")]] inline __m256 lineOverlapEight(__m256 c, __m256 half)
{
    const __m256 pointFive = _mm256_set1_ps(0.5f);
    __m256 hi = _mm256_min_ps(half, _mm256_add_ps(c, pointFive));
    __m256 lo = _mm256_max_ps(_mm256_xor_ps(half, _mm256_set1_ps(-0.0f)), _mm256_sub_ps(c, pointFive));
    return _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(_mm256_setzero_ps(), _mm256_sub_ps(hi, lo)));
}

// What the eight-pixel rows of one segment share, set up once per segment.
struct EightConstants {
    __m256 half, halfLength, alphaF, nearEnd, farEnd;
    __m256i lanes, fill, source;
    __m128 step;
    float nearEndScalar, farEndScalar;
};

[[gnu::target("avx2")]] inline EightConstants eightConstants(const LineParams& p)
{
    EightConstants k;
    k.half = _mm256_set1_ps(p.half);
    k.halfLength = _mm256_set1_ps(p.halfLength);
    k.alphaF = _mm256_set1_ps(p.alphaF);
    k.nearEndScalar = 0.5f;
    k.farEndScalar = p.length - 0.5f;
    k.nearEnd = _mm256_set1_ps(k.nearEndScalar);
    k.farEnd = _mm256_set1_ps(k.farEndScalar);
    k.lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    k.fill = _mm256_set1_epi32(static_cast<int32_t>(p.dstFill));
    k.source = _mm256_set1_epi32(static_cast<int32_t>(p.rgb));
    k.step = _mm_setr_ps(p.stepAcross, p.stepAlong, 0, 0);
    return k;
}

// lineRowFour eight pixels per step, from the row's first pixel, with the segment's constants;
// position holds (across, along) of the first pixel and is left at the first pixel not drawn,
// which is returned.
[[gnu::target("avx2")]] inline int lineRowEightWith(const Span& span, const EightConstants& k, __m128& position)
{
    int x = span.start;
    for (; x < span.end && x + 8 <= span.rowWidth; x += 8) {
        // One addition per pixel, as the one-pixel loop steps; (across, along) pairs advance
        // together in one register and are gathered into lanes without a trip through memory.
        __m128 q0 = position, q1 = _mm_add_ps(q0, k.step), q2 = _mm_add_ps(q1, k.step), q3 = _mm_add_ps(q2, k.step);
        __m128 q4 = _mm_add_ps(q3, k.step), q5 = _mm_add_ps(q4, k.step), q6 = _mm_add_ps(q5, k.step),
               q7 = _mm_add_ps(q6, k.step);
        position = _mm_add_ps(q7, k.step);
        __m256 r0 = _mm256_insertf128_ps(_mm256_castps128_ps256(q0), q4, 1);
        __m256 r1 = _mm256_insertf128_ps(_mm256_castps128_ps256(q1), q5, 1);
        __m256 r2 = _mm256_insertf128_ps(_mm256_castps128_ps256(q2), q6, 1);
        __m256 r3 = _mm256_insertf128_ps(_mm256_castps128_ps256(q3), q7, 1);
        // In each 128-bit half, r0..r3 hold four pixels in a row as (across, along, 0, 0).
        __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
        const __m256 c = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
        __m256 coverage = lineOverlapEight(c, k.half);
        // Along steps by one constant, so the group's first and last pixels bound it: away from
        // the two flat ends no pixel of the group is cut along the line.
        const float alongFirst = _mm_cvtss_f32(_mm_shuffle_ps(q0, q0, 1));
        const float alongLast = _mm_cvtss_f32(_mm_shuffle_ps(q7, q7, 1));
        if (!(std::min(alongFirst, alongLast) >= k.nearEndScalar &&
                std::max(alongFirst, alongLast) <= k.farEndScalar)) {
            const __m256 d = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
            __m256 atEnd =
                _mm256_or_ps(_mm256_cmp_ps(d, k.nearEnd, _CMP_LT_OS), _mm256_cmp_ps(d, k.farEnd, _CMP_GT_OS));
            __m256 cut = _mm256_mul_ps(coverage, lineOverlapEight(_mm256_sub_ps(d, k.halfLength), k.halfLength));
            coverage = _mm256_or_ps(_mm256_and_ps(atEnd, cut), _mm256_andnot_ps(atEnd, coverage));
        }
        __m256i alpha = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(k.alphaF, coverage), k.nearEnd));
        __m256i drawn = _mm256_andnot_si256(_mm256_cmpeq_epi32(alpha, _mm256_setzero_si256()),
            _mm256_cmpgt_epi32(_mm256_set1_epi32(span.end - x), k.lanes));
        if (_mm256_movemask_epi8(drawn) == 0)
            continue;
        __m256i* dst = reinterpret_cast<__m256i*>(span.row + x);
        __m256i old = _mm256_loadu_si256(dst);
        __m256i blended = pixel::overEight(
            _mm256_or_si256(k.source, _mm256_slli_epi32(alpha, 24)), alpha, _mm256_or_si256(old, k.fill));
        blended = _mm256_or_si256(blended, k.fill);
        _mm256_storeu_si256(dst, _mm256_blendv_epi8(old, blended, drawn));
    }
    return x;
}

// lineRowFour eight pixels per step, from the row's first pixel; returns the first pixel left.
[[gnu::target("avx2")]] int lineRowEight(const Span& span, const LineParams& p, float& across, float& along)
{
    const EightConstants k = eightConstants(p);
    __m128 position = _mm_setr_ps(across, along, 0, 0);
    const int x = lineRowEightWith(span, k, position);
    alignas(16) float last[4];
    _mm_store_ps(last, position);
    across = last[0];
    along = last[1];
    return x;
}
#endif

// One row of a segment: coverage across (and, at the two ends, along) the line, the pattern
// bit at the pixel's distance along the polyline, source-over blending.
// A solid run of one colour: stored when opaque, blended source-over otherwise.
void fillRun(uint32_t* d, int n, uint32_t alpha, const LineParams& p)
{
    if (alpha == 0)
        return;
    if (alpha == 255) {
        std::fill(d, d + n, 0xFF000000u | p.rgb);
        return;
    }
    const uint32_t src = alpha << 24 | p.rgb;
    for (int i = 0; i < n; ++i)
        d[i] = pixel::over(src, d[i] | p.dstFill) | p.dstFill;
}

// From pixel x on, with across and along at its centre: the four-pixel steps where they apply,
// then one pixel at a time.
template <bool Antialias, bool Solid>
void lineRowRest(const Span& span, int x, const LineParams& p, float across, float along);

template <bool Antialias, bool Solid>
void lineRow(const Span& span, const LineParams& p)
{
    float across = span.across, along = span.along;
    if constexpr (Antialias && Solid) {
        if (p.stepAcross == 0 && span.end - span.start > 2) {
            // Horizontal: one coverage across for the whole row; only the two end pixels are
            // cut along the line, the run between them is one colour.
            float acrossCoverage = overlap(across, p.half);
            auto alphaAt = [&](float alongAt) {
                float c = acrossCoverage * overlap(alongAt - p.halfLength, p.halfLength);
                return static_cast<uint32_t>(p.alphaF * c + 0.5f);
            };
            const float step = p.stepAlong;
            const int n = span.end - span.start;
            fillRun(span.row + span.start, 1, alphaAt(along), p);
            fillRun(span.row + span.start + 1, n - 2, static_cast<uint32_t>(p.alphaF * acrossCoverage + 0.5f), p);
            fillRun(span.row + span.end - 1, 1, alphaAt(along + step * (n - 1)), p);
            return;
        }
    }
    if constexpr (!Antialias && Solid) {
        if (p.stepAcross == 0) {
            // Horizontal: the row is in or out as a whole; only an end pixel can sit on the
            // excluded far edge.
            if (across < -p.half || across >= p.half)
                return;
            int start = span.start, end = span.end;
            const float lastAlong = along + p.stepAlong * (end - start - 1);
            if (along < 0 || along >= p.length)
                ++start;
            if (end > start && (lastAlong < 0 || lastAlong >= p.length))
                --end;
            if (end > start)
                fillRun(span.row + start, end - start, p.alpha, p);
            return;
        }
    }
    int x = span.start;
#if MW_USE_SSE2() && MW_HAVE_AVX2_PATHS()
    if constexpr (Antialias && Solid)
        if (avx2Paths())
            x = lineRowEight(span, p, across, along);
#endif
    lineRowRest<Antialias, Solid>(span, x, p, across, along);
}

template <bool Antialias, bool Solid>
void lineRowRest(const Span& span, int x, const LineParams& p, float across, float along)
{
#if MW_USE_SSE2()
    if constexpr (Antialias && Solid)
        x = lineRowFour(span, x, p, across, along);
#endif
    for (; x < span.end; ++x, across += p.stepAcross, along += p.stepAlong) {
        uint32_t a;
        if constexpr (Antialias) {
            float coverage = overlap(across, p.half);
            // Only the pixels at the two flat ends are cut along the line.
            if (along < 0.5f || along > p.length - 0.5f)
                coverage *= overlap(along - p.halfLength, p.halfLength);
            a = static_cast<uint32_t>(p.alphaF * coverage + 0.5f);
            if (a == 0)
                continue;
        } else {
            // Half-open edges: left and top inclusive, so abutting lines share no pixel.
            if (across < -p.half || across >= p.half || along < 0 || along >= p.length)
                continue;
            a = p.alpha;
        }
        if constexpr (!Solid) {
            int step = pixel::floorPixel((p.patternStart + std::max(0.0f, along)) * p.invScale);
            if (!((p.pattern >> (step & 31)) & 1u))
                continue;
        }
        uint32_t* d = span.row + x;
        *d = a == 255 ? (0xFF000000u | p.rgb) : pixel::over(a << 24 | p.rgb, *d | p.dstFill) | p.dstFill;
    }
}

// Liang-Barsky against the rectangle; t0 and t1 are the kept part of the segment's parameter.
bool clipSegment(double x1, double y1, double x2, double y2, double xmin, double ymin, double xmax, double ymax,
    double& t0, double& t1)
{
    double dx = x2 - x1, dy = y2 - y1;
    double p[4] = {-dx, dx, -dy, dy}, q[4] = {x1 - xmin, xmax - x1, y1 - ymin, ymax - y1};
    t0 = 0;
    t1 = 1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    return true;
}

// A segment's direction and extent, as its rows are worked out from them.
struct SegmentGeometry {
    double x1, y1, nx, ny, ux, uy, invNx, invUx, half, reach, length;
};

// Row y's pixels that the segment can touch, with across and along at the first one's centre;
// false when there are none.
[[gnu::always_inline]] inline bool rowSpan(
    Surface& target, const Rect& area, int y, const SegmentGeometry& g, Span& span)
{
    double yc = y + 0.5 - g.y1;
    // across(x) = (xc - x1) * nx + yc * ny, along(x) = (xc - x1) * ux + yc * uy, xc = x + 0.5.
    double qAcross = -g.x1 * g.nx + yc * g.ny, qAlong = -g.x1 * g.ux + yc * g.uy;
    int start = area.left, end = area.right;
    narrow(g.nx, g.invNx, qAcross, -g.half - g.reach, g.half + g.reach, start, end);
    narrow(g.ux, g.invUx, qAlong, -g.reach, g.length + g.reach, start, end);
    if (start >= end)
        return false;
    double xc = start + 0.5;
    span = Span{target.row(y), start, end, static_cast<float>(xc * g.nx + qAcross),
        static_cast<float>(xc * g.ux + qAlong), target.width()};
    return true;
}

#if MW_USE_SSE2() && MW_HAVE_AVX2_PATHS()
// pixel::toPixel for four values: kept within int's range, then cut toward zero. The values
// here are finite (a segment is cut to its target before its rows are worked out).
[[gnu::target("avx2")]] inline __m128i toPixelFour(__m256d v)
{
    return _mm256_cvttpd_epi32(_mm256_max_pd(_mm256_min_pd(v, _mm256_set1_pd(1e9)), _mm256_set1_pd(-1e9)));
}

// narrow() for four rows side by side in double lanes, lane for lane its arithmetic, for a p
// that is not zero.
[[gnu::target("avx2")]] inline void narrowFour(
    double invP, __m256d q, double lo, double hi, __m128i& start, __m128i& end)
{
    const __m256d a = _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(lo), q), _mm256_set1_pd(invP));
    const __m256d b = _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(hi), q), _mm256_set1_pd(invP));
    const __m256d swapped = _mm256_cmp_pd(a, b, _CMP_GT_OQ);
    const __m256d low = _mm256_blendv_pd(a, b, swapped), high = _mm256_blendv_pd(b, a, swapped);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d startAt = _mm256_sub_pd(low, half), endAt = _mm256_sub_pd(high, half);
    const __m128i startInt = toPixelFour(startAt), endInt = toPixelFour(endAt);
    // ceilPixel adds one where the bound lies above its integer, floorPixel takes one where below.
    const __m128i up = _mm256_cvtpd_epi32(
        _mm256_and_pd(_mm256_cmp_pd(startAt, _mm256_cvtepi32_pd(startInt), _CMP_GT_OQ), _mm256_set1_pd(1.0)));
    const __m128i down = _mm256_cvtpd_epi32(
        _mm256_and_pd(_mm256_cmp_pd(endAt, _mm256_cvtepi32_pd(endInt), _CMP_LT_OQ), _mm256_set1_pd(1.0)));
    start = _mm_max_epi32(start, _mm_add_epi32(startInt, up));
    end = _mm_min_epi32(end, _mm_add_epi32(_mm_sub_epi32(endInt, down), _mm_set1_epi32(1)));
}

// rowSpan for rows y .. y + rows - 1 (up to four) at once, for a segment neither horizontal nor
// vertical; writes the spans of the rows that have pixels from spans on and returns how many.
[[gnu::target("avx2")]] inline int rowSpansFour(
    Surface& target, const Rect& area, int y, int rows, const SegmentGeometry& g, Span* spans)
{
    const __m256d yc =
        _mm256_sub_pd(_mm256_add_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(y), _mm_setr_epi32(0, 1, 2, 3))),
                          _mm256_set1_pd(0.5)),
            _mm256_set1_pd(g.y1));
    const __m256d qAcross = _mm256_add_pd(_mm256_set1_pd(-g.x1 * g.nx), _mm256_mul_pd(yc, _mm256_set1_pd(g.ny)));
    const __m256d qAlong = _mm256_add_pd(_mm256_set1_pd(-g.x1 * g.ux), _mm256_mul_pd(yc, _mm256_set1_pd(g.uy)));
    __m128i start = _mm_set1_epi32(area.left), end = _mm_set1_epi32(area.right);
    narrowFour(g.invNx, qAcross, -g.half - g.reach, g.half + g.reach, start, end);
    narrowFour(g.invUx, qAlong, -g.reach, g.length + g.reach, start, end);
    const __m256d xc = _mm256_add_pd(_mm256_cvtepi32_pd(start), _mm256_set1_pd(0.5));
    alignas(16) int starts[4], ends[4];
    alignas(16) float across[4], along[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(starts), start);
    _mm_store_si128(reinterpret_cast<__m128i*>(ends), end);
    _mm_store_ps(across, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(xc, _mm256_set1_pd(g.nx)), qAcross)));
    _mm_store_ps(along, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(xc, _mm256_set1_pd(g.ux)), qAlong)));
    int count = 0;
    for (int k = 0; k < rows; ++k)
        if (starts[k] < ends[k])
            spans[count++] = Span{target.row(y + k), starts[k], ends[k], across[k], along[k], target.width()};
    return count;
}

// The rows of an antialiased solid segment with the eight-pixel steps, their constants set up
// once for the segment rather than once a row; the pixels are those of lineRow's.
[[gnu::target("avx2")]] void antialiasedSolidRowsEight(
    Surface& target, const Rect& area, int top, int bottom, const SegmentGeometry& g, const LineParams& p)
{
    const EightConstants k = eightConstants(p);
    // The rows' spans are worked out a batch ahead of their pixels: each row's arithmetic is a
    // long chain of its own, and apart from the pixel work the chains of several rows overlap.
    constexpr int kBatch = 32;
    Span spans[kBatch];
    for (int first = top; first < bottom; first += kBatch) {
        const int last = std::min(bottom, first + kBatch);
        int count = 0, y = first;
        if (g.nx != 0 && g.ux != 0)
            for (; y < last; y += 4)
                count += rowSpansFour(target, area, y, std::min(4, last - y), g, spans + count);
        for (; y < last; ++y)
            count += rowSpan(target, area, y, g, spans[count]) ? 1 : 0;
        for (int i = 0; i < count; ++i) {
            const Span& span = spans[i];
            if (p.stepAcross == 0) {
                lineRow<true, true>(span, p); // horizontal rows have a form of their own
                continue;
            }
            __m128 position = _mm_setr_ps(span.across, span.along, 0, 0);
            const int x = lineRowEightWith(span, k, position);
            if (x < span.end) {
                alignas(16) float end[4];
                _mm_store_ps(end, position);
                lineRowRest<true, true>(span, x, p, end[0], end[1]);
            }
        }
    }
}

// antialiasedSolidRowsEight with sixteen-pixel masked groups: each row in one group where it is
// up to sixteen pixels long, whatever room the surface has past its end; the spans of eight
// rows at a time.
[[MW_GFX_WIDE_TARGET]] void antialiasedSolidRowsMasked(
    Surface& target, const Rect& area, int top, int bottom, const SegmentGeometry& g, const LineParams& p)
{
    if (p.stepAcross == 0) {
        antialiasedSolidRowsEight(target, area, top, bottom, g, p); // horizontal rows have a form of their own
        return;
    }
    const lineMasked::Constants k =
        lineMasked::constants(p.half, p.halfLength, p.length, p.alphaF, p.stepAcross, p.stepAlong, p.rgb, p.dstFill);
    const lineMasked::SegmentRows rows{g.x1, g.y1, g.nx, g.ny, g.ux, g.uy, g.invNx, g.invUx, g.half, g.reach, g.length};
    constexpr int kBatch = lineMasked::kBatchRows, kSpansAtOnce = lineMasked::kSpanLanes;
    lineMasked::RowBatch batch;
    lineMasked::Group groups[kBatch];
    for (int first = top; first < bottom; first += kBatch) {
        const int last = std::min(bottom, first + kBatch);
        batch.count = 0;
        int y = first;
        if (g.nx != 0 && g.ux != 0)
            for (; y < last; y += kSpansAtOnce)
                lineMasked::rowSpansEight(area.left, area.right, y, std::min(kSpansAtOnce, last - y), rows, batch);
        for (Span span; y < last; ++y)
            if (rowSpan(target, area, y, g, span))
                batch.add(y, span.start, span.end, span.across, span.along);
        // The rows' chains of additions are worked out ahead of their pixels too: each is a long
        // chain of its own, and the chains of several rows overlap.
        for (int i = 0; i < batch.count; ++i)
            groups[i] = lineMasked::firstGroup(batch.across[i], batch.along[i], k);
        for (int i = 0; i < batch.count; ++i)
            lineMasked::drawRow(target.row(batch.y[i]), batch.start[i], batch.end[i], groups[i], k);
    }
}
#endif

} // namespace

void prefetchAround(const Surface& target, const Rect& rows, double x, double y, double width)
{
    constexpr int kCacheLinePixels = 16;
    const double reach = width * 0.5 + 2;
    if (!(std::fabs(x) < 1e6 && std::fabs(y) < 1e6 && 2 * reach < kCacheLinePixels))
        return;
    // The box is narrower than a cache line, so the lines at its two sides hold all of its rows.
    const int left = std::max(static_cast<int>(x - reach), 0);
    const int right = std::min(static_cast<int>(x + reach), target.width() - 1);
    const int top = std::max({static_cast<int>(y - reach), rows.top, 0});
    const int bottom = std::min({static_cast<int>(y + reach) + 1, rows.bottom, target.height()});
    if (left > right)
        return;
    for (int rowIndex = top; rowIndex < bottom; ++rowIndex) {
        const uint32_t* row = target.row(rowIndex);
        __builtin_prefetch(row + left, 1);
        __builtin_prefetch(row + right, 1);
    }
}

namespace {

// A segment cut to its target with everything its rows are worked out from, made ahead of its
// pixels (see Line::drawDeferred).
struct PreparedSegment {
    SegmentGeometry g;
    LineParams p;
    int top, bottom; // the rows it can touch, before a band's cut
    bool antialias, solid;
};

// Sets up a segment for drawing into area (the clip cut to the target's surface); false when it
// draws nothing.
bool prepareSegment(const Rect& clip, const Rect& area, uint32_t dstFill, double x1, double y1, double x2, double y2,
    double width, bool antialias, uint32_t pattern, double patternScale, double patternStart, Color color,
    PreparedSegment& out)
{
    // Segments reaching far outside the target are cut to it (with a margin wider than the line,
    // so that the cut ends stay outside) before any pixel work.
    double margin = width + 4;
    double t0, t1;
    if (!clipSegment(
            x1, y1, x2, y2, clip.left - margin, clip.top - margin, clip.right + margin, clip.bottom + margin, t0, t1))
        return false;
    if (t0 > 0 || t1 < 1) {
        double fullLength = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
        double nx1 = x1 + (x2 - x1) * t0, ny1 = y1 + (y2 - y1) * t0;
        double nx2 = x1 + (x2 - x1) * t1, ny2 = y1 + (y2 - y1) * t1;
        patternStart += fullLength * t0;
        x1 = nx1, y1 = ny1, x2 = nx2, y2 = ny2;
    }
    double dx = x2 - x1, dy = y2 - y1;
    double length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0 || !std::isfinite(length) || (color >> 24) == 0 || pattern == 0 || area.empty())
        return false;
    double ux = dx / length, uy = dy / length; // along
    double nx = -uy, ny = ux;                  // across
    const double invNx = nx != 0 ? 1.0 / nx : 0.0, invUx = ux != 0 ? 1.0 / ux : 0.0;
    // Without antialiasing a line never gets thinner than one pixel, so it stays connected.
    double half = antialias ? width * 0.5 : std::max(width, 1.0) * 0.5;
    // Coverage is measured over the pixel's unit extent across and along the line, so partly
    // covered pixels lie less than half a pixel outside the rectangle.
    double reach = antialias ? 0.5 : 0.0;

    double ys[4] = {y1 + ny * half, y1 - ny * half, y2 + ny * half, y2 - ny * half};
    out.top = std::max(area.top, pixel::floorPixel(*std::min_element(ys, ys + 4) - reach));
    out.bottom = std::min(area.bottom, pixel::ceilPixel(*std::max_element(ys, ys + 4) + reach) + 1);
    out.antialias = antialias;
    out.solid = pattern == 0xFFFFFFFFu;
    LineParams& p = out.p;
    p.rgb = color & 0x00FFFFFFu;
    p.alpha = color >> 24;
    p.alphaF = static_cast<float>(p.alpha);
    p.dstFill = dstFill;
    p.half = static_cast<float>(half);
    p.length = static_cast<float>(length);
    p.halfLength = static_cast<float>(length * 0.5);
    p.stepAcross = static_cast<float>(nx);
    p.stepAlong = static_cast<float>(ux);
    p.pattern = pattern;
    p.patternStart = static_cast<float>(patternStart);
    p.invScale = static_cast<float>(1.0 / (patternScale > 0 ? patternScale : 1.0));
    out.g = SegmentGeometry{x1, y1, nx, ny, ux, uy, invNx, invUx, half, reach, length};
    return true;
}

// A prepared segment's pixels in the rows of band.
void drawPrepared(Surface& target, const Rect& area, const Rect& band, const PreparedSegment& s)
{
    const int top = std::max(s.top, band.top), bottom = std::min(s.bottom, band.bottom);
    const SegmentGeometry& g = s.g;
    const LineParams& p = s.p;
#if MW_USE_SSE2() && MW_HAVE_AVX2_PATHS()
    if (s.antialias && s.solid && avx512Paths()) {
        antialiasedSolidRowsMasked(target, area, top, bottom, g, p);
        return;
    }
    if (s.antialias && s.solid && avx2Paths()) {
        antialiasedSolidRowsEight(target, area, top, bottom, g, p);
        return;
    }
#endif
    for (int y = top; y < bottom; ++y) {
        Span span;
        if (!rowSpan(target, area, y, g, span))
            continue;
        if (s.antialias)
            s.solid ? lineRow<true, true>(span, p) : lineRow<true, false>(span, p);
        else
            s.solid ? lineRow<false, true>(span, p) : lineRow<false, false>(span, p);
    }
}

// The clip cut to the target's surface (empty when they do not meet).
Rect surfaceArea(const Surface& target, const Rect& clip)
{
    Rect area = clip;
    if (!clipToSurface(area, target))
        return Rect{0, 0, 0, 0};
    return area;
}

} // namespace

void drawLineSegment(Surface& target, const Rect& clip, const Rect& rows, double x1, double y1, double x2, double y2,
    double width, bool antialias, uint32_t pattern, double patternScale, double patternStart, Color color)
{
    const Rect area = surfaceArea(target, clip);
    PreparedSegment segment;
    if (prepareSegment(clip, area, target.alphaFill(), x1, y1, x2, y2, width, antialias, pattern, patternScale,
            patternStart, color, segment))
        drawPrepared(target, area, rows, segment);
}

} // namespace raster

void Line::add(
    Surface& target, const Rect& clip, double x1, double y1, double x2, double y2, double patternStart, Color color)
{
    if (!queued_.empty() && (&target != queuedTarget_ || !(clip == queuedClip_)))
        drawDeferred();
    // Taken only for a new queue: clip has just been made by narrower stores, which a copy's
    // 16-byte load would wait for, segment after segment.
    if (queued_.empty()) {
        queuedTarget_ = &target;
        queuedClip_ = clip;
    }
    // Every pixel a segment touches lies within its width (plus the antialiasing reach) of it.
    const double reach = std::max<double>(width_, 1.0) + 2;
    const double top = std::min(y1, y2) - reach, bottom = std::max(y1, y2) + reach;
    SegmentRows rows{INT_MIN, INT_MAX};
    if (top > INT_MIN / 2 && bottom < INT_MAX / 2) {
        rows.first = pixel::floorPixel(top);
        rows.end = pixel::ceilPixel(bottom) + 1;
    }
    if (rasterThreads() <= 1) {
        // Made where it lies in the queue: made on the stack and copied there, the copy's 16-byte
        // loads waited for the narrower stores that had just made it.
        Segment& segment = queued_.emplace_back();
        segment.x1 = x1;
        segment.y1 = y1;
        segment.x2 = x2;
        segment.y2 = y2;
        segment.patternStart = patternStart;
        segment.width = width_;
        segment.patternScale = patternScale_;
        segment.pattern = pattern_;
        segment.color = color;
        segment.antialias = antialias_;
        queuedRows_.push_back(rows);
        return;
    }
    raster::streamAppend(
        queued_, Segment{x1, y1, x2, y2, patternStart, width_, patternScale_, pattern_, color, antialias_});
    raster::streamAppend(queuedRows_, rows);
}

void Line::finishDraw()
{
    if (queued_.empty())
        return;
    device_->deferDraw(this);
    if (!begun_)
        device_->forgetDeferred(this);
}

// How many queued segments ahead the pixels a segment blends onto are asked for. A track wanders
// over the whole frame, which the caches do not hold: its segments waited on those pixels for a
// third of their time. Each segment of a track starts where the one before it ended, whose pixels
// are cached by then, so only those around its far end are asked for; the segment eight ahead
// gained as much as four or sixteen ahead did.
constexpr size_t kSegmentsAhead = 8;
// How many queued segments ahead a segment is set up. Its set-up is one long chain (the cut, a
// square root, two divisions after one another, the rows' bounds) that its rows wait for; a
// segment's rows are too many instructions for the processor to reach the next set-up while they
// run, so each chain's length was spent in full, segment after segment. Set up ahead, the chain
// runs beside the rows of the segments before.
constexpr size_t kSetUpAhead = 2;
constexpr size_t kSetUpSlots = 4; // a power of two above kSetUpAhead
static_assert(kSetUpSlots > kSetUpAhead && (kSetUpSlots & (kSetUpSlots - 1)) == 0);

void Line::drawDeferred()
{
    if (queued_.empty())
        return;
    Surface& target = *queuedTarget_;
    const Rect clip = queuedClip_;
    const Rect area = raster::surfaceArea(target, clip);
    const uint32_t dstFill = target.alphaFill();
    raster::streamedQueuesReady();
    raster::forEachBand(clip, 8, [&](const Rect& band) {
        // Segments are set up kSetUpAhead ahead of their pixels, in a ring of slots.
        raster::PreparedSegment prepared[kSetUpSlots];
        bool drawn[kSetUpSlots];
        const size_t count = queued_.size();
        auto setUp = [&](size_t i) {
            const size_t slot = i % kSetUpSlots;
            drawn[slot] = false;
            if (queuedRows_[i].end <= band.top || queuedRows_[i].first >= band.bottom)
                return;
            const Segment& s = queued_[i];
            drawn[slot] = raster::prepareSegment(clip, area, dstFill, s.x1, s.y1, s.x2, s.y2, s.width, s.antialias,
                s.pattern, s.patternScale, s.patternStart, s.color, prepared[slot]);
        };
        for (size_t i = 0; i < std::min(count, kSetUpAhead); ++i)
            setUp(i);
        for (size_t i = 0; i < count; ++i) {
            if (i + kSegmentsAhead < count) {
                const Segment& next = queued_[i + kSegmentsAhead];
                raster::prefetchAround(target, band, next.x2, next.y2, next.width);
            }
            if (i + kSetUpAhead < count)
                setUp(i + kSetUpAhead);
            const size_t slot = i % kSetUpSlots;
            if (drawn[slot])
                raster::drawPrepared(target, area, band, prepared[slot]);
        }
    });
    queued_.clear();
    queuedRows_.clear();
}

HResult Line::prepare(bool pointsGiven, Surface*& target, Rect& clip)
{
    target = nullptr;
    if (!pointsGiven || !device_->inScene())
        return D3DERR_INVALIDCALL;
    // The device's own target: asking through getRenderTarget would draw what is held back.
    Surface* own = device_->renderTarget_.get();
    if (!own)
        return D3DERR_INVALIDCALL;
    clip = device_->viewport();
    if (device_->state() == DeviceState::Operational)
        target = own;
    return D3D_OK;
}

HResult Line::draw(const Vec2* points, int count, Color color)
{
    Surface* target;
    Rect clip;
    if (HResult r = prepare(points && count >= 2, target, clip); failed(r) || !target)
        return r;
    double distance = 0;
    for (int i = 0; i + 1 < count; ++i) {
        double x1 = points[i].x, y1 = points[i].y, x2 = points[i + 1].x, y2 = points[i + 1].y;
        add(*target, clip, x1, y1, x2, y2, distance, color);
        distance += std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    }
    finishDraw();
    return D3D_OK;
}

} // namespace gfx
