#pragma once
// Message boxes about the device that wait until no engine lock is held.
#include <string>

namespace terrakit {

// An error box about the device: shown at once when no engine lock is held by this thread,
// otherwise kept until showPendingDeviceMessage runs after the lock is released.
void showDeviceMessage(const std::string& text);
void showPendingDeviceMessage();

} // namespace terrakit
