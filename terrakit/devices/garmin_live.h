#pragma once
// Following a Garmin receiver's position: the live loop of the GPS thread and the report the
// host polls for.
#include <cstdint>

namespace terrakit {

// Runs until gpsAbort is set or the unit stops sending usable reports; with record set every fix
// is appended to the live track. 0 after a user stop, -1 on failure (with the transfer status).
int GarminLivePosition(int16_t port, bool record);

// Fires ReturnLive with the latest fix and answers 0; -1 without an event when no live loop runs
// and the satellite count is not 0.
int16_t reportLivePosition();
void fireReturnLive(double northing, double easting, int16_t zone);

} // namespace terrakit
