#pragma once
// The ground the 3-D view shows at a window pixel: the ray from the camera's eye through the
// pixel's centre, met with the model's surface as the scene draws it.
//
// UI thread; reads the camera and the scene under sceneLock and the model grid under its lock.
#include <optional>

#include "terrakit/model/records.h"

namespace terrakit {

// The map point under window pixel (x, y) of the 3-D view, as screenToPoint gives one of the 2-D
// map: position, latitude and longitude on WGS-84 of the place the draped map shows there, with
// elevation -1, time -1, heart rate and cadence 255 and power -1. None where the pixel shows the
// sky, or no model is there.
std::optional<TrackPoint> groundUnderPixel(int x, int y);

} // namespace terrakit
