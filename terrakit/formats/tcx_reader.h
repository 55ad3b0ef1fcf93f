#pragma once
// Training Center files (TCX version 2, also saved as ".crs"): activities and courses as tracks
// with times, heart rate, cadence and power; course points outside any course as waypoints. The
// writer saves a layer back as activities or as courses. Registered for ".crs" and ".tcx".
#include <string>
#include <string_view>

#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

namespace terrakit {

// kOk, or kFailed when the file cannot be opened or read.
int readTrack_CRS(const std::string& path, Layer& layer);
// The same for a document in memory; path becomes the layer's path.
int readCrsDocument(std::string_view document, const std::string& path, Layer& layer);

// Courses when course is set or the path ends in "s"; activities otherwise. kOk, or kFailed
// when the file cannot be created or written.
int writeTrack_TCX(const std::string& path, bool course, const Layer& layer);

} // namespace terrakit
