#pragma once
// The download threads: they take requests from the tile request queue, fetch the tiles, store
// them in the disk store (as DXT1 when the pool is compressed), and make photo thumbnails. No
// message is sent per tile: the arrival time is recorded and the host's poll repaints.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "terrakit/tiles/tile_requests.h"

namespace terrakit {

struct DownloadState {
    // Map tile downloading is on; written by toggleDownloading.
    std::atomic<bool> downloadingEnabled{true};
    // Photos are shown on the map as thumbnails, which the threads make meanwhile: the one switch
    // of the photo display, which the painter and the mouse read too.
    std::atomic<bool> showPhotos{false};
    // Tick (ms) when the last tile or photo was stored.
    std::atomic<uint64_t> lastTileArrival{0};
    std::atomic<int32_t> lastFailedTileSet{-1};
    // Too many failures switched downloading off: the host is to offer its dialog.
    std::atomic<bool> showDisableDialog{false};
    // The threads gave up downloading and asked the control to switch it off; set until it is
    // switched on again. The switch itself comes only when the host lets the control's messages
    // run, which a host busy inside a call of the control may not do.
    std::atomic<bool> gaveUp{false};
    // Requests of an export's tiles given up for good (out of tries, or their server could not
    // be reached): the export, which asks for them again with every frame, waits no longer.
    std::atomic<uint64_t> exportTilesGivenUp{0};
};
DownloadState& downloadState();

// Tiles may still come: downloading is on and the threads have not given up on it.
bool downloadingInEffect();

// Why a tile could not be had, as far as the user can act on it.
enum class TileFailureKind {
    Other,       // an error answer, a broken connection
    Unreachable, // no connection, or a server that said nothing
    Refused,     // an answer of status 400 or above
    Unreadable,  // a whole answer whose picture cannot be read
};
struct TileFailure {
    TileFailureKind kind = TileFailureKind::Other;
    // The status line of a refusal ("403 Forbidden"); empty for the other kinds.
    std::string refusal;
};
// What the server did, for a sentence about missing tiles ("the map server cannot be reached").
std::string tileFailureText(const TileFailure& failure);
// The map's line on why tiles fail, where the user can act on it ("The map server refuses the
// tiles: 403 Forbidden."); empty otherwise.
std::string failureStatusLine(const TileFailure& failure);
// Long enough for the line to be read while downloading goes on.
inline constexpr uint32_t kFailureStatusMs = 10000;
// The failure that gave downloading up, when the failures did.
TileFailure switchOffFailure();
// The failure of the export's tile given up last.
TileFailure exportGiveUpFailure();

// On the UI thread, when the message of the threads' failure runs: the notice of a custom WMS
// server that answered with no picture, when one waits, asked as a box; a Yes lets the next such
// answer be told too.
void askAboutWmsNonImageNotice();

// The threads give downloading up and ask the control to switch it off; until its message runs,
// what waits for tiles learns of it from the state. True for the call that gave up, which notes
// why (switchOffFailure), false when downloading had been given up already.
bool giveUpDownloading(const TileFailure& why = {});

// What the threads need of the view, published by the painter each frame: the centre (some
// servers stand in for others far from their region), the current tile set (only its failures
// switch downloading off) and whether an export waits for its tiles.
struct DownloadView {
    double centerLon = 0;
    double centerLat = 0;
    int32_t tileSet = 0;
    bool exporting = false;
};
void publishDownloadView(const DownloadView& view);
DownloadView downloadView();

// Wakes the threads: work has been queued.
void wakeDownloadThreads();
// Starts the configured number of threads (each on its own connection slot); false when one
// cannot be started.
bool startDownloadThreads();
// Stops and joins them; a thread blocked on a server lets go at once.
void stopDownloadThreads();
bool downloadThreadsRunning();

// Builds a shaded-relief tile (sets 38-45) of a request; installed by the elevation code.
void setReliefBuilder(std::function<void(const TileRequest& request)> build);
// Makes the thumbnail of a photo request into pool slot `slot`: 0 done, -1 failed (try again),
// -2 failed for good. Installed by the photo layer; runs with poolLock held.
void setPhotoThumbnailer(std::function<int(const TileRequest& request, int slot, int thread)> make);

#ifdef MW_TEST_HOOKS
// Test seam: called on a download thread that took a map request while downloading is off, right
// before the request goes back.
void setBeforeIdlePutBack(std::function<void()> hook);
#endif

} // namespace terrakit
