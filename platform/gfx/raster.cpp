#include "platform/gfx/raster.h"

#include <bit>
#include <climits>
#include <cmath>
#include <type_traits>
#include <vector>

#include "platform/gfx/bands.h"
#include "platform/gfx/glyph_runs_wide.h"
#include "platform/gfx/tile_spans_wide.h"
#include "platform/port/simd.h"

namespace gfx::raster {

namespace {

using pixel::BlendKind;
using pixel::BlendMode;

// Fixed point with 16 fractional bits for texel coordinates.
constexpr int kFracBits = 16;
constexpr double kOne = 1 << kFracBits;

// The pixel range [start, end) whose centres x + 0.5 satisfy 0 <= p*xc + q < limit.
void solveSpan(double p, double q, double limit, int& start, int& end)
{
    if (p == 0) {
        if (!(q >= 0 && q < limit))
            end = start; // empty
        return;
    }
    double lo, hi;
    int s, e;
    if (p > 0) {
        lo = -q / p;          // inclusive
        hi = (limit - q) / p; // exclusive
        s = pixel::ceilPixel(lo - 0.5);
        e = pixel::ceilPixel(hi - 0.5);
    } else {
        lo = (limit - q) / p; // exclusive
        hi = -q / p;          // inclusive
        s = pixel::floorPixel(lo - 0.5) + 1;
        e = pixel::floorPixel(hi - 0.5) + 1;
    }
    start = std::max(start, s);
    end = std::min(end, e);
}

struct SpanSetup {
    uint32_t* dst;
    int count;
    int32_t u, v, du, dv; // fixed point, already offset by -0.5 for bilinear
    int32_t dvRow;        // how far v moves from one target row to the next
};

// How many target rows ahead an unrotated bilinear span asks for the texel rows it will read.
// A tile's rows come from memory (sixty 256 x 256 tiles are more than the caches hold) in short
// runs the hardware prefetchers pick up late; asked for two rows ahead they arrive in time (the
// 2-D frame's tile pass a quarter faster on one core), and more rows ahead gained nothing more.
constexpr int kTexelRowsAhead = 2;
constexpr int kCacheLinePixels = 16;

// Asks for the texels [first, last] of a row to be brought into the cache: a line apart, then
// the last one (a pointer walk, as the per-texel index and its bound cost more than the asking).
inline void prefetchTexels(const uint32_t* row, int first, int last)
{
    const uint32_t* end = row + last;
    for (const uint32_t* p = row + first; p < end; p += kCacheLinePixels)
        __builtin_prefetch(p);
    __builtin_prefetch(end);
}

// The across half of an axis-aligned bilinear span: for each pixel the texel it starts from
// and its weight. Every row of a quad shares them, so the last table is kept.
struct AcrossTable {
    int32_t u = 0, du = 0;
    int count = -1;
    std::vector<int32_t> texel;
#if MW_USE_SSE2()
    struct Weights {
        alignas(16) int16_t lanes[8]; // 256 - w in the first four, w in the last four
    };
    std::vector<Weights> weights;
    uint32_t sample(const uint32_t* column, int i) const
    {
        __m128i pair = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(column + texel[i])), _mm_setzero_si128());
        __m128i product = _mm_mullo_epi16(pair, _mm_load_si128(reinterpret_cast<const __m128i*>(weights[i].lanes)));
        return pixel::pack(_mm_srli_epi16(_mm_add_epi16(product, _mm_srli_si128(product, 8)), 8));
    }
    // The texel pair of pixel i times its weights, in 16-bit lanes.
    __m128i weighted(const uint32_t* column, int i) const
    {
        return _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(column + texel[i])),
                                   _mm_setzero_si128()),
            _mm_load_si128(reinterpret_cast<const __m128i*>(weights[i].lanes)));
    }
    // Pixels i and i + 1 blended across, 16-bit channels side by side.
    __m128i blendPair(const uint32_t* column, int i) const
    {
        __m128i a = weighted(column, i), b = weighted(column, i + 1);
        return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), 8);
    }
    // Pixels i and i + 1 side by side in the low 64 bits.
    __m128i samplePair(const uint32_t* column, int i) const
    {
        return _mm_packus_epi16(blendPair(column, i), _mm_setzero_si128());
    }
    // Pixels i .. i + 3.
    __m128i sampleFour(const uint32_t* column, int i) const
    {
        return _mm_packus_epi16(blendPair(column, i), blendPair(column, i + 2));
    }
#else
    std::vector<uint32_t> weights;
    uint32_t sample(const uint32_t* column, int i) const { return pixel::lerpAdjacent(column + texel[i], weights[i]); }
