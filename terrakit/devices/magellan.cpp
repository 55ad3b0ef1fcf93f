#include "terrakit/devices/magellan.h"

#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/log.h"

namespace terrakit {
namespace {

int magellanUnavailable(const char* name)
{
    logPrintf("%s: not available in this build\n", name);
    xferProgress.store(kMagellanUnavailable);
    return -1;
}

} // namespace

int MagellanDownloadTracks(int, int, Layer&) { return magellanUnavailable("MagellanDownloadTracks"); }
int MagellanDownloadWaypoints(int, int, Layer&) { return magellanUnavailable("MagellanDownloadWaypoints"); }
int MagellanUploadTracks(int, int, const Layer&) { return magellanUnavailable("MagellanUploadTracks"); }
int MagellanUploadWaypoints(int, int, const Layer&) { return magellanUnavailable("MagellanUploadWaypoints"); }
int NmeaLivePosition(int, int, bool) { return magellanUnavailable("NmeaLivePosition"); }

} // namespace terrakit
