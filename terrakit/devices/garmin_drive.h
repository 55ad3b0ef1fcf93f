#pragma once
// A Garmin receiver mounted as a removable volume: what the transfers fall back on when no
// receiver answers on a serial port or USB.
//
// Every folder directly inside a mount root is one volume. Folders the volume's files name are
// joined under the volume root, their parts matched without regard to case (the units write
// "Garmin", hosts may show "GARMIN"); a name that would lead out of the volume is refused.
#include <functional>
#include <string>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// The mount roots; by default /media/$USER and /run/media/$USER.
void setRemovableMountRoots(std::vector<std::string> roots);
std::vector<std::string> removableMountRoots();
// The volumes under the roots, in root order and by name within a root.
std::vector<std::string> removableVolumes();

// What a volume's device description says: folders relative to its root ("Garmin\NewFiles").
struct GarminDeviceFolders {
    std::string toDevice;
    std::string fromDevice;
    std::string both;
    int fileKind = -1;
};
// How a description is read; the default is readGarminDeviceXML. Tests put their own here.
using GarminDeviceReader = std::function<int(const std::string& path, GarminDeviceFolders& folders)>;
void setGarminDeviceReader(GarminDeviceReader reader);

// relative (parts split at "\" or "/") under root, each part matched to an existing entry
// without regard to case. Empty when relative is absolute, has a ".." part, or leads (symlinks
// followed) out of root.
std::string volumePath(const std::string& root, const std::string& relative);

// Finds a Garmin volume and imports its files into the layer. 0 when some folder gave files;
// -1 otherwise, after a warning when a volume was seen.
int FindGarminDrive(Layer& layer);
// Writes a private copy of the layer's tracks (as a route with asRoute) or waypoints as a GPX
// file into the input folder of a Garmin volume. The GPX writer's result, -1 when no volume has
// an input folder (with a warning when a volume was seen), or kGarminDriveUploadDeclined when the
// user, told what of the tracks the file cannot keep, answered No.
inline constexpr int kGarminDriveUploadDeclined = -2;
int WriteGarminDrive(const Layer& layer, bool asRoute);

} // namespace terrakit
