#pragma once
// The shipped rows of the template tile-server table.
#include <array>

#include "terrakit/tiles/tile_catalog.h"

namespace terrakit {

// Clears every row, then fills one for each shipped server (port::kTileServerRows); the rows after
// them stay unused.
void fillTileServerRows(std::array<TileServer, kTileServerCount>& servers);

} // namespace terrakit
