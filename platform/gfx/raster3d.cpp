#include "platform/gfx/raster3d.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/gfx/bands.h"
#include "platform/gfx/blend.h"
#include "platform/gfx/raster3d_eight.h"
#include "platform/gfx/raster3d_four.h"
#include "platform/gfx/raster3d_sixteen.h"
#include "platform/gfx/vector_paths.h"
#include "platform/port/simd.h"

namespace gfx::raster3d {

namespace {

using pixel::BlendKind;
using pixel::BlendMode;

struct DMatrix {
    double m[4][4];
};

DMatrix toDouble(const Matrix& a)
{
    DMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][j];
    return r;
}

DMatrix multiply(const DMatrix& a, const DMatrix& b)
{
    DMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// A vertex after transform and lighting: clip position, colours 0..255, texture coordinates.
struct ClipVertex {
    double x, y, z, w;
    float r, g, b, a; // diffuse
    float sr, sg, sb; // specular
    float u, v;
};

ClipVertex lerpVertex(const ClipVertex& p, const ClipVertex& q, double t)
{
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    auto mixf = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return {mix(p.x, q.x), mix(p.y, q.y), mix(p.z, q.z), mix(p.w, q.w), mixf(p.r, q.r), mixf(p.g, q.g), mixf(p.b, q.b),
        mixf(p.a, q.a), mixf(p.sr, q.sr), mixf(p.sg, q.sg), mixf(p.sb, q.sb), mixf(p.u, q.u), mixf(p.v, q.v)};
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Fixed-function lighting of one vertex: emissive + ambient + diffuse x N.L, specular by the
// half vector with the viewer at the camera position (Direct3D's local-viewer model).
class Lighting {
public:
    explicit Lighting(const PipelineState& s) : s_(s)
    {
        Matrix inv;
        if (!inverse(s.world, &inv))
            inv = Matrix{};
        normalMatrix_ = transpose(inv);
        Matrix viewInv;
        if (inverse(s.view, &viewInv))
            eye_ = {viewInv.m[3][0], viewInv.m[3][1], viewInv.m[3][2]};
        toLight_ = normalize(s.light.direction * -1.0f);
        const RenderStates& st = s.states;
        ambient_ = {redOf(st.ambient) / 255.0f, greenOf(st.ambient) / 255.0f, blueOf(st.ambient) / 255.0f, 1};
        // What every vertex of the call shares, worked out once (the same operations in the same
        // order as per vertex: the products below are the left-hand ones of the vertex's).
        const Material& m = s.material;
        unlit_ = {m.emissive.r + m.ambient.r * (ambient_.r + s.light.ambient.r),
            m.emissive.g + m.ambient.g * (ambient_.g + s.light.ambient.g),
            m.emissive.b + m.ambient.b * (ambient_.b + s.light.ambient.b), 0};
        diffuse_ = {
            m.diffuse.r * s.light.diffuse.r, m.diffuse.g * s.light.diffuse.g, m.diffuse.b * s.light.diffuse.b, 0};
        alpha_ = clamp01(m.diffuse.a) * 255;
        lit_ = st.lighting;
        normalize_ = st.normalizeNormals;
        lightEnabled_ = s.lightEnabled;
        highlights_ = st.specularEnable && m.power > 0;
    }

    void apply(const Vertex& v, ClipVertex& out) const
    {
        if (!lit_) {
            out.r = out.g = out.b = out.a = 255;
            out.sr = out.sg = out.sb = 0;
            return;
        }
        Vec3 n = transformNormal(v.normal, normalMatrix_);
        if (normalize_)
            n = normalize(n);
        float r = unlit_.r, g = unlit_.g, b = unlit_.b;
        float sr = 0, sg = 0, sb = 0;
        if (lightEnabled_) {
            float ndotl = std::max(0.0f, dot(n, toLight_));
            r += diffuse_.r * ndotl;
            g += diffuse_.g * ndotl;
            b += diffuse_.b * ndotl;
            if (highlights_ && ndotl > 0) {
                const Material& m = s_.material;
                Vec3 world = transformCoord(v.position, s_.world);
                Vec3 h = normalize(normalize(eye_ - world) + toLight_);
                float ndoth = std::max(0.0f, dot(n, h));
                float k = std::pow(ndoth, m.power);
                sr = m.specular.r * s_.light.specular.r * k;
                sg = m.specular.g * s_.light.specular.g * k;
                sb = m.specular.b * s_.light.specular.b * k;
            }
        }
        out.r = clamp01(r) * 255;
        out.g = clamp01(g) * 255;
        out.b = clamp01(b) * 255;
        out.a = alpha_;
        out.sr = clamp01(sr) * 255;
        out.sg = clamp01(sg) * 255;
        out.sb = clamp01(sb) * 255;
    }

private:
    const PipelineState& s_;
    Matrix normalMatrix_;
    Vec3 eye_{};
    Vec3 toLight_{};
    ColorValue ambient_;
    ColorValue unlit_, diffuse_; // emissive and ambient light; diffuse material times light
    float alpha_ = 0;
    bool lit_ = false, normalize_ = false, lightEnabled_ = false, highlights_ = false;
};

// Sutherland-Hodgman against one plane given as a distance function (inside where >= 0).
template <typename Dist>
int clipPolygon(const ClipVertex* in, int n, ClipVertex* out, Dist dist)
{
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % n];
        double da = dist(a), db = dist(b);
        if (da >= 0)
            out[count++] = a;
        if ((da >= 0) != (db >= 0))
            out[count++] = lerpVertex(a, b, da / (da - db));
    }
    return count;
}

// A vertex in target pixels, with the attributes interpolated across the triangle.
struct ScreenVertex {
    double x, y;
    float z, invW, uw, vw;
    float r, g, b, a, sr, sg, sb;
};

// A triangle's corners where they lie among its call's screen vertices: the bands read them
// there, not from copies.
struct Corners {
    const ScreenVertex* at[3];
    const ScreenVertex& operator[](int i) const { return *at[i]; }
};

// One texture level prepared for sampling: addressing clamps at the edges.
struct Level {
    const uint32_t* texels = nullptr;
    size_t pitch = 0;
    int maxX = 0, maxY = 0;
    float width = 0, height = 0;
    uint32_t fill = 0;

