// Converting a store whose index holds the older 24-byte records ("INDEX32") on the manager
// thread. The blob files stay as they are; the old index is kept beside the new one as
// "MapIndex.dat.back", and the new one replaces it only once it is written whole.
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port/numbers.h"
#include "platform/port/safe_file.h"

#include "terrakit/core/log.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/tiles/tile_store_files.h"

namespace terrakit {
namespace tile_store {
namespace {

constexpr const char* kConvertingText = "Please wait while upgrading map index file to v3.";

// Guards the two hooks below. They are copied under it and called after it is released, so a hook
// may install another one without deadlocking on this non-recursive mutex.
std::mutex conversionHookMutex;
std::function<void()> installedWake;
std::function<void(const std::string&)> installedProgress;
std::atomic<bool> conversionPending{false};

void showConversionProgress(const std::string& text)
{
    std::function<void(const std::string&)> show;
    {
        std::lock_guard<std::mutex> lock(conversionHookMutex);
        show = installedProgress;
    }
    if (show)
        show(text);
}

bool readWholeFile(const std::string& path, std::string& bytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info { };
    bool ok = ::fstat(fd, &info) == 0;
    if (ok) {
        bytes.assign(static_cast<size_t>(info.st_size), '\0');
        // A short read counts as failure, so a caller that gets true holds as many bytes as fstat
        // reported.
        ok = readAt(fd, bytes.data(), bytes.size(), 0) == bytes.size();
    }
    ::close(fd);
    return ok;
}

bool hasOldHeader(const std::string& bytes)
{
    // Any full-length header other than the current one counts as old; a file shorter than a
    // header does not, so an empty index is never converted.
    return bytes.size() >= kIndexHeaderBytes && std::memcmp(bytes.data(), kIndexHeader, kIndexHeaderBytes) != 0;
}

bool oldIndexPresent()
{
    std::string bytes;
    return readWholeFile(indexPath(), bytes) && hasOldHeader(bytes);
}

// 0 converted, 1 nothing (left) to convert, -1 failed with the reason in `failure`.
int convertLocked(std::string& failure)
{
    const std::string path = indexPath();
    std::string old;
    if (!readWholeFile(path, old)) {
        failure = "convertIndexFile: Unable to read the old index";
        logPrintf("%s\n", failure.c_str());
        return -1;
    }
    if (!hasOldHeader(old))
        return 1;
    // Rounds down, so a partial record at the end is dropped: 100 bytes after the header hold four
    // 24-byte records, and the last 4 bytes go into neither the backup nor the new index.
    const size_t count = (old.size() - kIndexHeaderBytes) / kOldIndexRecordBytes;
    // A view into old, which must stay alive and unchanged until the last record has been
    // converted.
    const std::string_view oldRecords(old.data() + kIndexHeaderBytes, count * kOldIndexRecordBytes);

    logPrintf("convertIndexFile: writing backup copy\n");
    port::SafeFileWriter backup(path + ".back");
    backup.write(kOldIndexHeader, kIndexHeaderBytes);
    backup.write(oldRecords);
    if (!backup.commit()) {
        failure = "convertIndexFile: Unable to write the backup copy";
        logPrintf("%s (%s)\n", failure.c_str(), backup.error().c_str());
        return -1;
    }
    logPrintf("convertIndexFile: Done with backup copy\n");

    logPrintf("convertIndexFile: Rewriting the index\n");
    // Writing to the path just read works because the old records are already in memory.
    port::SafeFileWriter index(path);
    index.write(kIndexHeader, kIndexHeaderBytes);
    for (size_t i = 0; i < count; ++i) {
        const RecordBytes record = encodeRecord(
            convertOldRecord(reinterpret_cast<const uint8_t*>(oldRecords.data()) + i * kOldIndexRecordBytes));
        index.write(record.data(), record.size());
    }
    if (!index.commit()) {
        // Nothing of the new index takes effect unless all of it is written.
        failure = port::cformat("convertIndexFile: Unable to write index entries (%d/%d)", 0, static_cast<int>(count));
        logPrintf("%s (%s)\n", failure.c_str(), index.error().c_str());
        return -1;
    }
    logPrintf("convertIndexFile: wrote %d entries\n", static_cast<int>(count));
    return 0;
}

} // namespace

void setConversionPending(bool pending) { conversionPending = pending; }

void wakeConversion()
{
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(conversionHookMutex);
        wake = installedWake;
    }
    if (wake)
        wake();
}

} // namespace tile_store

bool indexConvertPending() { return tile_store::conversionPending; }

// Returns 0 when the store is converted and open again or there was nothing to convert, and -1 on
// failure. The index is checked under one hold of indexLock and converted under a second, with the
// progress text shown in between so that the hook does not run under the lock.
int convertIndexFile()
{
    {
        EngineGuard lock(indexLock);
        if (!tile_store::oldIndexPresent())
            return 0;
    }
    logPrintf("convertIndexFile: converting...\n");
    tile_store::showConversionProgress(tile_store::kConvertingText);

    tile_store::Notices notices;
    std::string failure;
    int result = 0;
    {
        EngineGuard lock(indexLock);
        // Closed before the index is replaced, so the store does not go on using the old file.
        tile_store::closeStoreLocked();
        result = tile_store::convertLocked(failure);
        // A result of 1 means the index stopped being old between the two locks; the store was
        // closed above all the same, so it is reopened here too.
        if (result >= 0) {
            logPrintf("convertIndexFile: Finished converting...\n");
            result = tile_store::openStoreLocked(notices) ? 0 : -1;
        }
    }
    // Notices gathered while opening are told only now, after indexLock is released.
    notices.tell();
    // An empty text ends the progress display. After a failed conversion the reason is shown
    // instead and the pending flag stays set.
    if (failure.empty()) {
        tile_store::setConversionPending(false);
        tile_store::showConversionProgress(std::string());
    } else {
        tile_store::showConversionProgress(failure);
    }
    return result;
}

void setIndexConversionWake(std::function<void()> wake)
{
    {
        std::lock_guard<std::mutex> lock(tile_store::conversionHookMutex);
        tile_store::installedWake = std::move(wake);
    }
    // A conversion may have become pending before any hook was installed; waking here keeps that
    // request from being lost. It must follow the block above, since wakeConversion takes the same
    // mutex.
    if (tile_store::conversionPending)
        tile_store::wakeConversion();
}

void setIndexConversionProgress(std::function<void(const std::string& text)> show)
{
    // A thread that copied the previous hook just before this may still call it once afterwards,
    // so whatever that hook uses must outlive the swap.
    std::lock_guard<std::mutex> lock(tile_store::conversionHookMutex);
    tile_store::installedProgress = std::move(show);
}

} // namespace terrakit
