#pragma once
// The view-parameter file (".mwv") put to work: opening one restores the map position, zoom,
// tile set, window size and drawing settings it holds; exporting one saves the current view.
// Opening is registered as the ".mwv" action of the layer store.
#include <string>

#include "terrakit/formats/view_file.h"

namespace terrakit {

// Applies the file at path: kOk, or kFailed when it cannot be read or holds a value out of range
// (then nothing is applied). Fires setMainWindowSize with the stored window size (not fired when
// the file lacks either side), fits the tile level to the restored zoom and paints a frame.
int readViewFile(const std::string& path);

// Writes the view file of the current view and the window size the host gives: kOk, or kFailed
// when the file cannot be created or written.
int exportViewParams(const std::string& filename, int width, int height);

// The current view's values, as the file holds them.
ViewParameters currentViewParameters();

} // namespace terrakit