    explicit Level(const Surface* s = nullptr)
    {
        if (!s)
            return;
        texels = s->pixels();
        pitch = static_cast<size_t>(s->width());
        maxX = s->width() - 1;
        maxY = s->height() - 1;
        width = static_cast<float>(s->width());
        height = static_cast<float>(s->height());
        fill = s->alphaFill();
    }

    // u, v in 0..1 across the level. Coordinates are clamped before any conversion (a NaN
    // becomes the far edge), then handled in 16.16 fixed point.
    [[gnu::always_inline]] uint32_t sample(float u, float v, bool bilinear) const
    {
        float fu = u * width, fv = v * height;
        if (bilinear) {
            fu -= 0.5f;
            fv -= 0.5f;
        }
        fu = fu < width ? fu : width;
        fu = fu > -1.0f ? fu : -1.0f;
        fv = fv < height ? fv : height;
        fv = fv > -1.0f ? fv : -1.0f;
        int32_t fixedU = static_cast<int32_t>(fu * 65536.0f) + 65536,
                fixedV = static_cast<int32_t>(fv * 65536.0f) + 65536;
        int iu = (fixedU >> 16) - 1, iv = (fixedV >> 16) - 1; // floor, with the shift keeping it exact below 0
        if (!bilinear)
            return texels[pixel::clampInt(iv, 0, maxY) * pitch + pixel::clampInt(iu, 0, maxX)] | fill;
        uint32_t wu = (static_cast<uint32_t>(fixedU) >> 8) & 0xFF, wv = (static_cast<uint32_t>(fixedV) >> 8) & 0xFF;
        int x0 = pixel::clampInt(iu, 0, maxX), x1 = pixel::clampInt(iu + 1, 0, maxX);
        const uint32_t* r0 = texels + pixel::clampInt(iv, 0, maxY) * pitch;
        const uint32_t* r1 = texels + pixel::clampInt(iv + 1, 0, maxY) * pitch;
        return pixel::bilinear(r0[x0], r0[x1], r1[x0], r1[x1], wu, wv) | fill;
    }
};

struct Texturing {
    Level level0, level1;
    uint32_t mipWeight = 0; // 0..256 toward level1
    bool bilinear = false;

    [[gnu::always_inline]] uint32_t sample(float u, float v) const
    {
        uint32_t c = level0.sample(u, v, bilinear);
        if (mipWeight)
            c = pixel::lerp(c, level1.sample(u, v, bilinear), mipWeight);
        return c;
    }
};

bool depthPasses(CompareFunc f, uint16_t z, uint16_t stored)
{
    switch (f) {
    case CompareFunc::Never: return false;
    case CompareFunc::Less: return z < stored;
    case CompareFunc::Equal: return z == stored;
    case CompareFunc::LessEqual: return z <= stored;
    case CompareFunc::Greater: return z > stored;
    case CompareFunc::NotEqual: return z != stored;
    case CompareFunc::GreaterEqual: return z >= stored;
    case CompareFunc::Always: return true;
    }
    return true;
}

struct TriangleContext {
    Surface* target;
    Surface* depth;
    Rect clip;
    const PipelineState* state;
    BlendMode blend;
    BlendKind blendKind;
    const Texture* texture;
    uint32_t dstFill;
    // The levels every triangle samples when the level of detail cannot change them; made
    // once per draw call.
    std::optional<Texturing> fixedTexturing;
    // Whether specular highlights are on and some vertex of the call has one.
    bool specularLit = false;
};

// Plane equation of one attribute over the triangle: value = dx * x + dy * y + c.
struct Plane {
    float dx, dy, c;
};

// The triangle's edge vectors from vertex 0, shared by all its attribute planes.
struct PlaneSetup {
    double x0, y0, x1, y1, x2, y2, invArea;
    PlaneSetup(const Corners& v, double invArea_)
        : x0(v[0].x), y0(v[0].y), x1(v[1].x - v[0].x), y1(v[1].y - v[0].y), x2(v[2].x - v[0].x), y2(v[2].y - v[0].y),
          invArea(invArea_)
    {
    }
    [[gnu::always_inline]] Plane operator()(float a0, float a1, float a2) const
    {
        double d1 = static_cast<double>(a1) - a0, d2 = static_cast<double>(a2) - a0;
        double dx = (d1 * y2 - d2 * y1) * invArea;
        double dy = (d2 * x1 - d1 * x2) * invArea;
        return {static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(a0 - dx * x0 - dy * y0)};
    }
#if MW_USE_SSE2()
    // Two attributes' planes at once, lane for lane the arithmetic of the one-plane form.
    [[gnu::always_inline]] void operator()(
        const Corners& v, float ScreenVertex::*a, float ScreenVertex::*b, Plane& pa, Plane& pb) const
    {
        const __m128d v0 = _mm_cvtps_pd(_mm_setr_ps(v[0].*a, v[0].*b, 0, 0));
        const __m128d d1 = _mm_sub_pd(_mm_cvtps_pd(_mm_setr_ps(v[1].*a, v[1].*b, 0, 0)), v0);
        const __m128d d2 = _mm_sub_pd(_mm_cvtps_pd(_mm_setr_ps(v[2].*a, v[2].*b, 0, 0)), v0);
        const __m128d inv = _mm_set1_pd(invArea);
        __m128d dx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d1, _mm_set1_pd(y2)), _mm_mul_pd(d2, _mm_set1_pd(y1))), inv);
        __m128d dy = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d2, _mm_set1_pd(x1)), _mm_mul_pd(d1, _mm_set1_pd(x2))), inv);
        __m128d c = _mm_sub_pd(_mm_sub_pd(v0, _mm_mul_pd(dx, _mm_set1_pd(x0))), _mm_mul_pd(dy, _mm_set1_pd(y0)));
        alignas(16) float out[3][4];
        _mm_store_ps(out[0], _mm_cvtpd_ps(dx));
        _mm_store_ps(out[1], _mm_cvtpd_ps(dy));
        _mm_store_ps(out[2], _mm_cvtpd_ps(c));
        pa = {out[0][0], out[1][0], out[2][0]};
        pb = {out[0][1], out[1][1], out[2][1]};
    }
