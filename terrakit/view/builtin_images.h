#pragma once
// The images the engine ships inside itself, drawn by our own code: the point and arrow
// sprites, the four placeholder tiles, the icon sprite sheet, the waypoint symbol sheet and the
// logo. Each is made once on first use; the sizes and cell positions are the ones the overlay
// code addresses.
#include <cstdint>

#include "platform/imaging/image.h"

namespace terrakit {

// The colour key of the sheets: opaque dark grey is transparent.
inline constexpr uint32_t kSheetColourKey = 0xFF424242u;
// The colour key of the point and arrow sprites.
inline constexpr uint32_t kSpriteColourKey = 0xFF000000u;

inline constexpr int kPlaceholderTileSize = 256;
inline constexpr int kSpriteSheetWidth = 932, kSpriteSheetHeight = 40;
inline constexpr int kSymbolSheetWidth = 144, kSymbolSheetHeight = 499;

struct SheetCell {
    int x, y, width, height;
};
inline constexpr int kSpriteCells = 23;
extern const SheetCell spriteCells[kSpriteCells];
// Cell c of the symbol sheet: 21 x 16 pixels at (24 x (c mod 6) + 2, 19 x (c div 6) + 2).
SheetCell symbolCell(int cell);
inline constexpr int kSymbolCells = 156;

// Resource numbers under which the control file held the images.
enum BuiltinImage : int {
    PointSprite = 241,
    ArrowSprite = 242,
    DownloadingTile = 210,
    DownloadFailedTile = 263,
    NoDataTile = 214,
    DeprecatedTile = 261,
    SpriteSheet = 222,
    SymbolSheet = 256,
    Logo = 300,
};

// The image for a resource number; null for one the engine does not hold.
const imaging::Image* builtinImage(int resource);

} // namespace terrakit
