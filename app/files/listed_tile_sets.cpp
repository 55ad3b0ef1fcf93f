/*
 * Checks a tile set id against the listed WMS servers and swaps one whose server is gone for the
 * declared default of CurrentTileSet; other ids pass through unchanged.
 */
#include "app/files/listed_tile_sets.h"

#include <algorithm>

#include "app/files/tile_set_ids.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"

namespace mapwright {

bool IsRemovedWmsTileSet(int32_t id)
{
    if (id < kFirstWmsTileSet || id >= kLastWmsTileSet)
        return false;
    // Capped by the list's size, so a larger count cannot read past its end.
    const int count = std::min<int>(WmsServerCount, static_cast<int>(WmsServers.size()));
    for (int i = 0; i < count; ++i)
        if (WmsServers[static_cast<size_t>(i)].InternalNum == WmsServerNumberOf(id))
            return false;
    return true;
}

int32_t TileSetInPlaceOfRemoved() { return static_cast<int32_t>(DeclaredSetting(&CurrentTileSet).numberDefault); }

int32_t ExistingTileSet(int32_t id) { return IsRemovedWmsTileSet(id) ? TileSetInPlaceOfRemoved() : id; }

} // namespace mapwright
