#include "platform/gfx/raster.h"

#include <cmath>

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
        if (!(q >= 0 && q < limit)) end = start;  // empty
        return;
    }
    double lo, hi;
    int s, e;
    if (p > 0) {
        lo = -q / p;            // inclusive
        hi = (limit - q) / p;   // exclusive
        s = pixel::toPixel(std::ceil(lo - 0.5));
        e = pixel::toPixel(std::ceil(hi - 0.5));
    } else {
        lo = (limit - q) / p;   // exclusive
        hi = -q / p;            // inclusive
        s = pixel::toPixel(std::floor(lo - 0.5)) + 1;
        e = pixel::toPixel(std::floor(hi - 0.5)) + 1;
    }
    start = std::max(start, s);
    end = std::min(end, e);
}

struct SpanSetup {
    uint32_t* dst;
    int count;
    int32_t u, v, du, dv;  // fixed point, already offset by -0.5 for bilinear
};

template <BlendKind K, bool Bilinear, bool Modulate>
void fillSpan(const SpanSetup& s, const Surface& tex, const Rect& src, Color color, const BlendMode& mode,
              uint32_t texFill, uint32_t dstFill, uint32_t dstEncodeOr)
{
    const uint32_t* texels = tex.pixels();
    const int pitch = tex.width();
    const int minX = src.left, maxX = src.right - 1, minY = src.top, maxY = src.bottom - 1;
    int32_t u = s.u, v = s.v;
    for (int i = 0; i < s.count; ++i, u += s.du, v += s.dv) {
        uint32_t texel;
        if constexpr (Bilinear) {
            int iu = u >> kFracBits, iv = v >> kFracBits;
            uint32_t wu = (static_cast<uint32_t>(u) >> (kFracBits - 8)) & 0xFF;
            uint32_t wv = (static_cast<uint32_t>(v) >> (kFracBits - 8)) & 0xFF;
            int x0 = std::clamp(iu, minX, maxX), x1 = std::clamp(iu + 1, minX, maxX);
            int y0 = std::clamp(iv, minY, maxY), y1 = std::clamp(iv + 1, minY, maxY);
            const uint32_t* r0 = texels + static_cast<size_t>(y0) * pitch;
            const uint32_t* r1 = texels + static_cast<size_t>(y1) * pitch;
            uint32_t top = pixel::lerp(r0[x0], r0[x1], wu);
            uint32_t bottom = pixel::lerp(r1[x0], r1[x1], wu);
            texel = pixel::lerp(top, bottom, wv) | texFill;
        } else {
            int x = std::clamp(u >> kFracBits, minX, maxX), y = std::clamp(v >> kFracBits, minY, maxY);
            texel = texels[static_cast<size_t>(y) * pitch + x] | texFill;
        }
        if constexpr (Modulate) texel = pixel::modulate(texel, color);
        s.dst[i] = pixel::blend<K>(mode, texel, s.dst[i] | dstFill) | dstEncodeOr;
    }
}

using SpanFn = void (*)(const SpanSetup&, const Surface&, const Rect&, Color, const BlendMode&, uint32_t, uint32_t,
                        uint32_t);

template <BlendKind K>
SpanFn pickSpan(bool bilinear, bool modulate)
{
    if (bilinear) return modulate ? fillSpan<K, true, true> : fillSpan<K, true, false>;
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

} // namespace

void drawTexturedQuad(Surface& target, const Rect& clip, const TexturedQuad& quad, const BlendMode& blend,
                      TextureFilter filter)
{
    const Surface& tex = *quad.texture;
    const Rect& local = quad.source;
    Rect src = local;
    if (!clipToSurface(src, tex)) return;
    const Affine& m = quad.toTarget;
    double det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det)) return;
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
    if (!clipToSurface(area, target)) return;
    int top = std::max(area.top, pixel::toPixel(std::floor(*std::min_element(ys, ys + 4))));
    int bottom = std::min(area.bottom, pixel::toPixel(std::ceil(*std::max_element(ys, ys + 4))) + 1);

    bool bilinear = filter == TextureFilter::Linear && !mapsTexelsOntoPixels(m);
    SpanFn span = pickSpan(pixel::classify(blend), bilinear, quad.modulate != 0xFFFFFFFFu);
    double offset = bilinear ? 0.5 : 0.0;
    uint32_t texFill = tex.alphaFill(), dstFill = target.alphaFill();
    uint32_t dstOr = target.format() == Format::DXT1 ? 0 : dstFill;
    const int32_t du = static_cast<int32_t>(std::lround(inv.a * kOne));
    const int32_t dv = static_cast<int32_t>(std::lround(inv.b * kOne));

    for (int y = top; y < bottom; ++y) {
        double yc = y + 0.5;
        // Local x = inv.a * xc + (inv.c * yc + inv.e), local y = inv.b * xc + (inv.d * yc + inv.f).
        double qx = inv.c * yc + inv.e, qy = inv.d * yc + inv.f;
        int start = area.left, end = area.right;
        solveSpan(inv.a, qx, w, start, end);
        solveSpan(inv.b, qy, h, start, end);
        if (start >= end) continue;
        double xc = start + 0.5;
        SpanSetup s;
        s.dst = target.row(y) + start;
        s.count = end - start;
        s.u = static_cast<int32_t>(std::floor((inv.a * xc + qx + local.left - offset) * kOne + 0.5));
        s.v = static_cast<int32_t>(std::floor((inv.b * xc + qy + local.top - offset) * kOne + 0.5));
        s.du = du;
        s.dv = dv;
        span(s, tex, src, quad.modulate, blend, texFill, dstFill, dstOr);
    }
}

uint32_t sampleBilinear(const Surface& s, const Rect& r, double u, double v)
{
    double fu = u - 0.5, fv = v - 0.5;
    double flu = std::floor(fu), flv = std::floor(fv);
    int iu = pixel::toPixel(flu), iv = pixel::toPixel(flv);
    uint32_t wu = static_cast<uint32_t>((fu - flu) * 256), wv = static_cast<uint32_t>((fv - flv) * 256);
    int x0 = std::clamp(iu, r.left, r.right - 1), x1 = std::clamp(iu + 1, r.left, r.right - 1);
    int y0 = std::clamp(iv, r.top, r.bottom - 1), y1 = std::clamp(iv + 1, r.top, r.bottom - 1);
    uint32_t fill = s.alphaFill();
    uint32_t top = pixel::lerp(s.row(y0)[x0] | fill, s.row(y0)[x1] | fill, wu);
    uint32_t bottom = pixel::lerp(s.row(y1)[x0] | fill, s.row(y1)[x1] | fill, wu);
    return pixel::lerp(top, bottom, wv);
}

void stretchCopy(const Surface& src, const Rect& srcRect, Surface& dst, const Rect& dstRect, TextureFilter filter)
{
    if (srcRect.empty() || dstRect.empty()) return;
    TexturedQuad quad;
    quad.texture = &src;
    quad.source = srcRect;
    quad.toTarget.a = static_cast<double>(dstRect.width()) / srcRect.width();
    quad.toTarget.d = static_cast<double>(dstRect.height()) / srcRect.height();
    quad.toTarget.e = dstRect.left;
    quad.toTarget.f = dstRect.top;
    drawTexturedQuad(dst, dstRect, quad, BlendMode{}, filter == TextureFilter::Linear ? TextureFilter::Linear
                                                                                    : TextureFilter::Point);
}

} // namespace gfx::raster
