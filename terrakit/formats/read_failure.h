#pragma once
// How readers load their files and say why a read stopped: every log line names the reader and
// the file and, where it can, the byte offset or the line and column where reading stopped.
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fault/translator.h"

#include "terrakit/formats/xml_scanner.h"
#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

namespace terrakit {

// Where a read stopped: an offset into the bytes, shown as line and column when text is given.
struct ReadPlace {
    size_t offset = 0;
    std::string_view text; // the document, for line and column; empty for binary files
};

struct LineColumn {
    size_t line = 1;   // counted from 1
    size_t column = 1; // bytes from the start of the line, counted from 1
};
LineColumn lineColumnAt(std::string_view text, size_t offset);

// The bytes of a whole file, read once. A large file lies in huge pages, which spares most of the
// page faults of reading it.
class FileBytes {
public:
    std::string_view view() const { return {data_.get(), size_}; }
    // Room for size bytes; false when there is no memory for them.
    bool allocate(size_t size);
    char* data() { return data_.get(); }

private:
    struct Free {
        void operator()(char* bytes) const;
    };
    std::unique_ptr<char[], Free> data_;
    size_t size_ = 0;
};

// Reads a whole regular file: kOk, or kFailed with "<reader>: Unable to open '<path>'",
// "<reader>: Unable to read '<path>' at byte N" or an out-of-memory line logged.
int loadFileBytes(const char* reader, const std::string& path, FileBytes& bytes);
// The same for an XML document into a scanner (an allocation failure is logged too).
int loadXmlFile(const char* reader, const std::string& path, XmlScanner& scanner);
// Gives the scanner a copy of a document already in memory: kOk, or kFailed with a log line when
// there is no memory for it.
int useXmlDocument(const char* reader, const std::string& path, std::string_view document, XmlScanner& scanner);

// Logs "<reader>: <what> '<path>'" followed by the place and a line end.
void logReadStop(const char* reader, const char* what, const std::string& path, const ReadPlace& place);

// Runs a reader's body; a reader that runs out of memory answers kFailed with a log line that
// says where it stopped instead of ending the process. where() gives the ReadPlace.
template <typename Where, typename Body>
int guardReaderMemory(const char* reader, const std::string& path, Where&& where, Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    logReadStop(reader, "Out of memory reading", path, where());
    return kFailed;
}

// Runs fill(scanner) on a loaded document under guardReaderMemory (the place is the scanner's
// cursor) and releases the document afterwards.
template <typename Fill>
int fillFromXml(const char* reader, const std::string& path, XmlScanner& scanner, Fill&& fill)
{
    const int result = guardReaderMemory(
        reader, path,
        [&] {
            return ReadPlace{scanner.cursor(), scanner.document()};
        },
        [&] { return fill(scanner); });
    scanner.release();
    return result;
}

// The answer to a fault met while guardMappedRead ran: kFailed with "<reader>: Unable to read
// '<path>' at byte N" when it hit the scanner's mapped file; any other fault is thrown on to the
// enclosing guard.
int mappedReadFault(
    const char* reader, const std::string& path, const XmlScanner& scanner, const fault::ExceptionPointers& fault);

// Runs body, which loads a file into scanner and reads it, so that a mapped file cut short under
// the reader (the missing pages fault) ends the read as a read failure, not the process.
template <typename Body>
int guardMappedRead(const char* reader, const std::string& path, const XmlScanner& scanner, Body&& body)
{
    if (!fault::threadHasTranslator())
        return body();
    fault::GuardFrame frame;
    if (sigsetjmp(frame.jump, 0) != 0) {
        frame.leave();
        return mappedReadFault(reader, path, scanner, fault::lastFault());
    }
    try {
        return body();
    } catch (const fault::SE_Exception& caught) {
        frame.leave();
        return mappedReadFault(reader, path, scanner, *caught.pointers);
    }
}

// The threads a reader works parts of a file on: asked, or for 0 one per CPU this thread may run
// on, at most eight.
size_t readerThreads(size_t asked = 0);

// Runs part(i) for every i below parts on this thread and on up to threads - 1 helpers that take
// the next part as they finish one. Helpers translate faults when this thread does, so that a
// part meeting a mapped file cut short, like one that throws, only answers false in its entry.
std::vector<char> runReadParts(size_t parts, size_t threads, const std::function<void(size_t)>& part);

// A reader's two entries: the file at path, or a document already in memory named by path.
template <typename Fill>
int readXmlFile(const char* reader, const std::string& path, Fill&& fill)
{
    XmlScanner scanner;
    return guardMappedRead(reader, path, scanner, [&] {
        const int loaded = loadXmlFile(reader, path, scanner);
        return loaded != kOk ? loaded : fillFromXml(reader, path, scanner, fill);
    });
}

template <typename Fill>
int readXmlText(const char* reader, std::string_view document, const std::string& path, Fill&& fill)
{
    XmlScanner scanner;
    const int loaded = useXmlDocument(reader, path, document, scanner);
    return loaded != kOk ? loaded : fillFromXml(reader, path, scanner, fill);
}

// A text reader's two entries: fill(text) under guardReaderMemory on a document in memory, or on
// the whole file at path.
template <typename Fill>
int fillFromText(const char* reader, const std::string& path, std::string_view text, Fill&& fill)
{
    return guardReaderMemory(
        reader, path,
        [&] {
            return ReadPlace{0, text};
        },
        [&] { return fill(text); });
}

template <typename Fill>
int readWholeTextFile(const char* reader, const std::string& path, Fill&& fill)
{
    FileBytes bytes;
    if (loadFileBytes(reader, path, bytes) != kOk)
        return kFailed;
    return fillFromText(reader, path, bytes.view(), fill);
}

// The metadata texts several XML formats share at document level: author, email, url, urlname,
// keywords and time go to the layer fields of those names. False when the tag is none of them.
bool readLayerMetadataText(XmlScanner& x, Layer& layer);

} // namespace terrakit