#else
    void operator()(const Corners& v, float ScreenVertex::*a, float ScreenVertex::*b, Plane& pa, Plane& pb) const
    {
        pa = (*this)(v[0].*a, v[1].*a, v[2].*a);
        pb = (*this)(v[0].*b, v[1].*b, v[2].*b);
    }
#endif
};

// One level and one filter: the level of detail changes nothing, every triangle samples alike.
std::optional<Texturing> fixedLevels(const Texture& tex, const SamplerState& sampler)
{
    if (tex.levelCount() != 1 || sampler.minFilter != sampler.magFilter)
        return std::nullopt;
    Texturing t;
    t.level0 = Level(tex.levelSurface(0));
    t.bilinear = sampler.minFilter == TextureFilter::Linear;
    return t;
}

Texturing chooseLevels(const TriangleContext& ctx, const Corners& v, double screenArea)
{
    if (ctx.fixedTexturing)
        return *ctx.fixedTexturing;
    Texturing t;
    const Texture& tex = *ctx.texture;
    const SamplerState& sampler = ctx.state->states.sampler;
    // Level of detail from the triangle's texel area over its pixel area, at level 0.
    double u0 = v[0].uw / v[0].invW, v0 = v[0].vw / v[0].invW;
    double u1 = v[1].uw / v[1].invW, v1 = v[1].vw / v[1].invW;
    double u2 = v[2].uw / v[2].invW, v2 = v[2].vw / v[2].invW;
    double texArea = 0.5 * std::fabs((u1 - u0) * (v2 - v0) - (u2 - u0) * (v1 - v0)) * tex.width() * tex.height();
    double lod = screenArea > 0 && texArea > 0 ? 0.5 * std::log2(texArea / screenArea) : 0.0;
    bool minifying = lod > 0;
    t.bilinear = (minifying ? sampler.minFilter : sampler.magFilter) == TextureFilter::Linear;
    int last = tex.levelCount() - 1;
    if (sampler.mipFilter == TextureFilter::None || last == 0 || !minifying) {
        t.level0 = Level(tex.levelSurface(0));
        return t;
    }
    if (sampler.mipFilter == TextureFilter::Point) {
        int level = std::clamp(static_cast<int>(std::lround(lod)), 0, last);
        t.level0 = Level(tex.levelSurface(level));
        return t;
    }
    int level = std::clamp(static_cast<int>(std::floor(lod)), 0, last);
    t.level0 = Level(tex.levelSurface(level));
    if (level < last) {
        t.level1 = Level(tex.levelSurface(level + 1));
        t.mipWeight = static_cast<uint32_t>(std::clamp((lod - level) * 256.0, 0.0, 256.0));
    }
    return t;
}

// The planes of a colour's four channels (b, g, r, a) over a triangle, with their step
// along x in 16.16 fixed point.
struct ColorPlanes {
    Plane planes[4];
    int32_t steps[4];
#if MW_USE_SSE2()
    __m128 dx, dy, c;
    __m128i delta;
#endif
    explicit ColorPlanes(const Plane (&p)[4])
    {
        for (int i = 0; i < 4; ++i) {
            planes[i] = p[i];
            steps[i] = static_cast<int32_t>(std::clamp(p[i].dx, -256.0f, 256.0f) * 65536.0f);
        }
#if MW_USE_SSE2()
        dx = _mm_setr_ps(p[0].dx, p[1].dx, p[2].dx, p[3].dx);
        dy = _mm_setr_ps(p[0].dy, p[1].dy, p[2].dy, p[3].dy);
        c = _mm_setr_ps(p[0].c, p[1].c, p[2].c, p[3].c);
        delta = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps));
#endif
    }
};

// The four channels of a colour (0..255 each) stepping along a span in 16.16 fixed point;
// word() saturates them into 0xAARRGGBB.
struct ColorStep {
#if MW_USE_SSE2()
    __m128i value = _mm_setzero_si128(), delta = _mm_setzero_si128(); // lanes b, g, r, a
    ColorStep() = default;
    ColorStep(const ColorPlanes& p, float x, float y)
    {
        __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p.dx, _mm_set1_ps(x)), _mm_mul_ps(p.dy, _mm_set1_ps(y))), p.c);
        v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
        value = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(65536.0f)), _mm_set1_ps(32768.0f)));
        delta = p.delta;
    }
    void step() { value = _mm_add_epi32(value, delta); }
    uint32_t word() const
    {
        __m128i v = _mm_srai_epi32(value, 16);
        v = _mm_packs_epi32(v, v);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    }
#else
    int32_t value[4] = {}, delta[4] = {};
    ColorStep() = default;
    ColorStep(const ColorPlanes& p, float x, float y)
    {
        for (int i = 0; i < 4; ++i) {
            const Plane& q = p.planes[i];
            value[i] = static_cast<int32_t>(std::clamp(q.dx * x + q.dy * y + q.c, 0.0f, 255.0f) * 65536.0f + 32768.0f);
            delta[i] = p.steps[i];
        }
    }
    void step()
    {
        for (int i = 0; i < 4; ++i)
            value[i] += delta[i];
    }
    uint32_t word() const
    {
        uint32_t r = 0;
        for (int i = 0; i < 4; ++i)
            r |= static_cast<uint32_t>(pixel::clampInt(value[i] >> 16, 0, 255)) << (8 * i);
        return r;
    }
#endif
};

// Which vector form draws the replaced, textured, depth-tested spans: the four-pixel SSE2 form
// alone, or before it the eight-pixel AVX2 form or the masked AVX-512 form, inlined (the caller
// is then compiled for that instruction set).
enum class SpanForm { Four, Eight, Masked };

