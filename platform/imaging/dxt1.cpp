#include "platform/imaging/dxt1.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace imaging {
namespace {

int expand5(int c) { return c << 3 | c >> 2; }
int expand6(int c) { return c << 2 | c >> 4; }

uint32_t expand565(uint16_t c)
{
    return 0xFF000000u | static_cast<uint32_t>(expand5(c >> 11 & 31)) << 16 |
        static_cast<uint32_t>(expand6(c >> 5 & 63)) << 8 | static_cast<uint32_t>(expand5(c & 31));
}

// Per channel (a * wa + b * wb) / (wa + wb), truncated as the decoders of the format do; opaque.
uint32_t mix(uint32_t a, uint32_t b, int wa, int wb)
{
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
        out |= static_cast<uint32_t>((ca * wa + cb * wb) / (wa + wb)) << shift;
    }
    return out;
}

void paletteOf(uint16_t c0, uint16_t c1, uint32_t palette[4])
{
    palette[0] = expand565(c0);
    palette[1] = expand565(c1);
    if (c0 > c1) {
        palette[2] = mix(palette[0], palette[1], 2, 1);
        palette[3] = mix(palette[0], palette[1], 1, 2);
    } else {
        palette[2] = mix(palette[0], palette[1], 1, 1);
        palette[3] = 0;
    }
}

// Channel k (0 red, 1 green, 2 blue) of a 5:6:5 colour, expanded to eight bits.
int endChannel(uint16_t c, int k)
{
    return k == 0 ? expand5(c >> 11 & 31) : k == 1 ? expand6(c >> 5 & 63) : expand5(c & 31);
}

bool transparent(uint32_t texel) { return texel < 0x80000000u; }

int channel(uint32_t c, int i) { return static_cast<int>(c >> (16 - 8 * i) & 0xFF); }

// Channel values to end codes: the nearest code of each width, and for a block of one colour the
// pair of codes whose two-to-one mix comes nearest (the mix reaches values the codes alone miss).
struct Tables {
    std::array<uint8_t, 256> nearest5, nearest6;
    std::array<std::array<uint8_t, 2>, 256> solid5, solid6;
};

void fillTables(int bits, std::array<uint8_t, 256>& nearest, std::array<std::array<uint8_t, 2>, 256>& solid)
{
    const int codes = 1 << bits;
    auto expand = [bits](int c) { return bits == 5 ? expand5(c) : expand6(c); };
    for (int v = 0; v < 256; ++v) {
        int bestNear = 0, bestPair = 1 << 30;
        for (int a = 0; a < codes; ++a) {
            if (std::abs(expand(a) - v) < std::abs(expand(bestNear) - v))
                bestNear = a;
            for (int b = 0; b < codes; ++b) {
                // Ties go to the closer pair of ends, which the mix's truncation then moves least.
                const int score = std::abs((2 * expand(a) + expand(b)) / 3 - v) * 1024 + std::abs(a - b);
                if (score < bestPair) {
                    bestPair = score;
                    solid[v] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
                }
            }
        }
        nearest[v] = static_cast<uint8_t>(bestNear);
    }
}

const Tables& tables()
{
    static const Tables built = [] {
        Tables t;
        fillTables(5, t.nearest5, t.solid5);
        fillTables(6, t.nearest6, t.solid6);
        return t;
    }();
    return built;
}

struct Vec3 {
    float v[3];
};

uint16_t quantise(const Vec3& c)
{
    const Tables& t = tables();
    auto level = [](float x) { return static_cast<int>(std::clamp(x, 0.0f, 255.0f) + 0.5f); };
    return static_cast<uint16_t>(
        t.nearest5[level(c.v[0])] << 11 | t.nearest6[level(c.v[1])] << 5 | t.nearest5[level(c.v[2])]);
}

// The block's texels unpacked once, a plane per channel: the fits below visit every texel several
// times, and planes let the compiler take four texels a step. Floats, because SSE2 multiplies
// four of them at once and not four 32-bit integers; every sum below stays a whole number under
// 2^24, so it is exact.
struct Texels {
    float plane[3][16];
    float opaque[16]; // 1 or 0
    int opaqueCount = 0;

    explicit Texels(const uint32_t texels[16])
    {
        for (int i = 0; i < 16; ++i) {
            opaque[i] = transparent(texels[i]) ? 0.0f : 1.0f;
            opaqueCount += transparent(texels[i]) ? 0 : 1;
            for (int k = 0; k < 3; ++k)
                plane[k][i] = static_cast<float>(channel(texels[i], k));
        }
    }
    Vec3 colour(int i) const { return {{plane[0][i], plane[1][i], plane[2][i]}}; }
};

struct Fit {
    uint16_t c0 = 0, c1 = 0;
    uint32_t indices = 0;
    float error = 0;
};

