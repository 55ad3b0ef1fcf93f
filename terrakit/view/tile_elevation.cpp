#include "terrakit/view/tile_elevation.h"

#include <utility>

namespace terrakit {
namespace {

ElevationSource& elevationSource()
{
    static ElevationSource source;
    return source;
}

} // namespace

void setElevationSource(ElevationSource source) { elevationSource() = std::move(source); }

double getTileElevation(double lat, double lon, bool allowDownload)
{
    const ElevationSource& source = elevationSource();
    return source ? source(lat, lon, allowDownload) : kElevationVoid;
}

double getViewTileElevation(double lat, double lon) { return getTileElevation(lat, lon, false); }

} // namespace terrakit
