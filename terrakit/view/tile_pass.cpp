/*
 * Paints the map's tiles into the tile buffer and finds the content of each. drawTiles takes the
 * queue and pool locks, fixes the pass geometry, then visits the cells from the rim to the centre;
 * each cell becomes a tile key that getTile answers with a pool slot or a negative code, drawn as
 * a tile or a placeholder. getTile and getDemTile share one search order: pool or buffer, request
 * queue, disk store, new request. Sprites are batched, so a blend state may change only after a
 * flush.
 */
#include "terrakit/view/tile_pass.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/gfx/math.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/given_up_tiles.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/builtin_images.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/resource_textures.h"
#include "terrakit/view/surfaces.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

// decodeTile counts the GIF tiles that failed here, and drawTiles does not reset the count, so the
// limit runs across passes.
TilePassState tilePass;

namespace {

constexpr int kVisitSpan = 101; // the square of cells the visit table covers
constexpr int kVisitCentre = 50;
constexpr int kPlaceholderPixels = 200;
constexpr int kUtmTilePixels = 200;
constexpr int kDegreeTilePixels = 512;
constexpr int kTemplateTilePixels = 256;
constexpr uint32_t kPassSpriteFlags = gfx::SpriteAlphaBlend | gfx::SpriteDoNotSaveState;
constexpr gfx::Color kWhite = 0xFFFFFFFFu;
constexpr double kCensusFalseEasting = 500000;
// Web Mercator columns count from the 180th meridian west; a whole turn of longitude.
constexpr double kMercatorWestEdge = -180, kDegreesAround = 360;
constexpr double kCensusRadiansPerMetre = -1.2e-7;
// Landsat's overview row wraps beyond these latitudes to one tile of the world.
constexpr double kOverviewNorthLimit = 90, kOverviewSouthLimit = -130;
constexpr double kOverviewTileX = 0.1875, kOverviewTileY = 1.40625;

bool isCensusTileSet(int id) { return id >= 28 && id <= 31; }
bool isLegacyComboTileSet(int id) { return id >= 32 && id <= 35; }

struct VisitEntry {
    int cx, cy;
};

// Every cell of the 101 x 101 square by decreasing squared distance from its centre; ties by
// decreasing column, then decreasing row. The centre cell is last.
const std::vector<VisitEntry>& visitTable()
{
    static const std::vector<VisitEntry> table = [] {
        std::vector<VisitEntry> cells;
        cells.reserve(kVisitSpan * kVisitSpan);
        for (int cx = 0; cx < kVisitSpan; ++cx)
            for (int cy = 0; cy < kVisitSpan; ++cy)
                cells.push_back({cx, cy});
        auto distance = [](const VisitEntry& e) {
            return (e.cx - kVisitCentre) * (e.cx - kVisitCentre) + (e.cy - kVisitCentre) * (e.cy - kVisitCentre);
        };
        // The tie rules make the order total, so cells at the same distance come out in the same
        // order on each run although std::sort is not stable.
        std::sort(cells.begin(), cells.end(), [&](const VisitEntry& a, const VisitEntry& b) {
            if (distance(a) != distance(b))
                return distance(a) > distance(b);
            if (a.cx != b.cx)
                return a.cx > b.cx;
            return a.cy > b.cy;
        });
        return cells;
    }();
    return table;
}

// The grey the buffer starts with: tiles are added to it (brighter) or subtract it (darker).
gfx::Color brightnessGrey()
{
    // Brightness 1.5 and 0.5 both give 64, the grey 0xFF404040; brightnessOp decides whether it
    // lightens or darkens. At 1 the buffer starts black. The cap at 255 keeps the multiplication
    // from carrying one channel into the next.
    const auto g = static_cast<uint32_t>(std::trunc(std::fabs(paintInputs.imageBrightness - 1) * 128));
    return 0xFF000000u + std::min<uint32_t>(g, 255) * 0x010101u;
}

gfx::RenderStates& deviceStates() { return dx.d3dDevice->renderStates(); }

void setBlend(gfx::BlendOp op, gfx::Blend source, gfx::Blend destination)
{
    gfx::RenderStates& states = deviceStates();
    states.blendOp = op;
    states.srcBlend = source;
    states.destBlend = destination;
}

gfx::BlendOp brightnessOp() { return paintInputs.imageBrightness < 1 ? gfx::BlendOp::Subtract : gfx::BlendOp::Add; }

// Where the pass draws and how: fixed for the whole pass.
struct PassGeometry {
    int tileSet = 0;
    int pixels = kUtmTilePixels; // of a stored tile
    // The cosine of the centre latitude for template tile sets, else 1. The transforms apply it to
    // y, so a cell's top and height are kept unsquashed until drawing.
    double latitudeFactor = 1;
    float tileScale = 1;        // stored tile pixels to window pixels
    float placeholderScale = 1; // placeholder pixels to window pixels
    int tileScreenSize = kUtmTilePixels;
    bool degrees = false;
    bool webMercator = false;
    gfx::Matrix base, placeholder;
};

// left and top are window pixels before the latitude factor. tileX and tileY stay fractional
// because placeOf and fetchComponent scale them before they are cut to whole tile numbers.
struct CellPlace {
    int left = 0, top = 0;
    double tileX = 0, tileY = 0;
    uint8_t zone = 0;
};

const gfx::TexturePtr& placeholderFor(int32_t code)
{
    switch (code) {
    case kTileNotOnServer: return dx.fuzzyTile;
    case kTileFetchFailed: return dx.downloadFailTile;
    case kTileCensusMissing: return dx.deprecatedTile;
    // kTileQueued ends here, and so does any code without a picture of its own. toggleDownloading
    // changes this tile's picture to show whether downloading is on.
    default: return dx.downloadTile;
    }
}

void drawPlaceholder(const PassGeometry& g, const CellPlace& cell, int32_t code)
{
    // Only the queued code counts as missing from an exported picture; a tile the server lacks, or
    // one that failed, does not.
    if (code == kTileQueued && exporting())
        ++paintState.tilesMissing;
    const gfx::Rect source{0, 0, kPlaceholderPixels, kPlaceholderPixels};
    // Degree tiles are stored at 256 or 512 pixels but placeholders at 200, so the base transform
    // would draw them at the wrong size. UTM tiles are 200 pixels too and can share the base
    // transform.
    if (g.degrees) {
        dx.spriteBatch->setTransform(g.placeholder);
        // The position is divided by the scale that the transform multiplies back: at 400 window
        // pixels a tile, left 800 becomes 400 here and is drawn at 800 again.
        const double scale = static_cast<double>(kPlaceholderPixels) / g.tileScreenSize;
        const gfx::Vec3 at{static_cast<float>(cell.left * scale), static_cast<float>(cell.top * scale), 1};
        MW_DX_CHECK(dx.spriteBatch->draw(placeholderFor(code), &source, nullptr, &at, kWhite));
        dx.spriteBatch->setTransform(g.base);
        return;
    }
    const gfx::Vec3 at{cell.left / g.tileScale, cell.top / g.tileScale, 1};
    MW_DX_CHECK(dx.spriteBatch->draw(placeholderFor(code), &source, nullptr, &at, kWhite));
}

// A census tile is drawn turned by the grid convergence of its zone, on its own.
void drawRotated(const PassGeometry& g, const CellPlace& cell, const gfx::TexturePtr& texture, const gfx::Rect& source,
    double tileX, int tileSet, double scale, gfx::Color colour)
{
    MW_DX_CHECK(dx.spriteBatch->flush());
    const gfx::Vec2 scaling{static_cast<float>(scale), static_cast<float>(scale * g.latitudeFactor)};
    const gfx::Vec2 centre{100, 100};
    const gfx::Vec2 translation{static_cast<float>(cell.left), static_cast<float>(cell.top)};
    // The turn grows with the distance from the zone's central meridian, at easting 500000: a tile
    // whose edge lies at 600000 is turned by 100000 * -1.2e-7 = -0.012 radians. The easting comes
    // from tileMetres, so tileX must be counted in tiles of the set passed in.
    const double angle = (tileSetCatalog[static_cast<size_t>(tileSet)].tileMetres * tileX - kCensusFalseEasting) *
        kCensusRadiansPerMetre;
    dx.spriteBatch->setTransform(
        gfx::Matrix::transformation2D(nullptr, &scaling, &centre, static_cast<float>(angle), &translation));
    MW_DX_CHECK(dx.spriteBatch->draw(texture, &source, nullptr, nullptr, colour));
    MW_DX_CHECK(dx.spriteBatch->flush());
    dx.spriteBatch->setTransform(g.base);
}

void drawPoolTile(const PassGeometry& g, const CellPlace& cell, int slot)
{
    const gfx::TexturePtr texture = sharedPoolTexture(slot);
    const gfx::Rect source{0, 0, g.pixels, g.pixels};
    if (isCensusTileSet(g.tileSet)) {
        drawRotated(g, cell, texture, source, cell.tileX, g.tileSet,
            static_cast<double>(g.tileScreenSize) / kPlaceholderPixels, kWhite);
        return;
    }
    // The base transform scales positions as well as pixels, so the position is divided first: at
    // scale 0.5, left 300 is passed as 600 and lands on 300.
    const gfx::Vec3 at{cell.left / g.tileScale, cell.top / g.tileScale, 1};
    MW_DX_CHECK(dx.spriteBatch->draw(texture, &source, nullptr, &at, kWhite));
}

// The concrete set of a legacy blended id for a component kind (topo, aerial, urban, census).
int comboComponentSet(int currentId, int kind)
{
    static const int kSets[4][4] = {{0, 8, 13, 28}, {1, 9, 14, 28}, {3, 10, 15, 29}, {5, 11, 16, 30}};
    // Rows are the ids 32 to 35 and columns the kinds 0 to 3, so id 34 with kind 1 gives set 10.
    // Anything outside the table gets set 8, which keeps the index in range.
    if (!isLegacyComboTileSet(currentId) || kind < 0 || kind > 3)
        return 8;
    return kSets[currentId - 32][kind];
}

struct Component {
    int tileSet = 0;
    int32_t x = 0, y = 0;
    int32_t slot = kTileQueued;
};

Component fetchComponent(const PassGeometry& g, const CellPlace& cell, int kind)
{
    Component c;
    c.tileSet = comboComponentSet(g.tileSet, kind);
    // At id 32 one tile of set 0 spans two cells each way and a census tile four, so their numbers
    // are smaller: a cell at tileX 13 asks for column 6 of set 0 and column 3 of the census set.
    const double factor = g.tileSet == 32 ? (c.tileSet == 0 ? 0.5 : isCensusTileSet(c.tileSet) ? 0.25 : 1) : 1;
    c.x = static_cast<int32_t>(std::trunc(cell.tileX * factor));
    c.y = static_cast<int32_t>(std::trunc(cell.tileY * factor));
    c.slot = getTile(c.tileSet, c.x, c.y, cell.zone);
    return c;
}

void drawComponent(const PassGeometry& g, const CellPlace& cell, const Component& c, unsigned alpha)
{
    const gfx::TexturePtr texture = sharedPoolTexture(c.slot);
    const gfx::Color colour = gfx::makeArgb(alpha, 255, 255, 255);
    const bool quartered = g.tileSet == 32;
    if (isCensusTileSet(c.tileSet)) {
        // At id 32 the cell shows one sixteenth of the stored census tile.
        const int part = quartered ? 50 : kPlaceholderPixels;
        const gfx::Rect source = quartered
            ? gfx::Rect{(c.x % 4) * 50, (3 - c.y % 4) * 50, (c.x % 4) * 50 + 50, (3 - c.y % 4) * 50 + 50}
            : gfx::Rect{0, 0, g.pixels, g.pixels};
        // The scale makes the chosen piece fill the cell: in a cell of 100 window pixels a 50
        // pixel piece is drawn at 2 and a whole 200 pixel tile at 0.5.
        drawRotated(g, cell, texture, source, c.x, c.tileSet, static_cast<double>(g.tileScreenSize) / part, colour);
    } else if (quartered && c.tileSet == 0) {
        const gfx::Rect source{(c.x % 2) * 100, (1 - c.y % 2) * 100, (c.x % 2) * 100 + 100, (1 - c.y % 2) * 100 + 100};
        const float scale = static_cast<float>(g.tileScreenSize / 100.0);
        dx.spriteBatch->setTransform(gfx::Matrix::scaling(scale, scale, 1) *
            gfx::Matrix::translation(static_cast<float>(cell.left), static_cast<float>(cell.top), 0));
        MW_DX_CHECK(dx.spriteBatch->draw(texture, &source, nullptr, nullptr, colour));
        dx.spriteBatch->setTransform(g.base);
    } else {
        const gfx::Rect source{0, 0, g.pixels, g.pixels};
        const gfx::Vec3 at{cell.left / g.tileScale, cell.top / g.tileScale, 1};
        MW_DX_CHECK(dx.spriteBatch->draw(texture, &source, nullptr, &at, colour));
    }
    // The first component must reach the buffer while the combo state is set, since that state
    // works in the brightness grey. The second is then simply added, so the grey counts once.
    MW_DX_CHECK(dx.spriteBatch->flush());
    setComponentBlendState();
}

void drawLegacyCombo(const PassGeometry& g, const CellPlace& cell)
{
    const double alpha = paintInputs.alphaBlendValue;
    Component a, b;
    // An alpha of 0 or 1 needs one component only, and the other is not even asked for. In
    // between, both are fetched before either is tested, so one pass can request both.
    if (alpha != 0)
        a = fetchComponent(g, cell, paintInputs.comboTileSet1);
    if (alpha != 1)
        b = fetchComponent(g, cell, paintInputs.comboTileSet2);
    // Half a blend is not drawn. Whatever code the lacking component returned, the cell shows the
    // queued placeholder, which an export counts as missing.
    if ((alpha != 0 && a.slot < 0) || (alpha != 1 && b.slot < 0)) {
        drawPlaceholder(g, cell, kTileQueued);
        return;
    }
    setComboBlendState();
    // The weights are cut to whole alphas: 0.25 gives the first component 63 and the second 191.
    if (alpha > 0)
        drawComponent(g, cell, a, static_cast<unsigned>(std::trunc(alpha * 255)));
    if (alpha < 1)
        drawComponent(g, cell, b, static_cast<unsigned>(std::trunc((1 - alpha) * 255)));
}

PassGeometry passGeometry()
{
    PassGeometry g;
    g.tileSet = view.TileSet;
    g.degrees = view.geographicTiles != 0;
    g.webMercator = g.tileSet >= kFirstTemplateTileSet;
    g.pixels = g.degrees ? (g.webMercator ? kTemplateTilePixels : kDegreeTilePixels) : kUtmTilePixels;
    // Squashes template rows to fit the view: at 60 degrees of latitude the factor is 0.5 and a
    // tile is drawn half as high as it is wide.
    g.latitudeFactor = isTemplateTileSet(g.tileSet) ? std::cos(view.centerLat * 3.14159265 / 180) : 1;
    g.tileScreenSize = viewGrid.tileScreenSize;
    g.tileScale = static_cast<float>(static_cast<double>(g.tileScreenSize) / g.pixels);
    g.placeholderScale = static_cast<float>(static_cast<double>(g.tileScreenSize) / kPlaceholderPixels);
    const auto c = static_cast<float>(g.latitudeFactor);
    g.base = gfx::Matrix::scaling(g.tileScale, g.tileScale * c, 1);
    g.placeholder = gfx::Matrix::scaling(g.placeholderScale, g.placeholderScale * c, 1);
    return g;
}

// A degree-laid column beyond the 180th meridian, where a view across it runs on, as the column
// that shows the same ground within the world; columns count tiles east of `origin` degrees.
// Where the tiles do not divide the world evenly no column shows the same ground, and the column
// stays.
double columnInTheWorld(double column, double tileDegrees, double origin)
{
    // Written as a negated comparison so that zero, negative and NaN sizes all leave here, before
    // the division below.
    if (!(tileDegrees > 0) || std::fmod(kDegreesAround, tileDegrees) != 0)
        return column;
    // With 45 degree tiles counted from -180, column 9 starts at 225 degrees, which is -135 within
    // the world, and so becomes column 1.
    return (wrappedLongitude(origin + column * tileDegrees) - origin) / tileDegrees;
}

CellPlace placeOf(const PassGeometry& g, int column, int row)
{
    CellPlace cell;
    cell.left = g.tileScreenSize * column - viewGrid.tilePixelOffsetX;
    cell.top = g.tileScreenSize * row - viewGrid.tilePixelOffsetY;
    if (!g.degrees) {
        cell.tileX = column + viewGrid.firstTileCol;
        // UTM tile numbers grow northwards while window rows grow downwards, hence the
        // subtraction. Web Mercator rows grow southwards, so that branch adds the row.
        cell.tileY = viewGrid.firstTileRow - row;
        cell.zone = static_cast<uint8_t>(view.UTMzone);
        return cell;
    }
    cell.tileX = columnInTheWorld(column + viewGrid.firstTileColDeg,
        tileSetCatalog[static_cast<size_t>(g.tileSet)].tileDegrees, g.webMercator ? kMercatorWestEdge : 0);
    if (g.webMercator) {
        cell.tileX = std::fabs(cell.tileX);
        cell.tileY = std::fabs(viewGrid.firstTileRowDeg + row);
        return cell;
    }
    cell.tileY = viewGrid.firstTileRowDeg - row;
    if (g.tileSet == kLandsatOverviewTileSet) {
        const double lat = cell.tileY * tileSetCatalog[kLandsatOverviewTileSet].tileDegrees;
        if (lat >= kOverviewNorthLimit || lat <= kOverviewSouthLimit) {
            cell.tileX = kOverviewTileX;
            cell.tileY = kOverviewTileY;
        }
    }
    // This applies to the fixed overview tile as well, so its two constants are in unscaled units.
    const double factor = tileScaleFactor(g.tileSet);
    cell.tileX *= factor;
    cell.tileY *= factor;
    return cell;
}

void drawCell(const PassGeometry& g, int column, int row, const gfx::Rect& target)
{
    const CellPlace cell = placeOf(g, column, row);
    // The rectangle ignores the latitude factor, so for web Mercator it would drop visible rows:
    // with a factor of 0.5, a cell whose top is 1000 is drawn at 500, inside a target 800 high.
    if (!g.webMercator) {
        const gfx::Rect rect{cell.left, cell.top, cell.left + g.tileScreenSize, cell.top + g.tileScreenSize};
        if (rect.right <= target.left || rect.left >= target.right || rect.bottom <= target.top ||
            rect.top >= target.bottom)
            return;
    }
    // Counted after the test above, so an export's total holds only cells that pass it.
    if (exporting())
        ++paintState.tilesNeeded;
    if (isLegacyComboTileSet(g.tileSet)) {
        drawLegacyCombo(g, cell);
        return;
    }
    const int32_t slot = getTile(g.tileSet, static_cast<int32_t>(std::trunc(cell.tileX)),
        static_cast<int32_t>(std::trunc(cell.tileY)), cell.zone);
    if (slot >= 0)
        drawPoolTile(g, cell, slot);
    else
        drawPlaceholder(g, cell, slot);
}

// Reads the tile's stored blob into the caller's buffer; false when it is not stored.
bool readStoredTile(int32_t tileSet, int32_t x, int32_t y, uint8_t zone, std::vector<uint8_t>& blob, size_t& size)
{
    size = getTileFromDisk(tileSet, x, y, zone, blob);
    // A size larger than the buffer is treated as not stored, so decodeTile is never told to read
    // past the end.
    return size > 0 && size <= blob.size();
}

// What the request queue says of a key that is not in the pool: a code to answer at once, or
// 0 to go on to the disk store.
int32_t queuedTileState(int32_t tileSet, int32_t x, int32_t y, uint8_t zone, bool marksView)
{
    // Callers test the result as a truth value and drawCell takes 0 and up for a slot, so each
    // code must be negative. marksView is false for elevation tiles, which therefore leave
    // viewComplete alone.
    RequestState state = RequestState::NotQueued;
    TileRequest* request = lookupRequest(zone, state, tileSet, x, y);
    switch (state) {
    case RequestState::NotQueued: return 0;
    case RequestState::Failed:
        if (marksView)
            paintState.viewComplete = false;
        return kTileFetchFailed;
    case RequestState::HeadOrTaken:
        if (marksView)
            paintState.viewComplete = false;
        return kTileQueued;
    case RequestState::Unlinked:
        if (marksView)
            paintState.viewComplete = false;
        // Cells are visited from the rim inwards, so the tile nearest the centre is pushed last
        // and ends up ahead of the others pushed in this pass.
        pushFront(request);
        return kTileQueued;
    }
    return kTileQueued;
}

// A tile not in the store: known absent, given up, or asked for when downloading is on.
int32_t requestMissingTile(int32_t tileSet, int32_t x, int32_t y, uint8_t zone, bool marksView)
{
    // Tested before the download switch, so a tile known to be absent shows its own placeholder
    // even with downloading off.
    if (isTileMissing(x, y, tileSet, zone))
        return kTileNotOnServer;
    const bool census = isCensusTileSet(tileSet);
    if (downloadState().downloadingEnabled && !census) {
        // An export asks again, and waits for the answer or learns that its tile is missing.
        if (!exporting() && isTileGivenUp(tileSet, x, y, zone))
            return kTileFetchFailed;
        if (marksView)
            paintState.viewComplete = false;
        createRequest(x, y, zone, tileSet, false, exporting());
    }
    // Census tiles are never requested; one that is not stored gets its own placeholder.
    return census ? kTileCensusMissing : kTileQueued;
}

} // namespace