// Orders the ends for the block's mode (four colours: c0 above c1; with transparent texels: c0 not
// above c1) and gives every texel its nearest colour.
Fit fitEnds(const Texels& t, uint16_t a, uint16_t b, bool withTransparent)
{
    Fit fit;
    fit.c0 = withTransparent ? std::min(a, b) : std::max(a, b);
    fit.c1 = withTransparent ? std::max(a, b) : std::min(a, b);
    // The block's colours as the decoders make them, a row per channel; with three colours the
    // fourth entry repeats the first, so that it never wins.
    int colours[3][4];
    for (int k = 0; k < 3; ++k) {
        const int e0 = endChannel(fit.c0, k), e1 = endChannel(fit.c1, k);
        if (fit.c0 > fit.c1)
            colours[k][2] = (2 * e0 + e1) / 3, colours[k][3] = (e0 + 2 * e1) / 3;
        else
            colours[k][2] = (e0 + e1) / 2, colours[k][3] = e0;
        colours[k][0] = e0;
        colours[k][1] = e1;
    }
    int best[16];
    float bestDistance[16];
    for (int k = 0; k < 4; ++k) {
        const float pr = static_cast<float>(colours[0][k]), pg = static_cast<float>(colours[1][k]),
                    pb = static_cast<float>(colours[2][k]);
        for (int i = 0; i < 16; ++i) {
            const float dr = t.plane[0][i] - pr, dg = t.plane[1][i] - pg, db = t.plane[2][i] - pb;
            const float d = dr * dr + dg * dg + db * db;
            const bool nearer = k == 0 || d < bestDistance[i];
            bestDistance[i] = nearer ? d : bestDistance[i];
            best[i] = nearer ? k : best[i];
        }
    }
    for (int i = 0; i < 16; ++i) {
        fit.error += bestDistance[i] * t.opaque[i];
        fit.indices |= static_cast<uint32_t>(t.opaque[i] != 0 ? best[i] : 3) << (2 * i);
    }
    return fit;
}

// Least-squares ends for the indices as they stand: each texel is w * end0 + (1 - w) * end1 with
// w fixed by its index (thirds in four-colour mode, halves in three-colour mode; the sums count
// in whole thirds or halves). False when every texel sits on one weight and the ends are not
// determined.
bool leastSquaresEnds(const Texels& t, const Fit& fit, Vec3& end0, Vec3& end1)
{
    const bool four = fit.c0 > fit.c1;
    static constexpr int kThirds[4] = {3, 0, 2, 1}, kHalves[4] = {2, 0, 1, 0};
    const int* weights = four ? kThirds : kHalves;
    const int whole = four ? 3 : 2;
    float w[16], u[16];
    for (int i = 0; i < 16; ++i) {
        const int weight = weights[fit.indices >> (2 * i) & 3];
        w[i] = static_cast<float>(weight) * t.opaque[i];
        u[i] = static_cast<float>(whole - weight) * t.opaque[i];
    }
    float aa = 0, ab = 0, bb = 0, xa[3] = {}, xb[3] = {};
    for (int i = 0; i < 16; ++i) {
        aa += w[i] * w[i];
        ab += w[i] * u[i];
        bb += u[i] * u[i];
    }
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 16; ++i) {
            xa[k] += w[i] * t.plane[k][i];
            xb[k] += u[i] * t.plane[k][i];
        }
    const float det = aa * bb - ab * ab;
    if (det == 0)
        return false;
    const float scale = static_cast<float>(whole) / det;
    for (int k = 0; k < 3; ++k) {
        end0.v[k] = (bb * xa[k] - ab * xb[k]) * scale;
        end1.v[k] = (aa * xb[k] - ab * xa[k]) * scale;
    }
    return true;
}

// The opaque texels' principal axis (power iteration on their covariance), or grey when they
// have none.
Vec3 principalAxis(const Texels& t)
{
    float sum[3] = {}, products[3][3] = {};
    float masked[3][16];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 16; ++i) {
            masked[k][i] = t.plane[k][i] * t.opaque[i];
            sum[k] += masked[k][i];
        }
    for (int j = 0; j < 3; ++j)
        for (int k = j; k < 3; ++k)
            for (int i = 0; i < 16; ++i)
                products[j][k] += masked[j][i] * masked[k][i];
    float cov[3][3];
    const float n = static_cast<float>(t.opaqueCount);
    for (int j = 0; j < 3; ++j)
        for (int k = j; k < 3; ++k)
            cov[j][k] = cov[k][j] = products[j][k] - sum[j] * sum[k] / n;
    // Starting from the row of the widest channel keeps the start off any axis orthogonal to the answer.
    int widest = 0;
    for (int k = 1; k < 3; ++k)
        if (cov[k][k] > cov[widest][widest])
            widest = k;
    Vec3 axis{{cov[widest][0], cov[widest][1], cov[widest][2]}};
    for (int iteration = 0; iteration < 4; ++iteration) {
        Vec3 next{};
        for (int j = 0; j < 3; ++j)
            next.v[j] = cov[j][0] * axis.v[0] + cov[j][1] * axis.v[1] + cov[j][2] * axis.v[2];
        const float largest = std::max({std::fabs(next.v[0]), std::fabs(next.v[1]), std::fabs(next.v[2])});
        if (largest < 1e-6f)
            return {{0.299f, 0.587f, 0.114f}};
        const float scale = 1 / largest;
        for (int k = 0; k < 3; ++k)
            axis.v[k] = next.v[k] * scale;
    }
    return axis;
}