// The shortest row the masked form draws (shorter ones go one pixel at a time).
constexpr int kFewestMaskedPixels = 3;

// What the forms other than the masked one keep per triangle: nothing.
struct NoTriangleSpans {
    template <typename... Steps>
    explicit NoTriangleSpans(const Steps&...)
    {
    }
};

template <BlendKind K, bool Textured, bool DepthTest, SpanForm Form = SpanForm::Four>
[[gnu::always_inline]] inline void rasterTriangleRows(const TriangleContext& ctx, const Corners& tri)
{
    // Sort by y for the scanline walk; attribute planes do not depend on the order.
    const ScreenVertex* v[3] = {&tri[0], &tri[1], &tri[2]};
    if (v[1]->y < v[0]->y)
        std::swap(v[0], v[1]);
    if (v[2]->y < v[1]->y)
        std::swap(v[1], v[2]);
    if (v[1]->y < v[0]->y)
        std::swap(v[0], v[1]);
    double area2 = (tri[1].x - tri[0].x) * (tri[2].y - tri[0].y) - (tri[2].x - tri[0].x) * (tri[1].y - tri[0].y);
    if (area2 == 0 || !std::isfinite(area2))
        return;
    double invArea = 1.0 / area2;
    const PlaneSetup planes(tri, invArea);
    auto plane = [&](float ScreenVertex::*attr) { return planes(tri[0].*attr, tri[1].*attr, tri[2].*attr); };
    Plane z, iw, uw{}, vw{};
    planes(tri, &ScreenVertex::z, &ScreenVertex::invW, z, iw);
    if constexpr (Textured)
        planes(tri, &ScreenVertex::uw, &ScreenVertex::vw, uw, vw);
    Plane diffusePlanes[4];
    planes(tri, &ScreenVertex::b, &ScreenVertex::g, diffusePlanes[0], diffusePlanes[1]);
    planes(tri, &ScreenVertex::r, &ScreenVertex::a, diffusePlanes[2], diffusePlanes[3]);
    bool specular = ctx.specularLit &&
        (tri[0].sr + tri[0].sg + tri[0].sb + tri[1].sr + tri[1].sg + tri[1].sb + tri[2].sr + tri[2].sg + tri[2].sb) > 0;
    Plane specularPlanes[4] = {};
    if (specular) {
        planes(tri, &ScreenVertex::sb, &ScreenVertex::sg, specularPlanes[0], specularPlanes[1]);
        specularPlanes[2] = plane(&ScreenVertex::sr);
    }
    const ColorPlanes diffuseColor(diffusePlanes), specularColor(specularPlanes);
    const RenderStates& states = ctx.state->states;
    const bool modulate = states.colorOp == TextureOp::Modulate;
    const bool selectTexture = states.colorOp == TextureOp::SelectTexture;
    const TextureOp alphaOp = states.alphaOp;
    const bool lessEqual = states.zFunc == CompareFunc::LessEqual;
    Texturing chosen;
    if constexpr (Textured)
        if (!ctx.fixedTexturing)
            chosen = chooseLevels(ctx, tri, std::fabs(area2) * 0.5);
    const Texturing& tex = Textured && ctx.fixedTexturing ? *ctx.fixedTexturing : chosen;
    const RenderStates& st = ctx.state->states;
    const bool zWrite = st.zWriteEnable;
    const CompareFunc zFunc = st.zFunc;

#if MW_USE_SSE2()
    // Four pixels at a time where the four-pixel loop covers the states: one bilinear level of
    // at least 2 x 2 texels, less-or-equal depth test.
    const bool fourAtATime =
        Textured && tex.bilinear && tex.mipWeight == 0 && lessEqual && tex.level0.maxX >= 1 && tex.level0.maxY >= 1;
    const four::Texels fourTexels{tex.level0.texels, tex.level0.pitch, tex.level0.maxX, tex.level0.maxY,
        tex.level0.width, tex.level0.height, tex.level0.fill, tex.level0.pitch < 32768 && tex.level0.maxY < 32768};
    const int rowLimit = DepthTest ? std::min(ctx.target->width(), ctx.depth->width()) : 0;
    const __m128 attrStep = _mm_setr_ps(iw.dx, uw.dx, vw.dx, 0.0f);
#endif
    const double ytop = v[0]->y, ymid = v[1]->y, ybot = v[2]->y;
    int yStart = std::max(ctx.clip.top, pixel::ceilPixel(ytop - 0.5));
    int yEnd = std::min(ctx.clip.bottom, pixel::ceilPixel(ybot - 0.5));
    // Whether the long edge (top to bottom) lies on the left.
    double cross = (v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) - (v[2]->x - v[0]->x) * (v[1]->y - v[0]->y);
    bool longLeft = cross > 0;
    // x along each edge as y grows; an edge without height is never crossed by a row centre.
    auto slope = [](const ScreenVertex* a, const ScreenVertex* b) {
        return b->y != a->y ? (b->x - a->x) / (b->y - a->y) : 0.0;
    };
    const double slopeLong = slope(v[0], v[2]), slopeTop = slope(v[0], v[1]), slopeBottom = slope(v[1], v[2]);
    // Depth steps in fixed point: 16-bit depth units with 14 fractional bits (room to spare).
    constexpr float kDepthScale = 65535.0f * 16384.0f;
    const int32_t zStep = static_cast<int32_t>(std::clamp(z.dx, -1.0f, 1.0f) * kDepthScale);
#if MW_HAVE_AVX2_PATHS()
    using TriangleSpans = std::conditional_t<Form == SpanForm::Masked, sixteen::TriangleSpans,
        std::conditional_t<Form == SpanForm::Eight, eight::TexelPrefetch, NoTriangleSpans>>;
    TriangleSpans triangleSpans(diffuseColor.delta, specularColor.delta, zStep, specular);
    std::conditional_t<Form == SpanForm::Masked, sixteen::HeldRows, NoTriangleSpans> heldRows;
#endif
    for (int y = yStart; y < yEnd; ++y) {
        double yc = y + 0.5;
        double xLong = v[0]->x + (yc - v[0]->y) * slopeLong;
        double xShort = yc < ymid ? v[0]->x + (yc - v[0]->y) * slopeTop : v[1]->x + (yc - v[1]->y) * slopeBottom;
        double xl = longLeft ? xLong : xShort, xr = longLeft ? xShort : xLong;
        int xs = std::max(ctx.clip.left, pixel::ceilPixel(xl - 0.5));
        int xe = std::min(ctx.clip.right, pixel::ceilPixel(xr - 0.5));
        if (xs >= xe)
            continue;
        float fx = static_cast<float>(xs + 0.5), fy = static_cast<float>(yc);
        float zStart = z.dx * fx + z.dy * fy + z.c;
        zStart = zStart < 0.0f ? 0.0f : zStart > 1.0f ? 1.0f : zStart;
        int32_t zv = static_cast<int32_t>(zStart * kDepthScale + 8192.0f);
        float iwv = iw.dx * fx + iw.dy * fy + iw.c;
        float uv = uw.dx * fx + uw.dy * fy + uw.c, vv = vw.dx * fx + vw.dy * fy + vw.c;
        // Colours interpolate linearly on the screen (Gouraud), texture coordinates with perspective.
        ColorStep diffuseStep(diffuseColor, fx, fy), specularStep;
        if (specular)
            specularStep = ColorStep(specularColor, fx, fy);
        uint32_t* dst = ctx.target->row(y);
        uint16_t* depthRow = DepthTest ? ctx.depth->depth() + static_cast<size_t>(y) * ctx.depth->width() : nullptr;
        int x = xs;
#if MW_USE_SSE2()
        if constexpr (K == BlendKind::Replace && Textured && DepthTest)
            if (fourAtATime) {
                four::Span span{
                    dst, depthRow, xs, xe, rowLimit, ctx.dstFill, zWrite, specular, modulate, selectTexture, alphaOp};
                four::Steppers steppers{zv, zStep, _mm_setr_ps(iwv, uv, vv, 0.0f), attrStep, diffuseStep.value,
                    diffuseStep.delta, specularStep.value, specularStep.delta};
#if MW_HAVE_AVX2_PATHS()
                if constexpr (Form == SpanForm::Eight)
                    eight::drawReplaceLessEqual(span, steppers, fourTexels, triangleSpans);
                // Rows inside the depth and target rows wait to be drawn in groups with others
                // (sixteen::HeldRows). Of the others, those of one or two pixels cost less one
                // pixel at a time than as a group; the masked form leaves nothing else to the others.
                if constexpr (Form == SpanForm::Masked) {
                    if (heldRows.take(span, steppers, fourTexels, triangleSpans))
                        continue;
                    if (span.end - span.x > kFewestMaskedPixels - 1)
                        sixteen::drawReplaceLessEqual(span, steppers, fourTexels, triangleSpans);
                }
#endif
                if (Form != SpanForm::Masked && span.x < span.end)
                    four::drawReplaceLessEqual(span, steppers, fourTexels);
                x = span.x;
                zv = steppers.z;
                alignas(16) float attrs[4];
                _mm_store_ps(attrs, steppers.attrs);
                iwv = attrs[0], uv = attrs[1], vv = attrs[2];
                diffuseStep.value = steppers.diffuse;
                specularStep.value = steppers.specular;
            }
#endif
        for (; x < xe; ++x) {
            bool visible = true;
            uint16_t zq = 0;
            if constexpr (DepthTest) {
                int32_t depthUnits = zv < 0 ? 0 : zv >> 14;
                zq = static_cast<uint16_t>(depthUnits > 65535 ? 65535 : depthUnits);
                visible = lessEqual ? zq <= depthRow[x] : depthPasses(zFunc, zq, depthRow[x]);
            }
            if (visible) {
                uint32_t diffuse = diffuseStep.word();
                uint32_t color = diffuse;
                if constexpr (Textured) {
                    float w = 1.0f / iwv;
                    uint32_t texel = tex.sample(uv * w, vv * w);
                    uint32_t rgb = modulate ? pixel::modulate(texel | 0xFF000000u, diffuse | 0xFF000000u)
                        : selectTexture     ? texel
                                            : diffuse;
                    uint32_t alpha = alphaOp == TextureOp::SelectTexture ? texel >> 24
                        : alphaOp == TextureOp::Modulate ? pixel::div255((texel >> 24) * (diffuse >> 24))
                                                         : diffuse >> 24;
                    color = (rgb & 0x00FFFFFFu) | alpha << 24;
                }
                if (specular)
                    color = pixel::addSaturate(color, specularStep.word());
                dst[x] = pixel::blend<K>(ctx.blend, color, dst[x] | ctx.dstFill) | ctx.dstFill;
                if constexpr (DepthTest)
                    if (zWrite)
                        depthRow[x] = zq;
            }
            zv += zStep;
            iwv += iw.dx;
            uv += uw.dx;
            vv += vw.dx;
            diffuseStep.step();
            if (specular)
                specularStep.step();
        }
    }
#if MW_HAVE_AVX2_PATHS()
    if constexpr (Form == SpanForm::Masked)
        heldRows.finish(fourTexels, triangleSpans);
#endif
}

