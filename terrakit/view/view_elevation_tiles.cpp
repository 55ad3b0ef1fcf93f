// The elevation tiles of the view, asked for after each full rebuild of the map so that
// elevation queries and the relief find them.
#include "terrakit/terrain/elevation_tiles.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/screen_mapping.h"

namespace terrakit {

int RequestViewElevationTiles()
{
    computeViewLatLonBounds();
    ElevationViewBox box;
    box.north = viewBounds.viewNorthLat;
    box.south = viewBounds.viewSouthLat;
    box.west = viewBounds.viewWestLon;
    box.east = viewBounds.viewEastLon;
    const int width = windowWidth();
    box.degreesPerPixel = width > 0 ? (box.east - box.west) / width : 0;
    return requestViewElevationTiles(box);
}

} // namespace terrakit