#endif
#if MW_HAVE_AVX2_PATHS()
    // For the eight-pixel steps: the texel pairs of a group of eight pixels lie among the
    // sixteen texels from first on, and are picked out of two loads by lane permutes (left[k]
    // and right[k]: where pixel k's two texels lie among them), instead of being loaded pair
    // by pair. The weights are laid out as the channels of the pairs are after unpacking:
    // pixels 0, 1 | 4, 5 in low, 2, 3 | 6, 7 in high, each as 256 - w for the left texel and w
    // for the right one. Empty where a group's texels spread wider (a picture shrunk to less
    // than about half).
    struct alignas(32) Group {
        int32_t left[8], right[8];
        int16_t lowLeft[16], lowRight[16], highLeft[16], highRight[16];
        int32_t first;
    };
    std::vector<Group> groups;
    void makeGroups(int count);
    // For the sixteen-pixel steps (tile_spans_wide.h): empty where a group of sixteen spreads
    // over more than two loads.
    std::vector<wide::Group> wideGroups;
#endif
    // Which forms the groups were laid out for (the forms may be switched between two draws).
    bool eightForm = false, wideForm = false;
};

// Sixteen texels hold a group's pairs.
constexpr int kGroupTexels = 16;

#if MW_HAVE_AVX2_PATHS()
void AcrossTable::makeGroups(int count)
{
    groups.clear();
    const int groupCount = count / 8;
    for (int g = 0; g < groupCount; ++g) {
        const int32_t* t = texel.data() + g * 8;
        const int32_t first = *std::min_element(t, t + 8), last = *std::max_element(t, t + 8);
        if (last + 1 - first >= kGroupTexels) {
            groups.clear();
            return;
        }
        Group group{};
        group.first = first;
        for (int k = 0; k < 8; ++k) {
            group.left[k] = t[k] - first;
            group.right[k] = t[k] + 1 - first;
            // Pixel k's channels sit at word (k % 2) * 4 of its 128-bit half: halves 0 and 1
            // hold pixels 0, 1 and 4, 5 in the low unpacking, 2, 3 and 6, 7 in the high one.
            const int word = (k >= 4 ? 8 : 0) + (k % 2) * 4;
            int16_t* leftWeights = (k % 4) < 2 ? group.lowLeft : group.highLeft;
            int16_t* rightWeights = (k % 4) < 2 ? group.lowRight : group.highRight;
            for (int channel = 0; channel < 4; ++channel) {
                leftWeights[word + channel] = weights[g * 8 + k].lanes[0];
                rightWeights[word + channel] = weights[g * 8 + k].lanes[4];
            }
        }
        groups.push_back(group);
    }
}

[[gnu::target("avx2")]] inline __m256i loadLanes(const void* p)
{
    return _mm256_load_si256(static_cast<const __m256i*>(p));
}

// The texels at the lanes' positions among the sixteen of lo and hi.
[[gnu::target("avx2")]] inline __m256i pickTexels(__m256i lo, __m256i hi, __m256i at)
{
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, at), _mm256_permutevar8x32_epi32(hi, at),
        _mm256_cmpgt_epi32(at, _mm256_set1_epi32(7)));
}

// addOrReplaceEight with each group's texel pairs picked out of two loads of the scratch row by
// lane permutes (see AcrossTable::Group); per pixel the same products, sums and shifts.
template <bool Add>
[[gnu::target("avx2")]] int addOrReplaceEightPicked(const AcrossTable& across, const uint32_t* column, uint32_t* dst,
    int count, uint32_t texFill, uint32_t dstFill, uint32_t dstEncodeOr)
{
    const __m256i texOr = _mm256_set1_epi32(static_cast<int>(texFill));
    const __m256i dstRead = _mm256_set1_epi32(static_cast<int>(dstFill));
    const __m256i dstWrite = _mm256_set1_epi32(static_cast<int>(dstEncodeOr));
    const __m256i zero = _mm256_setzero_si256();
    const int groups = std::min(static_cast<int>(across.groups.size()), count / 8);
    for (int group = 0; group < groups; ++group) {
        const AcrossTable::Group& g = across.groups[group];
        const uint32_t* base = column + g.first;
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 8));
        const __m256i left = pickTexels(lo, hi, loadLanes(g.left)), right = pickTexels(lo, hi, loadLanes(g.right));
        const __m256i low = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(left, zero), loadLanes(g.lowLeft)),
                _mm256_mullo_epi16(_mm256_unpacklo_epi8(right, zero), loadLanes(g.lowRight))),
            8);
        const __m256i high = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(left, zero), loadLanes(g.highLeft)),
                _mm256_mullo_epi16(_mm256_unpackhi_epi8(right, zero), loadLanes(g.highRight))),
            8);
        __m256i texels = _mm256_or_si256(_mm256_packus_epi16(low, high), texOr);
        __m256i* d = reinterpret_cast<__m256i*>(dst + group * 8);
        if constexpr (Add)
            texels = _mm256_adds_epu8(texels, _mm256_or_si256(_mm256_loadu_si256(d), dstRead));
        _mm256_storeu_si256(d, _mm256_or_si256(texels, dstWrite));
    }
    return groups * 8;
}

