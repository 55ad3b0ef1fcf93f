#pragma once
// The left press of the point mode on user maps: the two clicks of a calibration (first the
// picture's pixel, then the ground under it with the picture hidden), and picking one of a shown
// map's calibration points, or its centre to move all three, for dragging.
// UI thread, under sceneLock.
#include <limits>

#include "terrakit/model/records.h"

namespace terrakit {

struct UserMap;

// True when the press belongs to a running calibration: it has been handled (or refused with the
// host's message box) and the press goes no further.
bool pressCalibration(const TrackPoint& p);

struct UserMapHandlePick {
    UserMap* map = nullptr;
    int calibrationPoint = -1; // 0-2, or -1 for the picture's centre (all three points move)
    double distance = std::numeric_limits<double>::infinity();
};
// A calibration point or centre is grabbed at five times the point tolerance: its handle is small
// against the picture it moves, and nothing else lies under it that the user could mean.
inline constexpr double kUserMapHandleReach = 5;
// The nearest calibration point or centre of the shown maps, by plain map distance.
UserMapHandlePick nearestUserMapHandle(double lat, double lon);
// Makes the handle the selection: one calibration point, or the map's three for its centre.
void selectUserMapHandle(const UserMapHandlePick& pick);

} // namespace terrakit
