#pragma once
// What the track renderer records while it draws: the profile marker's position and heading
// and the playback positions of the tracks being replayed, which the icons and the overlay's
// labels then draw. Each holds the last frame's values until the next frame overwrites them.
// Guarded by sceneLock.
#include <cstdint>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

struct ProfileMarker {
    TrackPoint profileMarkerPos{};
    // atan2(northing difference, easting difference) of the segment at the marker, radians.
    double profileMarkerHeading = 0;
    // The speed at the marker on the shading range, 0 to 1.
    float profileMarkerSpeedRatio = 0;
    // The photo under the mouse; the marker moving clears it.
    int32_t hoverPhotoSlot = -1;
    // Steps left of the highlight animation of a newly reached waypoint.
    int32_t highlightAnimStep = 0;
};
extern ProfileMarker profileMarker;

// The replay of several tracks at once, set by the playback controls.
struct PlaybackState {
    bool multiPlayActive = false;
    // The replay runs over the race-replay layers (spotLayers).
    bool multiPlaySpotMode = false;
    // Each track starts at multiPlayStartTime and its stopped time is left out.
    bool multiOffset = false;
    bool skipStoppedTime = false;
    // The replay zooms to keep the riders in view.
    bool autoZoom = false;
    // The next left click on the map picks the replay's start.
    bool multiPointClickPending = false, multiPlayStartSet = false;
    TrackPoint multiPlayStart{};
    // Which label lines the replay shows beside each rider.
    bool hudSpeed = false, hudElevation = false, hudHeartRate = false, hudCadence = false, hudPower = false,
         hudFilename = false, hudDate = false, hudGrade = false, hudManDogDist = false;
    double multiPlayTime = 0, multiPlayStartTime = 0;
};
extern PlaybackState playback;

// The positions drawn in this frame, index by index. The overlay sets the count to 0 before the
// tracks are drawn. A marker's time field holds its track's colour in the low 32 bits.
struct PlaybackMarkers {
    int32_t playbackMarkerCount = 0;
    std::vector<TrackPoint> playbackMarkers;
    std::vector<const Layer*> playbackMarkerLayers;
    std::vector<const Track*> playbackMarkerTracks;
    std::vector<float> playbackMarkerSpeeds; // metres per second
    std::vector<float> playbackMarkerGrades; // rise over distance
};
extern PlaybackMarkers playbackMarkers;

} // namespace terrakit