// Pixels i .. i + 3 blended across, 16-bit channels: (i, i + 1) in the low lane, (i + 2, i + 3)
// in the high one; per pixel the arithmetic of AcrossTable::blendPair.
[[gnu::target("avx2")]] inline __m256i blendAcrossFour(const AcrossTable& t, const uint32_t* column, int i)
{
    const int32_t* texel = t.texel.data() + i;
    const AcrossTable::Weights* w = t.weights.data() + i;
    __m256i x =
        _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(column + texel[0])),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(column + texel[2]))));
    __m256i y =
        _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(column + texel[1])),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(column + texel[3]))));
    __m256i wx =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(w[0].lanes))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(w[2].lanes)), 1);
    __m256i wy =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(w[1].lanes))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(w[3].lanes)), 1);
    x = _mm256_mullo_epi16(x, wx);
    y = _mm256_mullo_epi16(y, wy);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(x, y), _mm256_unpackhi_epi64(x, y)), 8);
}

// The axis-aligned bilinear span of the tile blends (add or replace, no modulation), eight
// pixels per step; returns the first pixel left.
template <bool Add>
[[gnu::target("avx2")]] int addOrReplaceEight(const AcrossTable& across, const uint32_t* column, uint32_t* dst,
    int count, uint32_t texFill, uint32_t dstFill, uint32_t dstEncodeOr)
{
    const __m256i texOr = _mm256_set1_epi32(static_cast<int>(texFill));
    const __m256i dstRead = _mm256_set1_epi32(static_cast<int>(dstFill));
    const __m256i dstWrite = _mm256_set1_epi32(static_cast<int>(dstEncodeOr));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i packed =
            _mm256_packus_epi16(blendAcrossFour(across, column, i), blendAcrossFour(across, column, i + 4));
        __m256i texels = _mm256_or_si256(_mm256_permute4x64_epi64(packed, 0xD8), texOr);
        __m256i* d = reinterpret_cast<__m256i*>(dst + i);
        if constexpr (Add)
            texels = _mm256_adds_epu8(texels, _mm256_or_si256(_mm256_loadu_si256(d), dstRead));
        _mm256_storeu_si256(d, _mm256_or_si256(texels, dstWrite));
    }
    return i;
}
#endif

const AcrossTable& acrossTable(int32_t u, int32_t du, int count)
{
    thread_local AcrossTable table;
    bool eightForm = false, wideForm = false;
#if MW_HAVE_AVX2_PATHS()
    eightForm = avx2Paths();
    wideForm = avx512Paths();
#endif
    if (table.u == u && table.du == du && table.count == count && table.eightForm == eightForm &&
        table.wideForm == wideForm)
        return table;
    table.eightForm = eightForm;
    table.wideForm = wideForm;
    table.u = u;
    table.du = du;
    table.count = count;
    table.texel.resize(static_cast<size_t>(count));
    table.weights.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i, u += du) {
        table.texel[i] = u >> kFracBits;
        uint32_t w = (static_cast<uint32_t>(u) >> (kFracBits - 8)) & 0xFF;
#if MW_USE_SSE2()
        for (int lane = 0; lane < 4; ++lane) {
            table.weights[i].lanes[lane] = static_cast<int16_t>(256 - w);
            table.weights[i].lanes[lane + 4] = static_cast<int16_t>(w);
        }
#else
        table.weights[i] = w;
#endif
    }
#if MW_HAVE_AVX2_PATHS()
    if (eightForm)
        table.makeGroups(count);
    else
        table.groups.clear();
    if (wideForm)
        wide::makeGroups(table.u, du, count, kFracBits, table.wideGroups);
    else
        table.wideGroups.clear();
#endif
    return table;
}

