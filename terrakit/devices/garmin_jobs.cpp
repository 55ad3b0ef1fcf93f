/*
 * Carries out one receiver job and turns its result into changes of the layer list. runGarminJob
 * settles the receiver kind and port, then branches on the job number. Downloads write through a
 * lookup callback into a loaded layer or into gpsLayer, uploads send a private copy, and the live
 * position runs its own loop. sceneLock guards the layer list and is held here for short steps
 * before and after a transfer, not across it.
 */
#include "terrakit/devices/garmin_jobs.h"

#include "terrakit/core/control_messages.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/devices/garmin_live.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"

namespace terrakit {
namespace {

// The loaded layer with this path, looked up afresh each time: the list may change while a job runs.
GarminLayerTarget loadedLayer(const std::string& path)
{
    // The path is captured by value, so the callback does not depend on the caller's string. A
    // null result means that no layer has this path now.
    return [path]() -> Layer* {
        int index = findLayerByPath(path.c_str());
        return index < 0 ? nullptr : &layers[static_cast<size_t>(index)];
    };
}

bool isLoaded(const std::string& path)
{
    EngineGuard guard(sceneLock);
    return !path.empty() && findLayerByPath(path.c_str()) >= 0;
}

// The layer an upload sends, copied under sceneLock so that the map may change it meanwhile.
bool uploadCopy(const std::string& path, Layer& copy)
{
    purgeDeleted();
    EngineGuard guard(sceneLock);
    int index = findLayerByPath(path.c_str());
    if (index < 0) {
        logPrintf("No loaded layer '%s' to upload\n", path.c_str());
        return false;
    }
    duplicateLayer(layers[static_cast<size_t>(index)], copy);
    return true;
}

// The index is looked up again because the list may have changed during the transfer; a layer that
// is gone gets no message. Posting under sceneLock keeps the posted index in step with the list at
// that moment.
void announceDownload(const std::string& path)
{
    {
        EngineGuard guard(sceneLock);
        int index = findLayerByPath(path.c_str());
        if (index < 0)
            return;
        layers[static_cast<size_t>(index)].modified = 1;
        postToControl(WM_LAYERLOADED, 0, index);
    }
    requestRepaint(0);
}

int runGarminDownload(const GarminJob& job, bool olderUnit)
{
    const bool intoLoaded = isLoaded(job.path);
    GarminLayerTarget target = intoLoaded ? loadedLayer(job.path) : GarminLayerTarget([] { return &gpsLayer; });
    if (!intoLoaded) {
        EngineGuard guard(sceneLock);
        // Set up afresh before the transfer, so the download does not build on an earlier one.
        initLayer(gpsLayer);
    }
    int result = -1;
    if (job.job == kGpsJobDownloadTracks) {
        // The job's own flags count only for a loaded layer; gpsLayer gets a fixed set.
        result = intoLoaded ? GarminDownloadTracks(job.port, target, job.mergeActive, job.downloadSaved, job.mergeSaved)
                            : GarminDownloadTracks(job.port, target, false, true, false);
    } else {
        result = GarminDownloadWaypoints(job.port, target, olderUnit);
    }
    // A failed download is not announced as a loaded file, whatever the receiver kind.
    if (intoLoaded && result == 0)
        announceDownload(job.path);
    return result;
}

} // namespace

int runGarminJob(const GarminJob& request)
{
    GarminJob job = request;
    const port::ReceiverKindRow* kind = port::FindReceiverKind(job.gpsType);
    if (!kind || kind->protocol == port::ReceiverProtocol::Magellan)
        return -1;
    // A unit over USB is the transport's port 0.
    if (kind->overUsb)
        job.port = 0;
    const bool olderUnit = kind->protocol == port::ReceiverProtocol::OlderGarmin;
    int result = -1;
    switch (job.job) {
    case kGpsJobDownloadTracks:
    case kGpsJobDownloadWaypoints: result = runGarminDownload(job, olderUnit); break;
    case kGpsJobUploadTracks: {
        Layer copy;
        // When the layer is not loaded, nothing is sent and result stays -1.
        if (uploadCopy(job.path, copy))
            result = GarminUploadTracks(job.port, copy, job.mergeActive, job.downloadSaved);
        break;
    }
    case kGpsJobUploadWaypoints: {
        Layer copy;
        if (uploadCopy(job.path, copy))
            result = GarminUploadWaypoints(job.port, copy, olderUnit);
        break;
    }
    case kGpsJobLivePosition:
        // mergeActive serves here as the switch that records fixes to the live track.
        result = GarminLivePosition(job.port, job.mergeActive);
        gpsJob.livePositionActive = false;
        break;
    default: break;
    }
    gpsJob.gpsTransferActive = false;
    return result;
}

} // namespace terrakit
