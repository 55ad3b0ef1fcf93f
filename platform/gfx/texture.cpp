/*
 * Builds chains of surfaces that halve in size and refills the smaller ones from the largest. The
 * level count and the chain's construction halve sizes the same way, so a full chain ends at 1 x
 * 1. Calls that name a level check the index first, then leave the work to that level's surface.
 */
#include "platform/gfx/texture.h"

#include <algorithm>

namespace gfx {

// Each side rounds down and stays at 1 once there, so the longer side decides: 8 x 3 goes to 4 x
// 1, 2 x 1 and 1 x 1, four levels.
int fullMipCount(int width, int height)
{
    int levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++levels;
    }
    return levels;
}

std::shared_ptr<Texture> Texture::create(int width, int height, int levels, uint32_t usage, Format format, Pool pool)
{
    if (width <= 0 || height <= 0 || levels < 0 || !isColorFormat(format))
        return nullptr;
    int full = fullMipCount(width, height);
    int count = levels == 0 ? full : std::min(levels, full);
    auto texture = std::shared_ptr<Texture>(new Texture());
    for (int i = 0; i < count; ++i) {
        auto level = Surface::create(width, height, format, pool, usage);
        if (!level)
            return nullptr;
        texture->levels_.push_back(std::move(level));
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return texture;
}

SurfacePtr Texture::surfaceLevel(int level) const
{
    if (level < 0 || level >= levelCount())
        return nullptr;
    return levels_[level];
}

HResult Texture::lockRect(int level, LockedRect& out, const Rect* rect, uint32_t flags)
{
    if (level < 0 || level >= levelCount())
        return D3DERR_INVALIDCALL;
    return levels_[level]->lockRect(out, rect, flags);
}

HResult Texture::unlockRect(int level)
{
    if (level < 0 || level >= levelCount())
        return D3DERR_INVALIDCALL;
    return levels_[level]->unlockRect();
}

void Texture::generateMipLevels()
{
    // Ascending order matters: each level is averaged from the one just refilled, not from level
    // 0.
    for (int i = 1; i < levelCount(); ++i) {
        const Surface& src = *levels_[i - 1];
        Surface& dst = *levels_[i];
        uint32_t fill = src.alphaFill();
        for (int y = 0; y < dst.height(); ++y) {
            // The clamp acts only on a source side of 1, whose single row counts twice. An odd
            // longer side loses its last row: 5 rows make 2, from rows 0 to 3.
            int y0 = std::min(2 * y, src.height() - 1), y1 = std::min(2 * y + 1, src.height() - 1);
            for (int x = 0; x < dst.width(); ++x) {
                int x0 = std::min(2 * x, src.width() - 1), x1 = std::min(2 * x + 1, src.width() - 1);
                uint32_t p[4] = {
                    src.row(y0)[x0] | fill, src.row(y0)[x1] | fill, src.row(y1)[x0] | fill, src.row(y1)[x1] | fill};
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    unsigned sum = 0;
                    for (uint32_t v : p)
                        sum += (v >> shift) & 0xFF;
                    // Adding 2 rounds to nearest: 255, 255, 0 and 0 sum to 510 and give 128.
                    out |= ((sum + 2) / 4) << shift;
                }
                dst.row(y)[x] = dst.encode(out);
            }
        }
    }
}

} // namespace gfx
