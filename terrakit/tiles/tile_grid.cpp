/*
 * Maps a point to the column and row of its tile. The kind of set picks the grid: degree steps
 * from an anchor, Web Mercator squares from the top left, or UTM metres.
 */
#include "terrakit/tiles/tile_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "terrakit/tiles/tile_catalog.h"

namespace terrakit {
namespace {

// A degree grid anchored at (west, north-or-south origin): the column and row holding a point.
void anchoredTile(double d, double lon, double lat, double westOrigin, double latOrigin, double& col, double& row)
{
    // Adding the origin back makes columns count from 0 degrees: longitude -100.3 with origin -180
    // and d 0.5 gives step 159, edge -100.5, column -201.
    col = (std::floor((lon - westOrigin) / d) * d + westOrigin) / d;
    row = (std::floor((lat - latOrigin) / d) * d + latOrigin) / d;
}

} // namespace

double mercatorY(double lat)
{
    double phi = lat * M_PI / 180.0;
    return std::log(std::tan(phi) + 1.0 / std::cos(phi)) * 180.0 / M_PI;
}

bool isUsElevationTileSet(int id) { return id >= 69 && id <= 71; }

void latLonToTile(int tileSet, double& col, double easting, double northing, double lat, double lon, double& row)
{
    const TileSetInfo& info = tileSetCatalog[static_cast<size_t>(isTileSetId(tileSet) ? tileSet : kNoMapTileSet)];
    double d = info.tileDegrees;
    if (isUsElevationTileSet(tileSet)) {
        anchoredTile(d, lon, lat, -125, 50, col, row);
        return;
    }
    if (isTemplateTileSet(tileSet) && !isElevationTileSet(tileSet)) {
        col = std::floor((lon + 180) / d);
        row = std::floor((180 - mercatorY(lat)) / d);
    } else if (isElevationTileSet(tileSet) || isGeographicTileSet(tileSet)) {
        anchoredTile(d, lon, lat, -180, 90, col, row);
    } else {
        int64_t e = static_cast<int64_t>(easting);
        int64_t n = static_cast<int64_t>(northing);
        int64_t t = std::max<int32_t>(info.tileMetres, 1);
        col = static_cast<double>((e - e % t) / t);
        // With 200 m tiles the added 200 raises the row by one: northing 4000150 gives 20001
        // before rowOffset.
        row = std::floor(static_cast<double>(n - n % t + 200) / static_cast<double>(t) + info.rowOffset);
    }
    // The UTM division above rounds toward zero, so easting -100 with 200 m tiles gives column 0
    // and needs this step to reach -1.
    if (easting < 0 && !isElevationTileSet(tileSet))
        col -= 1;
}

} // namespace terrakit