void setTileBlendState()
{
    // Above a contrast of 1 the tile is multiplied by itself, which darkens the middle tones more
    // than the bright ones: 128 becomes about 64 while 255 stays.
    setBlend(brightnessOp(), paintInputs.imageContrast > 1 ? gfx::Blend::SrcColor : gfx::Blend::One, gfx::Blend::One);
}
// The source replaces what is there, so census tiles take no part in the brightness grey.
void setCopyBlendState() { setBlend(gfx::BlendOp::Add, gfx::Blend::One, gfx::Blend::Zero); }
void setComboBlendState() { setBlend(brightnessOp(), gfx::Blend::SrcAlpha, gfx::Blend::DestAlpha); }
void setComponentBlendState() { setBlend(gfx::BlendOp::Add, gfx::Blend::SrcAlpha, gfx::Blend::DestAlpha); }
// The pass's sprites are begun without saving state, so this ordinary alpha blend is what later
// drawing finds on the device.
void setPassEndBlendState() { setBlend(gfx::BlendOp::Add, gfx::Blend::SrcAlpha, gfx::Blend::InvSrcAlpha); }

std::vector<TileCell> tileVisitOrder(int columns, int rows)
{
    std::vector<TileCell> cells;
    const int m = std::max(columns, rows);
    // The last (2m) squared entries are the cells nearest the centre, a disc that more than covers
    // the grid. For 5 by 3 cells that is 100 entries, and the table's centre maps to column 2, row
    // 1, which comes last. Above 50 columns or rows the table is too small and the result is
    // empty, so the pass leaves only the cleared background.
    const size_t wanted = static_cast<size_t>(2 * m) * static_cast<size_t>(2 * m);
    const std::vector<VisitEntry>& table = visitTable();
    if (m <= 0 || wanted > table.size())
        return cells;
    const int columnShift = kVisitCentre - columns / 2, rowShift = kVisitCentre - rows / 2;
    for (size_t i = table.size() - wanted; i < table.size(); ++i) {
        const int column = table[i].cx - columnShift, row = table[i].cy - rowShift;
        if (column >= 0 && column < columns && row >= 0 && row < rows)
            cells.push_back({column, row});
    }
    return cells;
}

