/*
 * Answers point elevation queries from one replaceable source function, or from the engine's tiles
 * when none is set; waypoints try the user's own elevation files first.
 */
#include "terrakit/view/tile_elevation.h"

#include <utility>

#include "terrakit/terrain/dem_query.h"
#include "terrakit/terrain/elevation_tiles.h"

namespace terrakit {
namespace {

ElevationSource& elevationSource()
{
    // Built on first use, so setting a source during static initialisation works too.
    static ElevationSource source;
    return source;
}

} // namespace

void setElevationSource(ElevationSource source) { elevationSource() = std::move(source); }

double mapPointElevation(double lat, double lon, bool allowDownload)
{
    const ElevationSource& source = elevationSource();
    if (source)
        return source(lat, lon, allowDownload);
    return getTileElevation(elevationTileSet(), allowDownload, lat, lon);
}

double bufferedPointElevation(double lat, double lon)
{
    const ElevationSource& source = elevationSource();
    return source ? source(lat, lon, false) : getViewTileElevation(false, lat, lon);
}

double waypointElevationAt(double lat, double lon)
{
    const float own = demElevationAtLatLon(lat, lon);
    if (!isElevationSentinel(own))
        return own;
    const double tiles = mapPointElevation(lat, lon, true);
    // Every value at or below kElevationPending becomes -1, so a waypoint never stores a no-data
    // code as height.
    return tiles <= kElevationPending ? kNoPointElevation : tiles;
}

} // namespace terrakit
