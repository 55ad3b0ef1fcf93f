#pragma once
// The clock of the multi-track playback: every enabled file's timed tracks replayed together, each
// drawn by the track renderer where it was at the playback time. The host's playback window calls
// it every few milliseconds with the real time passed times its speed (negative in reverse); the
// race replay drives the same clock over the race layers.
//
// Guarded by sceneLock; the clock runs on the UI thread.
#include <cstdint>
#include <functional>
#include <string>

#include "terrakit/model/records.h"

namespace terrakit {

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
    // The next left click on the map picks the replay's start (multiPlayStart).
    bool multiPointClickPending = false, multiPlayStartSet = false;
    TrackPoint multiPlayStart{};
    // Which label lines the replay shows beside each rider.
    bool hudSpeed = false, hudElevation = false, hudHeartRate = false, hudCadence = false, hudPower = false,
         hudFilename = false, hudDate = false, hudGrade = false, hudManDogDist = false;
    // Seconds since 1970 (UTC).
    double multiPlayTime = 0, multiPlayStartTime = 0;
    // When the race being replayed started; the race replay sets it with its event.
    double raceStartTime = 0;
};
extern PlaybackState playback;

// The commands of startMultiPlayback.
inline constexpr int16_t kStopPlayback = 0;
inline constexpr int16_t kPlayMainLayers = 1;
inline constexpr int16_t kPlayRaceLayers = 2;

// What the clock needs of the map view, which lies above it.
struct PlaybackView {
    // Positions the renderer drew in the last frame.
    std::function<int32_t()> markersDrawn;
    // Shows a failed start's text as the map's status message for this many milliseconds.
    std::function<void(const std::string&, uint32_t)> showStatus;
    // Draws the frame of a new playback time.
    std::function<void()> showTime;
    // Draws the frame after the playback stopped by itself.
    std::function<void()> repaint;
};

// Starts, advances or stops the playback; the time text (empty for a stop and a failed start).
std::string startMultiPlayback(double seconds, int16_t command, const PlaybackView& view);

// The time text the host shows as "Current Time:": the elapsed time with "Start Together", else
// the local date and time in the C locale's words, whatever the process locale.
std::string playbackTimeText();

} // namespace terrakit
