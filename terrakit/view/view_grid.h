#pragma once
// Where the tiles of a set fall: the tile holding a position (from the tile grid), and the two
// view grids (UTM and degree/Web Mercator) computed before each frame from the view state.
#include "terrakit/tiles/tile_grid.h"

namespace terrakit {

void updateUtmViewGrid();
void updateLatLonViewGrid();

} // namespace terrakit
