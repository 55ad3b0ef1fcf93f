#pragma once
// Map tiles whose fetch failed for good: out of tries, or answered with something that is no
// picture at all. The map shows such a tile as failed instead of asking for it again with each
// frame, until the server shows that it works again (one of its tiles is kept) or the user
// switches downloading on. Why the first of them failed is said once on the map.
#include <cstdint>
#include <optional>

#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/tile_requests.h"

namespace terrakit {

// Notes the request's tile as given up; the first one since the marks were last forgotten also
// leaves its failure to be said.
void markTileGivenUp(const TileRequest& request, const TileFailure& failure);
bool isTileGivenUp(int32_t tileSet, int32_t x, int32_t y, uint8_t zone);
// Every tile may be asked for again, and a new failure said again.
void forgetGivenUpTiles();

// Tick (ms) when a tile was last given up: the map shows it as failed from the next frame.
uint64_t lastTileGivenUp();
// The failure still to be said, taken by the one who says it.
std::optional<TileFailure> takeGivenUpFailure();

} // namespace terrakit
