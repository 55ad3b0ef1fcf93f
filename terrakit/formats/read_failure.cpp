/*
 * Loads files and documents into memory for the format readers and turns a failed open, a short
 * read or a lack of memory into a log line and kFailed. Plain bytes come through loadFileBytes,
 * XML through loadXmlFile or useXmlDocument, and failures with a position go through logReadStop.
 * A large XML file may be mapped instead of read, but only on a thread that translates faults;
 * mappedReadFault then decides whether a fault belongs to that map. Work split into parts guards
 * each part by itself, so one failure leaves the other results standing.
 */
#include "terrakit/formats/read_failure.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "terrakit/core/log.h"
#include "terrakit/core/side_by_side.h"
#include "terrakit/formats/regular_file.h"
#include "terrakit/formats/xml_scanner.h"
#include "terrakit/model/reader_kit.h"

namespace terrakit {

LineColumn lineColumnAt(std::string_view text, size_t offset)
{
    LineColumn at;
    // An offset past the end counts as the end of the text.
    const size_t end = offset < text.size() ? offset : text.size();
    size_t lineStart = 0;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++at.line;
            lineStart = i + 1;
        }
    }
    at.column = end - lineStart + 1;
    return at;
}

// The buffer comes from malloc or aligned_alloc, so it must go back through free and not delete[].
void FileBytes::Free::operator()(char* bytes) const { std::free(bytes); }

bool FileBytes::allocate(size_t size)
{
    constexpr size_t kHugePage = 2u << 20;
    char* bytes = nullptr;
    // Below 8 MiB plain malloc serves. The extra byte keeps the request above zero, so a null
    // pointer for an empty file still means no memory.
    if (size < 4 * kHugePage) {
        bytes = static_cast<char*>(std::malloc(size + 1));
    } else {
        // aligned_alloc gets a multiple of the alignment, with at least one byte to spare: exactly
        // 8 MiB is rounded up to 10 MiB.
        const size_t rounded = (size + kHugePage) / kHugePage * kHugePage;
        bytes = static_cast<char*>(std::aligned_alloc(kHugePage, rounded));
        if (bytes)
            ::madvise(bytes, rounded, MADV_HUGEPAGE);
    }
    data_.reset(bytes);
    size_ = bytes ? size : 0;
    return bytes != nullptr;
}

int loadFileBytes(const char* reader, const std::string& path, FileBytes& bytes)
{
    size_t size = 0;
    const int fd = openRegularFile(path, size);
    if (fd < 0) {
        logPrintf("%s: Unable to open '%s'\n", reader, path.c_str());
        return kFailed;
    }
    // The descriptor is still ours to close here; past this point readAndClose closes it, on
    // failure too.
    if (!bytes.allocate(size)) {
        ::close(fd);
        logReadStop(reader, "Out of memory reading", path, ReadPlace{0, {}});
        return kFailed;
    }
    const size_t done = readAndClose(fd, bytes.data(), size);
    // A file that shrank after its size was taken ends here as well, and the count of bytes read
    // is the offset logged.
    if (done < size) {
        logReadStop(reader, "Unable to read", path, ReadPlace{done, {}});
        return kFailed;
    }
    return kOk;
}

size_t readerThreads(size_t asked) { return asked != 0 ? asked : sideBySideThreads(); }

namespace {

// Guarded only where the caller's own thread turns faults into exceptions: elsewhere a fault
// ends the process, on whichever thread it happens.
bool runReadPartGuarded(const std::function<void(size_t)>& part, size_t i, bool translated)
{
    if (!translated) {
        try {
            part(i);
            return true;
        } catch (...) {
            return false;
        }
    }
    fault::GuardFrame frame;
    // The first pass returns 0 and goes on to the part; a fault inside the part comes back here
    // with a nonzero value.
    if (sigsetjmp(frame.jump, 0) != 0) {
        frame.leave();
        return false;
    }
    try {
        part(i);
        return true;
    } catch (...) {
        frame.leave();
        return false;
    }
}

} // namespace

