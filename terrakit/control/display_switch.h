#pragma once
// Turning a display switch on or off the way the host's menus do: under sceneLock, confirmed on
// the map by a status line, and repainted (the 3-D view's draped texture made again first).

#include <atomic>
#include <cstdint>

namespace terrakit {

// 0.
int16_t switchDisplay(bool& flag, bool on, const char* onText, const char* offText);
// The same for a switch that threads outside sceneLock read too.
int16_t switchDisplay(std::atomic<bool>& flag, bool on, const char* onText, const char* offText);

} // namespace terrakit
