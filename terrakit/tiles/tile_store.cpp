// Appending, looking up, invalidating and merging tiles of the disk store.
#include "terrakit/tiles/tile_store.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "terrakit/core/log.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_store_files.h"

namespace terrakit {

EngineLock indexLock;

namespace tile_store {
namespace {

constexpr size_t kMaxBlobBytes = size_t(kTileResponseBytes) + kTileBlobHeaderBytes;

constexpr const char* kBlobWriteBox = "Fatal Error: Couldn't write to Maps.dat, disk full?";
constexpr const char* kIndexWriteBox = "Fatal Error: Couldn't write to MapIndex.dat, disk full?";

int32_t storedTileSet(int32_t tileSet)
{
    if (tileSet >= 0 && tileSet < kTileSetRows)
        return tileSetRemap[static_cast<size_t>(tileSet)];
    return tileSet;
}

StoredTile keyOf(int32_t tileSet, int32_t x, int32_t y, uint8_t zone)
{
    StoredTile key;
    key.y = y;
    key.x = x;
    key.tileSet = storedTileSet(tileSet);
    key.zone = zone;
    return key;
}

IndexRecord recordOf(const StoredTile& tile)
{
    IndexRecord record;
    record.x = tile.x;
    record.y = tile.y;
    record.fileNumber = tile.fileNumber;
    record.offset = tile.offset;
    record.size = tile.size;
    record.storedTileSet = tile.tileSet;
    record.zone = tile.zone;
    return record;
}

// Calls visit(entry) for every valid entry of the key, the sorted part first; stops when it
// answers true.
template <typename Visit>
void forEachEntryOfKey(TileStoreState& store, const StoredTile& key, Visit&& visit)
{
    if (key.zone == kNoTileZone)
        return;
    auto [first, last] = std::equal_range(store.sorted.begin(), store.sorted.end(), key, tileKeyLess);
    for (auto it = first; it != last; ++it)
        if (!it->invalid && visit(*it))
            return;
    auto [from, to] = store.recentByKey.equal_range(key.key());
    for (auto it = from; it != to; ++it) {
        StoredTile& entry = store.recent[it->second];
        if (!entry.invalid && visit(entry))
            return;
    }
}

bool entryUsable(const TileStoreState& store, const StoredTile& entry)
{
    if (entry.fileNumber < 0 || static_cast<size_t>(entry.fileNumber) >= store.files.size())
        return false;
    if (entry.size == 0 || entry.size > kMaxBlobBytes)
        return false;
    return uint64_t(entry.offset) + entry.size <= store.files[static_cast<size_t>(entry.fileNumber)].end;
}

// The entry names no tile from now on, in memory and in the file.
void invalidateStoredEntry(TileStoreState& store, StoredTile& entry)
{
    entry.invalid = true;
    if (store.readOnly || store.indexFd < 0)
        return;
    IndexRecord record = recordOf(entry);
    record.x = record.y = 255;
    record.zone = kNoTileZone;
    const RecordBytes bytes = encodeRecord(record);
    if (!writeAt(store.indexFd, bytes.data(), bytes.size(), recordOffset(entry.record)))
        logPrintf("invalidateEntry: unable to rewrite entry %u of MapIndex.dat\n", entry.record);
}

void rejectEntry(TileStoreState& store, StoredTile& entry, const char* why)
{
    logPrintf("Bad index entry for tile x=%d y=%d s=%d z=%d (%s): file %d, offset %u, size %u\n", entry.x, entry.y,
        entry.tileSet, entry.zone, why, entry.fileNumber, entry.offset, entry.size);
    invalidateStoredEntry(store, entry);
}

// The first entry of the key that passes the checks; those that fail on the way are invalidated.
StoredTile* findUsableEntry(TileStoreState& store, const StoredTile& key, bool& rejected)
{
    StoredTile* found = nullptr;
    forEachEntryOfKey(store, key, [&](StoredTile& entry) {
        if (entryUsable(store, entry)) {
            found = &entry;
            return true;
        }
        rejectEntry(store, entry, "no place in the blob files");
        rejected = true;
        return false;
    });
    return found;
}

std::string headerText(bool dxt1, const StoredTile& tile)
{
    char text[kTileBlobHeaderBytes];
    std::snprintf(text, sizeof text, "%sBEGIN TILE x=%d y=%d z=%d s=%d     ", dxt1 ? "DDS " : "", tile.x, tile.y,
        static_cast<int>(tile.zone), tile.tileSet);
    return text;
}

// The blob as it is stored: a header block before the payload, or the header written over the
// payload's first bytes (with its terminating zero).
std::vector<uint8_t> makeBlob(bool dxt1, const StoredTile& tile, const uint8_t* data, size_t length)
{
    const std::string header = headerText(dxt1, tile);
    std::vector<uint8_t> blob;
    if (dxt1) {
        blob.assign(kTileBlobHeaderBytes, 0);
        std::copy(header.begin(), header.end(), blob.begin());
        blob.insert(blob.end(), data, data + length);
    } else {
        blob.assign(data, data + length);
        std::memcpy(blob.data(), header.c_str(), std::min(length, header.size() + 1));
    }
    return blob;
}

// Every blob starts with the header that names its tile (cut where the blob is shorter): an entry
// pointing at another tile's blob, or at bytes that are no blob's start, is as bad as one pointing
// outside the file.
bool blobNamesTile(const std::vector<uint8_t>& blob, const StoredTile& tile)
{
    std::string_view text(reinterpret_cast<const char*>(blob.data()), std::min<size_t>(blob.size(), 64));
    if (text.starts_with("DDS "))
        text.remove_prefix(4);
    char expected[64];
    int n = std::snprintf(expected, sizeof expected, "BEGIN TILE x=%d y=%d ", tile.x, tile.y);
    const size_t compared = std::min(text.size(), static_cast<size_t>(n));
    return compared > 0 && text.compare(0, compared, std::string_view(expected, compared)) == 0;
}

void sortAndMergeRecent(TileStoreState& store)
{
    std::erase_if(store.recent, [](const StoredTile& entry) { return entry.invalid; });
    std::sort(store.recent.begin(), store.recent.end(), tileKeyLess);
    std::erase_if(store.sorted, [](const StoredTile& entry) { return entry.invalid; });
    const size_t oldSize = store.sorted.size();
    store.sorted.resize(oldSize + store.recent.size());
    // Merged from the back, so that no second buffer is needed.
    auto out = store.sorted.end();
    auto left = store.sorted.begin() + static_cast<ptrdiff_t>(oldSize);
    auto right = store.recent.end();
    while (right != store.recent.begin()) {
        if (left != store.sorted.begin() && tileKeyLess(*(right - 1), *(left - 1)))
            *--out = *--left;
        else
            *--out = *--right;
    }
    store.recent.clear();
    store.recentByKey.clear();
}

// Where the next blob goes: the last file, or a new one when the last has reached its size.
BlobFile* blobFileForAppend(TileStoreState& store, Notices& notices)
{
    if (!store.files.empty() && store.files.back().end <= kBlobFileRollover)
        return &store.files.back();
    const std::string path = blobPath(static_cast<int>(store.files.size()));
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        logPrintf("Error opening %s for appending\n", path.c_str());
        notices.downloadFailed = true;
        return nullptr;
    }
    struct stat info { };
    ::fstat(fd, &info);
    // A file left by a run that stopped before recording its first blob keeps what it holds.
    store.files.push_back({fd, static_cast<uint64_t>(info.st_size)});
    return &store.files.back();
}

void writeFailed(const char* line, const char* box, Notices& notices)
{
    logPrintf("%s", line);
    notices.boxes.push_back(box);
    notices.downloadFailed = true;
}

int appendLocked(TileStoreState& store, StoredTile tile, const uint8_t* data, size_t length, Notices& notices)
{
    // Read once: the setting may change while a download thread stores.
    const bool dxt1 = useDXT1();
    const size_t stored = length + (dxt1 ? kTileBlobHeaderBytes : 0);
    if (stored == 0 || stored > kMaxBlobBytes) {
        logPrintf("appendTile: a tile of %zu bytes is not stored\n", length);
        return -1;
    }
    BlobFile* file = blobFileForAppend(store, notices);
    if (!file)
        return -1;
    tile.fileNumber = static_cast<int32_t>(file - store.files.data());
    tile.offset = static_cast<uint32_t>(file->end);
    tile.size = static_cast<uint32_t>(stored);
    const std::vector<uint8_t> blob = makeBlob(dxt1, tile, data, length);
    if (!writeAt(file->fd, blob.data(), blob.size(), file->end)) {
        // The end stays where it was: the next blob goes over what was written of this one.
        (void)::ftruncate(file->fd, static_cast<off_t>(file->end));
        writeFailed("Unable to write to Maps.dat!\n", kBlobWriteBox, notices);
        return -1;
    }
    file->end += blob.size();
    tile.record = store.indexRecords;
    const RecordBytes record = encodeRecord(recordOf(tile));
    if (!writeAt(store.indexFd, record.data(), record.size(), recordOffset(tile.record))) {
        // A torn record would put every later record out of step.
        if (::ftruncate(store.indexFd, static_cast<off_t>(recordOffset(tile.record))) != 0) {
            logPrintf("appendTile: unable to cut a torn record off MapIndex.dat, switching to read only\n");
            store.readOnly = true;
        }
        writeFailed("Unable to write to MapIndex.dat!\n", kIndexWriteBox, notices);
        return -1;
    }
    ++store.indexRecords;
    store.recentByKey.emplace(tile.key(), static_cast<uint32_t>(store.recent.size()));
    store.recent.push_back(tile);
    return static_cast<int>(length);
}

} // namespace
} // namespace tile_store

