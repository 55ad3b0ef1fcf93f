#pragma once
// Saves a layer as a GPX 1.1 document: metadata, waypoints, routes, tracks with their display
// style and sensor values, and the program's own layer extensions. Registered for ".gpx" saves.
#include <cstdint>
#include <string>

#include "terrakit/model/records.h"

namespace terrakit {

// kOk when the whole document was written and put in place of the target; kFailed when it could
// not be created or written (the previous file is then left whole).
int writeTrack_GPX(const std::string& path, const Layer& layer);

// The Garmin DisplayColor name of a Windows colour value (0x00BBGGRR); null for any colour that
// has none.
const char* displayNameOfColor(int32_t color);

#ifdef MW_TEST_HOOKS
// Test builds only: the next save meets a processor fault (a null read) at its first track.
void faultNextGpxSaveForTest();
#endif

} // namespace terrakit
