/*
 * Wraps the control's members in typed functions that fix the member name, the order and the type
 * of its arguments. Nearly all go through CallControl, so a failure reaches the caller as an
 * exception. AdvancePlayback and CustomMapsFolder use CallControlText instead and answer empty
 * text on failure. Result codes are passed on for the caller to judge, except in NewLayer, which
 * interprets its own and tells the user.
 */
#include "app/shell/engine_calls.h"

#include "platform/forms/msgbox.h"
#include "platform/port/safe_file.h"

#include "app/shell/control_call.h"

namespace mapwright {
namespace {

// The commands of `requestClimbingStats` that assign elevations and cancel it.
constexpr int32_t kClimbAssignElevations = 1;
// Sent through the same member as the analysis itself; the command number alone tells the requests
// apart.
constexpr int32_t kClimbCancelAssignment = 3;

} // namespace

double SendDebugCommand(DebugCommand command, const std::string& file, double first, double second)
{
    // The member takes five arguments by position. The second text is not offered to callers and
    // goes out empty.
    return CallControl(
        "cmdDebug", {I2Arg(static_cast<int16_t>(command)), TextArg(file), TextArg(""), R8Arg(first), R8Arg(second)});
}

double SendMergeCommand(MergeCommand command, const std::string& file)
{
    return CallControl("mergeFunc", {I2Arg(static_cast<int16_t>(command)), TextArg(file)});
}

void RepaintMap(bool withTiles) { CallControl("forcepaint", {BoolArg(withTiles)}); }

void ToggleTrack(const std::string& path) { CallControl("toggleTrack", {TextArg(path)}); }

void ResetKeys() { CallControl("resetKeys"); }

void DeletePressed() { CallControl("deletePressed"); }

void SetShowTracks(bool show) { CallControl("setShowTracks", {BoolArg(show)}); }

void SetShowWaypoints(bool show) { CallControl("setShowWayPoints", {BoolArg(show)}); }

void SetMapPos(double x, double y, int zone, const std::string& target)
{
    CallControl("setMapPos", {R8Arg(x), R8Arg(y), I2Arg(zone), TextArg(target)});
}

void FitMapToFile(const std::string& path)
{
    // With -1 for x, y and zone, the target alone decides where the map goes.
    constexpr double kNoPosition = -1;
    constexpr int kNoZone = -1;
    SetMapPos(kNoPosition, kNoPosition, kNoZone, path);
}

bool NewLayer(const std::string& path)
{
    // Clears what an earlier save left behind, so that the message below cannot give an old reason
    // for this failure.
    port::forgetLastSaveFailure();
    const int result = static_cast<int>(CallControl("newLayer", {TextArg(path)}));
    // A file that is already loaded answers -33, which is negative but still leaves the caller
    // with a usable layer. Other negative answers, such as -1, lead to the message.
    if (result >= 0 || result == kAddTrackAlreadyLoaded)
        return true;
    forms::MsgBox(port::writeFailureMessage(path, port::lastSaveFailure()), forms::vbCritical);
    return false;
}

double RequestWaypointDialog(const std::string& path, int32_t number)
{
    return CallControl("requestWPDialog", {TextArg(path), I4Arg(number)});
}

double SaveLayer(const std::string& path, const std::string& newPath)
{
    return CallControl("saveLayer", {TextArg(path), TextArg(newPath)});
}

// True goes out as 1 here, not as the -1 that FlagArg makes for addTrack, so the two forms are not
// interchangeable.
void SetAutoFollow(bool follow) { CallControl("setAutoFollow", {I2Arg(follow ? 1 : 0)}); }

void SetAutoZoom(bool zoom) { CallControl("setAutoZoom", {I2Arg(zoom ? 1 : 0)}); }

void SetMultiHud(std::vector<com::Variant> fields) { CallControl("setMultiHUD", std::move(fields)); }

void SetMultiOffset(bool fromStartPoint) { CallControl("setMultiOffset", {I2Arg(fromStartPoint ? 1 : 0)}); }

std::string AdvancePlayback(PlaybackTracks tracks, double seconds)
{
    // A failed call gives empty text, the same as the end of the playback, so a caller stepping
    // through it stops in both cases.
    return CallControlText("doMultiPlay", {I2Arg(static_cast<int16_t>(tracks)), R8Arg(seconds)});
}

void StopPlayback()
{
    // Stopping shares its member with advancing: 0 takes the place of the track choice, whose
    // values are 1 and 2, and must stay unused in PlaybackTracks.
    constexpr int kStopPlayback = 0;
    CallControl("doMultiPlay", {I2Arg(kStopPlayback), R8Arg(0)});
}

double AddTrack(const std::string& path, FileOpening opening)
{
    return CallControl("addTrack", {TextArg(path), FlagArg(opening.repaint), FlagArg(opening.referenceLayer)});
}

void RemoveTrack(const std::string& path) { CallControl("removeTrack", {TextArg(path)}); }

void SetTileSet(int32_t id, TileSetSwitch how)
{
    CallControl("setTileSet", {I2Arg(static_cast<int16_t>(id)), I2Arg(static_cast<int16_t>(how))});
}

double RequestClimbingStats(const std::string& path, const ClimbingRequest& request)
{
    // The order and types are the member's own and differ from the struct's look: movingOnly
    // travels as a double, 1 or 0, while the last flag is a 16-bit integer.
    return CallControl("requestClimbingStats",
        {TextArg(path), I4Arg(request.command), I2Arg(request.source), R8Arg(request.minGain), R8Arg(request.distance),
            R8Arg(request.filter), R8Arg(request.movingOnly ? 1 : 0), I2Arg(request.interpolation),
            I2Arg(request.flag ? 1 : 0)});
}

double AssignElevations(const std::string& path, int interpolation, bool coarseTiles)
{
    // The fields left alone keep their zero defaults and only fill the argument list. The flag,
    // whose meaning depends on the command, here selects the coarser tiles.
    ClimbingRequest request;
    request.command = kClimbAssignElevations;
    request.interpolation = interpolation;
    request.flag = coarseTiles;
    return RequestClimbingStats(path, request);
}

void CancelElevationAssignment()
{
    ClimbingRequest request;
    request.command = kClimbCancelAssignment;
    // The cancel names no file and ignores the answer, but a failing call still throws.
    RequestClimbingStats("", request);
}

std::string CustomMapsFolder() { return CallControlText("getCustomMapsDir"); }

} // namespace mapwright
