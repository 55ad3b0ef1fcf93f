#pragma once
// What the loaded-file list shares with the other windows.
#include <string>

#include "app/shell/list_columns.h"

namespace mapwright {

// The key of the row whose single-file menu the last right-click opened.
extern std::string SelectedLayerKey;
// The path of the file that the map's last right-click picked.
extern std::string RightClickLayer;

} // namespace mapwright
