#pragma once
// Overwrites the elevations of a loaded file's track points and waypoints from the elevation
// model: the local DEM files, or the downloaded terrain tiles when those are forced.
#include <atomic>
#include <string>

namespace terrakit {

// Set by the host to stop a running assignment at its next point; cleared when one starts.
extern std::atomic<bool> assignElevationCancel;

// 0; -1 for an unknown path, a cancel, a file closed while the host ran its messages or missing
// waypoint elevations; -2 when track-point elevations stayed missing.
int assignElevations(const std::string& path, int mode, bool coarseTiles);

} // namespace terrakit