std::vector<char> runReadParts(size_t parts, size_t threads, const std::function<void(size_t)>& part)
{
    // One char per part, not vector<bool>: threads write neighbouring entries at the same time,
    // and packed bits would share a byte.
    std::vector<char> done(parts, 0);
    // Asked on the calling thread, before helpers start, because the answer belongs to that
    // thread.
    const bool translated = fault::threadHasTranslator();
    std::atomic<size_t> next{0};
    // The caller works too, so 4 threads for 3 parts means 2 helpers. The test for zero keeps the
    // unsigned subtraction from wrapping round.
    const size_t helpers = std::min(threads, parts) > 0 ? std::min(threads, parts) - 1 : 0;
    runSideBySide(helpers, [&] {
        // fetch_add hands each index to one thread only; a thread stops when its number reaches
        // parts.
        for (size_t i; (i = next.fetch_add(1)) < parts;)
            done[i] = runReadPartGuarded(part, i, translated) ? 1 : 0;
    });
    return done;
}

int loadXmlFile(const char* reader, const std::string& path, XmlScanner& scanner)
{
    return guardReaderMemory(
        reader, path, [] { return ReadPlace{}; },
        [&] {
            // Only a thread that turns faults into exceptions can meet a file cut short under
            // its map as a read failure.
            const XmlPartRunner sideBySide = [](size_t parts, const std::function<void(size_t)>& part) {
                return runReadParts(parts, readerThreads(), part);
            };
            switch (scanner.loadFile(
                path, fault::threadHasTranslator() ? XmlLoadMode::MapLarge : XmlLoadMode::Read, sideBySide)) {
            case XmlLoadResult::CannotOpen:
                logPrintf("%s: Unable to open '%s'\n", reader, path.c_str());
                return kFailed;
            case XmlLoadResult::CannotRead:
                logReadStop(reader, "Unable to read", path, ReadPlace{scanner.bytesLoaded(), {}});
                return kFailed;
            case XmlLoadResult::Loaded: break;
            }
            return kOk;
        });
}

int useXmlDocument(const char* reader, const std::string& path, std::string_view document, XmlScanner& scanner)
{
    return guardReaderMemory(
        reader, path, [] { return ReadPlace{}; },
        [&] {
            scanner.setDocument(document);
            return kOk;
        });
}

bool readLayerMetadataText(XmlScanner& x, Layer& layer)
{
    // A self-closing tag has no text to read, so it sets its field to an empty string.
    auto text = [&] { return x.isSelfClosing() ? std::string() : std::string(x.readElementText()); };
    if (x.is("author"))
        layer.author = text();
    else if (x.is("email"))
        layer.email = text();
    else if (x.is("url"))
        layer.url = text();
    else if (x.is("urlname"))
        layer.urlname = text();
    else if (x.is("keywords"))
        layer.keywords = text();
    else if (x.is("time"))
        layer.time = x.readTimeAt(); // -1 when unreadable: no time rather than 1970
    else
        return false;
    return true;
}

int mappedReadFault(
    const char* reader, const std::string& path, const XmlScanner& scanner, const fault::ExceptionPointers& fault)
{
    // The exception points at the caller's fault record instead of copying it, so that record must
    // outlive the handling.
    if (!scanner.mapHolds(fault.record.faultAddress))
        throw fault::SE_Exception{fault.record.code, &fault};
    // The text is not shown as lines: reading it again would fault again.
    logReadStop(reader, "Unable to read", path, ReadPlace{scanner.offsetOf(fault.record.faultAddress), {}});
    return kFailed;
}

void logReadStop(const char* reader, const char* what, const std::string& path, const ReadPlace& place)
{
    if (place.text.empty()) {
        logPrintf("%s: %s '%s' at byte %zu\n", reader, what, path.c_str(), place.offset);
        return;
    }
    const LineColumn at = lineColumnAt(place.text, place.offset);
    logPrintf("%s: %s '%s' at line %zu, column %zu\n", reader, what, path.c_str(), at.line, at.column);
}

} // namespace terrakit