// Writes one blended pixel; transparent texels leave a source-over target untouched.
template <BlendKind K, bool Modulate>
inline void put(uint32_t* dst, uint32_t texel, Color color, const BlendMode& mode, uint32_t dstFill, uint32_t dstOr)
{
    if constexpr (K == BlendKind::Over)
        if ((texel >> 24) == 0)
            return;
    if constexpr (Modulate) {
        // White texels (glyphs, masks) only carry alpha: the colour itself with scaled alpha.
        if ((texel & 0x00FFFFFFu) == 0x00FFFFFFu)
            texel = (color & 0x00FFFFFFu) | pixel::div255((texel >> 24) * (color >> 24)) << 24;
        else
            texel = pixel::modulate(texel, color);
    }
    *dst = pixel::blend<K>(mode, texel, *dst | dstFill) | dstOr;
}

template <BlendKind K, bool Bilinear, bool Modulate>
void fillSpan(const SpanSetup& s, const Surface& tex, const Rect& src, Color color, const BlendMode& mode,
    uint32_t texFill, uint32_t dstFill, uint32_t dstEncodeOr)
{
    const uint32_t* texels = tex.pixels();
    const size_t pitch = static_cast<size_t>(tex.width());
    const int minX = src.left, maxX = src.right - 1, minY = src.top, maxY = src.bottom - 1;
    int32_t u = s.u, v = s.v;
    if constexpr (Bilinear) {
        if (s.dv == 0) {
            // No rotation: every pixel of the span reads the same two source rows, so they are
            // blended down once into a scratch row and the pixels only blend across.
            int iv = v >> kFracBits;
            uint32_t wv = (static_cast<uint32_t>(v) >> (kFracBits - 8)) & 0xFF;
            const uint32_t* r0 = texels + std::clamp(iv, minY, maxY) * pitch;
            const uint32_t* r1 = texels + std::clamp(iv + 1, minY, maxY) * pitch;
            // The scratch row spans every texel the span reads, edges repeated for clamping.
            int32_t uLast = u + s.du * (s.count - 1);
            const int first = (std::min(u, uLast) >> kFracBits), last = (std::max(u, uLast) >> kFracBits) + 1;
            const int inFirst = std::max(first, minX), inLast = std::min(last, maxX);
            thread_local std::vector<uint32_t> scratch;
            // The eight- and sixteen-pixel steps load a group's texels whole, past the last one read.
            scratch.resize(static_cast<size_t>(last - first + 2 + std::max(kGroupTexels, wide::kGroupTexels)));
            uint32_t* column = scratch.data() - first;
            if (inFirst <= inLast) {
                // The two rows the span kTexelRowsAhead rows down reads, less those the span a
                // row less far down reads, which were asked for a row ago.
                const int ahead = static_cast<int>((int64_t{v} + int64_t{kTexelRowsAhead} * s.dvRow) >> kFracBits);
                const int before = static_cast<int>((int64_t{v} + int64_t{kTexelRowsAhead - 1} * s.dvRow) >> kFracBits);
                const int from = s.dvRow >= 0 ? std::max(ahead, before + 2) : ahead;
                const int to = s.dvRow >= 0 ? ahead + 1 : std::min(ahead + 1, before - 1);
                for (int row = from; row <= to; ++row)
                    prefetchTexels(texels + std::clamp(row, minY, maxY) * pitch, inFirst, inLast);
                if (wv) {
#if MW_HAVE_AVX2_PATHS()
                    if (avx512Paths())
                        wide::lerpRows(r0 + inFirst, r1 + inFirst, wv, column + inFirst, inLast - inFirst + 1);
                    else
#endif
                        pixel::lerpRows(r0 + inFirst, r1 + inFirst, wv, column + inFirst, inLast - inFirst + 1);
                } else
                    std::copy(r0 + inFirst, r0 + inLast + 1, column + inFirst);
            }
            const int edgeLeft = std::clamp(first, minX, maxX), edgeRight = std::clamp(last, minX, maxX);
            for (int x = first; x < inFirst; ++x)
                column[x] = column[edgeLeft];
            for (int x = std::max(inLast + 1, first); x <= last; ++x)
                column[x] = column[edgeRight];
            if (inFirst > inLast) {
                // The span reads outside the source only: every texel is the nearest edge one.
                uint32_t edge = wv ? pixel::lerp(r0[edgeLeft], r1[edgeLeft], wv) : r0[edgeLeft];
                std::fill(column + first, column + last + 1, edge);
            }
            const AcrossTable& across = acrossTable(u, s.du, s.count);
            int i = 0;
#if MW_USE_SSE2()
            if constexpr ((K == BlendKind::Add || K == BlendKind::Replace) && !Modulate) {
                // Four, then two pixels per step, blended together.
                const __m128i texOr = _mm_set1_epi32(static_cast<int>(texFill));
                const __m128i dstRead = _mm_set1_epi32(static_cast<int>(dstFill));
                const __m128i dstWrite = _mm_set1_epi32(static_cast<int>(dstEncodeOr));
#if MW_HAVE_AVX2_PATHS()
                if (avx512Paths() && !across.wideGroups.empty()) {
                    wide::addOrReplaceSpan<K == BlendKind::Add>(
                        across.wideGroups.data(), column, s.dst, s.count, texFill, dstFill, dstEncodeOr);
                    i = s.count;
                } else if (avx2Paths())
                    i = across.groups.empty() ? addOrReplaceEight<K == BlendKind::Add>(
                                                    across, column, s.dst, s.count, texFill, dstFill, dstEncodeOr)
                                              : addOrReplaceEightPicked<K == BlendKind::Add>(
                                                    across, column, s.dst, s.count, texFill, dstFill, dstEncodeOr);
#endif
                for (; i + 4 <= s.count; i += 4) {
                    __m128i texels = _mm_or_si128(across.sampleFour(column, i), texOr);
                    __m128i* d = reinterpret_cast<__m128i*>(s.dst + i);
                    if constexpr (K == BlendKind::Add)
                        texels = _mm_adds_epu8(texels, _mm_or_si128(_mm_loadu_si128(d), dstRead));
                    _mm_storeu_si128(d, _mm_or_si128(texels, dstWrite));
                }
                for (; i + 2 <= s.count; i += 2) {
                    __m128i texels = _mm_or_si128(across.samplePair(column, i), texOr);
                    __m128i* d = reinterpret_cast<__m128i*>(s.dst + i);
                    if constexpr (K == BlendKind::Add)
                        texels = _mm_adds_epu8(texels, _mm_or_si128(_mm_loadl_epi64(d), dstRead));
                    _mm_storel_epi64(d, _mm_or_si128(texels, dstWrite));
                }
            }
#endif
            for (; i < s.count; ++i)
                put<K, Modulate>(s.dst + i, across.sample(column, i) | texFill, color, mode, dstFill, dstEncodeOr);
            return;
        }
    }
    for (int i = 0; i < s.count; ++i, u += s.du, v += s.dv) {
        uint32_t texel;
        if constexpr (Bilinear) {
            int iu = u >> kFracBits, iv = v >> kFracBits;
            uint32_t wu = (static_cast<uint32_t>(u) >> (kFracBits - 8)) & 0xFF;
            uint32_t wv = (static_cast<uint32_t>(v) >> (kFracBits - 8)) & 0xFF;
            int x0 = std::clamp(iu, minX, maxX), x1 = std::clamp(iu + 1, minX, maxX);
            const uint32_t* r0 = texels + std::clamp(iv, minY, maxY) * pitch;
            const uint32_t* r1 = texels + std::clamp(iv + 1, minY, maxY) * pitch;
            texel = pixel::bilinear(r0[x0], r0[x1], r1[x0], r1[x1], wu, wv) | texFill;
        } else {
            int x = std::clamp(u >> kFracBits, minX, maxX), y = std::clamp(v >> kFracBits, minY, maxY);
            texel = texels[y * pitch + x] | texFill;
        }
        put<K, Modulate>(s.dst + i, texel, color, mode, dstFill, dstEncodeOr);
    }
}

