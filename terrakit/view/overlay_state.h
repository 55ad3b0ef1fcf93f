#pragma once
// What the overlay pass reads of the host's waypoint, label and playback settings and of the
// engine's working tracks, beside overlay_settings.h. The subsystems that fill the working
// tracks (live recording, simplification, receiver transfers, the trail network, the turn and
// crossing search) keep their state here so that the map draws whatever of them exists.
//
// Written on the UI thread (or by the job that owns the track) under sceneLock; read by Paint
// under sceneLock.
#include <cstdint>
#include <string>

#include "terrakit/model/records.h"

namespace terrakit {

struct WaypointDisplay {
    bool showWaypoints = true;
    bool showTrackNames = false;
    // Colour tracks by the shading quantity.
    bool shadeTracks = false;
    // Map waypoint labels: on a white box, with a shadow of this COLORREF.
    bool waypointFontBackground = true;
    bool waypointFontShadow = false;
    uint32_t waypointFontShadowColor = 0;
};

struct WorkingTracks {
    // Tracks picked for joining; workTrack holds them end to end.
    int32_t numPickedTracks = 0;
    int32_t liveTrackRecording = 0;
    bool showSimplifyPreview = false;
    PointList simplifyPreview;
    // A receiver transfer runs: gpsLayer fills, and gpsDownloadPoints is the track arriving.
    bool gpsTransferActive = false;
    // The user stopped the transfer: what arrived so far is no longer shown.
    bool gpsAbort = false;
    PointList gpsDownloadPoints;
};

// The trail network being built is all the frame shows; its builder sets the flag and the
// drawing, which runs under networkLock.
struct NetworkDrawing {
    bool graphBuilding = false;
    void (*drawNetwork)() = nullptr;
};

// The turn and crossing points of one layer: the host names the layer, the search marks each
// point in its temperature field (1 a sharp turn, 2 a self-crossing) and lists it in
// selection.crossings. It runs again on every frame while shown.
struct CrossingDisplay {
    bool showCrossings = false;
    std::string crossingsLayerPath;
    void (*flagTurnsAndCrossings)(const std::string& layerPath) = nullptr;
};

// The lines beside each playback position and how the view follows them.
struct PlaybackLabels {
    bool autoZoom = false;
    bool hudSpeed = false, hudElevation = false, hudHeartRate = false, hudCadence = false, hudPower = false;
    bool hudFilename = false, hudDate = false, hudGrade = false, hudManDogDist = false;
    // Race replay labels: 0 the rider's initials, 1 the whole name.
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
