#pragma once
// What the host sets for the map overlays through automation methods: tracks and their arrows,
// the live and profile icons, waypoint symbols and labels, grid lines.
//
// Written on the UI thread; read by Paint under sceneLock, so the host's setters take it too.
#include <cstdint>

namespace terrakit {

struct OverlaySettings {
    bool showTracks = true;
    // Tracks are coloured by the shading quantity instead of their own colour.
    bool shadeTracks = false;
    bool showWaypoints = true;
    bool waypointFontBackground = true, waypointFontShadow = false;
    int32_t waypointFontShadowColor = 0;
    // The segment that starts a new track segment is drawn black.
    bool breakTrackSegs = false;
    // Pixels of drawn track between direction arrows; 0 or less: none.
    int32_t ArrowInterval = 100;
    // Scale of the direction arrows' sprite (41 x 41 pixels at 1).
    float ArrowSize = 1.0f;
    int16_t ArrowAlpha = 225;
    // Icon of the live and profile positions: 0 plain dots, 1 to 13 sprite cells.
    int16_t iconNum = 0;
    double WaypointIconSize = 1.5;
    // Waypoint label text: 0 name, 1 comment, 2 description, 3 symbol name.
    int16_t waypointDisplayField = 0;
    float gridWidth = 1.5f;
    int32_t gridAlpha = 200;
    // Track lines and symbols are this much larger while an export scales them with the picture.
    double symbolScale = 1.0;
};

// The profile position shown on the map: a fractional point index into one track.
struct ProfileSettings {
    bool showProfileMarker = false;
    int32_t profileLayerIndex = -1, profileTrackIndex = -1;
    double profilePosition = 0;
    // The view follows the profile marker (and the live position).
    bool autoFollow = false;
};

extern OverlaySettings overlaySettings;
extern ProfileSettings profileSettings;

// The arrows' size and interval as a host passes them (caller holds sceneLock): a value that is
// not a number leaves its setting as it was; others are held to what the setting can carry.
void setArrowSizeAndInterval(double size, double interval);

// Mouse modes in which every drawn track vertex is marked for editing.
inline bool pointEditingMode(int mouseMode) { return mouseMode == 3 || mouseMode == 4 || mouseMode == 8; }

} // namespace terrakit
