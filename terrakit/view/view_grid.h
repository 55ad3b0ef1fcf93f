#pragma once
// Where the tiles of a set fall: the tile holding a position, and the two view grids (UTM and
// degree/Web Mercator) computed before each frame from the view state.
namespace terrakit {

// Grid indices of the tile of tileSet that holds the position; easting and northing serve the
// UTM-gridded sets, lat and lon the others.
void latLonToTile(int tileSet, double& col, double easting, double northing, double lat, double lon, double& row);

void updateUtmViewGrid();
void updateLatLonViewGrid();

} // namespace terrakit
