#pragma once
// GPX 1.0 and 1.1 files as layers: metadata, waypoints, tracks with their segments, routes, the
// Garmin track and track-point extensions, the gpx_style line and the program's own layer
// extensions. Registered with the layer store for ".gpx".
#include <cstddef>
#include <string>
#include <string_view>

#include "terrakit/model/records.h"

namespace terrakit {

// How the long segments of a track are read side by side: cut at their points into pieces of
// about pieceBytes, when the segment has at least minSegmentBytes, on threads (0: one per CPU
// this thread may use, at most eight). A pieceBytes of 0 reads everything on one thread. The
// layer is the same either way.
struct GpxPieces {
    size_t pieceBytes = 256u << 10;
    size_t minSegmentBytes = 1u << 20;
    size_t threads = 0;
};

// Fills a freshly constructed layer from a GPX file; kOk, or kFailed when the file cannot be
// opened or read or holds a tag whose attributes cannot be parsed.
int readTrack_GPX(const std::string& path, Layer& layer);
int readGpxFile(const std::string& path, Layer& layer, const GpxPieces& pieces);
// The same for a document already in memory; path becomes the layer's path.
int readGpxDocument(std::string_view document, const std::string& path, Layer& layer);
int readGpxDocument(std::string_view document, const std::string& path, Layer& layer, const GpxPieces& pieces);

// DisplayColor names of the Garmin extension as colour values (red + 256 green + 65536 blue);
// red for any other name.
int32_t colorFromDisplayName(std::string_view name);

#ifdef MW_TEST_HOOKS
namespace test_hooks {
// How many track segments have been read in pieces since the process started.
size_t gpxSegmentsReadInPieces();
// How many runs of waypoints have been read in pieces since the process started.
size_t gpxWaypointRunsReadInPieces();
} // namespace test_hooks
#endif

} // namespace terrakit
