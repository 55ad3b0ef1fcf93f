/*
 * Copies one calibration point into the table of user maps, matching entries by an exact
 * comparison of file names.
 */
#include "app/mapsources/user_map_calibration.h"

#include "app/shell/app_records.h"

namespace mapwright {
namespace {

constexpr int16_t kCalibrationPoints = 3;

} // namespace

void StoreCalibrationPoint(
    const std::string& fileName, int16_t point, int16_t imageX, int16_t imageY, double lat, double lon)
{
    // Checked before the scan because point indexes the Points of a record directly.
    if (point < 0 || point >= kCalibrationPoints)
        return;
    for (int n = 0; n < UserMapCount; ++n) {
        UserMapRecord& map = UserMaps[static_cast<size_t>(n)];
        if (map.FileName != fileName)
            continue;
        CalibrationPoint& p = map.Points[point];
        p.ImageX = imageX;
        p.ImageY = imageY;
        p.Lat = lat;
        p.Lon = lon;
    }
}

} // namespace mapwright
