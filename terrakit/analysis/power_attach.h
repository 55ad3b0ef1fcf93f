#pragma once
// Power-meter data attached to a ride by time, with the offset between the two recordings found
// by comparing their speeds.
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// One row of a power-meter file: seconds since the file's start in ele, speed in km/h in
// easting, power (-1 none), cadence (255 none) and heart rate (0 none).
using PowerSamples = std::vector<TrackPoint>;

// The offset (seconds) with the smallest speed error of the last search.
extern double powerBestOffset;

enum PowerCommand {
    kPowerGpsSpan = 0,
    kPowerFileSpan = 1,
    kPowerResample = 2,
    kPowerAttach = 3,
    kPowerWideSearch = 4,
    kPowerBestOffset = 5,
    kPowerNarrowSearch = 6
};

// Runs one command on the layer's tracks (see PowerCommand); the layer must be held under
// sceneLock by the caller.
double attachPowerData(int command, Layer& layer, const PowerSamples& samples, double offset);

} // namespace terrakit
