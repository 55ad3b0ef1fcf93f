#pragma once
// The GPS job the automation methods hand to the GPS thread, and the thread's side of it
// (runGpsJob, declared with the other worker jobs).
#include <cstdint>
#include <string>

namespace terrakit {

inline constexpr int16_t kGpsJobAbort = -1;
inline constexpr int16_t kGpsJobSaveDownload = 5;
inline constexpr int16_t kGpsJobImportFolder = 6;
// The longest file name a job carries.
inline constexpr size_t kGpsJobMaxPath = 511;

// What setGpsJob stores; the GPS thread takes a copy when it wakes.
struct GpsJobRequest {
    int16_t job = 0;
    int16_t port = 0;
    std::string path;
    int16_t kind = 0;
    int16_t baud = 0;
    bool mergeActive = false;
    bool downloadSaved = false;
    bool mergeSaved = false;
};

// Clears the abort flag; job -1 then sets it (the running job stops at its next poll). Any other
// job is stored and the GPS thread woken. 0, or -1 when the file name is too long (nothing is
// stored and xferProgress turns negative).
int16_t setGpsJob(int16_t job, int16_t port, const std::string& path, int16_t kind, int16_t baud, bool mergeActive,
    bool downloadSaved, bool mergeSaved);

// The job as last stored.
GpsJobRequest currentGpsJob();

// The downloaded-track list of the host (requestDLTracks): 0 lists the tracks as returnDLTrack
// events, 1 deletes, 2 chooses the merge target, 3 merges onto it, 4 highlights and shows, 5 clears
// every highlight, 6 frees the download, 7 centres the map on the track's end. -1 for a track
// index outside the list.
int32_t listDownloadedTracks(int16_t op, int32_t tracknum);

// The serial rate of a baud code; codes outside the table select 4800, the NMEA rate.
int gpsBaudRate(int16_t code);

// The backup path of a GPS save into tracksDir/backup: the save path's file name, with "-new"
// put before the extension for as long as a file of that name exists.
std::string gpsSaveBackupPath(const std::string& tracksDir, const std::string& savePath);

} // namespace terrakit
