// Extraction of the KML document from a KMZ (zip) archive.
#include <cstring>
#include <memory>
#include <minizip/unzip.h>

#include "terrakit/model/layer_store.h"

namespace terrakit {
namespace {

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipFile = std::unique_ptr<void, ZipCloser>;

// Extracts the current member; false when it is too large or cannot be read whole.
bool extractCurrentMember(unzFile zip, std::string& document, std::string* reason)
{
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        if (reason)
            *reason = "unreadable member";
        return false;
    }
    if (info.uncompressed_size >= kMaxKmzDocumentBytes) {
        if (reason)
            *reason = "document too large";
        return false;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        if (reason)
            *reason = "member cannot be opened";
        return false;
    }
    document.assign(static_cast<size_t>(info.uncompressed_size), '\0');
    int read = document.empty() ? 0 : unzReadCurrentFile(zip, document.data(), static_cast<unsigned>(document.size()));
    // A CRC error shows at close; a member that is shorter or longer than its entry says is bad.
    char extra;
    bool trailing = unzReadCurrentFile(zip, &extra, 1) > 0;
    bool crcOk = unzCloseCurrentFile(zip) == UNZ_OK;
    if (read != static_cast<int>(document.size()) || trailing || !crcOk) {
        if (reason)
            *reason = "member is damaged";
        document.clear();
        return false;
    }
    return true;
}

bool locateFirstKmlMember(unzFile zip)
{
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            continue;
        if (std::strstr(name, ".kml"))
            return true;
    }
    return false;
}

} // namespace

bool extractKmzDocument(const std::string& archivePath, std::string& document, std::string* reason)
{
    ZipFile zip(unzOpen64(archivePath.c_str()));
    if (!zip) {
        if (reason)
            *reason = "not a zip archive";
        return false;
    }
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
