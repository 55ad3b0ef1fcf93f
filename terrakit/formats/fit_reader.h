#pragma once
// FIT activity files as layers: record messages with a position become track points with time,
// elevation, heart rate, cadence, power and temperature; a start after a "stop all" event begins
// a new track. Registered with the layer store for ".fit"; FIT files are read only.
#include <string>
#include <string_view>

#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

namespace terrakit {

// kOk (also for a file cut short, which keeps the points decoded); kFailed when the file cannot
// be opened or read, its CRC is wrong, its protocol version is 2 or later or it is not FIT.
int ReadFitFile(const std::string& path, Layer& layer);
// The same for file bytes already in memory; path becomes the layer's path.
int readFitBytes(std::string_view bytes, const std::string& path, Layer& layer);

} // namespace terrakit
