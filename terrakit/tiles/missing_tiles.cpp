// The tiles their servers do not have, kept in memory only, so that they are not asked for again
// in this run.
#include <unordered_set>

#include "terrakit/tiles/tile_store.h"
#include "terrakit/tiles/tile_store_files.h"

namespace terrakit {

EngineLock missingTilesLock;

namespace {

// Guarded by missingTilesLock.
std::unordered_set<tile_store::TileKey, tile_store::TileKeyHash> missingTiles;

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
