#pragma once
// The tables of the batch trip analysis: "statout.csv" with a row per trip and
// "triproutes.csv" with each trip's itinerary.
#include <string>
#include <vector>

#include "terrakit/analysis/trip_analysis.h"

namespace terrakit {

// Writes text to an open file; nothing when the file is not open.
void writeLine(port::SafeFileWriter* file, const std::string& text);

// Both tables of the trips just analysed.
void writeTripTables(const TripOutputs& out, const TripPolygons& polygons, const std::vector<Layer>& recordings);

} // namespace terrakit
