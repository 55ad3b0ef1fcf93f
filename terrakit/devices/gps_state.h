#pragma once
// What the receiver jobs share with the automation methods and the map: the job flags, the track
// arriving from a receiver, the live position, and the view's side of following them.
#include <atomic>
#include <cstdint>

#include "terrakit/model/records.h"

namespace terrakit {

// The job flags. Each is read and written whole from several threads. The abort every receiver
// routine polls is jobFlags.gpsAbort (core), which the abort job and the engine's stop set.
struct GpsJobFlags {
    // A transfer runs (the map draws the arriving track).
    std::atomic<bool> gpsTransferActive{false};
    // A live loop runs and has a fix.
    std::atomic<bool> livePositionActive{false};
    // 1 while the running transfer concerns tracks, 0 waypoints.
    std::atomic<int16_t> dataKind{0};
};
extern GpsJobFlags gpsJob;

// The points of the track being downloaded, in arrival order. Guarded by sceneLock: the track
// download appends under it and the overlay draws it under it.
extern PointList gpsDownloadPoints;

// The fix of a live report as the unit sent it; alt is above mean sea level.
struct LiveFix {
    float alt = 0;
    float epe = 0, eph = 0, epv = 0;
    uint16_t fix = 0;
    float ve = 0, vn = 0, vu = 0;
};

// The live position and the live track. Written under liveTrackLock; the live track's points
// and count change under sceneLock as well, so the map (which holds only sceneLock) never draws
// an array being reallocated.
struct LiveState {
    TrackPoint livePosition{};
    LiveFix liveFix;
    int16_t liveNumSats = -1; // -1 unknown
    TrackPoint liveDisplayPosition{};
    int32_t liveTrackCount = 0;
    int32_t liveTrackCapacity = 0;
    int32_t liveTrackRecording = 0;
};
extern LiveState liveState;

// How the receiver code moves the map without including the view: the view installs these when
// it loads; until then nothing follows.
struct GpsViewHook {
    bool (*autoFollow)() = nullptr;
    // Sets the map centre (easting, northing, zone) without painting.
    void (*centreMap)(double easting, double northing, int zone) = nullptr;
};
void installGpsViewHook(const GpsViewHook& hook);
bool gpsAutoFollow();
void centreMapOn(const TrackPoint& point);

} // namespace terrakit
