#pragma once
// What the loaded-file list shares with the other windows.
#include <cstdint>
#include <string>

#include "app/shell/list_columns.h"

namespace mapwright {

// The key of the row whose single-file menu the last right-click opened.
extern std::string SelectedLayerKey;
// The path of the file that the map's last right-click picked.
extern std::string RightClickLayer;
// The track (or waypoint) of that file, and the request's segment value: for a track's menu its
// number of points.
extern int32_t RightClickTrack;
extern int32_t RightClickSegment;

} // namespace mapwright
