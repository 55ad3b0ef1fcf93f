#pragma once
// The main window's status line, reachable from every window: the main window names what shows a
// text there when it loads. Loading and saving files say there what they do and how it ended.
#include <functional>
#include <string>

#include "app/shell/engine_calls.h"

namespace mapwright {

// What shows a text on the status line at once (nothing until the main window sets it).
void SetStatusLine(std::function<void(const std::string&)> show);
void ShowStatus(const std::string& text);

// Loads a file through the control's addTrack, saying on the status line that it is loading and
// then how it went. addTrack's answer.
double LoadFileSaying(const std::string& path, FileOpening opening);

// Saves a loaded file through the control's saveLayer (under `newPath` when not empty), saying so
// before and after. saveLayer's answer.
double SaveFileSaying(const std::string& path, const std::string& newPath = {});

// Tells the user in a message box that the save to path failed, with the system's reason when
// the save gave one ("No space left on device").
void ShowWriteError(const std::string& path);

// Runs a write to path through the control and, when its answer is not 0, tells the user as
// ShowWriteError does, with the reason of this write alone. The write's answer.
double WriteOrSayWhy(const std::string& path, const std::function<double()>& write);

// The status texts for a load's and a save's answers.
std::string LoadedStatus(double result, const std::string& path);
std::string SavedStatus(double result, const std::string& path);

} // namespace mapwright
