#pragma once
// Whether a tile set the map may be on still exists: a custom WMS server's six steps exist while a
// listed server holds its number. A map left on a removed server's set would go on showing (and
// asking for) the tiles of a server the user no longer has, under another set's name.
#include <cstdint>

namespace mapwright {

// Whether `id` is a step of a custom WMS server that no listed server holds.
bool IsRemovedWmsTileSet(int32_t id);

// The set a map on a removed server's set goes to: the one a fresh start shows.
int32_t TileSetInPlaceOfRemoved();

// `id`, or the set in its place when its server was removed.
int32_t ExistingTileSet(int32_t id);

} // namespace mapwright
