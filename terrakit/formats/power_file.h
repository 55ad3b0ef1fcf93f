#pragma once
// The comma-separated export of a cycling power meter: a header line, then one sample a line
// (elapsed minutes, a column not used, speed, watts, distance, cadence, heart rate), each read
// into a TrackPoint for the step that matches samples to a layer's points by time.
#include <string>
#include <string_view>

#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

namespace terrakit {

// Fills the list with one zero-filled point a sample: ele = seconds from the start, easting =
// speed, northing = distance, power (-1 when the line has none), cad (255 when none), hr (0 when
// none). A line that stops early keeps the minutes, speed and distance of the line before.
// kOk, or kFailed when the file cannot be opened.
int readPowerFile(PointList& list, const std::string& path);
// The same for text in memory.
int readPowerText(PointList& list, std::string_view text);

} // namespace terrakit
