#pragma once
// What the per-file window asks of the track and waypoint editors, and what it hands to the
// advanced track tools. Those windows set these when their room connects; unset, the window's
// own part (the call of the control) still happens.
#include <cstdint>
#include <functional>
#include <string>

namespace mapwright {

struct EventArgs;

struct TrackWindowNeighbours {
    // Before the control is asked for a waypoint to edit: the waypoint dialog's OK replaces that
    // waypoint (0-based) of that file.
    std::function<void(const std::string& path, int32_t waypoint)> aimWaypointDialog;
    // Before the control is asked for a track's properties: the track editor titles itself
    // "Edit Track Information" and sends its changes for that file and track (0-based).
    std::function<void(const std::string& path, int32_t track)> aimTrackEditor;
    // A track row the control sent while no per-file window was the target (returnTracks with
    // CurrentTrackWindow -1): the advanced track tools' list.
    std::function<void(const EventArgs& args)> untargetedTrackRow;
};

TrackWindowNeighbours& trackWindowNeighbours();

} // namespace mapwright
