#include "terrakit/core/control_messages.h"

#include "terrakit/core/events.h"

namespace terrakit {

bool postToControl(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return win::PostMessage(controlWindow(), message, wParam, lParam);
}

} // namespace terrakit
