#pragma once
// ZIP archives (PKWARE APPNOTE) written from members held in memory, as the KMZ exports need:
// deflated members (RFC 1951, zlib's raw deflate at level 8), stored ones for names that are
// themselves compressed archives, an extended-timestamp field on every member, no ZIP64.
// The archive is written beside its target and renamed over it by zipClose, so a failed or
// abandoned archive never replaces the previous file.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

namespace port {
class SafeFileWriter;
}

namespace terrakit {

struct ZipWriter;

// Failure codes of the writer's operations (0 is success).
inline constexpr uint32_t kZipCannotCreate = 0x00000200;
inline constexpr uint32_t kZipWriteFailed = 0x00000400;
inline constexpr uint32_t kZipBadArgument = 0x00010000;
inline constexpr uint32_t kZipNotAWriter = 0x00080000;
inline constexpr uint32_t kZipEarlierFailure = 0x00040000;
inline constexpr uint32_t kZipAlreadyClosed = 0x00050000;
inline constexpr uint32_t kZipFileNotOpen = 0x01000000;
inline constexpr uint32_t kZipSeekFailed = 0x02000000;

inline constexpr size_t kZipMaxNameLength = 259;

struct ZipWriterDeleter {
    void operator()(ZipWriter* writer) const;
};
using ZipWriterPtr = std::unique_ptr<ZipWriter, ZipWriterDeleter>;

// Starts an archive at the path; null (and kZipCannotCreate in code) when it cannot be created.
ZipWriterPtr zipCreate(const std::string& path, uint32_t* code = nullptr);
// Starts an archive written into a save that the caller commits with the other files of its set
// (safe_file_set.h): zipClose completes it without committing; a failure abandons the save, so
// that the set fails too.
ZipWriterPtr zipCreateIn(port::SafeFileWriter& file);
// Adds one member; 0 or a failure code. A failure of the file is recorded, and every later
// addition is refused with kZipEarlierFailure.
uint32_t zipAddFromMemory(ZipWriter* writer, std::string_view name, const void* bytes, size_t length);
// Writes the central directory and the end record and puts the archive in place; 0 or a failure
// code (the target is then left as it was). The writer is freed.
uint32_t zipClose(ZipWriterPtr writer);
// Drops the archive: nothing reaches the target. Destroying a writer that was not closed does
// the same.
void zipAbandon(ZipWriterPtr writer);

// The member name as stored: cut to kZipMaxNameLength bytes, backslashes as slashes.
std::string zipMemberName(std::string_view name);
// True for the names the writer stores uncompressed (.Z, .zip, .zoo, .arc, .lzh, .arj, .gz, .tgz).
bool zipStoresUncompressed(std::string_view name);
// MS-DOS time and date of a broken-down local time.
uint16_t zipDosTime(const std::tm& local);
uint16_t zipDosDate(const std::tm& local);

// Test seam: the clock members are stamped with (null: the system clock).
void setZipClock(std::time_t (*clock)());

} // namespace terrakit
