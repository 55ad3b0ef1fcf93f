/*
 * Creates surfaces and carries pixels into them by locks, fills and uploads, putting colours
 * through encode so that stored pixels obey the surface's format. Memory comes from surface_memory
 * and goes back there through the deleter. A caller holding a lock writes raw pixels, which
 * unlockRect brings into line afterwards. DXT1 surfaces keep 32-bit pixels and, beside them, an
 * optional store of compressed blocks. Writes to the pixels don't invalidate that store;
 * dxt1Blocks instead compares each kept block with the pixels and encodes again where they differ.
 */
#include "platform/gfx/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/imaging/dxt1.h"

namespace gfx {

// The block goes back with the size and origin it was taken with, which is why the deleter carries
// both.
void Surface::FreeMemory::operator()(void* p) const { surface_memory::give({p, bytes, origin}); }

Surface::Surface(int width, int height, Format format, Pool pool, uint32_t usage, const surface_memory::Block& memory)
    : width_(width), height_(height), format_(format), pool_(pool), usage_(usage),
      memory_(memory.memory, FreeMemory{memory.bytes, memory.origin})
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
    // Checked by division before the multiplication below, which could otherwise wrap and ask for
    // too small a block.
    if (count > SIZE_MAX / bytesPerPixel)
        return nullptr;
    const surface_memory::Block memory = surface_memory::take(count * bytesPerPixel);
    if (!memory.memory)
        return nullptr;
    auto surface = std::shared_ptr<Surface>(new Surface(width, height, format, pool, usage, memory));
    // The memory arrives zeroed, so only formats whose blank state isn't zero are filled: depth to
    // its largest value, colour without alpha to opaque black.
    if (format == Format::D16)
        surface->fillDepth(surface->bounds(), 0xFFFF);
    else if (!hasAlpha(format))
        surface->fill(surface->bounds(), 0xFF000000);
    return surface;
}

// On failure out is left untouched and no lock is taken.
HResult Surface::lockRect(LockedRect& out, const Rect* rect, uint32_t flags)
{
    Rect r = rect ? *rect : bounds();
    if (locked_ || r.empty() || r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_)
        return D3DERR_INVALIDCALL;
    locked_ = true;
    // A read-only lock spares unlockRect its pass over the pixels.
    lockedForWriting_ = (flags & LockReadOnly) == 0;
    lockedRect_ = r;
    size_t bytesPerPixel = isDepth() ? 2 : 4;
    // The pitch is that of the whole surface even for a partial lock. On a colour surface 100
    // wide, a rectangle at left 10, top 2 gets pitch 400 and starts 2 * 400 + 10 * 4 = 840 bytes
    // in.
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

// Encoding an already encoded pixel changes nothing, so callers may apply it again freely. For
// DXT1 the threshold is alpha 0x80: 0x80123456 becomes 0xFF123456, while 0x7F123456 becomes 0 and
// loses its colour too.
uint32_t Surface::encode(uint32_t argb) const
{
    if (format_ == Format::DXT1)
        return argb >= 0x80000000u ? (argb | 0xFF000000u) : 0u;
    return argb | alphaFill();
}

namespace {

// Stores n copies of v from p on: on x86-64 one string store. For a clear of whole rows, one run of
// some hundreds of kilobytes, it took the 2-D frame (whose tile buffer is cleared 32 rows at a
// time) 2 per cent less than vector stores; for short runs its start costs more than it saves.
void fillWholeRows(uint32_t* p, size_t n, uint32_t v)
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(MW_PORTABLE_ONLY)
    // The instruction advances p and counts n down, hence the read-write operands; n counts 32-bit
    // pixels, not bytes. The memory clobber tells the compiler that the pixels have changed.
    asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(v) : "memory");
#else
    std::fill_n(p, n, v);
#endif
}

} // namespace

