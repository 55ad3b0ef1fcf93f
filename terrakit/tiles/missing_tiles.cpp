// The tiles their servers do not have, kept in memory only, so that they are not asked for again
// in this run.
#include <unordered_set>

#include "terrakit/tiles/tile_store.h"

namespace terrakit {

EngineLock missingTilesLock;

namespace {

struct MissingTile {
    int32_t x;
    int32_t y;
    int32_t tileSet;
    uint8_t zone;
    bool operator==(const MissingTile&) const = default;
};

struct MissingTileHash {
    size_t operator()(const MissingTile& tile) const
    {
        uint64_t h = uint64_t(uint32_t(tile.x)) * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t(uint32_t(tile.y)) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2));
        h ^= (uint64_t(uint32_t(tile.tileSet)) << 8 | tile.zone) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Guarded by missingTilesLock.
std::unordered_set<MissingTile, MissingTileHash> missingTiles;

} // namespace

void markTileMissing(int32_t x, int32_t y, int32_t tileSet, uint8_t zone)
{
    EngineGuard lock(missingTilesLock);
    missingTiles.insert({x, y, tileSet, zone});
}

bool isTileMissing(int32_t x, int32_t y, int32_t tileSet, uint8_t zone)
{
    EngineGuard lock(missingTilesLock);
    return missingTiles.contains({x, y, tileSet, zone});
}

} // namespace terrakit