template <BlendKind K, bool Textured, bool DepthTest>
void rasterTriangle(const TriangleContext& ctx, const Corners& tri)
{
    rasterTriangleRows<K, Textured, DepthTest>(ctx, tri);
}

#if MW_HAVE_AVX2_PATHS()
// The terrain's triangles (replaced, textured, depth-tested) compiled whole for AVX2, so that the
// eight-pixel span is inlined into the row walk and its interpolants stay in registers.
[[gnu::target("avx2"), gnu::flatten]] void rasterTexturedDepthTestedEight(
    const TriangleContext& ctx, const Corners& tri)
{
    rasterTriangleRows<BlendKind::Replace, true, true, SpanForm::Eight>(ctx, tri);
}

// The same with the masked AVX-512 spans.
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl"), gnu::flatten]] void rasterTexturedDepthTestedMasked(
    const TriangleContext& ctx, const Corners& tri)
{
    rasterTriangleRows<BlendKind::Replace, true, true, SpanForm::Masked>(ctx, tri);
}
#endif

using TriangleFn = void (*)(const TriangleContext&, const Corners&);

// A triangle as its corners' places in the call's screen vertices: a few bytes each, where
// copies of the corners would take some 200 to write and to read back in every band.
struct ScreenTriangle {
    uint32_t v[3];
};

