#include "terrakit/control/gps_jobs.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/port/safe_file.h"

#include "terrakit/control/worker_jobs.h"
#include "terrakit/control/worker_threads.h"
#include "terrakit/core/control_messages.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/devices/device_folder.h"
#include "terrakit/devices/garmin_jobs.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/devices/magellan.h"
#include "terrakit/devices/receiver_kinds.h"
#include "terrakit/formats/gpx_writer.h"
#include "terrakit/formats/tcx_reader.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"
#include "terrakit/tiles/map_settings.h"

namespace terrakit {
namespace {

// The status a save leaves when a file could not be written.
constexpr int16_t kGpsSaveFailed = -1;

std::mutex gpsRequestMutex;
GpsJobRequest gpsRequest;

int gpsLayerIndex(const std::string& path) { return path.empty() ? -1 : findLayerByPath(path.c_str()); }

void announceGpsLayer(int index)
{
    postToControl(WM_LAYERLOADED, 0, index);
    requestRepaint(0);
}

// Marks the loaded layer modified and announces it; nothing when it was unloaded meanwhile.
void announceGpsDownload(const std::string& path)
{
    int index = -1;
    {
        EngineGuard guard(sceneLock);
        index = gpsLayerIndex(path);
        if (index < 0)
            return;
        layers[static_cast<size_t>(index)].modified = 1;
    }
    announceGpsLayer(index);
}

// A Magellan transfer writes into a private layer that is then put in place under sceneLock,
// so the map never draws a layer being filled.
int runMagellanDownload(const GpsJobRequest& job, int rate)
{
    int index = -1;
    {
        EngineGuard guard(sceneLock);
        index = gpsLayerIndex(job.path);
    }
    const bool tracks = job.job == kGpsJobDownloadTracks;
    gpsJob.dataKind = tracks ? 1 : 0;
    Layer target;
    initLayer(target);
    int result =
        tracks ? MagellanDownloadTracks(job.port, rate, target) : MagellanDownloadWaypoints(job.port, rate, target);
    gpsJob.gpsTransferActive = false;
    if (result < 0)
        return tracks && index >= 0 ? -1 : result;
    {
        EngineGuard guard(sceneLock);
        int now = gpsLayerIndex(job.path);
        Layer& into = index >= 0 && now >= 0 ? layers[static_cast<size_t>(now)] : gpsLayer;
        if (&into == &gpsLayer)
            gpsLayer = std::move(target);
        else if (tracks)
            into.tracks.insert(into.tracks.end(), target.tracks.begin(), target.tracks.end());
        else
            into.waypoints.insert(into.waypoints.end(), target.waypoints.begin(), target.waypoints.end());
    }
    if (index >= 0)
        announceGpsDownload(job.path);
    return result;
}

int runMagellanUpload(const GpsJobRequest& job, int rate)
{
    if (job.job == kGpsJobUploadTracks)
        purgeDeleted();
    Layer copy;
    {
        EngineGuard guard(sceneLock);
        int index = gpsLayerIndex(job.path);
        if (index < 0) {
            logPrintf("No loaded layer '%s' to upload\n", job.path.c_str());
            return -1;
        }
        duplicateLayer(layers[static_cast<size_t>(index)], copy);
    }
    return job.job == kGpsJobUploadTracks ? MagellanUploadTracks(job.port, rate, copy)
                                          : MagellanUploadWaypoints(job.port, rate, copy);
}

int runMagellanJob(const GpsJobRequest& job, int rate)
{
    switch (job.job) {
    case kGpsJobDownloadTracks:
    case kGpsJobDownloadWaypoints: return runMagellanDownload(job, rate);
    case kGpsJobUploadTracks:
    case kGpsJobUploadWaypoints: return runMagellanUpload(job, rate);
    case kGpsJobLivePosition: {
        int result = NmeaLivePosition(job.port, rate, job.mergeActive);
        gpsJob.livePositionActive = false;
        return result < 0 ? -1 : result;
    }
    default: return -1;
    }
}

// The folder is read into a copy of the download layer that replaces it under sceneLock.
int runGpsFolderImport(const GpsJobRequest& job)
{
    Layer target;
    {
        EngineGuard guard(sceneLock);
        duplicateLayer(gpsLayer, target);
    }
    gpsJob.dataKind = 1;
    int result = ImportDeviceFolder(job.path, target, job.port, false);
    {
        EngineGuard guard(sceneLock);
        gpsLayer = std::move(target);
    }
    // Only now may the host list the download. A folder without track files has nothing to add:
    // the job has ended all the same.
    xferProgress.store(100);
    return result < 0 ? -1 : 0;
}

// "Ride.TCX" is as much a TCX file as "ride.tcx".
bool gpsSaveAsTcx(const std::string& path)
{
    return path.size() >= 3 && std::tolower(static_cast<unsigned char>(path[path.size() - 3])) == 't';
}

int writeGpsSaveFile(const std::string& path, const Layer& layer)
{
    return gpsSaveAsTcx(path) ? writeTrack_TCX(path, false, layer) : writeTrack_GPX(path, layer);
}

// Writes the download (or one track of it) to the backup and the chosen path and loads the result
// as a layer. The download layer itself is never changed: the new layer is built from a copy.
int runGpsSave(const GpsJobRequest& job)
{
    Layer saved;
    {
        EngineGuard guard(sceneLock);
        if (job.port < 0) {
            if (job.kind < 0 || job.kind >= gpsLayer.numTracks()) {
                logPrintf("No downloaded track %d to save\n", job.kind);
                xferProgress.store(kGpsSaveFailed);
                return -1;
            }
            saved = gpsLayer;
            saved.tracks.clear();
            saved.tracks.push_back(gpsLayer.tracks[static_cast<size_t>(job.kind)]);
            saved.tracks.back().list.selected = 0;
        } else {
            duplicateLayer(gpsLayer, saved);
        }
    }

    // The backup is a second copy: without it the user's own file is still written.
    const std::string backup = gpsSaveBackupPath(mapSettings.defaultTracksDir, job.path);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(backup).parent_path(), ec);
    if (writeGpsSaveFile(backup, saved) < 0)
        logPrintf("Could not keep a backup of the download at %s\n", backup.c_str());
    port::forgetLastSaveFailure();
    const bool written = writeGpsSaveFile(job.path, saved) >= 0;
    const std::string reason = written ? std::string() : port::lastSaveFailure();

