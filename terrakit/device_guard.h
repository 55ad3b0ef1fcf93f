#pragma once
// The guard around device work, and message boxes that wait until no engine lock is held.
#include <exception>
#include <string>

#include "terrakit/model/log.h"

namespace terrakit {

// Runs body(); an escaping exception is logged with the context name and failureValue returned.
template <typename R, typename F>
R runDeviceGuarded(const char* context, R failureValue, F&& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        logPrintf("Exception caught in %s: %s\n", context, e.what());
    } catch (...) {
        logPrintf("Exception caught in %s\n", context);
    }
    return failureValue;
}

// An error box about the device: shown at once when no engine lock is held by this thread,
// otherwise kept until showPendingDeviceMessage runs after the lock is released.
void showDeviceMessage(const std::string& text);
void showPendingDeviceMessage();

} // namespace terrakit