// Rows [first, end) hold every pixel centre a triangle can cover. Kept apart from the triangles,
// so that a band passing over the triangles outside its rows reads a few bytes of each.
struct TriangleRows {
    int first, end;
};

// Bands of fewer rows would set up the many triangles crossing their edges too often.
constexpr int kMinBandRows = 16;

template <BlendKind K>
TriangleFn pickTriangle(bool textured, bool depth)
{
    if (textured)
        return depth ? rasterTriangle<K, true, true> : rasterTriangle<K, true, false>;
    return depth ? rasterTriangle<K, false, true> : rasterTriangle<K, false, false>;
}

TriangleFn pickTriangle(BlendKind kind, bool textured, bool depth)
{
#if MW_HAVE_AVX2_PATHS()
    if (kind == BlendKind::Replace && textured && depth && avx512Paths())
        return rasterTexturedDepthTestedMasked;
    if (kind == BlendKind::Replace && textured && depth && avx2Paths())
        return rasterTexturedDepthTestedEight;
#endif
    switch (kind) {
    case BlendKind::Replace: return pickTriangle<BlendKind::Replace>(textured, depth);
    case BlendKind::Over: return pickTriangle<BlendKind::Over>(textured, depth);
    case BlendKind::Add: return pickTriangle<BlendKind::Add>(textured, depth);
    case BlendKind::General: break;
    }
    return pickTriangle<BlendKind::General>(textured, depth);
}

} // namespace