void drawTiles()
{
    nextFrameStamp();
    publishDownloadView({view.centerLon, view.centerLat, view.TileSet, paintState.exporting});
    {
        // The download threads take the queue's lock before the pool's: so does the pass.
        EngineGuard queueGuard(requestQueueLock);
        EngineGuard poolGuard(poolLock);
        const PassGeometry g = passGeometry();
        gfx::Device& device = *dx.d3dDevice;
        device.setDepthStencilSurface(nullptr);
        device.setRenderTarget(dx.tileBufferSurface);
        MW_DX_CHECK(device.clear(gfx::ClearTarget, brightnessGrey(), 1.0f));
        dx.spriteBatch->begin(kPassSpriteFlags);
        dx.spriteBatch->setTransform(g.base);
        if (isCensusTileSet(g.tileSet))
            setCopyBlendState();
        else
            setTileBlendState();

        const gfx::Rect target = dx.tileBufferRect;
        // Keeps the divisions below from dividing by zero.
        const int tileSize = std::max(g.tileScreenSize, 1);
        // Rounded up so that a partly visible column counts: a target 1000 wide with offset 50 and
        // tiles of 200 needs 6. Rows use the squashed height, since more of them fit.
        const int columns = (target.width() + viewGrid.tilePixelOffsetX + tileSize - 1) / tileSize;
        const int rowHeight = static_cast<int>(std::trunc(g.tileScreenSize * g.latitudeFactor));
        const int rows = rowHeight > 0 ? (target.height() + viewGrid.tilePixelOffsetY + rowHeight - 1) / rowHeight : 0;
        for (const TileCell& cell : tileVisitOrder(columns, rows))
            drawCell(g, cell.column, cell.row, target);

        // The tiles still queued must be drawn with the tile blend before the state below replaces
        // it.
        MW_DX_CHECK(dx.spriteBatch->flush());
        setPassEndBlendState();
        dx.spriteBatch->end();
        device.setRenderTarget(dx.backBuffer);
        if (!exporting())
            device.setDepthStencilSurface(dx.depthStencilSurface);
    }
    // Woken only after both locks are released, since the threads take the same locks and would
    // otherwise have to wait for the pass.
    if (downloadState().downloadingEnabled)
        wakeDownloadThreads();
}

