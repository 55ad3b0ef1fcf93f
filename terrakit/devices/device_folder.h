#pragma once
// Track and waypoint files of a receiver that shows up as a removable volume: one file or one
// folder of GPX, TCX and FIT files read into a layer.
#include <cstdint>
#include <string>

#include "terrakit/model/records.h"

namespace terrakit {

// Age windows of ImportDeviceFolder, in seconds.
inline constexpr int64_t kDeviceWindowDay = 90'000;
inline constexpr int64_t kDeviceWindowTwoWeeks = 1'209'600;
// The progress a folder import ends with.
inline constexpr int kLastFolderProgress = 99;

// Whether path, links followed as far as it exists, lies under the volume root.
bool staysInsideVolume(const std::string& path, const std::string& volumeRoot);

// Reads folder/fileName into the layer: its tracks in time order among the layer's (dataKind 1)
// or its waypoints appended (dataKind 0). 0, or the reader's error code.
int importDeviceFile(const std::string& folder, const std::string& fileName, Layer& layer);

// Imports the TCX, FIT and GPX files of the folder: mode 0 every file, 1 those written within
// the last day, 2 within the last two weeks; fitWindow applies the day window to FIT files in
// mode 0 too. -1 when the folder holds none, else the files imported or skipped by age. Sets
// xferProgress as files are done, up to kLastFolderProgress: 100 tells the host that the files
// are where it reads them, which only the caller knows, once it has put the layer in place. With a
// volume root, a file that is a link leading out of that volume is not read (and not counted).
int ImportDeviceFolder(
    const std::string& folder, Layer& layer, int mode, bool fitWindow, const std::string& volumeRoot = {});

} // namespace terrakit
