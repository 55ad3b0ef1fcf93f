// Extraction of the KML document from a KMZ (zip) archive.
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <memory>
#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <new>
#include <unistd.h>
#include <vector>

#include "platform/win/system.h"

#include "terrakit/formats/regular_file.h"
#include "terrakit/model/layer_store.h"

namespace terrakit {
namespace {

// A document is held twice while it is read (the extracted text and the scanner's copy), and the
// layer it becomes needs room too: a member is extracted only when it takes at most this share of
// the memory available.
constexpr uint64_t kKmzMemoryShare = 3;
// A KML track of a million points with times and elevations is about 100 MB: a member that
// inflates to more than this is no track file, whatever memory there is.
constexpr uint64_t kKmzLargestMember = 512ull << 20;
// KML deflates to a tenth or so of its size; a member that inflates beyond this ratio, once it is
// large enough to matter, is a zip bomb (deflate reaches about 1,000).
constexpr uint64_t kKmzBombRatio = 100;
constexpr uint64_t kKmzRatioCheckedFrom = 16ull << 20;

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipFile = std::unique_ptr<void, ZipCloser>;

// The archive's descriptor, opened as a regular file, closed when the reading is over.
struct OwnedDescriptor {
    int fd = -1;
    ~OwnedDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// minizip's stdio functions, except that the open reads the descriptor already checked to be a
// regular file: opening the path again could meet a named pipe swapped in meanwhile.
voidpf openCheckedDescriptor(voidpf opaque, const void*, int)
{
    const int copy = ::dup(static_cast<OwnedDescriptor*>(opaque)->fd);
    if (copy < 0)
        return nullptr;
    FILE* stream = ::fdopen(copy, "rb");
    if (!stream)
        ::close(copy);
    return stream;
}

bool setReason(std::string* reason, const char* text)
{
    if (reason)
        *reason = text;
    return false;
}

bool fitsInMemory(uint64_t size)
{
    const uint64_t available = win::GlobalMemoryStatus().availPhys;
    // Without a reading of the memory the allocation itself answers.
    return available == 0 || size <= available / kKmzMemoryShare;
}

// The current member's name, however long the archive says it is.
bool currentMemberName(unzFile zip, std::string& name)
{
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // minizip leaves the name without its terminating zero when the buffer has no room for it.
    std::vector<char> buffer(static_cast<size_t>(info.size_filename) + 1, '\0');
    if (unzGetCurrentFileInfo64(
            zip, nullptr, buffer.data(), static_cast<uLong>(buffer.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    name.assign(buffer.data(), static_cast<size_t>(info.size_filename));
    return true;
}

// Refuses, naming it, a member whose entry says it inflates beyond any track file or as a zip
// bomb does, before a byte of it is inflated. Inflating stops at the size the entry gives, so a
// member that says less than it holds is caught as damaged.
bool inflatesWithinBounds(unzFile zip, const unz_file_info64& info, std::string* reason)
{
    const uint64_t inflated = info.uncompressed_size;
    const uint64_t stored = info.compressed_size;
    const bool tooLarge = inflated > kKmzLargestMember;
    const bool bomb = inflated >= kKmzRatioCheckedFrom && inflated / kKmzBombRatio > stored;
    if (!tooLarge && !bomb)
        return true;
    std::string name;
    currentMemberName(zip, name);
    char text[160];
    if (tooLarge)
        std::snprintf(text, sizeof text, "would inflate to %" PRIu64 " bytes, more than a track file holds", inflated);
    else
        std::snprintf(text, sizeof text, "would inflate from %" PRIu64 " to %" PRIu64 " bytes, as a zip bomb does",
            stored, inflated);
    if (reason)
        *reason = "member '" + name + "' " + text;
    return false;
}

// Extracts the current member; false when it is too large or cannot be read whole.
bool extractCurrentMember(unzFile zip, std::string& document, std::string* reason)
{
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return setReason(reason, "unreadable member");
    if (!inflatesWithinBounds(zip, info, reason))
        return false;
    // One read call takes at most an unsigned count of bytes.
    if (info.uncompressed_size >= std::numeric_limits<unsigned>::max() || !fitsInMemory(info.uncompressed_size))
        return setReason(reason, "document too large for the memory available");
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return setReason(reason, "member cannot be opened");
    try {
        document.assign(static_cast<size_t>(info.uncompressed_size), '\0');
    } catch (const std::bad_alloc&) {
        unzCloseCurrentFile(zip);
        return setReason(reason, "document too large for the memory available");
    }
    int read = document.empty() ? 0 : unzReadCurrentFile(zip, document.data(), static_cast<unsigned>(document.size()));
    // A CRC error shows at close; a member that is shorter or longer than its entry says is bad.
    char extra;
    bool trailing = unzReadCurrentFile(zip, &extra, 1) > 0;
    bool crcOk = unzCloseCurrentFile(zip) == UNZ_OK;
    if (read != static_cast<int>(document.size()) || trailing || !crcOk) {
        document.clear();
        return setReason(reason, "member is damaged");
    }
    return true;
}

bool locateFirstKmlMember(unzFile zip)
{
    std::string name;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip))
        if (currentMemberName(zip, name) && name.find(".kml") != std::string::npos)
            return true;
    return false;
}

} // namespace

bool extractKmzDocument(const std::string& archivePath, std::string& document, std::string* reason)
{
    // Only a regular file: a named pipe would block the open, a device would read for ever.
    OwnedDescriptor archive;
    size_t size = 0;
    archive.fd = openRegularFile(archivePath, size);
    if (archive.fd < 0)
        return setReason(reason, "not a regular file that can be opened");
    zlib_filefunc64_def functions{};
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = openCheckedDescriptor;
    functions.opaque = &archive;
    ZipFile zip(unzOpen2_64(archivePath.c_str(), &functions));
    if (!zip)
        return setReason(reason, "not a zip archive");
    // Case-sensitive whole-name match for "doc.kml", as archives made by other programs use it.
    if (unzLocateFile(zip.get(), "doc.kml", 1) == UNZ_OK && extractCurrentMember(zip.get(), document, reason))
        return true;
    if (locateFirstKmlMember(zip.get()))
        return extractCurrentMember(zip.get(), document, reason);
    if (reason && reason->empty())
        *reason = "no KML document in the archive";
    return false;
}

} // namespace terrakit