// Returns a pool slot, or a negative placeholder code. The pool is asked first, so a tile already
// decoded is drawn whatever the queue says of its key.
int32_t getTile(int32_t tileSet, int32_t x, int32_t y, uint8_t zone)
{
    const int found = findPoolSlot(zone, x, y, tileSet, frameStamp());
    if (found >= 0)
        return found;
    if (int32_t code = queuedTileState(tileSet, x, y, zone, true))
        return code;
    // Reused from call to call: the pass reads one tile at a time under the queue lock.
    static std::vector<uint8_t> blob;
    size_t size = 0;
    if (!readStoredTile(tileSet, x, y, zone, blob, size))
        return requestMissingTile(tileSet, x, y, zone, true);
    int slot = allocPoolSlot(tileSet, x, y, zone);
    if (slot == -2) {
        // Nothing queued for drawing may still refer to a slot about to be reused.
        if (dx.spriteBatch && dx.spriteBatch->begun())
            MW_DX_CHECK(dx.spriteBatch->flush());
        // The stamp moves on between the two attempts, after the flush, so tiles drawn earlier in
        // this pass stop holding their slots.
        nextFrameStamp();
        slot = allocPoolSlot(tileSet, x, y, zone);
    }
    if (slot < 0)
        return kTileQueued;
    // size may be smaller than blob.size(), so it alone tells where the tile ends. On failure
    // decodeTile has already released the slot, and it must not be returned.
    return decodeTile(blob.data(), size, slot, x, y, tileSet, zone) == 0 ? slot : kTileQueued;
}

