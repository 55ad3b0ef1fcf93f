/*
 * Turns each request into one CallControl by member name, with the arguments in the order and
 * integer width given here; only the spline command hands a result back.
 */
#include "app/trackwin/track_calls.h"

#include "app/shell/control_call.h"

namespace mapwright {

void RequestLayerRows(const std::string& path, LayerRows rows)
{
    CallControl("getLayerProps", {TextArg(path), I2Arg(static_cast<int16_t>(rows))});
}

void RequestTrackRows(const std::string& path, int32_t track)
{
    CallControl("GetTrack", {TextArg(path), I4Arg(track)});
}

void CentreMapOnPoint(const std::string& path, int32_t track, int32_t point)
{
    CallControl("setMapPosToPoint", {TextArg(path), I4Arg(track), I4Arg(point)});
}

void RequestTrackForEditing(const std::string& path, int32_t track)
{
    CallControl("requestEditTrack", {TextArg(path), I4Arg(track)});
}

// The complement turns track 0 into -1 and track 4 into -5, so a track counted from 0 arrives
// negative and stays distinct from an edit request.
void DeleteTrack(const std::string& path, int32_t track) { RequestTrackForEditing(path, ~track); }

double SendSplineCommand(const std::string& path, int32_t track, SplineCommand command, int32_t count, double strength)
{
    return CallControl(
        "doSpline", {TextArg(path), I4Arg(track), I2Arg(static_cast<int16_t>(command)), I4Arg(count), R8Arg(strength)});
}

} // namespace mapwright
