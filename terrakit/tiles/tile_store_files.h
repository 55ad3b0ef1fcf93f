#pragma once
// What the sources of the disk tile store share: the layout of the index records, the store's
// state, and its opening and closing, which the conversion of an older index runs again. Nothing
// outside the store includes this.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace terrakit::tile_store {

inline constexpr char kIndexHeader[] = "INDEXV3";
inline constexpr char kOldIndexHeader[] = "INDEX32";
inline constexpr size_t kIndexHeaderBytes = 7;
inline constexpr size_t kIndexRecordBytes = 28;
inline constexpr size_t kOldIndexRecordBytes = 24;
// The zone byte of an entry that names no tile: invalidated entries and the filler written over a
// torn record.
inline constexpr uint8_t kNoTileZone = 255;

// One index record as the file holds it (little-endian, three zero bytes of padding at the end).
struct IndexRecord {
    int32_t x = 0;
    int32_t y = 0;
    int32_t fileNumber = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t storedTileSet = 0;
    uint8_t zone = 0;
};

using RecordBytes = std::array<uint8_t, kIndexRecordBytes>;
RecordBytes encodeRecord(const IndexRecord& record);
IndexRecord decodeRecord(const uint8_t* bytes);
// An "INDEX32" record: custom WMS tiles (types from 101 on, the server in the zone byte) get the
// tile-set ids of the current numbering.
IndexRecord convertOldRecord(const uint8_t* bytes);

inline uint64_t recordOffset(uint32_t record) { return kIndexHeaderBytes + uint64_t(record) * kIndexRecordBytes; }

std::string indexPath();
std::string blobPath(int fileNumber);

// A tile's key as the lists in memory look it up.
struct TileKey {
    int32_t x = 0;
    int32_t y = 0;
    int32_t tileSet = 0;
    uint8_t zone = 0;
    bool operator==(const TileKey&) const = default;
};

struct TileKeyHash {
    size_t operator()(const TileKey& key) const
    {
        uint64_t h = uint64_t(uint32_t(key.x)) * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(uint32_t(key.y)) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= (uint64_t(uint32_t(key.tileSet)) << 8 | key.zone) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// One stored tile in memory: its record, and where that record lies in the index file, so that
// an invalidation rewrites the right one whatever was appended, merged or filled in since.
struct StoredTile {
    int32_t y = 0;
    int32_t x = 0;
    int32_t tileSet = 0;
    uint8_t zone = 0;
    bool invalid = false;
    TileKey key() const { return {x, y, tileSet, zone}; }
    int32_t fileNumber = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t record = 0;
};

// The order of the sorted part: y, x, tile set (signed), zone.
inline bool tileKeyLess(const StoredTile& a, const StoredTile& b)
{
    if (a.y != b.y)
        return a.y < b.y;
    if (a.x != b.x)
        return a.x < b.x;
    if (a.tileSet != b.tileSet)
        return a.tileSet < b.tileSet;
    return a.zone < b.zone;
}

struct BlobFile {
    int fd = -1;
    uint64_t end = 0; // bytes in the file; a new blob goes here
};

// Guarded by indexLock, but readOnly, which is read without it.
struct TileStoreState {
    bool open = false;
    std::vector<StoredTile> sorted;
    // Appended since opening or the last merge, in file order, and where each key is in it: a
    // long session between merges appends many.
    std::vector<StoredTile> recent;
    std::unordered_multimap<TileKey, uint32_t, TileKeyHash> recentByKey;
    std::vector<BlobFile> files;
    int indexFd = -1;
    // Whole records in the index file: the next record goes after them.
    uint32_t indexRecords = 0;
    std::atomic<bool> readOnly{false};
};
TileStoreState& storeState();

// What an operation under indexLock has to tell: told by tell() once the lock is released, since
// a message box must never be shown while an engine lock is held.
struct Notices {
    std::vector<std::string> boxes;
    bool downloadFailed = false;
    bool wakeConversion = false;
    void tell();
};

// Both with indexLock held. Opening closes what is open first.
bool openStoreLocked(Notices& notices);
void closeStoreLocked();
void setConversionPending(bool pending);
// Runs the installed wake of the manager thread, if any.
void wakeConversion();
// Writes all of size bytes at offset; false with errno set otherwise.
bool writeAt(int fd, const void* data, size_t size, uint64_t offset);
// Reads up to size bytes at offset: the count read, short only at the end of the file or on an
// error.
size_t readAt(int fd, void* data, size_t size, uint64_t offset);

} // namespace terrakit::tile_store
