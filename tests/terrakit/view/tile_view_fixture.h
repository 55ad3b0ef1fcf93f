#pragma once
// A UTM view of a tile set at its own scale, centred on a position, with a decoded tile in the
// texture pool for every cell the window shows (and a margin), so that Paint draws the tiles
// without a download. The caller has started the tile pool.
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "platform/gfx/types.h"
#include "platform/imaging/image.h"

#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/tile_pass.h"
#include "terrakit/view/view_grid.h"
#include "terrakit/view/view_state.h"

namespace terrakit::testing {

// tile(column, row) draws each tile's picture, tileSide pixels square.
inline void showTiles(int16_t tileSet, int zone, double easting, double northing, gfx::Point window, int tileSide,
    const std::function<imaging::Image(int column, int row)>& tile)
{
    view.TileSet = tileSet;
    view.UTMzone = zone;
    view.UTMzoom = tileSetCatalog[tileSet].metresPerPixel;
    view.UTMposX = easting;
    view.UTMposY = northing;
    selectTileLevel(false);
    ASSERT_EQ(view.zoomRatio, 1.0);
    view.width = window.x;
    view.height = window.y;
    updateUtmViewGrid();
    const int firstColumn = static_cast<int>(std::floor(viewGrid.firstTileCol));
    const int firstRow = static_cast<int>(std::floor(viewGrid.firstTileRow));
    for (int row = firstRow + 1; row >= firstRow - window.y / tileSide - 2; --row)
        for (int column = firstColumn - 1; column <= firstColumn + window.x / tileSide + 2; ++column) {
            std::vector<uint8_t> png;
            ASSERT_TRUE(imaging::encodeImage(tile(column, row), imaging::FileFormat::Png, png));
            const int slot = allocPoolSlot(tileSet, column, row, static_cast<uint8_t>(zone));
            ASSERT_GE(slot, 0);
            ASSERT_EQ(decodeTile(png.data(), png.size(), slot, column, row, tileSet, static_cast<uint8_t>(zone)), 0);
        }
}

} // namespace terrakit::testing
