#pragma once
// A Garmin receiver mounted as a removable volume: what the transfers fall back on when no
// receiver answers on a serial port or USB.
#include "terrakit/model/records.h"

namespace terrakit {

// Finds a Garmin volume and imports its files into the layer. 0 when some folder gave files.
int FindGarminDrive(Layer& layer);
// Writes the layer's tracks (as a route with asRoute) or waypoints as a GPX file into the input
// folder of a Garmin volume. The GPX writer's result, or -1 when no volume has an input folder.
int WriteGarminDrive(const Layer& layer, bool asRoute);

} // namespace terrakit
