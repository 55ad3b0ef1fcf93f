#pragma once
// Tracks, routes, courses and waypoints between a layer and a Garmin receiver. Every operation
// sets xferProgress (0 to 99 while records move, 100 when done, a negative status on failure),
// returns 0 or -1 and leaves the link closed.
//
// Downloads fill a private layer and hand what arrived to the target under sceneLock only at the
// end, so the map never draws a layer while it grows. A download the user stops hands nothing on:
// the target stays as it was.
#include <cstdint>
#include <functional>
#include <string>

#include "terrakit/model/records.h"

namespace terrakit {

// Transfer status values beside 0 to 100.
enum GarminStatus : int16_t {
    kXferNoLink = -2,      // the link could not be opened and no mass-storage unit served
    kXferSendFailed = -3,  // a command, record or packet could not be sent
    kXferNoReply = -4,     // no reply, or the unit ended the transfer early
    kXferNoRecords = -5,   // the unit announced no records; too many unusable fixes
    kXferCancelled = -100, // the user stopped the transfer or declined a warning
};

// The largest record count one transfer can announce (its count field has 16 bits).
inline constexpr int32_t kGarminMaxRecords = 65535;

// Where a download's result goes: called under sceneLock at the end; null drops the result (the
// layer went away while the download ran).
using GarminLayerTarget = std::function<Layer*()>;

// Product request, product data and the protocol array (kept as the link's capabilities). The
// unit's description in `description`; -1 when the request cannot be sent.
int GarminProductQuery(std::string& description);

int GarminDownloadTracks(
    int16_t port, const GarminLayerTarget& target, bool mergeActive, bool downloadSaved, bool mergeSaved);
int GarminDownloadTracks(int16_t port, Layer& layer, bool mergeActive, bool downloadSaved, bool mergeSaved);
int GarminDownloadWaypoints(int16_t port, const GarminLayerTarget& target, bool olderUnit);
int GarminDownloadWaypoints(int16_t port, Layer& layer, bool olderUnit);

// Uploads read the layer without a lock: give them a copy taken under sceneLock.
int GarminUploadWaypoints(int16_t port, const Layer& layer, bool olderUnit);
int GarminUploadTracks(int16_t port, const Layer& layer, bool toActiveLog, bool asRoute);

void setXferStatus(int16_t status);

} // namespace terrakit
