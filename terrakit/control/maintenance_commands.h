#pragma once
// The maintenance commands behind the control's debug channel, by number. UI thread.
#include <cstdint>
#include <string>

namespace terrakit {

// Answers the metres of ground a pixel of the map spans along its scale bar (scaleBarMetresPerPixel).
inline constexpr int16_t kGroundMetresPerPixelCommand = 3100;
// Answers the length in metres of the file's track v1 (from 0) as it now stands, its points flagged
// deleted left out, without compacting the file (so that the undo of a deletion still has them);
// -1 for a file or track that is not there.
inline constexpr int16_t kTrackLengthCommand = 3101;

// 0 unless the command says -1; an unknown number does nothing.
double runMaintenanceCommand(int16_t command, const std::string& path, double v1, double v2);

// Reads the track log of a GPS logger on serial port `port` through GPSBabel into a new
// "minihomer-N.gpx" in the tracks folder and opens it, one file per track; -1 when nothing
// readable came out.
double importGpsLogger(double port);

// Checks every rider's GPX file of the race folder against its "vcp.gpx", "speedzones.gpx" and
// "route.kml", writing each rider's penalty report into the folder; -1 when a reference file
// cannot be read.
double checkSpeedZones(const std::string& folder);

} // namespace terrakit
