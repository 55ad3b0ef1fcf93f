/*
 * Passes the host's receiver requests on: a transfer is handed to setGpsJob, its progress is read
 * from the shared xferProgress, and the live position comes from reportLivePosition.
 */
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/gps_jobs.h"
#include "terrakit/core/gps_job_state.h"
#include "terrakit/devices/garmin_live.h"

namespace terrakit {

int16_t CTerrakitCtrl::m_getXferProgress() { return xferProgress.load(); }

int16_t CTerrakitCtrl::m_gpsComm(int16_t typ, int16_t port, int16_t GPSType, int16_t baud, const char* filename,
    com::Bool mergeActive, com::Bool downloadSaved, com::Bool mergeSaved)
{
    const bool saved = static_cast<bool>(downloadSaved);
    const bool mergeAll = static_cast<bool>(mergeSaved);
    // Saved tracks that are to be merged also turn on the first merge flag, even with mergeActive
    // false.
    setGpsJob(typ, port, filename ? filename : "", GPSType, baud, static_cast<bool>(mergeActive) || (saved && mergeAll),
        saved, mergeAll);
    return 0;
}

int32_t CTerrakitCtrl::m_requestLivePos() { return reportLivePosition(); }

} // namespace terrakit
