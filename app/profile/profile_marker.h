#pragma once
// The profile's marker on the map (the control's showProfilePosition), sent from here alone.
#include <cstdint>
#include <string>

namespace mapwright {

// Places the marker on a track (counted from 0) at that many metres from its start.
void ShowProfileMarker(const std::string& layer, int32_t track, double metres);
// Takes the marker off the map.
void HideProfileMarker();
// Keeps the marker off the map until a playback's first step on that track places it.
void HideProfileMarkerUntilPlaybackMoves(const std::string& layer, int32_t track);

} // namespace mapwright
