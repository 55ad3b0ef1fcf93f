#pragma once
// Per-pixel arithmetic shared by the rasterisers: 8-bit channel products, lerps on two channels
// at once, and the blend equation of the device's blend states.
#include "platform/gfx/types.h"

#include <algorithm>
#include <cstdint>

namespace gfx::pixel {

// A pixel coordinate from a computed bound, kept inside int's range (bounds of nearly
// degenerate spans may be astronomically large).
inline int toPixel(double v) { return v == v ? static_cast<int>(std::clamp(v, -1e9, 1e9)) : 0; }

// round(x / 255) for 0 <= x <= 255 * 255 * 2, exact.
inline uint32_t div255(uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Channel-wise a * b / 255 (rounded) of two 0xAARRGGBB values.
inline uint32_t modulate(uint32_t a, uint32_t b)
{
    if (b == 0xFFFFFFFFu) return a;
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) r |= div255(((a >> shift) & 0xFF) * ((b >> shift) & 0xFF)) << shift;
    return r;
}

// Channel-wise a + (b - a) * w / 256 for w in 0..256, two channels per multiply.
inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t w)
{
    uint32_t iw = 256 - w;
    uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
    return rb | ag;
}

// Source-over with the source's own alpha: s * a + d * (255 - a), rounded per channel.
inline uint32_t over(uint32_t s, uint32_t d)
{
    uint32_t a = s >> 24;
    if (a == 255) return s;
    if (a == 0) return d;
    uint32_t ia = 255 - a;
    uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((s >> 8) & 0x00FF00FFu) * a + ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// Channel-wise saturating sum.
inline uint32_t addSaturate(uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) r |= std::min(255u, ((s >> shift) & 0xFF) + ((d >> shift) & 0xFF)) << shift;
    return r;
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
    if (!m.enable || (m.op == BlendOp::Add && m.src == Blend::One && m.dest == Blend::Zero)) return BlendKind::Replace;
    if (m.op == BlendOp::Add && m.src == Blend::SrcAlpha && m.dest == Blend::InvSrcAlpha) return BlendKind::Over;
    if (m.op == BlendOp::Add && m.src == Blend::One && m.dest == Blend::One) return BlendKind::Add;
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
    if constexpr (K == BlendKind::Replace) return s;
    else if constexpr (K == BlendKind::Over) return over(s, d);
    else if constexpr (K == BlendKind::Add) return addSaturate(s, d);
    else return blendGeneral(m, s, d);
}

} // namespace gfx::pixel