    bool replacing = false;
    {
        EngineGuard guard(sceneLock);
        replacing = gpsLayerIndex(job.path) >= 0;
    }
    if (replacing)
        removeLayer(job.path);
    computeLayerBounds(saved);
    saved.path = job.path;
    int index = -1;
    {
        EngineGuard guard(sceneLock);
        layers.push_back(std::move(saved));
        index = static_cast<int>(layers.size()) - 1;
    }
    if (written) {
        announceGpsLayer(index);
        return 0;
    }
    // A download that could not be written stays with the user: loaded under the name chosen,
    // marked unsaved (the program asks about it before it ends), and the user is told why, as
    // for a merged file. The window that asked has gone on meanwhile: the engine tells it.
    logPrintf("Could not save the download to %s\n", job.path.c_str());
    announceGpsDownload(job.path);
    hostMessageBox(port::writeFailureMessage(job.path, reason), MB_OK | MB_ICONERROR);
    xferProgress.store(kGpsSaveFailed);
    return -1;
}

} // namespace

int gpsBaudRate(int16_t code)
{
    static constexpr std::array<int, 7> kRates = {1200, 4800, 9600, 38400, 19200, 57600, 115200};
    return code >= 0 && code < static_cast<int16_t>(kRates.size()) ? kRates[static_cast<size_t>(code)] : 4800;
}

std::string gpsSaveBackupPath(const std::string& tracksDir, const std::string& savePath)
{
    const size_t slash = savePath.find_last_of("/\\");
    std::string path = tracksDir + "/backup/" + (slash == std::string::npos ? savePath : savePath.substr(slash + 1));
    const char* suffix = gpsSaveAsTcx(savePath) ? "-new.tcx" : "-new.gpx";
    std::error_code ec;
    while (path.size() >= 4 && std::filesystem::exists(path, ec))
        path = path.substr(0, path.size() - 4) + suffix;
    return path;
}

int16_t setGpsJob(int16_t job, int16_t port, const std::string& path, int16_t kind, int16_t baud, bool mergeActive,
    bool downloadSaved, bool mergeSaved)
{
    jobFlags.gpsAbort = false;
    if (job == kGpsJobAbort) {
        jobFlags.gpsAbort = true;
        // What a transfer draws is drawn only while no stop is asked for: the map is drawn again
        // without the points that arrived now, not whenever something next asks for a frame.
        requestRepaint(0);
        return 0;
    }
    // A cut name would name another file; the job is refused instead.
    if (path.size() > kGpsJobMaxPath) {
        logPrintf("GPS job %d: file name longer than %zu characters\n", job, kGpsJobMaxPath);
        xferProgress.store(kGpsSaveFailed);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(gpsRequestMutex);
        gpsRequest = GpsJobRequest{job, port, path, kind, baud, mergeActive, downloadSaved, mergeSaved};
    }
    xferProgress.store(0);
    if (WorkerEvents* events = workerEvents())
        events->gpsJobEvent.set();
    return 0;
}

GpsJobRequest currentGpsJob()
{
    std::lock_guard<std::mutex> guard(gpsRequestMutex);
    return gpsRequest;
}

void runGpsJob()
{
    const GpsJobRequest job = currentGpsJob();
    xferProgress.store(0);
    if (job.job == kGpsJobImportFolder) {
        runGpsFolderImport(job);
        return;
    }
    if (job.job == kGpsJobSaveDownload) {
        runGpsSave(job);
        return;
    }
    const int rate = gpsBaudRate(job.baud);
    const port::ReceiverKindRow* kind = port::FindReceiverKind(job.kind);
    if (kind && kind->protocol == port::ReceiverProtocol::Magellan) {
        runMagellanJob(job, rate);
        return;
    }
    runGarminJob(GarminJob{job.job, job.port, job.path, job.kind, job.mergeActive, job.downloadSaved, job.mergeSaved});
}

} // namespace terrakit
