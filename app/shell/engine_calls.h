#pragma once
// The engine's calls that several rooms make, each answered once: the numbered maintenance
// commands (`cmdDebug`), opening and creating files, the work track's merge commands, what the map
// shows and where, the playback of several tracks, the elevation assignment and its cancel, and a
// receiver's custom-map folder. A room calls these rather than spelling out the member, its codes
// and its padding; the settings the control keeps are sent by app/main/control_settings.h. A
// failing call throws as CallControl does.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace mapwright {

// The numbered commands of `cmdDebug`, the one table of their codes.
enum class DebugCommand : int16_t {
    Benchmark = 0,
    StripTimeAndSensors = 1,
    StripSensors = 2,
    SubtractSevenHours = 12,
    SetArrowParams = 44,
    InvalidateCanadianTopos = 45,
    ForceCrash = 99,
    SmoothElevation = 201,
    RemoveNegativeElevations = 202,
    DownloadMiniHomer = 701,
    RunPenaltyScoring = 702,
    ReorderWaypoints = 908,
    AutoMerge = 909,
    SimplifyFile = 922,
    HighlightNoise = 923,
    InterpolateSegments = 2201,
    LoadSpotReplay = 2222,
    EnableHiddenMaps = 4012,
    ExpireTileSet = 4013,
    ClearNoiseMarks = 9231,
    ShowTrackNames = 10010,
    // The metres of ground a pixel of the map spans along its scale bar.
    GroundMetresPerPixel = 3100,
    // The length in metres of the file's track (the first number, from 0) as it now stands, its
    // points deleted since the last compaction left out; the file is not compacted. -1 for a track
    // that is not there.
    TrackLength = 3101,
};

// Sends one numbered command with the file it works on and its two numbers; the engine's answer.
double SendDebugCommand(DebugCommand command, const std::string& file = "", double first = 0, double second = 0);

// The work track's commands (`mergeFunc`); `file` names the file the saving ones write.
enum class MergeCommand : int16_t {
    ReverseLastPiece = 0,
    RemoveLastPiece = 1,
    ClearPieces = 2,
    SaveWorkTrack = 3,
    SaveLiveTrack = 4,
    StopLiveTrack = 5,
};
double SendMergeCommand(MergeCommand command, const std::string& file = "");

// Draws the map again with what it holds, its tiles too when `withTiles`.
void RepaintMap(bool withTiles = false);
// Shows a loaded file that is hidden, or hides one that shows.
void ToggleTrack(const std::string& path);
// Lets go of the keys the map holds as pressed.
void ResetKeys();
// The Delete key's work on what is selected in the map.
void DeletePressed();
// Shows all tracks, or all waypoints, of the loaded files, or none.
void SetShowTracks(bool show);
void SetShowWaypoints(bool show);
// Moves the map to a UTM position (x, y, zone), or fits it to the file or mark `target` names.
void SetMapPos(double x, double y, int zone, const std::string& target);
// Fits the map to a loaded file.
void FitMapToFile(const std::string& path);
// A new empty file by that path, written at once. False, when it could not be written, after
// telling the user why; nothing is then loaded for it.
bool NewLayer(const std::string& path);
// Asks for a waypoint's dialog, or its link or photo for a negative number; the engine's answer.
double RequestWaypointDialog(const std::string& path, int32_t number);
// Writes a loaded file, to `newPath` when it is not empty; the engine's answer.
double SaveLayer(const std::string& path, const std::string& newPath);

// The playback of several tracks and the live views: the map follows the position, zooms with
// it, the heads-up display's fields and the start offset.
void SetAutoFollow(bool follow);
void SetAutoZoom(bool zoom);
void SetMultiHud(std::vector<com::Variant> fields);
void SetMultiOffset(bool fromStartPoint);
// Which tracks a playback moves: the loaded files' or the race's.
enum class PlaybackTracks : int16_t { LoadedFiles = 1, Race = 2 };
// Advances the playback by `seconds`; the time it shows, empty at its end or when the call fails.
std::string AdvancePlayback(PlaybackTracks tracks, double seconds);
void StopPlayback();

// How a file is opened: whether the map is drawn again once it is in, and whether it is a
// reference layer (a GIS overlay, never in the loaded-file list) rather than a loaded file.
struct FileOpening {
    bool repaint = false;
    bool referenceLayer = false;
};
// Opens a file in the control (`addTrack`); the engine's answer (kAddTrackLoaded and the others,
// control_call.h).
double AddTrack(const std::string& path, FileOpening opening);
// Closes a loaded file in the control, changes and all.
void RemoveTrack(const std::string& path);

// How the map switches to a tile set: keeping its zoom (the level of the set that fits it), or
// at the set's own scale.
enum class TileSetSwitch : int16_t { KeepZoom = 0, AtItsOwnScale = -1 };
void SetTileSet(int32_t id, TileSetSwitch how);

// Asks the climbing analysis of a file (`requestClimbingStats`): its command, the elevation
// source, the least gain, the distance and filter of the climbs, moving time only, the
// interpolation and the last flag as the command reads it. The engine's answer.
struct ClimbingRequest {
    int32_t command = 0;
    int source = 0;
    double minGain = 0;
    double distance = 0;
    double filter = 0;
    bool movingOnly = false;
    int interpolation = 0;
    bool flag = false;
};
double RequestClimbingStats(const std::string& path, const ClimbingRequest& request);

// What the elevation assignment answers when it could not assign.
inline constexpr int kElevationAssignmentFailed = -1;

// Gives every point of the file the elevation model's height, interpolated the 3-D options' way
// `interpolation`, from the coarser tiles where `coarseTiles`; the engine's answer. Messages run
// while it works, so the calling window may close meanwhile.
double AssignElevations(const std::string& path, int interpolation, bool coarseTiles);

// Stops an elevation assignment under way; nothing when none runs.
void CancelElevationAssignment();

// The custom-map folder of an attached receiver; empty after the engine has said why not, or
// with no control.
std::string CustomMapsFolder();

} // namespace mapwright
