#pragma once
// What the host names in a receiver job: the job and the kind of receiver, whichever protocol
// then speaks to it (the Garmin kinds, garmin_jobs.h; the Magellan and NMEA streamers,
// magellan.h).
#include <cstdint>

namespace terrakit {

enum GpsJobCode : int16_t {
    kGpsJobDownloadTracks = 0,
    kGpsJobDownloadWaypoints = 1,
    kGpsJobUploadTracks = 2,
    kGpsJobUploadWaypoints = 3,
    kGpsJobLivePosition = 4,
};
enum GpsKind : int16_t { kGpsGarmin = 0, kGpsMagellan = 1, kGpsGarminOlder = 2, kGpsGarminUsb = 3 };

} // namespace terrakit
