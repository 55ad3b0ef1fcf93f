/*
 * Converts index records between memory and their little-endian file bytes, names the store's
 * files, and moves bytes to and from them at explicit offsets. Records of the older layout are
 * decoded into the same IndexRecord, so that later steps see one form. The read and write helpers
 * finish partial transfers and leave the descriptor's own position alone, so calls share no state.
 * Notices gathered while the index lock is held are delivered from here once it is released.
 */
#include "terrakit/tiles/tile_store_files.h"

#include <cerrno>
#include <unistd.h>

#include "terrakit/core/control_messages.h"
#include "terrakit/core/host_services.h"
#include "terrakit/tiles/tile_store.h"

namespace terrakit::tile_store {
namespace {

void put32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

int32_t getSigned32(const uint8_t* in) { return static_cast<int32_t>(get32(in)); }

// Key position and blob place: the first 20 bytes of both record layouts.
IndexRecord decodeTilePlace(const uint8_t* bytes)
{
    IndexRecord record;
    record.x = getSigned32(bytes);
    record.y = getSigned32(bytes + 4);
    record.fileNumber = getSigned32(bytes + 8);
    record.offset = get32(bytes + 12);
    record.size = get32(bytes + 16);
    return record;
}

// Custom WMS tiles of the old numbering: six levels per server.
constexpr int kFirstOldCustomType = 101;
constexpr int kOldCustomLevels = 6;

} // namespace

RecordBytes encodeRecord(const IndexRecord& record)
{
    // Value-initialised, since bytes 25 to 27 are not written below and have to reach the file as
    // zeros.
    RecordBytes bytes{};
    put32(&bytes[0], static_cast<uint32_t>(record.x));
    put32(&bytes[4], static_cast<uint32_t>(record.y));
    put32(&bytes[8], static_cast<uint32_t>(record.fileNumber));
    put32(&bytes[12], record.offset);
    put32(&bytes[16], record.size);
    put32(&bytes[20], static_cast<uint32_t>(record.storedTileSet));
    bytes[24] = record.zone;
    return bytes;
}

IndexRecord decodeRecord(const uint8_t* bytes)
{
    IndexRecord record = decodeTilePlace(bytes);
    record.storedTileSet = getSigned32(bytes + 20);
    record.zone = bytes[24];
    return record;
}

IndexRecord convertOldRecord(const uint8_t* bytes)
{
    IndexRecord record = decodeTilePlace(bytes);
    const int type = bytes[20];
    const uint8_t zone = bytes[21];
    if (type < kFirstOldCustomType) {
        record.storedTileSet = type;
        record.zone = zone;
    } else {
        // Type 103 in zone 2 gives 3 % 6 + 6 * 2 + 100 = 115. The id then carries the server, so
        // the zone is cleared.
        record.storedTileSet = (type - 100) % kOldCustomLevels + kOldCustomLevels * zone + 100;
        record.zone = 0;
    }
    return record;
}

std::string indexPath() { return mapDataDir() + "/MapIndex.dat"; }
std::string blobPath(int fileNumber) { return mapDataDir() + "/Maps" + std::to_string(fileNumber) + ".dat"; }

bool writeAt(int fd, const void* data, size_t size, uint64_t offset)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for callers that report the
            // cause.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// An error is not told apart from the end of the file; callers compare the count with the size
// they asked for.
size_t readAt(int fd, void* data, size_t size, uint64_t offset)
{
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Ends by emptying itself, so a second call repeats nothing.
void Notices::tell()
{
    for (const std::string& text : boxes)
        tellOnUiThread(text, MB_ICONERROR);
    if (downloadFailed)
        postToControl(WM_DOWNLOADFAILED);
    if (wakeConversion)
        tile_store::wakeConversion();
    *this = Notices{};
}

} // namespace terrakit::tile_store
