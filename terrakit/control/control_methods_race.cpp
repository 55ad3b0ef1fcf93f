// The race-tracking replay's automation method: fetches go to the race-tracking thread, the show,
// hide and clear operations run here on the UI thread.
#include "terrakit/analysis/race_replay.h"
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/job_requests.h"
#include "terrakit/control/worker_threads.h"
#include "terrakit/core/log.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_state.h"

namespace terrakit {
namespace {

constexpr size_t kMaxSpotPrefix = 255;

enum SpotReplayCommand : int16_t {
    kSpotClear = -1,
    kSpotEventList = 0,
    kSpotLoad = 1,
    kSpotTogglePositions = 2,
    kSpotGotoRider = 3,
    kSpotToggleRider = 4,
    kSpotToggleCheckpoints = 5,
    kSpotLabelStyle = 6,
};

// Cuts the prefix to its first 255 characters and hands the job, with the event for it, to the
// shared spotJob slot. When there are no worker events the request is only logged and dropped, and
// spotReplay still answers 0.
void requestSpotJob(int16_t kind, const std::string& prefix)
{
    WorkerEvents* events = workerEvents();
    if (!events) {
        logPrintf("spotReplay: the engine is not running\n");
        return;
    }
    SpotJob job;
    job.spotPrefix = prefix.substr(0, kMaxSpotPrefix);
    job.spotJobKind = kind;
    spotJob.request(std::move(job), events->spotJobEvent);
}

} // namespace

// A null prefix becomes an empty text. What the text means depends on the command: the two fetch
// commands pass it on in a job, the rider commands look a rider up by it, and the others except
// the label style ignore it. An unknown command does nothing and returns 0 too.
int16_t CTerrakitCtrl::spotReplay(int16_t cmd, const char* prefix)
{
    std::string text = prefix ? prefix : "";
    switch (cmd) {
    case kSpotEventList: requestSpotJob(kSpotFetchEventList, text); break;
    case kSpotLoad: requestSpotJob(kSpotLoadEvent, text); break;
    case kSpotTogglePositions:
        toggleSpotPositions();
        Paint(0);
        break;
    case kSpotGotoRider: {
        TrackPoint position{};
        // Without a matching rider the map stays where it is.
        if (findSpotRider(text, position))
            moveMapTo(position.easting, position.northing, position.zone, false, "");
        break;
    }
    case kSpotToggleRider:
        toggleSpotRider(text);
        Paint(0);
        break;
    case kSpotToggleCheckpoints:
        toggleSpotCheckpoints();
        Paint(0);
        break;
    // The search is case-sensitive and matches anywhere in the text: "show initials" gives 0,
    // while "Initials" or an empty text gives 1.
    case kSpotLabelStyle: playbackLabels.spotRiderInitials = text.find("initials") != std::string::npos ? 0 : 1; break;
    case kSpotClear: clearSpotLayers(); break;
    default: break;
    }
    return 0;
}

} // namespace terrakit
