#pragma once
// The application messages that carry work done off the UI thread to the control window, and the
// post that sends them. Any room may post; the control's window handles them.
#include <string>

#include "platform/win/messages.h"

namespace terrakit {

enum : win::UINT {
    WM_LAYERLOADED = 0x8065, // lParam: index in layers
    WM_MANAGERDONE = 0x8066,
    WM_DOWNLOADFAILED = 0x8067,
    WM_REDRAW = 0x8068, // lParam: 1 the paint records its time
    WM_NEXTBATCH = 0x806A,
    WM_SPOTEVENT = 0x806B, // lParam: std::string* owned by the message
    WM_SPOTRACER = 0x806C, // lParam: std::string* owned by the message
    // A cursor asked for off the UI thread; the latest one asked is applied.
    WM_WORKERCURSOR = 0x806E,
    WM_FRAMEREADY = 0x806F,  // a worker presented a frame: the UI thread hands it to the host
    WM_WORKERPAINT = 0x8070, // a worker asked for a frame: the UI thread draws it
    // A message box asked for off the UI thread: wParam its style, lParam std::string* owned by
    // the message.
    WM_HOSTBOX = 0x8071,
};

// Posts to the control window (theControl's window); false when there is none.
bool postToControl(win::UINT message, win::WPARAM wParam = 0, win::LPARAM lParam = 0);

// A message box that asks nothing, shown on the UI thread whichever thread asks for it: at once
// there, else when the control's messages next run. Without a control window it is shown at once.
void tellOnUiThread(const std::string& text, unsigned style);

} // namespace terrakit
