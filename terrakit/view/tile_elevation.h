#pragma once
// The elevation under a map point as the elevation tiles give it, for the readouts and the
// points drawn by hand. Values of -9000 and below are no data: -32765 while the tile is on its
// way, -32766 over the sea.
#include <functional>

namespace terrakit {

inline constexpr double kElevationDownloading = -32765;
inline constexpr double kElevationVoid = -32766;

// From the elevation tile set; allowDownload lets a missing tile be fetched.
double getTileElevation(double lat, double lon, bool allowDownload);
// From the elevation tiles already in the view, never fetching.
double getViewTileElevation(double lat, double lon);

// The elevation tiles are read through this source; without one every point is void (the tile
// store for elevations is not there yet). Tests put their own in; null puts the default back.
using ElevationSource = std::function<double(double lat, double lon, bool allowDownload)>;
void setElevationSource(ElevationSource source);

} // namespace terrakit
