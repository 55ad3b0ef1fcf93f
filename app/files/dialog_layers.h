#pragma once
// The file lists of the tool windows that work on one loaded file: a visible LayerCombo of names
// and a hidden hiddenfilenames of paths, one entry per record of Layers in table order.
#include <string>

namespace mapwright {

// Refills the two lists of the loaded, visible window of that form name, keeping its file.
void updateDialogLayer(const std::string& sFormName);
// The seven tool windows, in their order.
void updateDialogLayers();

} // namespace mapwright
