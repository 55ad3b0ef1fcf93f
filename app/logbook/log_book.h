#pragma once
// The training log book's procedures that other windows call.
#include <cstdint>

namespace mapwright {

// Appends the record of the file whose summary arrived last to the log book, with the activity
// type of the setting Icon, and writes the log file.
void addLastLayerToLog();
// Appends the loaded file at that position of Layers unless it has no date or is logged already.
void addLayerToLog(int16_t layerIndex);

// The next file whose figures arrive goes into the log book (a download saved with "add to log
// book" ticked); other rooms set it through the main window's entry logNextLoadedFile.
extern bool AddNextLayerToLog;

} // namespace mapwright
