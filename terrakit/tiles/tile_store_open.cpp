// Opening and closing the disk store: the index read into memory and sorted, the blob files
// opened, a torn last record repaired, read-only mode where the files cannot be written.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "terrakit/core/log.h"
#include "terrakit/model/exception_guard.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/tiles/tile_store_files.h"

namespace terrakit {
namespace tile_store {
namespace {

// fileNumber values from here on are not taken for the count of blob files.
constexpr int kMaxBlobFiles = 1000;

constexpr const char* kReadOnlyBox =
    "Couldn't open Maps.dat for writing. Switching to read-only mode and disabling map download.  If not running "
    "Mapwright from a CD-Rom or other read-only source, try deleting map*.dat to start anew.";
constexpr const char* kCannotReadIndexBox = "Fatal Error: Couldn't read MapIndex.dat";
constexpr const char* kCannotReadBlobsBox =
    "Fatal Error: Couldn't open Maps.dat for reading.  Check for existence of mapindex.dat and maps0.dat in the maps "
    "directory.  They may be corrupted (contact MW support), to get back running you can remove any map*.dat files "
    "from the map directory to start anew.";

// Both indexPath and blobPath read it when called, so it has to be set before the store is opened.
std::string dataFolder;
TileStoreState state;

// The exchange lets the box and the failed-download notice through once per opening, however many
// files turn out unwritable; closeStoreLocked clears the flag again.
void switchToReadOnly(Notices& notices)
{
    if (!state.readOnly.exchange(true)) {
        notices.boxes.push_back(kReadOnlyBox);
        notices.downloadFailed = true;
    }
}

uint64_t fileLength(int fd)
{
    struct stat info { };
    return ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// Runs when no index exists. On failure it leaves what it has opened in state, and openStoreLocked
// closes it.
bool createStore(Notices& notices)
{
    const std::string index = indexPath();
    state.indexFd = ::open(index.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (state.indexFd < 0 || !writeAt(state.indexFd, kIndexHeader, kIndexHeaderBytes, 0)) {
        logPrintf("Error opening %s for writing\n", index.c_str());
        notices.boxes.push_back("Fatal Error: Couldn't open MapIndex.dat for writing");
        return false;
    }
    const std::string blobs = blobPath(0);
    int fd = ::open(blobs.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        logPrintf("Error opening %s for appending", blobs.c_str());
        notices.boxes.push_back("Fatal Error: Couldn't open Maps.dat for writing");
        return false;
    }
    // O_CREAT without O_TRUNC keeps a blob file that outlived its index, so new blobs go after its
    // present end, not at 0.
    state.files.push_back({fd, fileLength(fd)});
    state.indexRecords = 0;
    return true;
}

// A file cut short before its header was complete holds no records: it starts again empty.
bool restartShortIndex()
{
    // Truncating first drops the partial header, so that the file ends up exactly 7 bytes long.
    return ::ftruncate(state.indexFd, 0) == 0 && writeAt(state.indexFd, kIndexHeader, kIndexHeaderBytes, 0);
}

// The bytes of a torn last record become a whole record that names no tile, so that the next
// record is appended in step. Where that cannot be written they are cut off; where neither
// works, appending would misplace every later record, and the store turns read-only.
void repairTornRecord(uint32_t wholeRecords, Notices& notices)
{
    IndexRecord filler;
    filler.x = filler.y = -1;
    filler.zone = kNoTileZone;
    const RecordBytes bytes = encodeRecord(filler);
    // In a file of 100 bytes, 93 follow the header: 3 whole records and 9 torn bytes. The filler
    // goes to 7 + 3 * 28 = 91, covers those 9 bytes and makes the next free record number 4.
    if (writeAt(state.indexFd, bytes.data(), bytes.size(), recordOffset(wholeRecords))) {
        state.indexRecords = wholeRecords + 1;
    } else if (::ftruncate(state.indexFd, static_cast<off_t>(recordOffset(wholeRecords))) == 0) {
        state.indexRecords = wholeRecords;
    } else {
        logPrintf("initIndexFile: unable to repair the last record of MapIndex.dat\n");
        switchToReadOnly(notices);
        return;
    }
    ::fdatasync(state.indexFd);
}

// Reads the records into the sorted part; false after the fatal message.
bool readRecords(uint32_t count, int& highestFile, Notices& notices)
{
    // Bounds the buffer at 65536 * 28 bytes, about 1.8 MB, however long the index is.
    constexpr uint32_t kRecordsPerRead = 65536;
    std::vector<uint8_t> bytes(size_t(std::min(count, kRecordsPerRead)) * kIndexRecordBytes);
    state.sorted.reserve(count);
    highestFile = 0;
    for (uint32_t first = 0; first < count; first += kRecordsPerRead) {
        const uint32_t n = std::min(kRecordsPerRead, count - first);
        const size_t size = size_t(n) * kIndexRecordBytes;
        if (readAt(state.indexFd, bytes.data(), size, recordOffset(first)) != size) {
            logPrintf("initIndexFile: rsize != numIndexEntries");
            notices.boxes.push_back(kCannotReadIndexBox);
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const IndexRecord record = decodeRecord(&bytes[size_t(i) * kIndexRecordBytes]);
            // Done before unused entries are skipped, so a file named by nothing but invalidated
            // records is still opened. A negative or too large number leaves the file count alone,
            // while its record is still listed.
            if (record.fileNumber < kMaxBlobFiles)
                highestFile = std::max(highestFile, record.fileNumber);
            if (record.zone == kNoTileZone)
                continue;
            // first + i is the record's place in the file with skipped entries counted, which is
            // what recordOffset needs to rewrite it. Sorting moves the entry but not this number.
            state.sorted.push_back({record.y, record.x, record.storedTileSet, record.zone, false, record.fileNumber,
                record.offset, record.size, first + i});
        }
    }
    logPrintf("Sorting Index File.  Number of entries: %d\n", static_cast<int>(count));
    auto started = std::chrono::steady_clock::now();
    std::sort(state.sorted.begin(), state.sorted.end(), tileKeyLess);
    logPrintf("Time to sort index file: %.2f seconds\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return true;
}

// A blob file's index in state.files is its file number, so the files are opened in order and a
// gap fails the whole opening. After the first one that cannot be opened for writing, the rest are
// opened for reading straight away.
bool openBlobFiles(int count, Notices& notices)
{
    for (int n = 0; n < count; ++n) {
        const std::string path = blobPath(n);
        int fd = state.readOnly ? -1 : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                logPrintf("Error opening %s for reading", path.c_str());
                notices.boxes.push_back(kCannotReadBlobsBox);
                return false;
            }
            if (!state.readOnly) {
                logPrintf("Error opening %s for appending, switching to read only.", path.c_str());
                switchToReadOnly(notices);
            }
        }
        state.files.push_back({fd, fileLength(fd)});
    }
    return true;
}

// Returns true in two cases: the store is loaded, or its index has another header and is handed to
// the conversion. In the second case indexFd is -1, which openStoreLocked checks for.
bool openExistingStore(Notices& notices)
{
    const uint64_t length = fileLength(state.indexFd);
    char header[kIndexHeaderBytes] = {};
    const size_t got = readAt(state.indexFd, header, sizeof header, 0);
    if (got == kIndexHeaderBytes && std::memcmp(header, kIndexHeader, kIndexHeaderBytes) != 0) {
        logPrintf("initIndexFile: Old index file found, converting...\n");
        ::close(state.indexFd);
        // Keeps closeStoreLocked from closing the same descriptor again.
        state.indexFd = -1;
        setConversionPending(true);
        notices.wakeConversion = true;
        return true;
    }
    uint32_t count = 0;
    // In read-only mode the short file stays as it is, and the store opens with no records.
    if (got < kIndexHeaderBytes) {
        if (!state.readOnly && !restartShortIndex()) {
            logPrintf("initIndexFile: unable to rewrite the header of MapIndex.dat\n");
            switchToReadOnly(notices);
        }
    } else {
        // The division drops a torn tail. A repair may raise state.indexRecords to count + 1, but
        // count itself stays, so the filler is not read back.
        count = static_cast<uint32_t>((length - kIndexHeaderBytes) / kIndexRecordBytes);
        state.indexRecords = count;
        if ((length - kIndexHeaderBytes) % kIndexRecordBytes != 0 && !state.readOnly)
            repairTornRecord(count, notices);
    }
    int highestFile = 0;
    if (!readRecords(count, highestFile, notices))
        return false;
    return openBlobFiles(highestFile + 1, notices);
}

} // namespace

TileStoreState& storeState() { return state; }

// When this returns true, state.open still tells whether the store can be used: it stays false
// while an older index awaits conversion. That case and a failure both go through
// closeStoreLocked, so nothing stays half open.
bool openStoreLocked(Notices& notices)
{
    closeStoreLocked();
    const std::string index = indexPath();
    state.indexFd = ::open(index.c_str(), O_RDWR | O_CLOEXEC);
    bool opened = false;
    // Just a missing index starts a new store. With another error the file may exist, so it is
    // tried for reading and not replaced.
    if (state.indexFd < 0 && errno == ENOENT) {
        opened = createStore(notices);
    } else {
        if (state.indexFd < 0) {
            switchToReadOnly(notices);
            state.indexFd = ::open(index.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (state.indexFd < 0) {
            logPrintf("Error opening %s for reading", index.c_str());
            notices.boxes.push_back(kCannotReadIndexBox);
        } else {
            opened = openExistingStore(notices);
        }
    }
    if (!opened || state.indexFd < 0) {
        // closeStoreLocked clears the flag, so it is carried over for readOnlyStore to report
        // afterwards.
        const bool readOnly = state.readOnly;
        closeStoreLocked();
        state.readOnly = readOnly;
        return opened;
    }
    state.open = true;
    return true;
}

// Also serves a partly opened or already closed store: it closes what is there and resets the
// rest. recentByKey holds positions in recent, so the two are emptied together.
void closeStoreLocked()
{
    for (size_t n = 0; n < state.files.size(); ++n)
        if (::close(state.files[n].fd) != 0)
            logPrintf("Warning: Error on fclose(mapFiles[%d])\n", static_cast<int>(n));
    if (state.indexFd >= 0 && ::close(state.indexFd) != 0)
        logPrintf("Warning: Error on fclose(theIndexFile)\n");
    state.indexFd = -1;
    state.files.clear();
    state.files.shrink_to_fit();
    state.sorted.clear();
    state.sorted.shrink_to_fit();
    state.recent.clear();
    state.recent.shrink_to_fit();
    state.recentByKey.clear();
    state.indexRecords = 0;
    state.open = false;
    state.readOnly = false;
}

} // namespace tile_store

void setMapDataDir(const std::string& folder) { tile_store::dataFolder = folder; }
const std::string& mapDataDir() { return tile_store::dataFolder; }

// The lock lives inside the lambda, so it is released before tell() shows a message box. True also
// covers an older index waiting for conversion.
bool initIndexFile()
{
    tile_store::Notices notices;
    bool opened = runGuarded("InitIndexFile", false, [&] {
        EngineGuard lock(indexLock);
        return tile_store::openStoreLocked(notices);
    });
    notices.tell();
    return opened;
}

void closeIndexFiles()
{
    EngineGuard lock(indexLock);
    tile_store::closeStoreLocked();
}

bool readOnlyStore() { return tile_store::state.readOnly; }

} // namespace terrakit
