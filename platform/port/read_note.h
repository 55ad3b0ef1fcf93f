#pragma once
// What the reader of the last file opened on this thread had to tell the user about it: why it
// could not be read, or why it shows nothing ("The file is damaged: its check sum does not match
// its contents."), one or two sentences. For a caller that learns only a result code, so that it
// can tell the user why, as lastSaveFailure does for a save: the engine and the program share it.
#include <string>

namespace port {

std::string lastReadNote();
void noteRead(std::string note);
void forgetReadNote();

} // namespace port
