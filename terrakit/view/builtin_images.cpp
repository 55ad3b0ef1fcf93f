#include "terrakit/view/builtin_images.h"

#include <cmath>
#include <map>
#include <mutex>

#include "terrakit/view/image_canvas.h"

namespace terrakit {

const SheetCell spriteCells[kSpriteCells] = {
    {0, 0, 40, 40},
    {40, 0, 40, 40},
    {80, 0, 40, 40},
    {120, 0, 40, 40},
    {160, 0, 40, 40},
    {200, 0, 40, 40},
    {240, 0, 20, 20},
    {240, 20, 20, 20},
    {260, 0, 34, 40},
    {295, 0, 49, 40},
    {346, 0, 72, 40},
    {425, 0, 21, 40},
    {446, 0, 24, 40},
    {471, 0, 28, 40},
    {503, 0, 29, 40},
    {534, 0, 32, 40},
    {566, 0, 25, 40},
    {593, 0, 44, 40},
    {642, 0, 44, 40},
    {691, 0, 44, 40},
    {740, 0, 44, 40},
    {785, 0, 37, 40},
    {822, 0, 41, 40},
};

SheetCell symbolCell(int cell) { return {24 * (cell % 6) + 2, 19 * (cell / 6) + 2, 21, 16}; }

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kInk = 0xFF202830u;
// A muted palette: icon and symbol colours cycle through it.
constexpr uint32_t kPalette[] = {
    0xFFD0342C, 0xFF2F6FD0, 0xFF2E9E4F, 0xFFE39B1B, 0xFF7B4FC4, 0xFF1AA3A3, 0xFFC2477E, 0xFF8A6A3B};
constexpr int kPaletteSize = sizeof(kPalette) / sizeof(kPalette[0]);

imaging::Image pointSprite()
{
    // Plain white: drawn in the colour it is given, it rounds the joints of thick lines without a
    // seam and makes dots and discs of that colour.
    ImageCanvas canvas = ImageCanvas::keyed(21, 21, kSpriteColourKey);
    canvas.disc(10.5, 10.5, 9.0, kOpaqueWhite);
    return canvas.take();
}

imaging::Image arrowSprite()
{
    ImageCanvas canvas = ImageCanvas::keyed(41, 41, kSpriteColourKey);
    // Points east, to the right of the image: the track renderer turns it by the step's bearing
    // less a quarter turn.
    const std::vector<CanvasPoint> outline = {{38, 20.5}, {8, 35}, {16, 20.5}, {8, 6}};
    canvas.polygon(outline, 0xFF505050);
    canvas.polygon({{34, 20.5}, {10.5, 32}, {18, 20.5}, {10.5, 9}}, kOpaqueWhite);
    return canvas.take();
}

// Placeholder tiles lie side by side: every pattern on them repeats this many times across a
// tile, so that neighbours join without a seam.
constexpr int kPlaceholderPeriod = 32;

// The plain ground of a placeholder tile: a pale sheet with a faint map grid, one-pixel lines
// starting at the tile's own left and top edge.
ImageCanvas placeholderGround(uint32_t paper, uint32_t gridInk)
{
    ImageCanvas canvas(kPlaceholderTileSize, kPlaceholderTileSize, paper);
    for (int i = 0; i < kPlaceholderTileSize; i += kPlaceholderPeriod) {
        canvas.fillRect(i, 0, i + 1, kPlaceholderTileSize, gridInk);
        canvas.fillRect(0, i, kPlaceholderTileSize, i + 1, gridInk);
    }
    return canvas;
}

imaging::Image downloadingTile()
{
    ImageCanvas canvas = placeholderGround(0xFFEDEDE8, 0xFFDADAD4);
    const double c = kPlaceholderTileSize / 2.0;
    canvas.ring(c, c, 34, 5, 0xFFB8B8B0);
    canvas.fillRect(c - 5, c - 22, c + 5, c + 6, 0xFF8C8C84);
    canvas.polygon({{c - 16, c + 2}, {c + 16, c + 2}, {c, c + 20}}, 0xFF8C8C84);
    return canvas.take();
}

imaging::Image downloadFailedTile()
{
    ImageCanvas canvas = placeholderGround(0xFFF2ECEA, 0xFFE2D6D2);
    const double c = kPlaceholderTileSize / 2.0;
    canvas.ring(c, c, 34, 5, 0xFFC96A5E);
    canvas.line(c - 15, c - 15, c + 15, c + 15, 6, 0xFFC96A5E);
    canvas.line(c - 15, c + 15, c + 15, c - 15, 6, 0xFFC96A5E);
    return canvas.take();
}

imaging::Image noDataTile()
{
    ImageCanvas canvas = placeholderGround(0xFFF1EEE4, 0xFFE4E0D2);
    // Blurred scribbles: the server has nothing sharp to show here. Whole waves per tile and
    // strokes past both edges, so rows run on into the neighbouring tile.
    const double wave = 2 * M_PI * 6 / kPlaceholderTileSize;
    for (int y = kPlaceholderPeriod / 2; y < kPlaceholderTileSize; y += kPlaceholderPeriod) {
        const double phase = y / kPlaceholderPeriod;
        for (int x = -8; x < kPlaceholderTileSize + 8; x += 8)
            canvas.line(
                x, y + 4 * std::sin(x * wave + phase), x + 8, y + 4 * std::sin((x + 8) * wave + phase), 3, 0x50A09C8C);
    }
    return canvas.take();
}

imaging::Image deprecatedTile()
{
    ImageCanvas canvas(kPlaceholderTileSize, kPlaceholderTileSize, 0xFFE6E6E6);
    for (int i = -kPlaceholderTileSize; i <= kPlaceholderTileSize; i += kPlaceholderPeriod)
        canvas.line(i - 8, kPlaceholderTileSize + 8, i + kPlaceholderTileSize + 8, -8, 6, 0xFFD4D4D4);
    const double c = kPlaceholderTileSize / 2.0;
    canvas.disc(c, c, 30, 0xFFBDBDBD);
    canvas.fillRect(c - 18, c - 5, c + 18, c + 5, 0xFFF4F4F4);
    return canvas.take();
}

// A round marker with a white rim, centred in the cell.
void roundIcon(ImageCanvas& canvas, const SheetCell& cell, uint32_t colour)
{
    double cx = cell.x + cell.width / 2.0, cy = cell.y + cell.height / 2.0;
    double r = std::min(cell.width, cell.height) / 2.0 - 2;
    canvas.disc(cx, cy + 1, r, 0x60000000);
    canvas.disc(cx, cy, r, kOpaqueWhite);
    canvas.disc(cx, cy, r - 3, colour);
}

// An arrow that the overlay turns about the cell's centre.
void headingIcon(ImageCanvas& canvas, const SheetCell& cell, uint32_t colour)
{
    double cx = cell.x + cell.width / 2.0, cy = cell.y + cell.height / 2.0, h = cell.height / 2.0 - 3;
    canvas.polygon({{cx, cy - h}, {cx + h * 0.7, cy + h}, {cx, cy + h * 0.5}, {cx - h * 0.7, cy + h}}, kOpaqueWhite);
    canvas.polygon(
        {{cx, cy - h + 4}, {cx + h * 0.5, cy + h - 3}, {cx, cy + h * 0.3}, {cx - h * 0.5, cy + h - 3}}, colour);
}

void cameraIcon(ImageCanvas& canvas, const SheetCell& cell, uint32_t body)
{
    double x = cell.x, y = cell.y;
    canvas.fillRect(x + 2, y + 6, x + 18, y + 17, body);
    canvas.fillRect(x + 6, y + 3, x + 12, y + 6, body);
    canvas.disc(x + 10, y + 11.5, 4, kOpaqueWhite);
    canvas.disc(x + 10, y + 11.5, 2.4, kInk);
}

// One stride of a walking or riding figure: frames differ in the swing of the limbs.
void strideIcon(ImageCanvas& canvas, const SheetCell& cell, int frame, uint32_t colour)
{
    double cx = cell.x + cell.width / 2.0, top = cell.y + 6;
    double swing = (frame % 3 - 1) * 5.0;
    canvas.disc(cx, top + 3, 4, colour);
    canvas.line(cx, top + 7, cx, top + 20, 4, colour);
    canvas.line(cx, top + 20, cx + swing, top + 32, 3.5, colour);
    canvas.line(cx, top + 20, cx - swing, top + 32, 3.5, colour);
    canvas.line(cx, top + 10, cx + swing * 0.8, top + 18, 3, colour);
}

void wheelIcon(ImageCanvas& canvas, const SheetCell& cell, int frame, uint32_t colour)
{
    double cx = cell.x + cell.width / 2.0, cy = cell.y + cell.height / 2.0;
    canvas.ring(cx, cy, 17, 3, colour);
    for (int spoke = 0; spoke < 3; ++spoke) {
        double a = (frame * 15 + spoke * 60) * M_PI / 180;
        canvas.line(
            cx - 14 * std::cos(a), cy - 14 * std::sin(a), cx + 14 * std::cos(a), cy + 14 * std::sin(a), 2, colour);
    }
}

void vehicleIcon(ImageCanvas& canvas, const SheetCell& cell, uint32_t colour)
{
    double x = cell.x, y = cell.y;
    canvas.fillRect(x + 4, y + 16, x + cell.width - 4, y + 30, colour);
    canvas.polygon(
        {{x + 16, y + 16}, {x + 24, y + 7}, {x + cell.width - 24, y + 7}, {x + cell.width - 14, y + 16}}, colour);
    canvas.disc(x + 16, y + 31, 5, kInk);
    canvas.disc(x + cell.width - 16, y + 31, 5, kInk);
}

imaging::Image spriteSheet()
{
    ImageCanvas canvas = ImageCanvas::keyed(kSpriteSheetWidth, kSpriteSheetHeight, kSheetColourKey);
    for (int cell = 0; cell <= 5; ++cell)
        roundIcon(canvas, spriteCells[cell], kPalette[cell % kPaletteSize]);
    cameraIcon(canvas, spriteCells[6], 0xFF3A4A5A);
    cameraIcon(canvas, spriteCells[7], 0xFFE39B1B);
    strideIcon(canvas, spriteCells[8], 1, 0xFF2F6FD0);
    headingIcon(canvas, spriteCells[9], 0xFFD0342C);
    vehicleIcon(canvas, spriteCells[10], 0xFF2E9E4F);
    for (int frame = 0; frame < 6; ++frame)
        strideIcon(canvas, spriteCells[11 + frame], frame, 0xFF2F6FD0);
    for (int frame = 0; frame < 4; ++frame)
        wheelIcon(canvas, spriteCells[17 + frame], frame, 0xFF7B4FC4);
    headingIcon(canvas, spriteCells[21], 0xFF1AA3A3);
    roundIcon(canvas, spriteCells[22], 0xFFC2477E);
    return canvas.take();
}

// Symbols differ by shape (four kinds) and colour, so neighbouring cells never look alike.
void symbolGlyph(ImageCanvas& canvas, int cell)
{
    SheetCell c = symbolCell(cell);
    if (c.y + c.height > kSymbolSheetHeight)
        return;
    uint32_t colour = kPalette[(cell / 4) % kPaletteSize];
    double cx = c.x + c.width / 2.0, cy = c.y + c.height / 2.0;
    switch (cell % 4) {
    case 0:
        canvas.disc(cx, cy, 7, kInk);
        canvas.disc(cx, cy, 5.5, colour);
        break;
    case 1:
        canvas.fillRect(cx - 7, cy - 7, cx + 7, cy + 7, kInk);
        canvas.fillRect(cx - 5.5, cy - 5.5, cx + 5.5, cy + 5.5, colour);
        break;
    case 2:
        canvas.polygon({{cx, cy - 8}, {cx + 8, cy + 7}, {cx - 8, cy + 7}}, kInk);
        canvas.polygon({{cx, cy - 5}, {cx + 5.6, cy + 5.8}, {cx - 5.6, cy + 5.8}}, colour);
        break;
    default:
        canvas.polygon({{cx, cy - 8}, {cx + 8, cy}, {cx, cy + 8}, {cx - 8, cy}}, kInk);
        canvas.polygon({{cx, cy - 6}, {cx + 6, cy}, {cx, cy + 6}, {cx - 6, cy}}, colour);
        break;
    }
    // Past the 32 shape and colour pairs, a white mark inside tells the symbols apart.
    const double my = cell % 4 == 2 ? cy + 1.5 : cy;
    switch (cell / 32) {
    case 1: canvas.disc(cx, my, 1.8, kOpaqueWhite); break;
    case 2: canvas.fillRect(cx - 3, my - 1, cx + 3, my + 1, kOpaqueWhite); break;
    case 3: canvas.fillRect(cx - 1, my - 3, cx + 1, my + 3, kOpaqueWhite); break;
    case 4:
        canvas.fillRect(cx - 3, my - 0.8, cx + 3, my + 0.8, kOpaqueWhite);
        canvas.fillRect(cx - 0.8, my - 3, cx + 0.8, my + 3, kOpaqueWhite);
        break;
    default: break;
    }
}

imaging::Image symbolSheet()
{
    ImageCanvas canvas = ImageCanvas::keyed(kSymbolSheetWidth, kSymbolSheetHeight, kSheetColourKey);
    for (int cell = 0; cell < kSymbolCells; ++cell)
        symbolGlyph(canvas, cell);
    return canvas.take();
}

imaging::Image logo()
{
    ImageCanvas canvas(64, 64, 0x00000000);
    canvas.disc(32, 32, 30, 0xE0FFFFFF);
    canvas.ring(32, 32, 30, 3, 0xFF2F6FD0);
    canvas.polygon({{32, 8}, {39, 32}, {32, 28}, {25, 32}}, 0xFFD0342C);
    canvas.polygon({{32, 56}, {39, 32}, {32, 36}, {25, 32}}, 0xFF3A4A5A);
    return canvas.take();
}

imaging::Image makeBuiltin(int resource)
{
    switch (resource) {
    case PointSprite: return pointSprite();
    case ArrowSprite: return arrowSprite();
    case DownloadingTile: return downloadingTile();
    case DownloadFailedTile: return downloadFailedTile();
    case NoDataTile: return noDataTile();
    case DeprecatedTile: return deprecatedTile();
    case SpriteSheet: return spriteSheet();
    case SymbolSheet: return symbolSheet();
    case Logo: return logo();
    default: return {};
    }
}

} // namespace

const imaging::Image* builtinImage(int resource)
{
    static std::mutex mutex;
    static std::map<int, imaging::Image> made;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find(resource);
    if (it == made.end()) {
        imaging::Image image = makeBuiltin(resource);
        if (image.width == 0)
            return nullptr;
        it = made.emplace(resource, std::move(image)).first;
    }
    return &it->second;
}

} // namespace terrakit