namespace {

// One call's triangles in a batch, with what they are drawn with.
// One call held in a batch: its own copy of the vertices and indices it draws, its states, and
// once prepared its triangles on the screen.
struct HeldCall {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    DrawCall call;       // into vertices and indices
    PipelineState state; // ctx.state points here
    std::shared_ptr<const Texture> texture;
    TriangleContext ctx;
    TriangleFn raster = nullptr;
    std::vector<ScreenTriangle> triangles;
    std::vector<TriangleRows> rows; // one per triangle
    int firstRow = 0, endRow = 0;   // rows [firstRow, endRow) hold all its triangles
    // Working space of the preparation, kept for the next call drawn with this one's buffers.
    std::vector<ClipVertex> clip;
    std::vector<ScreenVertex> screen; // the vertices projected, then those clipping made
    std::vector<uint8_t> visible;
};

// Whether a triangle's bounding box misses every pixel centre of the clip rectangle. The centres
// lie half a pixel inside its edges, far more than the rounding of the corners' positions; a
// NaN corner compares false and leaves the triangle to the rasteriser.
bool outsideClip(double x0, double x1, double x2, double top, double bottom, const Rect& clip)
{
    const double left = std::min({x0, x1, x2}), right = std::max({x0, x1, x2});
    return right < clip.left || left > clip.right || bottom < clip.top || top > clip.bottom;
}

// Transforms, lights and clips the call into held.triangles (left empty when it draws nothing).
void prepareCall(Surface& target, Surface* depth, const Rect& viewport, const PipelineState& state,
    const DrawCall& call, HeldCall& held)
{
    std::vector<ScreenTriangle>& triangles = held.triangles;
    std::vector<TriangleRows>& rows = held.rows;
    triangles.clear();
    rows.clear();
    held.firstRow = held.endRow = 0;
    if (!call.vertices || call.vertexCount == 0)
        return;
    DMatrix wvp = multiply(multiply(toDouble(state.world), toDouble(state.view)), toDouble(state.projection));
    Lighting lighting(state);
    const bool textured =
        state.texture && call.format == VertexFormat::PositionNormalTex1 && state.states.colorOp != TextureOp::Disable;

    std::vector<ClipVertex>& clip = held.clip;
    clip.resize(call.vertexCount);
    // Clipping only mixes the vertices' highlights: without one among them no triangle has one.
    bool anySpecular = false;
    for (size_t i = 0; i < call.vertexCount; ++i) {
        const Vertex& in = call.vertices[i];
        ClipVertex& out = clip[i];
        double px = in.position.x, py = in.position.y, pz = in.position.z;
        out.x = px * wvp.m[0][0] + py * wvp.m[1][0] + pz * wvp.m[2][0] + wvp.m[3][0];
        out.y = px * wvp.m[0][1] + py * wvp.m[1][1] + pz * wvp.m[2][1] + wvp.m[3][1];
        out.z = px * wvp.m[0][2] + py * wvp.m[1][2] + pz * wvp.m[2][2] + wvp.m[3][2];
        out.w = px * wvp.m[0][3] + py * wvp.m[1][3] + pz * wvp.m[2][3] + wvp.m[3][3];
        lighting.apply(in, out);
        out.u = in.u;
        out.v = in.v;
        anySpecular = anySpecular || out.sr > 0 || out.sg > 0 || out.sb > 0;
    }

    TriangleContext& ctx = held.ctx;
    ctx.target = &target;
    ctx.depth = depth && depth->width() >= viewport.right && depth->height() >= viewport.bottom ? depth : nullptr;
    ctx.clip = viewport;
    if (!clipToSurface(ctx.clip, target))
        return;
    ctx.state = &state;
    ctx.blend = BlendMode::from(state.states);
    ctx.blendKind = pixel::classify(ctx.blend);
    ctx.texture = textured ? state.texture : nullptr;
    if (textured)
        ctx.fixedTexturing = fixedLevels(*state.texture, state.states.sampler);
    ctx.dstFill = target.alphaFill();
    ctx.specularLit = state.states.specularEnable && anySpecular;
    held.raster = pickTriangle(ctx.blendKind, textured, ctx.depth != nullptr);

    const double halfW = viewport.width() * 0.5, halfH = viewport.height() * 0.5;
    // Guard band: vertices far outside the view are clipped so that screen positions stay exact.
    constexpr double kGuard = 8.0;
    auto toScreen = [&](const ClipVertex& c) {
        double inv = 1.0 / c.w;
        ScreenVertex s;
        s.x = viewport.left + (c.x * inv + 1.0) * halfW;
        s.y = viewport.top + (1.0 - c.y * inv) * halfH;
        s.z = static_cast<float>(c.z * inv);
        s.invW = static_cast<float>(inv);
        s.uw = static_cast<float>(c.u * inv);
        s.vw = static_cast<float>(c.v * inv);
        s.r = c.r, s.g = c.g, s.b = c.b, s.a = c.a, s.sr = c.sr, s.sg = c.sg, s.sb = c.sb;
        return s;
    };

    auto inside = [](const ClipVertex& p) {
        return p.w > 0 && p.z >= 0 && p.z <= p.w && std::fabs(p.x) <= kGuard * p.w && std::fabs(p.y) <= kGuard * p.w;
    };
    // Vertices inside the view volume are projected once, whichever triangles share them.
    std::vector<ScreenVertex>& screen = held.screen;
    std::vector<uint8_t>& visible = held.visible;
    screen.resize(call.vertexCount);
    visible.resize(call.vertexCount);
    for (size_t i = 0; i < call.vertexCount; ++i)
        if ((visible[i] = inside(clip[i])))
            screen[i] = toScreen(clip[i]);

    // The call's triangles on the screen, in drawing order, with the rows they may touch; the
    // bands then draw each one over their own rows.
    auto rasterPolygon = [&](const uint32_t* at, int n) {
        auto s = [&](int k) -> const ScreenVertex& { return screen[at[k]]; };
        // Winding on the screen (y down): positive area is clockwise.
        double area = (s(1).x - s(0).x) * (s(2).y - s(0).y) - (s(2).x - s(0).x) * (s(1).y - s(0).y);
        for (int i = 3; area == 0 && i < n; ++i)
            area = (s(1).x - s(0).x) * (s(i).y - s(0).y) - (s(i).x - s(0).x) * (s(1).y - s(0).y);
        Cull cull = state.states.cullMode;
        if ((cull == Cull::Clockwise && area > 0) || (cull == Cull::CounterClockwise && area < 0))
            return;
        for (int i = 1; i + 1 < n; ++i) {
            const double y0 = s(0).y, y1 = s(i).y, y2 = s(i + 1).y;
            double top = std::min({y0, y1, y2}), bottom = std::max({y0, y1, y2});
            // Much of a terrain seen obliquely lies beside or above the view, inside the guard
            // band: such triangles are passed by here, not set up only to find no pixel centre.
            if (outsideClip(s(0).x, s(i).x, s(i + 1).x, top, bottom, ctx.clip))
                continue;
            triangles.push_back(ScreenTriangle{{at[0], at[i], at[i + 1]}});
            TriangleRows& r = rows.emplace_back();
            // NaN positions keep the whole range and are turned away by the rasteriser.
            r.first = top >= ctx.clip.top ? static_cast<int>(std::min<double>(std::floor(top), ctx.clip.bottom))
                                          : ctx.clip.top;
            r.end = bottom < ctx.clip.bottom ? static_cast<int>(std::max<double>(std::ceil(bottom), ctx.clip.top)) + 1
                                             : ctx.clip.bottom;
        }
    };

    auto drawOne = [&](size_t i0, size_t i1, size_t i2) {
        if (visible[i0] && visible[i1] && visible[i2]) {
            const uint32_t at[3] = {static_cast<uint32_t>(i0), static_cast<uint32_t>(i1), static_cast<uint32_t>(i2)};
            rasterPolygon(at, 3);
            return;
        }
        ClipVertex poly[16], tmp[16];
        int n = 3;
        poly[0] = clip[i0], poly[1] = clip[i1], poly[2] = clip[i2];
        n = clipPolygon(poly, n, tmp, [](const ClipVertex& p) { return p.z; });
        n = clipPolygon(tmp, n, poly, [](const ClipVertex& p) { return p.w - p.z; });
        n = clipPolygon(poly, n, tmp, [](const ClipVertex& p) { return kGuard * p.w - p.x; });
        n = clipPolygon(tmp, n, poly, [](const ClipVertex& p) { return kGuard * p.w + p.x; });
        n = clipPolygon(poly, n, tmp, [](const ClipVertex& p) { return kGuard * p.w - p.y; });
        n = clipPolygon(tmp, n, poly, [](const ClipVertex& p) { return kGuard * p.w + p.y; });
        if (n < 3)
            return;
        uint32_t at[16];
        for (int i = 0; i < n; ++i) {
            at[i] = static_cast<uint32_t>(screen.size());
            screen.push_back(toScreen(poly[i]));
        }
        rasterPolygon(at, n);
    };

    auto index = [&](size_t i) -> size_t { return call.indices ? call.indices[i] : i; };
    for (int p = 0; p < call.primitiveCount; ++p) {
        if (call.type == PrimitiveType::TriangleList) {
            drawOne(index(3 * p), index(3 * p + 1), index(3 * p + 2));
        } else if (p % 2 == 0) {
            drawOne(index(p), index(p + 1), index(p + 2));
        } else {
            // Odd triangles of a strip are turned round so that all keep one winding.
            drawOne(index(p + 1), index(p), index(p + 2));
        }
    }
    if (!rows.empty()) {
        held.firstRow = rows.front().first;
        held.endRow = rows.front().end;
        for (const TriangleRows& r : rows) {
            held.firstRow = std::min(held.firstRow, r.first);
            held.endRow = std::max(held.endRow, r.end);
        }
    }
}

} // namespace

struct TriangleBatch::Held {
    std::vector<std::unique_ptr<HeldCall>> calls;
    std::vector<std::unique_ptr<HeldCall>> spare; // drawn calls whose buffers the next ones reuse
    Surface* target = nullptr;
    Surface* depth = nullptr;
    Rect viewport;
    raster::BandClear clear;
};

