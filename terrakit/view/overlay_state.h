#pragma once
// What the overlay pass reads of the host's waypoint, label and playback settings and of the
// engine's working tracks, beside overlay_settings.h. The subsystems that fill the working
// tracks (live recording, receiver transfers, the trail network, the turn and crossing search)
// keep their state here so that the map draws whatever of them exists; the simplification's
// preview is its own (simplifyState, track_simplify.h).
//
// Written on the UI thread (or by the job that owns the track) under sceneLock; read by Paint
// under sceneLock.
#include <cstdint>
#include <string>

#include "terrakit/analysis/track_simplify.h"
#include "terrakit/analysis/turns_crossings.h"
#include "terrakit/model/records.h"

namespace terrakit {

// The waypoint, symbol and label switches the host sets are in overlay_settings.h.
struct WaypointDisplay {
    bool showTrackNames = false;
};

struct WorkingTracks {
    // Tracks picked for joining; workTrack holds them end to end.
    int32_t numPickedTracks = 0;
    // The live track and the track arriving from a receiver are the receiver code's
    // (devices/gps_state.h).
};

// The trail network being built is all the frame shows while jobFlags.graphBuilding is set; its
// builder installs the drawing, which runs under networkLock.
struct NetworkDrawing {
    void (*drawNetwork)() = nullptr;
};

// The turn and crossing points of one layer: the host names the layer, the search lists each
// marked point in selection.crossings with its mark (1 a sharp turn, 2 a self-crossing) in
// selection.crossingMarks. It runs again on every frame while shown.
struct CrossingDisplay {
    bool showCrossings = false;
    std::string crossingsLayerPath;
    void (*flagTurnsAndCrossings)(const std::string& layerPath) = [](const std::string& layerPath) {
        terrakit::flagTurnsAndCrossings(layerPath);
    };
};

// The race replay's rider labels: 0 the rider's initials, 1 the whole name. The playback's own
// label lines and its zoom are in track_markers.h.
struct PlaybackLabels {
    int16_t spotRiderInitials = 0;
};

// The credit line's legend of the land-ownership overlay of the blended map.
struct LegendSettings {
    std::string landOwnershipLegendLink;
};

extern WaypointDisplay waypointDisplay;
extern WorkingTracks workingTracks;
extern NetworkDrawing networkDrawing;
extern CrossingDisplay crossingDisplay;
extern PlaybackLabels playbackLabels;
extern LegendSettings legendSettings;

} // namespace terrakit
