#pragma once
// The elevation under a map point as the elevation tiles give it, for the readouts and the
// points drawn by hand. Values of -9000 and below are no data: kElevationPending while the tile
// is on its way, kElevationVoid over the sea.
#include <functional>

#include "terrakit/terrain/dem_file.h"

namespace terrakit {

inline constexpr double kElevationDownloading = kElevationPending;

// From the view's elevation tile set; allowDownload lets a missing tile be fetched.
double mapPointElevation(double lat, double lon, bool allowDownload);
// From the elevation tiles already in buffers, never fetching.
double bufferedPointElevation(double lat, double lon);

// A point's elevation as a waypoint takes it: the user's own elevation files where they reach,
// else the view's elevation tiles (a missing one is asked for); -1, no elevation, when neither
// has a height yet.
inline constexpr double kNoPointElevation = -1;
double waypointElevationAt(double lat, double lon);

// The elevation tiles are read through this source; null puts back the engine's tiles. Tests put
// their own in.
using ElevationSource = std::function<double(double lat, double lon, bool allowDownload)>;
void setElevationSource(ElevationSource source);

} // namespace terrakit
