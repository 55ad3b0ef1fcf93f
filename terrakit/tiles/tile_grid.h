#pragma once
// Which tile of a set holds a point: the degree grids (anchored at the antimeridian and the pole,
// or at the US elevation grid's corner), the Web Mercator grid of the template sets and the UTM
// grid.
namespace terrakit {

// Web Mercator y of a latitude, in degrees of the projected square.
double mercatorY(double lat);

bool isUsElevationTileSet(int id);

// Column and row of the tile of tileSet that holds the point, given both as UTM (easting,
// northing) and as latitude and longitude.
void latLonToTile(int tileSet, double& col, double easting, double northing, double lat, double lon, double& row);

} // namespace terrakit
