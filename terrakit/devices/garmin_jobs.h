#pragma once
// The engine side of the GPS jobs for Garmin receivers: what the GPS thread runs for a download,
// an upload or the live position once the job dispatcher has chosen a Garmin kind.
#include <cstdint>
#include <string>

#include "terrakit/devices/receiver_kinds.h"

namespace terrakit {

struct GarminJob {
    int16_t job = 0;
    int16_t port = 0;
    std::string path; // the layer the job concerns; empty for the receiver's own download layer
    int16_t gpsType = port::kGarminSerial;
    bool mergeActive = false;
    bool downloadSaved = false;
    bool mergeSaved = false;
};

// Runs jobs 0 to 4 for the kinds spoken to in Garmin's protocol; -1 for anything else or on failure.
// After a download into a loaded layer that succeeded the layer is marked modified, the control
// is told the layer changed and the map repaints.
int runGarminJob(const GarminJob& job);

} // namespace terrakit
