#pragma once
// Surfaces: one 2-D array of pixels with its format, memory pool and usage. Colour surfaces hold
// 32-bit 0xAARRGGBB pixels whatever format was asked for (see hasAlpha); depth surfaces hold
// 16-bit depths. Pixel memory is taken zeroed and lazily, so a large pool of textures costs
// address space until it is drawn on; large surfaces are mapped in huge pages where the system
// allows them, so that drawing on one does not take a page fault every 4 KB.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/result.h"
#include "platform/gfx/surface_memory.h"
#include "platform/gfx/types.h"

namespace gfx {

struct LockedRect {
    void* bits = nullptr; // the first pixel of the locked rectangle
    int pitch = 0;        // bytes from one row to the next
};

enum LockFlags : uint32_t {
    LockNone = 0,
    LockReadOnly = 0x10,
    LockDiscard = 0x2000,
    LockNoSysLock = 0x800,
};

// Pixel layouts that uploadPixels decodes into a colour surface.
enum class SourceFormat { B8G8R8A8, B8G8R8X8, B8G8R8, R5G6B5, X1R5G5B5, A1R5G5B5, DXT1 };

class Surface {
public:
    // Returns null when the memory cannot be had.
    static std::shared_ptr<Surface> create(int width, int height, Format format, Pool pool, uint32_t usage);

    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    Pool pool() const { return pool_; }
    uint32_t usage() const { return usage_; }
    Rect bounds() const { return {0, 0, width_, height_}; }
    bool isRenderTarget() const { return (usage_ & UsageRenderTarget) != 0; }
    bool isDepth() const { return format_ == Format::D16; }

    // Colour surfaces: 32-bit pixels, pitch 4 x width bytes. Depth surfaces: 16-bit values.
    // A rectangle outside the surface, or a second lock before unlock, is D3DERR_INVALIDCALL.
    HResult lockRect(LockedRect& out, const Rect* rect = nullptr, uint32_t flags = LockNone);
    HResult unlockRect();
    bool isLocked() const { return locked_; }

    // Decodes rows of the given layout into the rectangle (the whole surface when null):
    // 16-bit, 24-bit and DXT1 data become 32-bit pixels here, once, instead of on every draw.
    // For DXT1 the rectangle's sides must be multiples of 4 or reach the surface's edge.
    HResult uploadPixels(SourceFormat layout, const void* data, int sourcePitch, const Rect* rect = nullptr);

    // Direct access for the device's own rasterisers (colour surfaces).
    uint32_t* pixels() { return static_cast<uint32_t*>(memory_.get()); }
    const uint32_t* pixels() const { return static_cast<const uint32_t*>(memory_.get()); }
    uint32_t* row(int y) { return pixels() + static_cast<size_t>(y) * width_; }
    const uint32_t* row(int y) const { return pixels() + static_cast<size_t>(y) * width_; }
    uint16_t* depth() { return static_cast<uint16_t*>(memory_.get()); }
    // OR-ed into every pixel read from this surface: 0xFF000000 for formats without alpha.
    uint32_t alphaFill() const { return hasAlpha(format_) ? 0u : 0xFF000000u; }
    // Stores a pixel in this surface's format (alpha forced for X8, one bit for DXT1).
    uint32_t encode(uint32_t argb) const;
    void fill(const Rect& rect, uint32_t argb);
    void fillDepth(const Rect& rect, uint16_t value);

    // DXT1 surfaces: encodes the 4 x 4 blocks the rectangle touches from their pixels, keeps the
    // blocks and puts their decoding back, so that what is drawn is what the blocks hold.
    void compressBlocks(const Rect& rect);
    // DXT1 surfaces: rows of (width + 3) / 4 blocks, top row first. Blocks kept by compressBlocks
    // and DXT1 uploads come as they are while the pixels still decode from them; blocks whose
    // pixels were written since (locks, fills, copies) are encoded afresh.
    std::vector<uint8_t> dxt1Blocks() const;

private:
    struct FreeMemory {
        size_t bytes = 0;
        surface_memory::Origin origin = surface_memory::Origin::Heap;
        void operator()(void* p) const;
    };
    Surface(int width, int height, Format format, Pool pool, uint32_t usage, const surface_memory::Block& memory);
    // Bytes before the block at block column bx, row by, in rows of (width + 3) / 4 blocks.
    size_t blockOffset(int bx, int by) const;
    // The kept block there (the store taken on first use).
    uint8_t* keptBlock(int bx, int by);

    int width_, height_;
    Format format_;
    Pool pool_;
    uint32_t usage_;
    std::unique_ptr<void, FreeMemory> memory_;
    std::vector<uint8_t> blocks_; // DXT1 only, taken when first kept
    bool locked_ = false;
    bool lockedForWriting_ = false;
    Rect lockedRect_;
};

using SurfacePtr = std::shared_ptr<Surface>;

// Clips r to the surface; false when nothing is left. Inline: every glyph of a label clips
// twice, and as a call its rectangle went through memory.
inline bool clipToSurface(Rect& r, const Surface& s)
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, s.width());
    r.bottom = std::min(r.bottom, s.height());
    return !r.empty();
}

} // namespace gfx
