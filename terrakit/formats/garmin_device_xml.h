#pragma once
// The device description "GarminDevice.xml" of a receiver mounted as a drive: in which folders
// the device keeps the files it produces and the files it accepts, and which kind of file.
#include <optional>
#include <string>
#include <string_view>

#include "terrakit/model/file_results.h"

namespace terrakit {

enum DeviceFileKind : int { kDeviceFileUnknown = -1, kDeviceFileGpx = 0, kDeviceFileTcx = 1, kDeviceFileFit = 2 };

struct DeviceFolders {
    std::string toDevice;   // files sent to the device
    std::string fromDevice; // files the device produces
    std::string both;       // files in both directions
    int kind = kDeviceFileUnknown;
};

// Reads the description at path into folders, changing only what the file names, so earlier
// values survive a file without folders. Folders are relative to the volume root, with "/" as
// separator; a folder that is absolute or climbs out with ".." is ignored. kOk, or kFailed when
// the file cannot be opened or read.
int readGarminDeviceXML(const std::string& path, DeviceFolders& folders);
// The same for a description already in memory, named by path in log lines.
int readGarminDeviceText(std::string_view text, const std::string& path, DeviceFolders& folders);

// The folder text with "/" for every backslash, or nullopt when it is absolute (a leading
// separator or a drive letter) or has a ".." part.
std::optional<std::string> relativeDeviceFolder(std::string_view folder);

// Where a folder of the description lies on the mounted volume: root joined with the folder,
// symbolic links resolved as far as the path exists. nullopt when the folder is refused by
// relativeDeviceFolder or leads outside root.
std::optional<std::string> deviceFolderUnder(const std::string& root, std::string_view folder);

} // namespace terrakit