int appendTile(int32_t tileSet, int32_t x, int32_t y, uint8_t zone, const uint8_t* data, size_t length)
{
    tile_store::Notices notices;
    int result = static_cast<int>(length);
    {
        EngineGuard lock(indexLock);
        tile_store::TileStoreState& store = tile_store::storeState();
        // A tile a read-only store cannot keep is not stored: fetched again, it would never show.
        if (store.open && store.readOnly)
            result = -1;
        else if (store.open)
            result = tile_store::appendLocked(store, tile_store::keyOf(tileSet, x, y, zone), data, length, notices);
    }
    // Every thread that stores meets the same full disk: the user hears of it once, from the one
    // that gave downloading up.
    if (notices.downloadFailed && !giveUpDownloading())
        notices = {};
    notices.downloadFailed = false;
    notices.tell();
    return result;
}

bool isTileOnDisk(int32_t tileSet, int32_t x, int32_t y, uint8_t zone)
{
    bool found = false;
    bool rejected = false;
    {
        EngineGuard lock(indexLock);
        found = tile_store::findUsableEntry(
                    tile_store::storeState(), tile_store::keyOf(tileSet, x, y, zone), rejected) != nullptr;
    }
    if (rejected)
        releasePoolSlotsOfTile(x, y, tileSet, zone);
    return found;
}