// Needs a colour surface, since rows are addressed as 32-bit pixels. Parts of the rectangle
// outside the surface are ignored.
void Surface::fill(const Rect& rect, uint32_t argb)
{
    Rect r = rect;
    if (!clipToSurface(r, *this))
        return;
    uint32_t v = encode(argb);
    if (r.width() == width_) {
        // Whole rows lie end to end.
        fillWholeRows(row(r.top), static_cast<size_t>(r.height()) * width_, v);
        return;
    }
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(row(y) + r.left, row(y) + r.right, v);
}

// Needs a D16 surface: a row is stepped as width_ 16-bit values, and the value is stored without
// encode.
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

// A block takes 8 bytes. A 10 x 6 surface has 3 blocks to a row, so block (1, 1) starts at (3 + 1)
// * 8 = 32. Passing the number of block rows as by gives the size of the whole store, here 48.
size_t Surface::blockOffset(int bx, int by) const { return (static_cast<size_t>(by) * ((width_ + 3) / 4) + bx) * 8; }

uint8_t* Surface::keptBlock(int bx, int by)
{
    // Sized once for the whole surface and not resized by later calls, so block pointers stay
    // valid. Blocks not yet kept are zero bytes, which dxt1Blocks checks against the pixels like
    // the others.
    if (blocks_.empty())
        blocks_.resize(blockOffset(0, (height_ + 3) / 4));
    return &blocks_[blockOffset(bx, by)];
}

void Surface::compressBlocks(const Rect& rect)
{
    Rect r = rect;
    if (format_ != Format::DXT1 || !clipToSurface(r, *this))
        return;
    uint32_t texels[16];
    // The rectangle grows outwards to whole blocks: rows 5 to 8 touch block rows 1 and 2, so pixel
    // rows 4 to 11 are rewritten.
    for (int by = r.top / 4; by * 4 < r.bottom; ++by)
        for (int bx = r.left / 4; bx * 4 < r.right; ++bx) {
            uint8_t* block = keptBlock(bx, by);
            imaging::gatherBlock(pixels(), width_, height_, width_, bx, by, texels);
            imaging::encodeDxt1Block(texels, block);
            imaging::decodeDxt1Block(block, texels);
            // Blocks at the right and bottom edges may reach past the surface; only texels inside
            // it are written back. The pixels now equal the encoded decoding of the block, which
            // is the test dxt1Blocks makes.
            for (int y = by * 4; y < std::min(by * 4 + 4, height_); ++y)
                for (int x = bx * 4; x < std::min(bx * 4 + 4, width_); ++x)
                    row(y)[x] = encode(texels[(y - by * 4) * 4 + x - bx * 4]);
        }
}

std::vector<uint8_t> Surface::dxt1Blocks() const
{
    std::vector<uint8_t> out(blockOffset(0, (height_ + 3) / 4));
    // Other formats get a buffer of the same size, all zero.
    if (format_ != Format::DXT1)
        return out;
    uint32_t texels[16];
    for (int by = 0; by * 4 < height_; ++by)
        for (int bx = 0; bx * 4 < width_; ++bx) {
            uint8_t* block = &out[blockOffset(bx, by)];
            if (!blocks_.empty()) {
                std::memcpy(block, &blocks_[blockOffset(bx, by)], 8);
                imaging::decodeDxt1Block(block, texels);
                // One differing texel is enough to reject the kept block; the fresh encoding below
                // then overwrites the copy in out.
                bool same = true;
                for (int y = by * 4; y < std::min(by * 4 + 4, height_) && same; ++y)
                    for (int x = bx * 4; x < std::min(bx * 4 + 4, width_) && same; ++x)
                        same = row(y)[x] == encode(texels[(y - by * 4) * 4 + x - bx * 4]);
                if (same)
                    continue;
            }
            imaging::gatherBlock(pixels(), width_, height_, width_, bx, by, texels);
            imaging::encodeDxt1Block(texels, block);
        }
    return out;
}

