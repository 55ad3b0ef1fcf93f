#pragma once
// The control's receiver jobs as the GPS windows start and follow them: a transfer or live
// tracking (gpsComm), its progress (getXferProgress) and the commands on the downloaded tracks
// (requestDLTracks). Each member is sent from here alone, with the argument types it declares.
#include <cstdint>
#include <string>

#include "app/gps/gps_choices.h"

namespace mapwright {

// A job on a receiver: the port, the receiver kind and baud code it is spoken to with, the file
// an upload sends or a download goes into (empty: a new file), and the merge choices of a
// download (live tracking's `mergeActive` records the track).
struct ReceiverJob {
    GpsJobKind job = kJobDownloadTracks;
    int port = 0;
    int receiver = kGarminSerial;
    int baud = 0;
    std::string file;
    bool mergeActive = false;
    bool downloadSaved = false;
    bool mergeSaved = false;
};
void StartReceiverJob(const ReceiverJob& job);
// Stops the job under way at its next poll.
void AbortReceiverJob();
// Writes one downloaded track (counted from 0) to `file`.
void SaveDownloadedTrack(int32_t track, const std::string& file);
// The job's progress in percent, kTransferDone at its end; negative once it has failed.
int ReceiverJobProgress();

// The commands on the downloaded tracks; `track` counts from 0.
enum class DownloadedTracks : int16_t {
    List = 0,
    Remove = 1,
    ChooseMergeTarget = 2,
    MergeOntoTarget = 3,
    Highlight = 4,
    ClearHighlights = 5,
    Discard = 6,
    CentreOnLastPoint = 7,
};
void SendDownloadedTracksCommand(DownloadedTracks command, int32_t track = 0);

} // namespace mapwright