using SpanFn = void (*)(
    const SpanSetup&, const Surface&, const Rect&, Color, const BlendMode&, uint32_t, uint32_t, uint32_t);

template <BlendKind K>
SpanFn pickSpan(bool bilinear, bool modulate)
{
    if (bilinear)
        return modulate ? fillSpan<K, true, true> : fillSpan<K, true, false>;
    return modulate ? fillSpan<K, false, true> : fillSpan<K, false, false>;
}

SpanFn pickSpan(BlendKind kind, bool bilinear, bool modulate)
{
    switch (kind) {
    case BlendKind::Replace: return pickSpan<BlendKind::Replace>(bilinear, modulate);
    case BlendKind::Over: return pickSpan<BlendKind::Over>(bilinear, modulate);
    case BlendKind::Add: return pickSpan<BlendKind::Add>(bilinear, modulate);
    case BlendKind::General: break;
    }
    return pickSpan<BlendKind::General>(bilinear, modulate);
}

// Texel centres land on pixel centres: point sampling is exact there and cheaper than bilinear.
bool mapsTexelsOntoPixels(const Affine& m)
{
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == std::floor(m.e) && m.f == std::floor(m.f);
}

#if MW_USE_SSE2()
// Source-over of a modulated run, four pixels per step where all four texels are white (glyphs
// and masks: the colour itself with the texel's alpha scaled), as put<Over, true> does each.
// Returns the first pixel left to the one-pixel path.
int overWhiteRun(
    uint32_t* dst, const uint32_t* src, int n, Color color, uint32_t texFill, uint32_t dstFill, uint32_t dstOr)
{
    const __m128i zero = _mm_setzero_si128(), white = _mm_set1_epi32(0x00FFFFFF);
    const __m128i rgb = _mm_set1_epi32(static_cast<int32_t>(color & 0x00FFFFFFu));
    const __m128i colorAlpha = _mm_set1_epi32(static_cast<int32_t>(color >> 24));
    const __m128i texOr = _mm_set1_epi32(static_cast<int32_t>(texFill)),
                  dstRead = _mm_set1_epi32(static_cast<int32_t>(dstFill));
    const __m128i dstWrite = _mm_set1_epi32(static_cast<int32_t>(dstOr));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i texel = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), texOr);
        __m128i texAlpha = _mm_srli_epi32(texel, 24);
        __m128i drawn = _mm_cmpeq_epi32(_mm_cmpeq_epi32(texAlpha, zero), zero);
        if (_mm_movemask_epi8(drawn) == 0)
            continue; // transparent texels leave the target untouched
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(texel, white), white)) != 0xFFFF) {
            for (int k = i; k < i + 4; ++k)
                put<BlendKind::Over, true>(dst + k, src[k] | texFill, color, {}, dstFill, dstOr);
            continue;
        }
        // Products of two bytes fit the low 16 bits of each lane; the high halves stay zero.
        __m128i alpha = pixel::div255(_mm_mullo_epi16(texAlpha, colorAlpha));
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        __m128i old = _mm_loadu_si128(d);
        __m128i out = pixel::overFour(_mm_or_si128(rgb, _mm_slli_epi32(alpha, 24)), alpha, _mm_or_si128(old, dstRead));
        out = _mm_or_si128(out, dstWrite);
        _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(drawn, out), _mm_andnot_si128(drawn, old)));
    }
    return i;
}
#endif

