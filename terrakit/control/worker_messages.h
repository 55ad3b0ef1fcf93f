#pragma once
// The application messages that carry work done off the UI thread to the control window. A
// payload posted with a message belongs to the message and is freed exactly once: by its
// handler, by the poster when the post fails, or by the discard when the window goes first.
#include <string>

#include "platform/win/messages.h"

#include "terrakit/core/events.h"
#include "terrakit/model/crash_report.h" // WM_REPORTCRASH, posted by reportException

namespace terrakit {

enum : win::UINT {
    WM_LAYERLOADED = 0x8065, // lParam: index in layers
    WM_MANAGERDONE = 0x8066,
    WM_DOWNLOADFAILED = 0x8067,
    WM_REDRAW = 0x8068, // lParam: 1 the paint records its time
    WM_NEXTBATCH = 0x806A,
    WM_SPOTEVENT = 0x806B, // lParam: std::string* owned by the message
    WM_SPOTRACER = 0x806C, // lParam: std::string* owned by the message
};

// Posts to the control window (theControl's window); false when there is none.
bool postToControl(win::UINT message, win::WPARAM wParam = 0, win::LPARAM lParam = 0);
// Posts WM_SPOTEVENT or WM_SPOTRACER with a copy of the text.
bool postTextToControl(win::UINT message, const std::string& text);

// The control window's handlers of 0x8065 to 0x806D: true when `message` is one of them.
bool handleWorkerMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// Frees the payload of a message that will never be handled.
void discardWorkerMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// The text fired with reportCrash: "%s, caught in %s", at most 2047 characters.
std::string crashReportText(const char* exceptionName, const char* contextName);

} // namespace terrakit