void store(const Fit& fit, uint8_t block[8])
{
    block[0] = static_cast<uint8_t>(fit.c0);
    block[1] = static_cast<uint8_t>(fit.c0 >> 8);
    block[2] = static_cast<uint8_t>(fit.c1);
    block[3] = static_cast<uint8_t>(fit.c1 >> 8);
    for (int i = 0; i < 4; ++i)
        block[4 + i] = static_cast<uint8_t>(fit.indices >> (8 * i));
}

// One opaque colour: the ends from the tables, every texel on the two-to-one mix.
Fit solidFit(uint32_t colour)
{
    const Tables& t = tables();
    const auto& r = t.solid5[channel(colour, 0)];
    const auto& g = t.solid6[channel(colour, 1)];
    const auto& b = t.solid5[channel(colour, 2)];
    Fit fit;
    fit.c0 = static_cast<uint16_t>(r[0] << 11 | g[0] << 5 | b[0]);
    fit.c1 = static_cast<uint16_t>(r[1] << 11 | g[1] << 5 | b[1]);
    // Index 2 is the two-to-one mix in four-colour mode and the end itself when the ends are
    // equal; ends the wrong way round swap and take index 3, the same mix.
    uint32_t index = 2;
    if (fit.c0 < fit.c1) {
        std::swap(fit.c0, fit.c1);
        index = 3;
    }
    for (int i = 0; i < 16; ++i)
        fit.indices |= index << (2 * i);
    return fit;
}

} // namespace

void dxt1BlockPalette(const uint8_t block[8], uint32_t palette[4])
{
    const uint16_t c0 = static_cast<uint16_t>(block[0] | block[1] << 8);
    const uint16_t c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
    paletteOf(c0, c1, palette);
}

void decodeDxt1Block(const uint8_t block[8], uint32_t out[16])
{
    uint32_t palette[4];
    dxt1BlockPalette(block, palette);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            out[row * 4 + col] = palette[block[4 + row] >> (2 * col) & 3];
}

void encodeDxt1Block(const uint32_t texels[16], uint8_t block[8])
{
    const Texels t(texels);
    const bool withTransparent = t.opaqueCount < 16;
    if (t.opaqueCount == 0) {
        store(fitEnds(t, 0, 0, true), block);
        return;
    }
    bool solid = true;
    for (int i = 1; i < 16 && solid; ++i)
        solid = ((texels[i] ^ texels[0]) & 0xFFFFFF) == 0;
    if (solid && !withTransparent) {
        store(solidFit(texels[0]), block);
        return;
    }
    // Ends at the texels that lie furthest along the principal axis, then one least-squares
    // refinement when it lowers the error. On photographs the refinement takes about a seventh
    // off the mean error; a second one took under 2% more at a quarter more time.
    const Vec3 axis = principalAxis(t);
    float low = 1e30f, high = -1e30f;
    int lowTexel = 0, highTexel = 0;
    for (int i = 0; i < 16; ++i) {
        if (t.opaque[i] == 0)
            continue;
        const float p = t.plane[0][i] * axis.v[0] + t.plane[1][i] * axis.v[1] + t.plane[2][i] * axis.v[2];
        if (p < low) {
            low = p;
            lowTexel = i;
        }
        if (p > high) {
            high = p;
            highTexel = i;
        }
    }
    Fit best = fitEnds(t, quantise(t.colour(highTexel)), quantise(t.colour(lowTexel)), withTransparent);
    if (Vec3 end0, end1; best.error > 0 && leastSquaresEnds(t, best, end0, end1)) {
        const Fit refined = fitEnds(t, quantise(end0), quantise(end1), withTransparent);
        if (refined.error < best.error)
            best = refined;
    }
    store(best, block);
}

void gatherBlock(const uint32_t* pixels, int width, int height, size_t pitch, int bx, int by, uint32_t texels[16])
{
    for (int row = 0; row < 4; ++row) {
        const uint32_t* line = pixels + static_cast<size_t>(std::min(by * 4 + row, height - 1)) * pitch;
        for (int col = 0; col < 4; ++col)
            texels[row * 4 + col] = line[std::min(bx * 4 + col, width - 1)];
    }
}

std::vector<uint8_t> encodeDxt1(const uint32_t* pixels, int width, int height, size_t pitch)
{
    const int blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    std::vector<uint8_t> blocks(static_cast<size_t>(blocksWide) * blocksHigh * 8);
    uint32_t texels[16];
    for (int by = 0; by < blocksHigh; ++by)
        for (int bx = 0; bx < blocksWide; ++bx) {
            gatherBlock(pixels, width, height, pitch, bx, by, texels);
            encodeDxt1Block(texels, &blocks[(static_cast<size_t>(by) * blocksWide + bx) * 8]);
        }
    return blocks;
}

} // namespace imaging
