#pragma once
// Magellan receivers and NMEA live position over a serial port. The protocol code is not in the
// engine yet: each routine logs that it cannot run, reports a failed transfer in xferProgress
// and answers -1, so no job reports a transfer that did not happen.
#include <cstdint>

#include "terrakit/model/records.h"

namespace terrakit {

// The transfer status the routines leave while the protocol is missing.
inline constexpr int16_t kMagellanUnavailable = -1;

int MagellanDownloadTracks(int port, int baudRate, Layer& layer);
int MagellanDownloadWaypoints(int port, int baudRate, Layer& layer);
int MagellanUploadTracks(int port, int baudRate, const Layer& layer);
int MagellanUploadWaypoints(int port, int baudRate, const Layer& layer);
int NmeaLivePosition(int port, int baudRate, bool record);

} // namespace terrakit
