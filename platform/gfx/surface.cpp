#include "platform/gfx/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gfx {

void Surface::FreeMemory::operator()(void* p) const { std::free(p); }

Surface::Surface(int width, int height, Format format, Pool pool, uint32_t usage, void* memory)
    : width_(width), height_(height), format_(format), pool_(pool), usage_(usage), memory_(memory)
{
}

std::shared_ptr<Surface> Surface::create(int width, int height, Format format, Pool pool, uint32_t usage)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (!isColorFormat(format) && format != Format::D16)
        return nullptr;
    size_t bytesPerPixel = format == Format::D16 ? 2 : 4;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // calloc hands out fresh zero pages for large blocks, so untouched memory costs nothing.
    void* memory = std::calloc(count, bytesPerPixel);
    if (!memory)
        return nullptr;
    auto surface = std::shared_ptr<Surface>(new Surface(width, height, format, pool, usage, memory));
    if (format == Format::D16)
        surface->fillDepth(surface->bounds(), 0xFFFF);
    else if (!hasAlpha(format))
        surface->fill(surface->bounds(), 0xFF000000);
    return surface;
}

bool clipToSurface(Rect& r, const Surface& s)
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, s.width());
    r.bottom = std::min(r.bottom, s.height());
    return !r.empty();
}

HResult Surface::lockRect(LockedRect& out, const Rect* rect, uint32_t flags)
{
    Rect r = rect ? *rect : bounds();
    if (locked_ || r.empty() || r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_)
        return D3DERR_INVALIDCALL;
    locked_ = true;
    lockedForWriting_ = (flags & LockReadOnly) == 0;
    lockedRect_ = r;
    size_t bytesPerPixel = isDepth() ? 2 : 4;
    out.pitch = static_cast<int>(width_ * bytesPerPixel);
    out.bits = static_cast<uint8_t*>(memory_.get()) + static_cast<size_t>(r.top) * out.pitch +
        static_cast<size_t>(r.left) * bytesPerPixel;
    return D3D_OK;
}

HResult Surface::unlockRect()
{
    if (!locked_)
        return D3DERR_INVALIDCALL;
    locked_ = false;
    // What the caller wrote into a surface without alpha must still read as opaque, and a
    // DXT1 texel keeps only one bit of alpha.
    if (lockedForWriting_ && !isDepth() && (!hasAlpha(format_) || format_ == Format::DXT1)) {
        for (int y = lockedRect_.top; y < lockedRect_.bottom; ++y) {
            uint32_t* p = row(y);
            for (int x = lockedRect_.left; x < lockedRect_.right; ++x)
                p[x] = encode(p[x]);
        }
    }
    return D3D_OK;
}

uint32_t Surface::encode(uint32_t argb) const
{
    if (format_ == Format::DXT1)
        return argb >= 0x80000000u ? (argb | 0xFF000000u) : 0u;
    return argb | alphaFill();
}

void Surface::fill(const Rect& rect, uint32_t argb)
{
    Rect r = rect;
    if (!clipToSurface(r, *this))
        return;
    uint32_t v = encode(argb);
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(row(y) + r.left, row(y) + r.right, v);
}

void Surface::fillDepth(const Rect& rect, uint16_t value)
{
    Rect r = rect;
    if (!clipToSurface(r, *this))
        return;
    for (int y = r.top; y < r.bottom; ++y) {
        uint16_t* d = depth() + static_cast<size_t>(y) * width_;
        std::fill(d + r.left, d + r.right, value);
    }
}

namespace {

uint32_t expand565(uint16_t v)
{
    unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return makeArgb(255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}

uint32_t expand1555(uint16_t v, bool useAlpha)
{
    unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    unsigned a = useAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
    return makeArgb(a, (r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
}

uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// One 8-byte DXT1 block into 4 x 4 pixels: two 5:6:5 end colours and 2-bit indices; when the
// first colour is not greater than the second, index 3 is transparent black.
void decodeDxt1Block(const uint8_t* block, uint32_t out[16])
{
    uint16_t c0 = readLe16(block), c1 = readLe16(block + 2);
    uint32_t e0 = expand565(c0), e1 = expand565(c1);
    uint32_t palette[4] = {e0, e1, 0, 0};
    auto mix = [&](int w0, int w1, int div) {
        unsigned r = (redOf(e0) * w0 + redOf(e1) * w1) / div;
        unsigned g = (greenOf(e0) * w0 + greenOf(e1) * w1) / div;
        unsigned b = (blueOf(e0) * w0 + blueOf(e1) * w1) / div;
        return makeArgb(255, r, g, b);
    };
    if (c0 > c1) {
        palette[2] = mix(2, 1, 3);
        palette[3] = mix(1, 2, 3);
    } else {
        palette[2] = mix(1, 1, 2);
        palette[3] = 0;
    }
    uint32_t indices =
        static_cast<uint32_t>(block[4]) | block[5] << 8 | block[6] << 16 | static_cast<uint32_t>(block[7]) << 24;
    for (int i = 0; i < 16; ++i)
        out[i] = palette[(indices >> (2 * i)) & 3];
}

} // namespace

HResult Surface::uploadPixels(SourceFormat layout, const void* data, int sourcePitch, const Rect* rect)
{
    Rect r = rect ? *rect : bounds();
    if (isDepth() || !data || r.empty() || r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_)
        return D3DERR_INVALIDCALL;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    if (layout == SourceFormat::DXT1) {
        for (int by = 0; by < r.height(); by += 4) {
            const uint8_t* block = src + static_cast<size_t>(by / 4) * sourcePitch;
            for (int bx = 0; bx < r.width(); bx += 4, block += 8) {
                uint32_t texels[16];
                decodeDxt1Block(block, texels);
                for (int j = 0; j < 4 && by + j < r.height(); ++j)
                    for (int i = 0; i < 4 && bx + i < r.width(); ++i)
                        row(r.top + by + j)[r.left + bx + i] = encode(texels[j * 4 + i]);
            }
        }
        return D3D_OK;
    }
    for (int y = 0; y < r.height(); ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * sourcePitch;
        uint32_t* d = row(r.top + y) + r.left;
        for (int x = 0; x < r.width(); ++x) {
            uint32_t v = 0;
            switch (layout) {
            case SourceFormat::B8G8R8A8: std::memcpy(&v, s + 4 * x, 4); break;
            case SourceFormat::B8G8R8X8:
                std::memcpy(&v, s + 4 * x, 4);
                v |= 0xFF000000u;
                break;
            case SourceFormat::B8G8R8: v = makeArgb(255, s[3 * x + 2], s[3 * x + 1], s[3 * x]); break;
            case SourceFormat::R5G6B5: v = expand565(readLe16(s + 2 * x)); break;
            case SourceFormat::X1R5G5B5: v = expand1555(readLe16(s + 2 * x), false); break;
            case SourceFormat::A1R5G5B5: v = expand1555(readLe16(s + 2 * x), true); break;
            case SourceFormat::DXT1: break;
            }
            d[x] = encode(v);
        }
    }
    return D3D_OK;
}

} // namespace gfx
