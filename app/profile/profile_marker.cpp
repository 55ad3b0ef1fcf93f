#include "app/profile/profile_marker.h"

#include "app/shell/control_call.h"

namespace mapwright {
namespace {

// The distances that take the marker off the map, for good or until the playback's first step.
constexpr double kHidden = -1.0;
constexpr double kHiddenUntilFirstStep = -2.0;
constexpr const char* kNoLayer = "-1";
constexpr int32_t kNoTrack = -1;

} // namespace

void ShowProfileMarker(const std::string& layer, int32_t track, double metres)
{
    CallControl("showProfilePosition", {TextArg(layer), I4Arg(track), R8Arg(metres)});
}

void HideProfileMarker() { ShowProfileMarker(kNoLayer, kNoTrack, kHidden); }

void HideProfileMarkerUntilPlaybackMoves(const std::string& layer, int32_t track)
{
    ShowProfileMarker(layer, track, kHiddenUntilFirstStep);
}

} // namespace mapwright
