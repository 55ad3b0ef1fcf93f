#pragma once
// The control's view export (exportView) as the export window sends it: an export, the count of
// a tiled KMZ's maps, and the cancel of an export under way. The member is sent from here alone.
#include <cstdint>
#include <string>

namespace mapwright {

// How the tiles of the view go into a picture: at the level shown, or the lower levels shrunk.
enum class ExportTileLevel : int16_t { AsShown = -1, ShrinkLowerLevels = 0 };

// An export of the view: a picture (0 x 0 for the view's own size) or, with a tile set, a tiled
// KMZ of that set.
inline constexpr int32_t kNoTiledExport = -1;
struct ViewExport {
    std::string file;
    int32_t width = 0;
    int32_t height = 0;
    bool worldFile = false;
    bool profile = false;
    ExportTileLevel tiles = ExportTileLevel::AsShown;
    bool logo = false;
    int32_t drawOrder = 0;
    int32_t tiledSet = kNoTiledExport;
    bool scaledToSize = false;
};
// The engine's answer: 0 when the export was written.
double ExportView(const ViewExport& view);
// How many maps of 1000 x 1000 pixels a tiled KMZ of the tile set would hold; nothing is written.
int32_t CountTiledExportMaps(int32_t tileSet);
// Stops the export under way at its next step.
void CancelViewExport();

} // namespace mapwright
