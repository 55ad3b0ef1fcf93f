/*
 * Shows device error boxes only while the calling thread holds no engine lock; otherwise the text
 * waits in pendingMessage.
 */
#include "terrakit/view/device_guard.h"

#include <mutex>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"

namespace terrakit {

namespace {

std::mutex pendingMutex;
std::string pendingMessage;

} // namespace

void showDeviceMessage(const std::string& text)
{
    if (engineLocksHeldByThisThread() == 0) {
        hostMessageBox(text, MB_OK | MB_ICONERROR);
        return;
    }
    std::lock_guard<std::mutex> lock(pendingMutex);
    // The first waiting message is kept and later ones are dropped until it has been shown.
    if (pendingMessage.empty())
        pendingMessage = text;
}

void showPendingDeviceMessage()
{
    if (engineLocksHeldByThisThread() != 0)
        return;
    std::string text;
    {
        // Taken out under the mutex but shown after its release, so an open box does not block
        // other threads here.
        std::lock_guard<std::mutex> lock(pendingMutex);
        text.swap(pendingMessage);
    }
    if (!text.empty())
        hostMessageBox(text, MB_OK | MB_ICONERROR);
}

} // namespace terrakit
