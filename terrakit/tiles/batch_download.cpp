/*
 * Downloads the tiles of a box in portions, over the tile sets marked for batch. The corners are
 * set first; the start then marks the sets, counts the tiles and queues a small first portion.
 * Each later progress poll reports the state and, once the request queue is empty, walks the box
 * from its beginning, skips the tiles already passed and queues the next portion. When the counts
 * reach the total, a walk over the box checks that each tile is on disk or marked missing; only
 * then does the batch finish, otherwise the queueing walk starts again. One shared box state
 * carries all this between calls.
 */
#include "terrakit/tiles/batch_download.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "platform/port/numbers.h"
#include "platform/win/sync.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/tiles/custom_wms.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_grid.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/tiles/tile_store.h"

namespace terrakit {
namespace {

// A portion of the box is this many tiles that need a request; the first portion is small, so
// that downloading starts at once.
constexpr int kPortionTiles = 200;
constexpr int kFirstPortionTiles = 4;
constexpr int kCustomWmsLevels = 6;
// Estimated bytes per stored tile.
constexpr double kGeographicTileBytes = 131300;
constexpr double kOtherTileBytes = 20228;
constexpr double kBytesPerMegabyte = 1048576;
// The running percentage stops here until the closing check has passed; finishBox then reports
// 100.
constexpr int kMaxRunningPercent = 98;
// The US elevation levels serve views inside this box.
constexpr double kUsElevationNorth = 50, kUsElevationSouth = 24, kUsElevationWest = -125, kUsElevationEast = -64;
constexpr int kWorldElevationBatch = 2;

enum class StatusKind : int16_t { Status = 0, Progress = 1 };

struct BoxState {
    TrackPoint corners[2]{};
    uint8_t zone = 0;
    // Read by the download threads as well.
    std::atomic<int> total{0};
    // Tiles the walk has passed, handled ones included, not requests waiting in the queue. A value
    // above total marks a batch that is finished or called off.
    std::atomic<int> queued{0};
    std::atomic<int> downloaded{0};
    int present = 0;
    int missing = 0;
    // 0 during the first walk of the box, above 0 once it is walked again; it decides which
    // counter a handled tile goes to.
    int verifyPass = 0;
    uint64_t startTick = 0;
    // True before the first start, so that an early poll returns at once without walking anything.
    bool finished = true;
    int lastAnnouncedTileSet = -1;
};

BoxState& box()
{
    static BoxState state;
    return state;
}

void fireStatus(const std::string& text, StatusKind kind)
{
    raise(EventId::returnBatchStatus, text, static_cast<int16_t>(kind));
}

// Every set's grid indices lie well inside this (the finest template level has 2^20 columns).
constexpr double kMaxGridIndex = 1 << 28;
// The tiles a box may count: its progress adds a margin to its total within an integer.
constexpr int64_t kMaxBoxTiles = std::numeric_limits<int32_t>::max() / 2;

struct TileRange {
    int32_t firstCol = 0, lastCol = -1;
    int32_t firstRow = 0, lastRow = -1;
    // Both ends are included: columns 10 to 12 and rows 5 to 6 give 3 x 2 = 6, and the defaults
    // give 0. The product is taken in 64 bits because two valid sides can exceed 32 bits together.
    int64_t count() const
    {
        return std::max<int64_t>(0, int64_t{lastCol} - firstCol + 1) *
            std::max<int64_t>(0, int64_t{lastRow} - firstRow + 1);
    }
};

// Not so for a set whose tile size is not known yet (before the catalogue is read) or a corner
// far off any grid.
bool isGridIndex(double index) { return std::isfinite(index) && std::fabs(index) <= kMaxGridIndex; }

// Empty when a corner has no place on the set's grid.
TileRange rangeOf(int tileSet)
{
    const BoxState& b = box();
    double col[2] = {}, row[2] = {};
    for (int i = 0; i < 2; ++i) {
        const TrackPoint& p = b.corners[i];
        latLonToTile(tileSet, col[i], p.easting, p.northing, p.lat, p.lon, row[i]);
        if (!isGridIndex(col[i]) || !isGridIndex(row[i]))
            return TileRange{};
    }
    const TileSetInfo& info = tileSetCatalog[static_cast<size_t>(tileSet)];
    TileRange range;
    // The first corner gives the lowest column and the highest row, the second the highest column
    // and the lowest row. A first column above the last leaves the range without tiles. Fractions
    // are cut off: with a row offset of 0, columns 10.7 and 12.2 become 10 to 12.
    range.firstCol = static_cast<int32_t>(col[0]);
    range.lastCol = static_cast<int32_t>(col[1]);
    range.firstRow = static_cast<int32_t>(row[1]) - info.rowOffset;
    range.lastRow = static_cast<int32_t>(row[0]);
    return range;
}

int highestBatchTileSet() { return kFirstCustomWmsTileSet + kCustomWmsLevels * numCustomWms; }

bool isBatchMarked(int tileSet)
{
    return isTileSetId(tileSet) && tileSetCatalog[static_cast<size_t>(tileSet)].batch != 0;
}

struct TileKey {
    int32_t x = 0, y = 0;
    uint8_t zone = 0;
};

TileKey keyOf(int tileSet, int32_t col, int32_t row)
{
    // These sets are keyed by scaled grid indices and zone 0, the others by the bare indices and
    // the zone of the box. Disk lookups and requests share the key made here, so both mean the
    // same tile.
    if (isGeographicTileSet(tileSet) || isElevationTileSet(tileSet)) {
        double factor = tileScaleFactor(tileSet);
        return {static_cast<int32_t>(col * factor), static_cast<int32_t>(row * factor), 0};
    }
    return {col, row, box().zone};
}

// Every tile of the box over the marked sets, in one fixed order; visit answers false to stop.
void forEachBoxTile(const std::function<bool(int tileSet, const TileKey& key)>& visit)
{
    // The queued counter is a position in this walk. Changing the corners, the batch marks or the
    // loop order during a batch would make the next portion skip the wrong tiles.
    for (int tileSet = highestBatchTileSet(); tileSet >= 0; --tileSet) {
        if (!isBatchMarked(tileSet))
            continue;
        TileRange range = rangeOf(tileSet);
        for (int32_t row = range.firstRow; row <= range.lastRow; ++row)
            for (int32_t col = range.firstCol; col <= range.lastCol; ++col)
                if (!visit(tileSet, keyOf(tileSet, col, row)))
                    return;
    }
}

bool isHandled(int tileSet, const TileKey& key, bool& onDisk)
{
    onDisk = isTileOnDisk(tileSet, key.x, key.y, key.zone);
    return onDisk || isTileMissing(key.x, key.y, tileSet, key.zone);
}

// A request for the tile at the head of the queue, replacing an untried one deeper in it; a
// request at the head, taken or tried before stays as it is. Caller holds requestQueueLock.
void requestBoxTile(int tileSet, const TileKey& key)
{
    RequestState state = RequestState::NotQueued;
    TileRequest* found = lookupRequest(key.zone, state, tileSet, key.x, key.y);
    // An unlinked request is out of the queue and belongs to this function, which frees it before
    // a new one is made.
    if (state == RequestState::Unlinked)
        delete found;
    if (state == RequestState::NotQueued || state == RequestState::Unlinked)
        createRequest(key.x, key.y, key.zone, tileSet, true, false);
}

void announce(int tileSet)
{
    BoxState& b = box();
    if (tileSet == b.lastAnnouncedTileSet)
        return;
    b.lastAnnouncedTileSet = tileSet;
    fireStatus(port::cformat("Downloading %s tileset.\n", tileSetTypeName(tileSet).c_str()), StatusKind::Status);
}

bool usElevationServesView()
{
    DownloadView view = downloadView();
    return view.centerLat <= kUsElevationNorth && view.centerLat >= kUsElevationSouth &&
        view.centerLon >= kUsElevationWest && view.centerLon <= kUsElevationEast;
}

std::string durationText(double milliseconds) { return printDuration(static_cast<int64_t>(milliseconds / 1000)); }

std::string estimateText(int done, int total, double elapsedMs)
{
    if (done <= 0)
        return kNoTimeData;
    // Assumes an even pace: 25 of 100 tiles after 10 s make 40 s for the whole box, so 30 s are
    // left.
    double left = elapsedMs / done * total - elapsedMs;
    if (left < 0)
        return done < total ? "computing.." : "0:00:00";
    return durationText(left);
}

bool queueIsEmpty()
{
    EngineGuard lock(requestQueueLock);
    return requestQueue == nullptr;
}

void wakeWhenDownloading()
{
    if (downloadState().downloadingEnabled)
        wakeDownloadThreads();
}

int finishBox()
{
    BoxState& b = box();
    fireStatus(port::cformat("%.1f%% complete, elapsed time: %s. ", 100.0,
                   durationText(static_cast<double>(win::GetTickCount64() - b.startTick)).c_str()),
        StatusKind::Progress);
    // The downloaded figure is what remains of the total, not the downloaded counter, so the three
    // numbers add up to the total.
    fireStatus(port::cformat("%d tiles already present, %d downloaded, %d not present on servers.\n", b.present,
                   b.total - b.missing - b.present, b.missing),
        StatusKind::Status);
    // Above total, as the margin is meant to be, this makes queueBatchTiles return at once and
    // batchDownloadUnderWay answer false.
    b.queued = b.total.load() + kBatchFinishedMargin;
    b.finished = true;
    mergeNewEntries();
    return b.total + kBatchFinishedMargin;
}

} // namespace

void setBatchBox(const TrackPoint& first, const TrackPoint& second, uint8_t zone)
{
    box().corners[0] = first;
    box().corners[1] = second;
    box().zone = zone;
}

int startBatchDownload(int32_t maskA, int32_t maskB, bool elevation)
{
    BoxState& b = box();
    // Both masks at -1 call the batch off: no flags are touched and nothing is counted or queued.
    if (maskA == -1 && maskB == -1) {
        b.queued = b.total.load() + kBatchFinishedMargin;
        b.finished = true;
        return -1;
    }
    b.finished = false;
    int64_t tilesInBox = 0;
    double bytes = 0;
    {
        EngineGuard lock(sceneLock);
        // The flags must be set before the count below, which takes in marked sets only.
        setTileSetFlags(maskA, maskB, true);
        int elevationChoice = !elevation ? kNoElevationBatch
            : usElevationServesView()    ? kUsElevationBatch
                                         : kWorldElevationBatch;
        setCustomWmsBatchFlags(elevationChoice);
        for (int tileSet = highestBatchTileSet(); tileSet >= 0; --tileSet) {
            if (!isBatchMarked(tileSet))
                continue;
            const int64_t tiles = rangeOf(tileSet).count();
            tilesInBox += tiles;
            // Tiles already on disk are included, so this is the size of the whole box: 1000
            // geographic tiles come to 125 Mb.
            bytes +=
                static_cast<double>(tiles) * (isGeographicTileSet(tileSet) ? kGeographicTileBytes : kOtherTileBytes);
        }
    }
    const int total = static_cast<int>(std::min<int64_t>(tilesInBox, kMaxBoxTiles));
    b.total = total;
    b.queued = 0;
    b.downloaded = 0;
    b.present = 0;
    b.missing = 0;
    b.verifyPass = 0;
    b.lastAnnouncedTileSet = -1;
    clearQueue(false);
    fireStatus("Computing disk requirements.", StatusKind::Status);
    fireStatus(port::cformat("%d tiles, %.0f Mb estimated disk space\n", total, std::trunc(bytes / kBytesPerMegabyte)),
        StatusKind::Status);
    fireStatus("0% complete, elapsed time 0:00:00,  est. time left = computing...", StatusKind::Progress);
    b.startTick = win::GetTickCount64();
    queueBatchTiles();
    return total;
}

void queueBatchTiles()
{
    BoxState& b = box();
    if (b.queued > b.total)
        return;
    // Tiles passed by earlier portions. A restarted walk has 0 here too and so begins with the
    // small portion again.
    const int skip = b.queued;
    const int portion = skip == 0 ? kFirstPortionTiles : kPortionTiles;
    int seen = 0, handled = 0, needed = 0;
    int portionTileSet = -1;
    bool portionFull = false;
    {
        EngineGuard lock(requestQueueLock);
        forEachBoxTile([&](int tileSet, const TileKey& key) {
            if (seen++ < skip)
                return true;
            bool onDisk = false;
            if (isHandled(tileSet, key, onDisk)) {
                // The first walk counts the tiles that were there before. On later walks a tile on
                // disk may have come from this batch and be in the downloaded counter already, so
                // only the missing ones are added.
                if (b.verifyPass == 0 && onDisk)
                    ++b.present;
                else if (b.verifyPass > 0 && !onDisk)
                    ++b.missing;
                ++handled;
                return true;
            }
            requestBoxTile(tileSet, key);
            portionTileSet = tileSet;
            portionFull = ++needed >= portion;
            return !portionFull;
        });
    }
    if (portionFull) {
        // Moves past handled tiles as well as requested ones: 3 handled and 4 requested from
        // position 0 give 7, where the next portion begins. The message is sent after
        // requestQueueLock is released.
        b.queued += needed + handled;
        announce(portionTileSet);
    } else {
        // The walk reached the end of the box before the portion was full, so nothing is left to
        // queue in this pass.
        b.queued = b.total.load();
    }
    wakeWhenDownloading();
}

int computeBatchProgress()
{
    BoxState& b = box();
    if (b.finished)
        return b.total + kBatchFinishedMargin;
    // Taken before the queueing below, so tiles that walk counts show up at the next poll.
    const int done = b.present + b.missing + b.downloaded.load();
    const double elapsedMs = static_cast<double>(win::GetTickCount64() - b.startTick);
    const double percent =
        b.total > 0 ? std::min<double>(100.0 * done / b.total, kMaxRunningPercent) : kMaxRunningPercent;
    wakeWhenDownloading();
    if (queueIsEmpty()) {
        // All tiles were passed and no request is waiting, yet some may not have arrived. A new
        // walk requests those again and counts the ones marked missing.
        if (b.queued >= b.total) {
            ++b.verifyPass;
            b.queued = 0;
        }
        queueBatchTiles();
    }
    if (done < b.total) {
        fireStatus(port::cformat("%.1f%% complete, elapsed time %s,  est. time left = %s. ", percent,
                       durationText(elapsedMs).c_str(), estimateText(done, b.total, elapsedMs).c_str()),
            StatusKind::Progress);
        return done;
    }
    // The counters alone do not end the batch; each tile is looked up first. An empty box has
    // nothing to fail this check and finishes at the first poll.
    if (verifyBatchTiles())
        return finishBox();
    b.queued = 0;
    // Leaves the first pass, so that the walk below does not count tiles on disk as present a
    // second time.
    if (b.verifyPass == 0) {
        b.verifyPass = 1;
        fireStatus("Verifying all tiles are downloaded.", StatusKind::Status);
    }
    queueBatchTiles();
    // Keeps the result below the total while some tile is still neither on disk nor marked
    // missing.
    return done >= b.total ? b.total - kBatchFinishedMargin : done;
}

bool verifyBatchTiles()
{
    BoxState& b = box();
    bool complete = true;
    int missing = 0;
    forEachBoxTile([&](int tileSet, const TileKey& key) {
        bool onDisk = false;
        if (!isHandled(tileSet, key, onDisk)) {
            complete = false;
            return false;
        }
        missing += onDisk ? 0 : 1;
        return true;
    });
    // Replaces the running count, and only after a full walk; one stopped early has seen just part
    // of the box.
    if (complete)
        b.missing = missing;
    return complete;
}

bool batchHasTilesToQueue() { return box().queued < box().total; }

// Equality still counts as under way: everything is queued but the closing check has not passed. A
// total of 0 means no batch.
bool batchDownloadUnderWay() { return box().queued <= box().total && box().total != 0; }

void countBatchTileDownloaded() { ++box().downloaded; }

} // namespace terrakit
