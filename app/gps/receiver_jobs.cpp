#include "app/gps/receiver_jobs.h"

#include "app/shell/control_call.h"

namespace mapwright {
namespace {

// The port that names a save of one downloaded track, whose number then goes as the receiver kind.
constexpr int kOneTrackPort = -1;
constexpr int kNoBaud = -1;

} // namespace

void StartReceiverJob(const ReceiverJob& job)
{
    CallControl("gpsComm",
        {I2Arg(job.job), I2Arg(job.port), I2Arg(job.receiver), I2Arg(job.baud), TextArg(job.file),
            BoolArg(job.mergeActive), BoolArg(job.downloadSaved), BoolArg(job.mergeSaved)});
}

void AbortReceiverJob() { StartReceiverJob({.job = kJobAbort}); }

void SaveDownloadedTrack(int32_t track, const std::string& file)
{
    StartReceiverJob({.job = kJobSave, .port = kOneTrackPort, .receiver = track, .baud = kNoBaud, .file = file});
}

int ReceiverJobProgress() { return static_cast<int>(CallControl("getXferProgress")); }

void SendDownloadedTracksCommand(DownloadedTracks command, int32_t track)
{
    CallControl("requestDLTracks", {I2Arg(static_cast<int16_t>(command)), I4Arg(track)});
}

} // namespace mapwright