namespace {

uint32_t expand565(uint16_t v)
{
    // The top bits are repeated in the low ones so that the full range is reached: red 31 gives
    // 248 | 7 = 255, and 16 gives 128 | 4 = 132.
    unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return makeArgb(255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}

uint32_t expand1555(uint16_t v, bool useAlpha)
{
    unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    unsigned a = useAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
    return makeArgb(a, (r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
}

// Built from single bytes, so the data needs no alignment and the host's byte order doesn't
// matter.
uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

} // namespace

// The source starts at the rectangle's first pixel, not at the surface's. For DXT1, sourcePitch is
// the bytes from one row of blocks to the next.
HResult Surface::uploadPixels(SourceFormat layout, const void* data, int sourcePitch, const Rect* rect)
{
    Rect r = rect ? *rect : bounds();
    if (isDepth() || !data || r.empty() || r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_)
        return D3DERR_INVALIDCALL;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    if (layout == SourceFormat::DXT1) {
        // Blocks on the surface's own grid are kept, so that a file of the surface holds them as they came.
        const bool onGrid = format_ == Format::DXT1 && r.left % 4 == 0 && r.top % 4 == 0;
        // by and bx count texels from the rectangle's corner. Off the grid no blocks are kept, and
        // dxt1Blocks finds the older ones by their mismatch with the pixels.
        for (int by = 0; by < r.height(); by += 4) {
            const uint8_t* block = src + static_cast<size_t>(by / 4) * sourcePitch;
            const int blockRows = std::min(4, r.height() - by);
            for (int bx = 0; bx < r.width(); bx += 4, block += 8) {
                if (onGrid)
                    std::memcpy(keptBlock((r.left + bx) / 4, (r.top + by) / 4), block, 8);
                // Every texel is one of four colours: they are stored in this format once, not per texel.
                uint32_t palette[4];
                imaging::dxt1BlockPalette(block, palette);
                for (uint32_t& colour : palette)
                    colour = encode(colour);
                uint32_t* d = row(r.top + by) + r.left + bx;
                if (bx + 4 <= r.width()) {
                    for (int j = 0; j < blockRows; ++j, d += width_) {
                        // Each of the block's last four bytes holds one row, two bits per texel
                        // with the leftmost lowest: 0xE4 picks palette entries 0, 1, 2, 3.
                        const unsigned indices = block[4 + j];
                        d[0] = palette[indices & 3];
                        d[1] = palette[indices >> 2 & 3];
                        d[2] = palette[indices >> 4 & 3];
                        d[3] = palette[indices >> 6];
                    }
                } else {
                    // A rectangle 10 wide leaves 2 columns for its last block; writing all four
                    // would run past its right side.
                    const int blockColumns = r.width() - bx;
                    for (int j = 0; j < blockRows; ++j, d += width_)
                        for (int i = 0; i < blockColumns; ++i)
                            d[i] = palette[block[4 + j] >> (2 * i) & 3];
                }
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
            // memcpy allows unaligned source rows.
            case SourceFormat::B8G8R8A8: std::memcpy(&v, s + 4 * x, 4); break;
            case SourceFormat::B8G8R8X8:
                std::memcpy(&v, s + 4 * x, 4);
                v |= 0xFF000000u;
                break;
            case SourceFormat::B8G8R8: v = makeArgb(255, s[3 * x + 2], s[3 * x + 1], s[3 * x]); break;
            case SourceFormat::R5G6B5: v = expand565(readLe16(s + 2 * x)); break;
            case SourceFormat::X1R5G5B5: v = expand1555(readLe16(s + 2 * x), false); break;
            case SourceFormat::A1R5G5B5: v = expand1555(readLe16(s + 2 * x), true); break;
            // DXT1 has already returned above; the case only completes the switch.
            case SourceFormat::DXT1: break;
            }
            d[x] = encode(v);
        }
    }
    return D3D_OK;
}

} // namespace gfx
