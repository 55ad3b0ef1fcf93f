#pragma once
// The engine's calls that several rooms make, each answered once: the numbered maintenance
// commands (`cmdDebug`), the elevation assignment and its cancel, and a receiver's custom-map
// folder. A room calls these rather than spelling out the member, its codes and its padding.
#include <cstdint>
#include <string>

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
};

// Sends one numbered command with the file it works on and its two numbers; the engine's answer.
double SendDebugCommand(DebugCommand command, const std::string& file = "", double first = 0, double second = 0);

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
