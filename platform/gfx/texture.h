#pragma once
// Textures: a chain of surface levels, each half the size of the one before (at least 1 x 1).
#include <memory>
#include <vector>

#include "platform/gfx/surface.h"

namespace gfx {

class Texture {
public:
    // levels 0 makes the full chain down to 1 x 1. Null when memory cannot be had.
    static std::shared_ptr<Texture> create(int width, int height, int levels, uint32_t usage, Format format, Pool pool);

    int width() const { return levels_[0]->width(); }
    int height() const { return levels_[0]->height(); }
    Format format() const { return levels_[0]->format(); }
    Pool pool() const { return levels_[0]->pool(); }
    uint32_t usage() const { return levels_[0]->usage(); }
    int levelCount() const { return static_cast<int>(levels_.size()); }

    // Null for a level that does not exist.
    SurfacePtr surfaceLevel(int level) const;
    // The same level borrowed for as long as the texture lives, without sharing it (the draw
    // paths that look a level up for every quad or triangle).
    const Surface* levelSurface(int level) const
    {
        return level >= 0 && level < levelCount() ? levels_[static_cast<size_t>(level)].get() : nullptr;
    }
    HResult lockRect(int level, LockedRect& out, const Rect* rect = nullptr, uint32_t flags = LockNone);
    HResult unlockRect(int level);

    // Refills levels 1.. from level 0 with a 2 x 2 box filter (alpha included).
    void generateMipLevels();

private:
    std::vector<SurfacePtr> levels_;
};

using TexturePtr = std::shared_ptr<Texture>;

// Number of levels of a full chain for the given size.
int fullMipCount(int width, int height);

} // namespace gfx
