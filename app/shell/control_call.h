#pragma once
// Calling the map control by member name from any window, without a pointer to the main window:
// the main window names its control here when it loads, and every call goes to that control.
// The argument makers give each value the type the control's member declares for it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace forms {
class ControlHost;
}

namespace mapwright {

// A text argument; the call releases it.
com::Variant TextArg(const std::string& text);
inline com::Variant I2Arg(int v) { return com::Variant::fromI2(static_cast<int16_t>(v)); }
inline com::Variant I4Arg(int32_t v) { return com::Variant::fromI4(v); }
inline com::Variant R4Arg(float v) { return com::Variant::fromR4(v); }
inline com::Variant R8Arg(double v) { return com::Variant::fromR8(v); }
inline com::Variant BoolArg(bool v) { return com::Variant::fromBool(v); }
// A flag the control declares as a 16-bit integer: -1 for true, 0 for false.
inline com::Variant FlagArg(bool v) { return com::Variant::fromI2(v ? -1 : 0); }
// By reference: the control writes its answer into the caller's variable.
inline com::Variant RefArg(int16_t* v) { return com::Variant::refTo(v); }
inline com::Variant RefArg(int32_t* v) { return com::Variant::refTo(v); }
inline com::Variant RefArg(double* v) { return com::Variant::refTo(v); }

// The control the calls go to; nullptr when no main window holds one.
void SetMapControl(forms::ControlHost* control);
forms::ControlHost* MapControl();
// Gives the control the keyboard focus; nothing without one.
void FocusMapControl();

// Calls a member of the control; the numeric result (0 for none). A member the engine does not
// offer yet is noted in the log and answers 0; any other failure raises a run-time error.
double CallControl(const std::string& member, std::vector<com::Variant> args = {});

// Calls a member of the control that answers with text; empty when there is no control or the
// call fails.
std::string CallControlText(const std::string& member, std::vector<com::Variant> args = {});

// Whether a call of the control is under way: a handler that lets messages run inside one (a long
// fill) is on the stack, and the control must not go before it returns.
bool ControlCallUnderWay();
// Runs `then` from the event loop once no call of the control is under way.
void WhenControlCallsReturn(std::function<void()> then);

// What addTrack answers.
inline constexpr int kAddTrackLoaded = 0;
// Listed, but the file was cut short: the engine has told the user where it ended.
inline constexpr int kAddTrackReadWithErrors = 1;
inline constexpr int kAddTrackUnreadable = -1;
inline constexpr int kAddTrackKmlDownloadFailed = -3;
inline constexpr int kAddTrackAlreadyLoaded = -33;

// What saveLayer answers when the user said no to a question it asked (power values, a file not
// read whole): nothing was written, and the user knows why.
inline constexpr int kSaveLayerDeclined = -100;
// What saveLayer answers when it wrote the file after the user agreed that its format leaves part
// of the loaded data out: the loaded file holds more than its file, and stays marked changed.
inline constexpr int kSaveLayerKeptPart = 2;

// Whether saveLayer wrote the file, whole or in the part its format keeps.
inline bool SaveLayerWrote(double result) { return result == 0 || result == kSaveLayerKeptPart; }

// What mergeFunc's live track save answers when no point was recorded: the file is left alone.
inline constexpr int kLiveSaveNothingRecorded = -5;

// Whether the file is now listed (whole or as far as it could be read).
inline bool AddTrackListed(double result) { return result == kAddTrackLoaded || result == kAddTrackReadWithErrors; }

// Which of addTrack's results a window speaks of: all that have a message, or only an unreadable
// file (a window whose other results need nothing more).
enum class AddTrackMessages { All, UnreadableOnly };

// The message for an addTrack result, the one place they are written: an unreadable file names
// `shownName` (the full path or the file name, as the caller shows it), followed by the reason
// the engine's reader gave (port::lastReadNote) and the caller's `unreadableHint` line when they
// are given, with the critical icon, or the exclamation icon when
// `unreadableIsWarning`; a KML file whose linked document did not download gets its warning;
// other results show nothing.
void ShowAddTrackResult(double result, const std::string& shownName, bool unreadableIsWarning = false,
    AddTrackMessages messages = AddTrackMessages::All, const std::string& unreadableHint = "");

} // namespace mapwright