size_t getTileFromDisk(int32_t tileSet, int32_t x, int32_t y, uint8_t zone, std::vector<uint8_t>& buffer)
{
    buffer.clear();
    bool rejected = false;
    {
        EngineGuard lock(indexLock);
        tile_store::TileStoreState& store = tile_store::storeState();
        tile_store::StoredTile* entry =
            tile_store::findUsableEntry(store, tile_store::keyOf(tileSet, x, y, zone), rejected);
        if (entry) {
            buffer.resize(entry->size);
            const size_t got = tile_store::readAt(
                store.files[static_cast<size_t>(entry->fileNumber)].fd, buffer.data(), buffer.size(), entry->offset);
            if (got != entry->size) {
                logPrintf("getTileFromDisk: Bad Read: readsize = %d, filesize = %d\n", static_cast<int>(got),
                    static_cast<int>(entry->size));
                tile_store::invalidateStoredEntry(store, *entry);
                rejected = true;
            } else if (!tile_store::blobNamesTile(buffer, *entry)) {
                tile_store::rejectEntry(store, *entry, "its blob does not name this tile");
                rejected = true;
            } else {
                return buffer.size();
            }
        }
    }
    buffer.clear();
    if (rejected)
        releasePoolSlotsOfTile(x, y, tileSet, zone);
    return 0;
}

void invalidateEntry(int32_t x, int32_t y, int32_t tileSet, uint8_t zone)
{
    releasePoolSlotsOfTile(x, y, tileSet, zone);
    EngineGuard lock(indexLock);
    tile_store::TileStoreState& store = tile_store::storeState();
    tile_store::forEachEntryOfKey(store, tile_store::keyOf(tileSet, x, y, zone), [&](tile_store::StoredTile& entry) {
        tile_store::invalidateStoredEntry(store, entry);
        return false;
    });
}

size_t invalidateTileSets(int32_t firstSet, int32_t lastSet)
{
    std::vector<tile_store::TileKey> dropped;
    {
        EngineGuard lock(indexLock);
        tile_store::TileStoreState& store = tile_store::storeState();
        for (auto* part : {&store.sorted, &store.recent})
            for (tile_store::StoredTile& entry : *part)
                if (!entry.invalid && entry.tileSet >= firstSet && entry.tileSet <= lastSet) {
                    tile_store::invalidateStoredEntry(store, entry);
                    dropped.push_back(entry.key());
                }
    }
    // The pool's lock comes before the index lock: its copies go once the index is let go.
    for (const tile_store::TileKey& key : dropped)
        releasePoolSlotsOfTile(key.x, key.y, key.tileSet, key.zone);
    return dropped.size();
}

void mergeNewEntries()
{
    EngineGuard lock(indexLock);
    tile_store::TileStoreState& store = tile_store::storeState();
    if (store.recent.empty())
        return;
    auto started = std::chrono::steady_clock::now();
    tile_store::sortAndMergeRecent(store);
    logPrintf("Time to sort index file: %.2f seconds\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

} // namespace terrakit
