#pragma once
// The application messages that carry work done off the UI thread to the control window. A
// payload posted with a message belongs to the message and is freed exactly once: by its
// handler, by the poster when the post fails, or by the discard when the window goes first.
#include <string>

#include "platform/win/messages.h"

#include "terrakit/core/control_messages.h"
#include "terrakit/core/events.h"
#include "terrakit/model/crash_report.h" // WM_REPORTCRASH, posted by reportException

namespace terrakit {

// Posts WM_SPOTEVENT or WM_SPOTRACER with a copy of the text.
bool postTextToControl(win::UINT message, const std::string& text);

// The control window's handlers of 0x8065 to 0x806D: true when `message` is one of them.
bool handleWorkerMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// Frees the payload of a message that will never be handled.
void discardWorkerMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// The text fired with reportCrash: "%s, caught in %s", at most 2047 characters.
std::string crashReportText(const char* exceptionName, const char* contextName);

} // namespace terrakit