#if MW_HAVE_AVX2_PATHS()
// overWhiteRun eight pixels per step, lane for lane its arithmetic, while eight are left and
// their texels white; returns the first pixel left to the four-pixel steps. (A glyph's rows are
// mostly nine to twelve pixels long: one step here, then one or two pixels; masked or permuted
// steps for those last few were slower.)
[[gnu::target("avx2")]] int overWhiteRunEight(
    uint32_t* dst, const uint32_t* src, int n, Color color, uint32_t texFill, uint32_t dstFill, uint32_t dstOr)
{
    const __m256i zero = _mm256_setzero_si256(), white = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i rgb = _mm256_set1_epi32(static_cast<int32_t>(color & 0x00FFFFFFu));
    const __m256i colorAlpha = _mm256_set1_epi32(static_cast<int32_t>(color >> 24));
    const __m256i texOr = _mm256_set1_epi32(static_cast<int32_t>(texFill)),
                  dstRead = _mm256_set1_epi32(static_cast<int32_t>(dstFill));
    const __m256i dstWrite = _mm256_set1_epi32(static_cast<int32_t>(dstOr));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i texel = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), texOr);
        __m256i texAlpha = _mm256_srli_epi32(texel, 24);
        __m256i drawn = _mm256_cmpeq_epi32(_mm256_cmpeq_epi32(texAlpha, zero), zero);
        if (_mm256_movemask_epi8(drawn) == 0)
            continue;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(texel, white), white)) != -1)
            break; // the four-pixel steps and put() take it from here
        // Products of two bytes fit the low 16 bits of each lane; the high halves stay zero.
        __m256i alpha = pixel::div255Eight(_mm256_mullo_epi16(texAlpha, colorAlpha));
        __m256i* d = reinterpret_cast<__m256i*>(dst + i);
        __m256i old = _mm256_loadu_si256(d);
        __m256i out =
            pixel::overEight(_mm256_or_si256(rgb, _mm256_slli_epi32(alpha, 24)), alpha, _mm256_or_si256(old, dstRead));
        out = _mm256_or_si256(out, dstWrite);
        _mm256_storeu_si256(d, _mm256_blendv_epi8(old, out, drawn));
    }
    return i;
}
#endif

