#pragma once
// The XML message feed of a SPOT satellite messenger, read into one track in time order, and the
// spot board written back: a layer's waypoints as a plain list, or its tracks as SPOT message
// lines. Registered for ".spot"; the store sends "spot-board" targets here as well.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

namespace terrakit {

// Message types, kept in the power field of the point a message gives.
enum SpotMessageType : int16_t {
    kSpotOther = -1,
    kSpotTrack = 0,
    kSpotTest = 1,
    kSpotCustom = 2,
    kSpotHelp = 3,
    kSpotEmergency = 4,
};

// Reads feed (when given) or the file at path into the layer: kOk, or kFailed when the file
// cannot be opened or read or an attribute list is rejected.
int readTrack_SPOT(std::optional<std::string_view> feed, const std::string& path, Layer& layer);

// Writes the spot board: kOk, or kFailed when the file cannot be created or the write fails.
int writeTrack_SPOT(const std::string& path, const Layer& layer);

// The type code of a messageType text: the last of EMERGENCY, TEST, TRACK, CUSTOM and HELP, in
// that order, that the text contains.
int16_t spotMessageType(std::string_view text);

} // namespace terrakit
