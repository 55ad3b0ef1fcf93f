#pragma once
// Plain values shared by the whole device: colours, rectangles, pixel formats, memory pools,
// filters and the render states the engine sets.
#include <cstdint>

namespace gfx {

// 0xAARRGGBB, the layout of Direct3D colours and of a 32-bit pixel read little-endian
// (memory order B, G, R, A).
using Color = uint32_t;

constexpr Color makeArgb(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return (a & 0xFFu) << 24 | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu);
}
constexpr unsigned alphaOf(Color c) { return c >> 24; }
constexpr unsigned redOf(Color c) { return (c >> 16) & 0xFF; }
constexpr unsigned greenOf(Color c) { return (c >> 8) & 0xFF; }
constexpr unsigned blueOf(Color c) { return c & 0xFF; }

// Left/top inclusive, right/bottom exclusive, as Windows rectangles.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool empty() const { return right <= left || bottom <= top; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    int x = 0, y = 0;
};

// Values are the Direct3D format numbers, which "Format=%d" log lines show.
enum class Format : uint32_t {
    Unknown = 0,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    D16 = 80,
    DXT1 = 0x31545844, // 'DXT1'
};

// Every colour format is held as 32-bit 0xAARRGGBB pixels; the format decides what alpha means.
// Formats without alpha read and write alpha as 0xFF. DXT1 keeps one bit of alpha: texels with
// alpha below 128 become transparent black, as the block format decodes them.
constexpr bool hasAlpha(Format f) { return f == Format::A8R8G8B8 || f == Format::DXT1; }
constexpr bool isColorFormat(Format f)
{
    return f == Format::A8R8G8B8 || f == Format::X8R8G8B8 || f == Format::R5G6B5 || f == Format::X1R5G5B5 ||
        f == Format::DXT1;
}

enum class Pool { Default, Managed, SystemMem, Scratch };

enum Usage : uint32_t {
    UsageNone = 0,
    UsageRenderTarget = 0x1,
    UsageDepthStencil = 0x2,
    UsageDynamic = 0x200,
};

// Texture sampling and device stretch filters.
enum class TextureFilter { None, Point, Linear };

enum class Cull { None, Clockwise, CounterClockwise };
enum class FillMode { Solid, Wireframe };
enum class BlendOp { Add, Subtract, ReverseSubtract };
enum class Blend {
    Zero,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor
};
enum class CompareFunc { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

// Texture stage 0 (the only one the engine uses).
enum class TextureOp { Disable, SelectTexture, SelectDiffuse, Modulate };

struct SamplerState {
    TextureFilter minFilter = TextureFilter::Point;
    TextureFilter magFilter = TextureFilter::Point;
    TextureFilter mipFilter = TextureFilter::None;
};

// The device render states the engine sets, with Direct3D's start values.
struct RenderStates {
    Cull cullMode = Cull::CounterClockwise;
    FillMode fillMode = FillMode::Solid;
    bool lighting = true;
    bool zEnable = false; // no depth test unless asked, as for a device with an automatic depth buffer switched off
    bool zWriteEnable = true;
    CompareFunc zFunc = CompareFunc::LessEqual;
    bool specularEnable = false;
    bool normalizeNormals = false;
    bool clipping = true;
    bool alphaBlendEnable = false;
    BlendOp blendOp = BlendOp::Add;
    Blend srcBlend = Blend::One;
    Blend destBlend = Blend::Zero;
    Color ambient = 0;
    TextureOp colorOp = TextureOp::Modulate;
    TextureOp alphaOp = TextureOp::SelectTexture;
    SamplerState sampler;
};

} // namespace gfx