template <BlendKind K, bool Modulate>
void copyRows(Surface& target, const Rect& area, const Surface& tex, int dx, int dy, Color color, const BlendMode& mode,
    uint32_t texFill, uint32_t dstFill, uint32_t dstOr)
{
#if MW_HAVE_AVX2_PATHS()
    if constexpr (K == BlendKind::Over && Modulate)
        if (avx512Paths()) {
            wide::overModulatedRows(target.row(area.top) + area.left, target.width(),
                tex.row(area.top - dy) + (area.left - dx), tex.width(), area.width(), area.height(), color, texFill,
                dstFill, dstOr);
            return;
        }
#endif
    for (int y = area.top; y < area.bottom; ++y) {
        const uint32_t* src = tex.row(y - dy) + (area.left - dx);
        uint32_t* dst = target.row(y) + area.left;
        const int n = area.width();
        if constexpr (K == BlendKind::Replace && !Modulate) {
            const uint32_t fill = texFill | dstOr;
            for (int i = 0; i < n; ++i)
                dst[i] = src[i] | fill;
        } else {
            int i = 0;
#if MW_USE_SSE2()
            if constexpr (K == BlendKind::Over && Modulate) {
#if MW_HAVE_AVX2_PATHS()
                if (avx2Paths() && n >= 8)
                    i = overWhiteRunEight(dst, src, n, color, texFill, dstFill, dstOr);
#endif
                i += overWhiteRun(dst + i, src + i, n - i, color, texFill, dstFill, dstOr);
            }
#endif
            for (; i < n; ++i)
                put<K, Modulate>(dst + i, src[i] | texFill, color, mode, dstFill, dstOr);
        }
    }
}

// Texels land one to one on pixels: a row copy (or blend) with no sampling arithmetic.
void copyAligned(Surface& target, const Rect& clip, const TexturedQuad& quad, const Rect& src, const BlendMode& mode,
    uint32_t texFill, uint32_t dstFill, uint32_t dstOr)
{
    // Texel (tx, ty) lands on pixel (tx - local.left + e, ty - local.top + f).
    int dx = static_cast<int>(quad.toTarget.e) - quad.source.left,
        dy = static_cast<int>(quad.toTarget.f) - quad.source.top;
    Rect area{std::max(clip.left, src.left + dx), std::max(clip.top, src.top + dy),
        std::min(clip.right, src.right + dx), std::min(clip.bottom, src.bottom + dy)};
    if (area.empty())
        return;
    const Surface& tex = *quad.texture;
    bool modulate = quad.modulate != 0xFFFFFFFFu;
    auto run = [&](auto kind) {
        constexpr BlendKind K = decltype(kind)::value;
        if (modulate)
            copyRows<K, true>(target, area, tex, dx, dy, quad.modulate, mode, texFill, dstFill, dstOr);
        else
            copyRows<K, false>(target, area, tex, dx, dy, quad.modulate, mode, texFill, dstFill, dstOr);
    };
    switch (pixel::classify(mode)) {
    case BlendKind::Replace: run(std::integral_constant<BlendKind, BlendKind::Replace>{}); break;
    case BlendKind::Over: run(std::integral_constant<BlendKind, BlendKind::Over>{}); break;
    case BlendKind::Add: run(std::integral_constant<BlendKind, BlendKind::Add>{}); break;
    case BlendKind::General: run(std::integral_constant<BlendKind, BlendKind::General>{}); break;
    }
}

// The x range a row's qx allows and the u of the pixel the row starts from, kept for the next
// rows with the same qx (every row of an unrotated quad).
struct AcrossStart {
    uint64_t qxBits = 0;
    bool kept = false;
    int start = 0, end = 0;
    int uStart = INT_MIN;
    int32_t u = 0;
    bool holds(double qx) const { return kept && std::bit_cast<uint64_t>(qx) == qxBits; }
    void keep(double qx, int left, int right)
    {
        qxBits = std::bit_cast<uint64_t>(qx);
        kept = true;
        start = left;
        end = right;
        uStart = INT_MIN;
    }
};

} // namespace

