/*
 * Carries message boxes to the UI thread by posted message, or shows them directly when posting
 * fails.
 */
#include "terrakit/core/control_messages.h"

#include <memory>

#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"

namespace terrakit {

bool postToControl(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return win::PostMessage(controlWindow(), message, wParam, lParam);
}

void tellOnUiThread(const std::string& text, unsigned style)
{
    if (win::IsUiThread()) {
        hostMessageBox(text, style);
        return;
    }
    // The post returns before the text is read, so the message needs a heap copy that outlives
    // this call.
    auto copy = std::make_unique<std::string>(text);
    if (postToControl(WM_HOSTBOX, style, reinterpret_cast<win::LPARAM>(copy.get())))
        copy.release(); // the message owns it now
    else
        hostMessageBox(text, style);
}

} // namespace terrakit
