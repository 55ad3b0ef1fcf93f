#pragma once
// The training log book's procedures that other windows call.

namespace mapwright {

// Appends the record of the file loaded last (Layers[LayerCount - 1]) to the log book, with the
// activity type of the setting Icon, and writes the log file.
void addLastLayerToLog();

} // namespace mapwright