void drawTexturedQuad(
    Surface& target, const Rect& clip, const TexturedQuad& quad, const BlendMode& blend, TextureFilter filter)
{
    const Surface& tex = *quad.texture;
    const Rect& local = quad.source;
    Rect src = local;
    if (!clipToSurface(src, tex))
        return;
    const Affine& m = quad.toTarget;
    uint32_t texFill = tex.alphaFill(), dstFill = target.alphaFill();
    uint32_t dstOr = target.format() == Format::DXT1 ? 0 : dstFill;
    if (mapsTexelsOntoPixels(m)) {
        // Glyphs and unscaled pictures: no inverse map and no sampling to set up.
        Rect area = clip;
        if (clipToSurface(area, target))
            copyAligned(target, area, quad, src, blend, texFill, dstFill, dstOr);
        return;
    }
    double det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det))
        return;
    // Inverse map: target pixel centre to local texel coordinates.
    Affine inv;
    inv.a = m.d / det;
    inv.b = -m.b / det;
    inv.c = -m.c / det;
    inv.d = m.a / det;
    inv.e = -(inv.a * m.e + inv.c * m.f);
    inv.f = -(inv.b * m.e + inv.d * m.f);

    double w = quad.source.width(), h = quad.source.height();
    double ys[4] = {m.f, m.b * w + m.f, m.b * w + m.d * h + m.f, m.d * h + m.f};
    Rect area = clip;
    if (!clipToSurface(area, target))
        return;
    int top = std::max(area.top, pixel::floorPixel(*std::min_element(ys, ys + 4)));
    int bottom = std::min(area.bottom, pixel::ceilPixel(*std::max_element(ys, ys + 4)) + 1);

    bool bilinear = filter == TextureFilter::Linear;
    SpanFn span = pickSpan(pixel::classify(blend), bilinear, quad.modulate != 0xFFFFFFFFu);
    double offset = bilinear ? 0.5 : 0.0;
    const int32_t du = static_cast<int32_t>(std::lround(inv.a * kOne));
    const int32_t dv = static_cast<int32_t>(std::lround(inv.b * kOne));
    // Only a hint for prefetching: a step far larger than any texture is cut to one that fits.
    constexpr double kLongestRowStep = 1 << 30;
    const int32_t dvRow = static_cast<int32_t>(std::clamp(inv.d * kOne, -kLongestRowStep, kLongestRowStep));

    // An unrotated quad's rows share qx, so the pixels its x range allows and the u its rows start
    // from are worked out once and kept (the same arithmetic on the same values), not row by row.
    AcrossStart across;
    for (int y = top; y < bottom; ++y) {
        double yc = y + 0.5;
        // Local x = inv.a * xc + (inv.c * yc + inv.e), local y = inv.b * xc + (inv.d * yc + inv.f).
        double qx = inv.c * yc + inv.e, qy = inv.d * yc + inv.f;
        if (!across.holds(qx)) {
            across.keep(qx, area.left, area.right);
            solveSpan(inv.a, qx, w, across.start, across.end);
        }
        int start = across.start, end = across.end;
        solveSpan(inv.b, qy, h, start, end);
        if (start >= end)
            continue;
        double xc = start + 0.5;
        SpanSetup s;
        s.dst = target.row(y) + start;
        s.count = end - start;
        if (start != across.uStart) {
            across.uStart = start;
            across.u = static_cast<int32_t>(std::floor((inv.a * xc + qx + local.left - offset) * kOne + 0.5));
        }
        s.u = across.u;
        s.v = static_cast<int32_t>(std::floor((inv.b * xc + qy + local.top - offset) * kOne + 0.5));
        s.du = du;
        s.dv = dv;
        s.dvRow = dvRow;
        span(s, tex, src, quad.modulate, blend, texFill, dstFill, dstOr);
    }
}

RowRange quadRows(const TexturedQuad& quad)
{
    const Affine& m = quad.toTarget;
    const double w = quad.source.width(), h = quad.source.height();
    const double ys[4] = {m.f, m.b * w + m.f, m.b * w + m.d * h + m.f, m.d * h + m.f};
    const double top = *std::min_element(ys, ys + 4), bottom = *std::max_element(ys, ys + 4);
    if (!(top > INT_MIN / 2 && bottom < INT_MAX / 2))
        return {INT_MIN, INT_MAX};
    return {pixel::floorPixel(top), pixel::ceilPixel(bottom) + 1};
}

void stretchCopy(const Surface& src, const Rect& srcRect, Surface& dst, const Rect& dstRect, TextureFilter filter)
{
    if (srcRect.empty() || dstRect.empty())
        return;
    TexturedQuad quad;
    quad.texture = &src;
    quad.source = srcRect;
    quad.toTarget.a = static_cast<double>(dstRect.width()) / srcRect.width();
    quad.toTarget.d = static_cast<double>(dstRect.height()) / srcRect.height();
    quad.toTarget.e = dstRect.left;
    quad.toTarget.f = dstRect.top;
    const TextureFilter sampling = filter == TextureFilter::Linear ? TextureFilter::Linear : TextureFilter::Point;
    if (&src == &dst) {
        drawTexturedQuad(dst, dstRect, quad, BlendMode{}, sampling);
        return;
    }
    forEachBand(dstRect, 16, [&](const Rect& band) { drawTexturedQuad(dst, band, quad, BlendMode{}, sampling); });
}

} // namespace gfx::raster
