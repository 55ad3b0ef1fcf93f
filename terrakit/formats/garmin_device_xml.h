#pragma once
// The device description "GarminDevice.xml" of a Garmin receiver mounted as a volume: the folders,
// relative to the volume root, where the unit keeps the files it produces and those it accepts.
#include <string>

namespace terrakit {

// Fills the folders the description names (with backslashes between their parts) and the file
// kind (0 GPX, 1 TCX, 2 FIT); outputs the file does not name keep their values. 0, or -1 when
// the file cannot be opened or read.
int readGarminDeviceXML(
    const std::string& path, std::string& toDevice, std::string& fromDevice, std::string& both, int& fileKind);

} // namespace terrakit
