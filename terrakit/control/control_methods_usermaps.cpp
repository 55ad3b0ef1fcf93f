// The user-map methods of the host's user-map window: adding, showing, calibrating, resetting,
// removing a map, and setting its calibration points one by one.
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/event_firing.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/selection.h"
#include "terrakit/view/master.h"
#include "terrakit/view/mouse_modes.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/status_message.h"
#include "terrakit/view/user_maps.h"

namespace terrakit {
namespace {

// Values of m_addUserMap's newMap argument. For a map already in the library, any value outside
// this list only updates its enabled state and alpha.
enum UserMapCommand : int16_t {
    kUserMapAdd = 1,
    kUserMapShow = 2,
    kUserMapCalibrate = 3,
    kUserMapReset = 4,
    kUserMapRemove = 5,
    kUserMapCancel = 6,
};
constexpr uint32_t kCalibrationPromptMs = 10000;
constexpr uint32_t kCalibrationCancelledMs = 5000;

void showUserMap(const UserMap& map)
{
    // Twice: the first zoom changes the tile level, which moves the corners' pixels.
    for (int pass = 0; pass < 2; ++pass) {
        zoomToBounds(true, map.topLeft.lon, map.bottomRight.lon, map.bottomRight.lat, map.topLeft.lat);
        Paint(1);
    }
    // Reported once, after the second pass, so the host gets the final scale and not the one in
    // between.
    reportViewScale();
}

// Puts the calibration state in place under sceneLock, then releases the lock before the mode
// switch, the prompts and the repaint. The state holds the address of the map's entry, not a copy.
void startCalibration(UserMap& map, int16_t pointNumber)
{
    {
        EngineGuard lock(sceneLock);
        selection.numSelected = 0;
        calibration.calibrationUserMap = &map;
        map.enabled = 1;
        setNewMapCorners(map);
        calibration.calibrationPointIndex = pointNumber;
        calibration.calibrating = 1;
        calibration.calibrationClickPending = 1;
    }
    selectMouseMode(kPointSelectMode);
    FireUpdateStatusBar("Select calibration point on user map.");
    showStatusMessage("Select calibration point on user map.", kCalibrationPromptMs);
    Paint(0);
}

// Point n has its ground position in calPoints[n] and its image pixel in calPoints[n + 3]. The
// reset pairs the top left corner with pixel (0, 0) and the bottom right with (width, height): for
// an 800 by 600 image, calPoints[4] becomes (800, 600). The third pair's pixel is set to (-1, -1),
// outside the image.
void resetCalibration(UserMap& map)
{
    {
        EngineGuard lock(sceneLock);
        selection.numSelected = 0;
        // Runs before the corners are copied below, so that points 0 and 1 take the corners it
        // leaves.
        setNewMapCorners(map);
        map.calPoints[0] = map.topLeft;
        map.calPoints[1] = map.bottomRight;
        map.calPoints[3].easting = map.calPoints[3].northing = 0;
        map.calPoints[4].easting = map.width;
        map.calPoints[4].northing = map.height;
        map.calPoints[5].easting = map.calPoints[5].northing = -1;
    }
    sendCalibrationPoints(&map);
}

// Ends only the click handling: the corners and the enabled state that startCalibration gave the
// map are not put back here.
void cancelCalibration()
{
    {
        EngineGuard lock(sceneLock);
        calibration.calibrating = 0;
        calibration.calibrationClickPending = 0;
    }
    selectMouseMode(kPanMode);
    showStatusMessage("Calibration canceled.", kCalibrationCancelledMs);
    Paint(0);
}

} // namespace

// Returns -2 when the map to add is already known, -1 when any other command names an unknown map,
// and 0 otherwise. Show, calibrate, reset and remove return from the switch, so enabled and alpha
// count only for add, cancel and unlisted commands.
int16_t CTerrakitCtrl::m_addUserMap(
    const char* filename, int16_t alpha, int16_t enabled, int16_t /*drawOrder*/, int16_t newMap)
{
    const std::string path = filename ? filename : "";
    UserMap* map = findUserMap(path);
    if (newMap == kUserMapAdd) {
        if (map) {
            hostMessageBox("Image has already been added to the user map library.", MB_ICONERROR);
            return -2;
        }
        EngineGuard lock(sceneLock);
        map = &addUserMapEntry(path);
    } else if (!map) {
        return -1;
    } else {
        switch (newMap) {
        case kUserMapShow: showUserMap(*map); return 0;
        // For this command the alpha argument carries the number of the point to calibrate.
        case kUserMapCalibrate: startCalibration(*map, alpha); return 0;
        case kUserMapReset: resetCalibration(*map); return 0;
        case kUserMapRemove: {
            EngineGuard lock(sceneLock);
            selection.numSelected = 0;
            removeUserMapEntry(path);
            return 0;
        }
        case kUserMapCancel: cancelCalibration(); break;
        default: break;
        }
    }
    EngineGuard lock(sceneLock);
    map->enabled = enabled != 0;
    // The cast keeps the low eight bits, so 0 to 255 pass unchanged.
    map->alpha = static_cast<uint8_t>(alpha);
    return 0;
}

// Stores one ground and pixel pair and refits the map's transform at once, returning the fit's
// result. pointNumber runs from 0 to 2: point 1 writes its ground position to calPoints[1] and its
// pixel to calPoints[4], the layout resetCalibration uses.
int16_t CTerrakitCtrl::m_setCalibrationPoint(
    const char* filename, int16_t imagex, int16_t imagey, double lat, double lon, int16_t pointNumber)
{
    EngineGuard lock(sceneLock);
    UserMap* map = findUserMap(filename ? filename : "");
    if (!map || pointNumber < 0 || pointNumber > 2)
        return -1;
    TrackPoint& ground = map->calPoints[static_cast<size_t>(pointNumber)];
    ground.lat = lat;
    ground.lon = lon;
    int zone = 0;
    // Northing is passed before easting. The zone goes through an int because the point stores it
    // in a single byte.
    latLongToUTM(kWgs84Ellipsoid, lat, lon, ground.northing, ground.easting, zone);
    ground.zone = static_cast<uint8_t>(zone);
    TrackPoint& image = map->calPoints[static_cast<size_t>(pointNumber) + 3];
    image.easting = imagex;
    image.northing = imagey;
    return static_cast<int16_t>(fitUserMapTransform(*map));
}

} // namespace terrakit