TriangleBatch::TriangleBatch() : held_(std::make_unique<Held>()) { }

TriangleBatch::~TriangleBatch() = default;

void TriangleBatch::add(Surface& target, Surface* depth, const Rect& viewport, const PipelineState& state,
    const DrawCall& call, std::shared_ptr<const Texture> texture)
{
    Held& h = *held_;
    if (!call.vertices || call.vertexCount == 0 || call.primitiveCount <= 0)
        return;
    if (!h.calls.empty() && (&target != h.target || depth != h.depth || !(viewport == h.viewport)))
        draw();
    h.target = &target;
    h.depth = depth;
    h.viewport = viewport;
    std::unique_ptr<HeldCall> held;
    if (h.spare.empty()) {
        held = std::make_unique<HeldCall>();
    } else {
        held = std::move(h.spare.back());
        h.spare.pop_back();
    }
    held->vertices.assign(call.vertices, call.vertices + call.vertexCount);
    held->call = call;
    held->call.vertices = held->vertices.data();
    held->indices.clear();
    if (call.indices) {
        const size_t used = call.type == PrimitiveType::TriangleList ? 3 * static_cast<size_t>(call.primitiveCount)
                                                                     : static_cast<size_t>(call.primitiveCount) + 2;
        held->indices.assign(call.indices, call.indices + used);
        held->call.indices = held->indices.data();
    }
    held->state = state;
    held->state.texture = texture.get();
    held->texture = std::move(texture);
    h.calls.push_back(std::move(held));
}

void TriangleBatch::clearFirst(const raster::BandClear& clear)
{
    draw();
    held_->clear = clear;
}

namespace {

// Whether a held call samples either surface (null for none).
bool heldCallsSample(const std::vector<std::unique_ptr<HeldCall>>& calls, const Surface* first, const Surface* second)
{
    for (const auto& call : calls)
        if (const Texture* t = call->texture.get())
            for (int level = 0; level < t->levelCount(); ++level)
                if (const Surface* s = t->levelSurface(level); s && (s == first || s == second))
                    return true;
    return false;
}

} // namespace

namespace {

// A band's target and depth rows together: small enough to stay in a core's own cache between
// being cleared and being drawn over.
constexpr size_t kCachedBandBytes = 256 * 1024;
constexpr int kBytesPerPixel = sizeof(uint32_t) + sizeof(uint16_t);

// On one thread, bands one after the other, each of the rows the cache holds: a frame's clear
// and its triangles then go over each row while it is still cached, where clearing the whole
// frame first would leave every row to be fetched again from memory for the triangles.
void cachedBandsOneAfterAnother(const Rect& area, int minRows, const std::function<void(const Rect&)>& draw)
{
    const size_t rowBytes = static_cast<size_t>(std::max(1, area.width())) * kBytesPerPixel;
    const int rows = std::max(minRows, static_cast<int>(kCachedBandBytes / rowBytes));
    for (int top = area.top; top < area.bottom; top += rows) {
        Rect band = area;
        band.top = top;
        band.bottom = std::min(area.bottom, top + rows);
        draw(band);
    }
}

} // namespace

void TriangleBatch::draw()
{
    Held& h = *held_;
    raster::BandClear clear = std::exchange(h.clear, {});
    Rect area = h.viewport;
    const bool anyRows = !h.calls.empty() && clipToSurface(area, *h.target);
    // A call sampling a surface the clear writes gets the clear first, whole: bands drawn side by
    // side would otherwise sample rows another band is clearing.
    if (!clear.empty() && (!anyRows || !clear.coveredBy(area) || heldCallsSample(h.calls, clear.target, clear.depth))) {
        clear.clearAll();
        clear = {};
    }
    if (h.calls.empty())
        return;
    // The calls are transformed, lit and clipped side by side, then every band draws their
    // triangles in call order.
    raster::forEachIndex(static_cast<int>(h.calls.size()), [&](int i) {
        HeldCall& call = *h.calls[static_cast<size_t>(i)];
        prepareCall(*h.target, h.depth, h.viewport, call.state, call.call, call);
    });
    // A call sampling the target it draws on reads what the triangles before it wrote, anywhere
    // on the target: its triangles go over the whole area in call order, as on one thread.
    const bool inCallOrder = heldCallsSample(h.calls, h.target, nullptr);
    const auto drawBands = inCallOrder
        ? [](const Rect& whole, int, const std::function<void(const Rect&)>& draw) { draw(whole); }
        : !clear.empty() && rasterThreads() <= 1 ? cachedBandsOneAfterAnother
                                                 : raster::forEachBand;
    if (anyRows)
        drawBands(area, kMinBandRows, [&](const Rect& band) {
            clear.clearRows(band);
            for (const auto& call : h.calls) {
                // A strip of terrain reaches a few bands only: the others pass it by whole.
                if (call->endRow <= band.top || call->firstRow >= band.bottom)
                    continue;
                TriangleContext bandContext = call->ctx;
                bandContext.clip.top = band.top;
                bandContext.clip.bottom = band.bottom;
                const TriangleRows* rows = call->rows.data();
                const ScreenVertex* screen = call->screen.data();
                for (size_t i = 0, n = call->rows.size(); i < n; ++i)
                    if (rows[i].end > band.top && rows[i].first < band.bottom) {
                        const uint32_t* at = call->triangles[i].v;
                        const Corners corners{{&screen[at[0]], &screen[at[1]], &screen[at[2]]}};
                        call->raster(bandContext, corners);
                    }
            }
        });
    for (auto& call : h.calls) {
        call->texture.reset();
        h.spare.push_back(std::move(call));
    }
    h.calls.clear();
}

void drawTriangles(
    Surface& target, Surface* depth, const Rect& viewport, const PipelineState& state, const DrawCall& call)
{
    TriangleBatch batch;
    batch.add(
        target, depth, viewport, state, call, std::shared_ptr<const Texture>(state.texture, [](const Texture*) {}));
    batch.draw();
}

} // namespace gfx::raster3d