// Returns an index into the elevation buffers, not a pool slot, so the two kinds must not be
// mixed. Elevation keys use zone 0 throughout. No flush is needed before the second attempt, as
// sprites do not draw from these buffers.
int32_t getDemTile(int32_t tileSet, int32_t x, int32_t y)
{
    const int found = findDemBuffer(0, x, y, tileSet);
    if (found >= 0)
        return found;
    if (int32_t code = queuedTileState(tileSet, x, y, 0, false))
        return code;
    std::vector<uint8_t> blob;
    size_t size = 0;
    if (!readStoredTile(tileSet, x, y, 0, blob, size))
        return requestMissingTile(tileSet, x, y, 0, false);
    int slot = allocDemBuffer(x, y, tileSet, 0);
    if (slot == -2) {
        nextFrameStamp();
        slot = allocDemBuffer(x, y, tileSet, 0);
    }
    if (slot < 0)
        return kTileQueued;
    return decodeTile(blob.data(), size, slot, x, y, tileSet, 0) == 0 ? slot : kTileQueued;
}

int32_t toggleDownloading(bool on)
{
    DownloadState& state = downloadState();
    // Switched on, also where the threads' word that they gave up has not been handled yet; the
    // tiles given up are asked for again.
    if (on) {
        state.gaveUp = false;
        forgetGivenUpTiles();
    }
    // Placed after the reset above, so switching on again while already on still clears the
    // given-up tiles, but does not reload the placeholder or repaint.
    if (state.downloadingEnabled == on)
        return 0;
    state.downloadingEnabled = on;
    {
        EngineGuard lock(sceneLock);
        // Without a download tile there is no picture to change, and the new setting alone is
        // kept.
        if (!dx.downloadTile)
            return 0;
        if (on) {
            // Switching off writes text onto the tile itself, so the picture has to be loaded
            // afresh. The -1 below reports only the placeholder; the download setting has already
            // changed by then.
            dx.downloadTile = loadResourceTexture(DownloadingTile, std::nullopt);
            if (!dx.downloadTile) {
                logText("toggleDownloading: Unable to re-create Download tile\n");
                return -1;
            }
        } else if (!writeDownloadDisabledText()) {
            return -1;
        }
    }
    // Called once sceneLock is released, so the repaint does not run inside this function's hold
    // on it.
    Paint(1);
    return 0;
}

} // namespace terrakit
