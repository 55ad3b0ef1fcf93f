#pragma once
// Before tracks go to a receiver: what the unit keeps of them, and the user's word when it keeps
// less than the tracks hold, asked as a save to a file that keeps less is.
#include "platform/port/file_formats.h"

#include "terrakit/model/records.h"

namespace terrakit {

// True when the unit keeps every sensor value the layer's tracks hold (`unitHolds`, the
// HeldData a unit takes: tracks and the sensors its records carry), or when the user, told what
// goes, answers Yes. The layer's waypoints are not asked about: a track upload does not send them.
bool userAcceptsUploadLosses(const Layer& layer, unsigned unitHolds);

} // namespace terrakit
