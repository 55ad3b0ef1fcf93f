#pragma once
// The shipped rows of the template tile-server table.
#include <array>

#include "terrakit/tiles/tile_catalog.h"

namespace terrakit {

// Clears every row, then fills rows 0-18; row 19 stays unused.
void fillTileServerRows(std::array<TileServer, kTileServerCount>& servers);

} // namespace terrakit
