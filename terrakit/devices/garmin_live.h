#pragma once
// Following a Garmin receiver's position: the live loop of the GPS thread and the report the
// host polls for.
#include <cstdint>

#include "terrakit/model/records.h"

namespace terrakit {

// Runs until gpsAbort is set or the unit stops sending usable reports; with record set every fix
// is appended to the live track. 0 after a user stop, -1 on failure (with the transfer status).
int GarminLivePosition(int16_t port, bool record);

// Appends a fix to the live track, starting a new recording when none runs; every live loop
// records through here. Called under liveTrackLock; the track's array and count change under
// sceneLock as well, so the map never draws an array being reallocated.
void appendLiveFix(const TrackPoint& fix);
// Gives the last recorded fix the altitude a later sentence of the same fix brought. Called under
// liveTrackLock.
void setLastLiveFixElevation(float metres);
// Completes livePosition from its latitude and longitude (WGS-84) and the fix's altitude, moves
// the map with it when the map follows, records it with record, and marks the live loop as
// having a fix. Called under liveTrackLock. True when the map follows (the caller repaints).
bool takeLivePosition(bool record);

// Fires ReturnLive with the latest fix and answers 0; -1 without an event when no live loop runs
// and the satellite count is not 0.
int16_t reportLivePosition();
void fireReturnLive(double northing, double easting, int16_t zone);

} // namespace terrakit
