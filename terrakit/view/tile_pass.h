#pragma once
// The tile pass: composes the visible tiles of the current set on the tile buffer, each from
// the texture pool, else decoded from the disk store into the pool, else requested from the
// download threads with a placeholder drawn meanwhile. Elevation tiles take the same way into
// the pool's elevation buffers.
//
// Runs with sceneLock held (Paint); the pass takes the request-queue lock and then poolLock for
// its whole length. getTile and getDemTile expect both held, in that order.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace terrakit {

// What getTile answers instead of a pool slot.
inline constexpr int32_t kTileQueued = -1;        // queued, fetched, downloading off or no slot
inline constexpr int32_t kTileNotOnServer = -2;   // the server has no data for it
inline constexpr int32_t kTileFetchFailed = -3;   // a fetch failed at least once
inline constexpr int32_t kTileCensusMissing = -4; // census tile not stored: never fetched on demand

// Decoding failures of GIF tiles after which they are no longer decoded.
inline constexpr int32_t kGifFailureLimit = 200;

struct TilePassState {
    int32_t gifFailures = 0;
};
extern TilePassState tilePass;

void drawTiles();
// Pool slot of the tile, or a placeholder code above.
int32_t getTile(int32_t tileSet, int32_t x, int32_t y, uint8_t zone);
// Elevation-buffer slot of the tile (zone 0), or kTileQueued, kTileNotOnServer, kTileFetchFailed.
int32_t getDemTile(int32_t tileSet, int32_t x, int32_t y);
// Turns a stored blob into the slot's content (texture, or elevation buffer for elevation sets):
// 0, or -1 after which the tile is invalidated so that it is fetched again.
int32_t decodeTile(const uint8_t* blob, size_t size, int slot, int32_t x, int32_t y, int32_t tileSet, uint8_t zone);
// Switches map downloading and redraws the download placeholder: 0, or -1 when the placeholder
// cannot be redrawn.
int32_t toggleDownloading(bool on);

// A tile of the view grid: column and row counted from the top-left tile of the window.
struct TileCell {
    int column = 0, row = 0;
};
// The tiles of a window of columns x rows, from the outside in, the middle one last (it ends up
// at the head of the request queue). Empty when the window needs more than 50 columns or rows.
std::vector<TileCell> tileVisitOrder(int columns, int rows);

// Blend states of the pass, set on the device between sprite flushes.
void setTileBlendState();
void setCopyBlendState();
void setComboBlendState();
void setComponentBlendState();
void setPassEndBlendState();

} // namespace terrakit
