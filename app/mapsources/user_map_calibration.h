#pragma once
// What the control tells of a user map's calibration, kept in the user-map library.
#include <cstdint>
#include <string>

namespace mapwright {

// Writes point `point` (0 to 2) into every user map of that file; other points are ignored.
void StoreCalibrationPoint(
    const std::string& fileName, int16_t point, int16_t imageX, int16_t imageY, double lat, double lon);

} // namespace mapwright
