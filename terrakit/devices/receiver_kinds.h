#pragma once
// What the host names in a receiver job: the job and the kind of receiver (the kinds' rows,
// platform/port/receiver_kinds.h, which the program reads too), whichever protocol then speaks to
// it (the Garmin kinds, garmin_jobs.h; the Magellan and NMEA streamers, magellan.h).
#include <cstdint>

#include "platform/port/receiver_kinds.h"

namespace terrakit {

enum GpsJobCode : int16_t {
    kGpsJobDownloadTracks = 0,
    kGpsJobDownloadWaypoints = 1,
    kGpsJobUploadTracks = 2,
    kGpsJobUploadWaypoints = 3,
    kGpsJobLivePosition = 4,
};

} // namespace terrakit
