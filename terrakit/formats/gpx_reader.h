#pragma once
// GPX 1.0 and 1.1 files as layers: metadata, waypoints, tracks with their segments, routes, the
// Garmin track and track-point extensions, the gpx_style line and the program's own layer
// extensions. Registered with the layer store for ".gpx".
#include <string>
#include <string_view>

#include "terrakit/model/records.h"

namespace terrakit {

// Fills a freshly constructed layer from a GPX file; kOk, or kFailed when the file cannot be
// opened or read or holds a tag whose attributes cannot be parsed.
int readTrack_GPX(const std::string& path, Layer& layer);
// The same for a document already in memory; path becomes the layer's path.
int readGpxDocument(std::string_view document, const std::string& path, Layer& layer);

// DisplayColor names of the Garmin extension as colour values (red + 256 green + 65536 blue);
// red for any other name.
int32_t colorFromDisplayName(std::string_view name);

} // namespace terrakit
