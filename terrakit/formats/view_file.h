#pragma once
// The view-parameter file (".mwv"): the map position, zoom, tile set, window size and the drawing
// settings a saved view restores. This is the text and its checks; the view applies the values.
#include <optional>
#include <string>
#include <string_view>

#include "terrakit/model/file_results.h"

namespace terrakit {

struct ViewParameters {
    double utmPosX = 0;
    double utmPosY = 0;
    int utmZone = 1;
    double utmZoom = 1;
    int tileSet = 0;
    int arrowInterval = 100;
    float arrowSize = 1;
    int arrowAlpha = 255;
    double waypointIconSize = 1;
    std::optional<int> windowWidth; // none when the file has no such line
    std::optional<int> windowHeight;
};

inline constexpr int kMaxViewWindowSide = 32767;
inline constexpr int kMaxArrowInterval = 1000000;

// Reads the file's keys (letter case ignored, the last of a key given twice wins) over the
// values in view. Nothing is changed and kFailed is answered when a value is out of range: zone 1
// to 60, a tile set isTileSet accepts, a finite zoom above 0, finite positions, a window side of
// 1 to kMaxViewWindowSide, an arrow interval of 1 to kMaxArrowInterval, a finite arrow and icon
// size above 0, an arrow opacity of 0 to 255.
int parseViewFile(std::string_view text, ViewParameters& view, bool (*isTileSet)(int id));

// The file's twelve lines (line feeds; text-mode output makes them CR LF).
std::string viewFileText(const ViewParameters& view, int windowWidth, int windowHeight);

} // namespace terrakit
