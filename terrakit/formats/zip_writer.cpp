// The ZIP writer. Members come whole from memory, so each is compressed before its local header
// is written: the header carries the true CRC-32 and sizes at once and no data descriptor or
// seek back is needed.
#include "terrakit/formats/zip_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>
#include <zlib.h>

#include "platform/port/safe_file.h"
#include "platform/port/save_copies.h"

#include "terrakit/core/log.h"

namespace terrakit {

// What the central directory needs of a member, and the compressor reused from member to member:
// named here because the writer holds them.
namespace zip_detail {

// Filled by zipAddFromMemory and kept until zipClose, because the central directory repeats the
// values of the local header.
struct ZipEntryRecord {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0, dosDate = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0, uncompressedSize = 0;
    uint32_t unixTime = 0;
    std::string name;
    // Where the member's local header starts, counted from the archive's first byte; readers find
    // the member through it.
    uint32_t localHeaderOffset = 0;
};

// The destructor ends the stream only if ready is set, which happens after deflateInit2 succeeds.
// It must stay at one address, as zlib's internal state points back to the z_stream; that is why
// the writer holds it by pointer.
struct ZipDeflateStream {
    z_stream stream{};
    bool ready = false;
    ~ZipDeflateStream()
    {
        if (ready)
            deflateEnd(&stream);
    }
};

} // namespace zip_detail

using zip_detail::ZipDeflateStream;
using zip_detail::ZipEntryRecord;

namespace {

constexpr uint16_t kZipVersionMadeBy = 0x0B17;
constexpr uint16_t kZipVersionNeeded = 20;
constexpr uint16_t kZipFlagMaximumCompression = 2;
constexpr uint16_t kZipMethodStored = 0;
constexpr uint16_t kZipMethodDeflated = 8;
constexpr uint32_t kZipExternalAttributes = 0x80000000u;
constexpr int kZipDeflateLevel = 8;
// The fixed part of each header, without name and extra field. Offsets are worked out from these
// sizes, not measured, so a field added to zipLocalHeader or zipCentralHeader must be added here
// as well.
constexpr size_t kZipLocalHeaderBytes = 30;
constexpr size_t kZipCentralHeaderBytes = 46;
// Two bytes each for the tag and the size, one for the flags, then three times of four bytes: 17.
// The central field below carries one time: 9.
constexpr size_t kZipLocalExtraBytes = 17;
constexpr size_t kZipCentralExtraBytes = 9;
constexpr size_t kZipDeflateChunk = 16384;

// Null means the system clock. All writers share it without a lock, so set it while no thread is
// adding members.
std::time_t (*zipClock)() = nullptr;

// Low byte first, as ZIP stores its numbers; bits above the sixteenth are dropped.
void putZip16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void putZip32(std::string& out, uint32_t value)
{
    putZip16(out, value & 0xFFFF);
    putZip16(out, value >> 16);
}

// The "UT" extended timestamp: all three times in the local header, the modification time alone
// in the central one.
void putTimestampField(std::string& out, uint32_t unixTime, bool local)
{
    out += "UT";
    // The size counts what follows it: one byte of flags plus twelve or four bytes of time.
    putZip16(out, local ? 13 : 5);
    // Bits 0 to 2 say that the local header holds all three times. The central field repeats the
    // same flags although it carries one time.
    out.push_back(7);
    putZip32(out, unixTime);
    if (local) {
        putZip32(out, unixTime);
        putZip32(out, unixTime);
    }
}

// The fields local and central headers share, from "version needed" to the name's length.
void putZipCommonHeaderFields(std::string& out, const ZipEntryRecord& entry)
{
    putZip16(out, kZipVersionNeeded);
    putZip16(out, entry.flags);
    putZip16(out, entry.method);
    putZip16(out, entry.dosTime);
    putZip16(out, entry.dosDate);
    putZip32(out, entry.crc);
    putZip32(out, entry.compressedSize);
    putZip32(out, entry.uncompressedSize);
    putZip16(out, static_cast<uint32_t>(entry.name.size()));
}

std::string zipLocalHeader(const ZipEntryRecord& entry)
{
    std::string out;
    // Low byte first this is "PK" followed by 3 and 4, the mark of a local header.
    putZip32(out, 0x04034b50u);
    putZipCommonHeaderFields(out, entry);
    putZip16(out, kZipLocalExtraBytes);
    out += entry.name;
    putTimestampField(out, entry.unixTime, true);
    return out;
}

std::string zipCentralHeader(const ZipEntryRecord& entry)
{
    std::string out;
    putZip32(out, 0x02014b50u);
    putZip16(out, kZipVersionMadeBy);
    putZipCommonHeaderFields(out, entry);
    putZip16(out, kZipCentralExtraBytes);
    putZip16(out, 0); // comment length
    putZip16(out, 0); // disk number
    putZip16(out, 0); // internal attributes
    putZip32(out, kZipExternalAttributes);
    putZip32(out, entry.localHeaderOffset);
    out += entry.name;
    putTimestampField(out, entry.unixTime, false);
    return out;
}

// Ignores case. The casts matter because std::tolower is undefined for negative char values, which
// bytes above 127 may be.
bool zipEndingMatches(std::string_view text, std::string_view ending)
{
    if (text.size() != ending.size())
        return false;
    return std::equal(text.begin(), text.end(), ending.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

// The state of one archive. The save is either owned (own is set) or the caller's (own is null);
// file points to it in both cases. Once failed is set no further member is accepted and zipClose
// returns that code.
struct ZipWriter {
    // The archive's own save, or the member of a set its caller commits.
    std::unique_ptr<port::SafeFileWriter> own = std::make_unique<port::SafeFileWriter>();
    // Initialised from own, so own has to stay declared before it.
    port::SafeFileWriter* file = own.get();
    // The end record is written: a member of a set stays for its caller's commit.
    bool completed = false;
    // Bytes of the archive so far, and so the offset of the next header. It starts at 0, so a
    // caller's file must hold nothing before the archive.
    uint32_t written = 0;
    std::vector<ZipEntryRecord> entries;
    uint32_t failed = 0;
    bool closed = false;
    // Allocated for the first deflated member and reset for each further one.
    std::unique_ptr<ZipDeflateStream> compressor;
    static constexpr uint32_t kMagic = 0x5A495057u;
    uint32_t magic = kMagic;

    // Raw deflate of the source into out; false on an inconsistency zlib reports.
    bool deflateMember(const uint8_t* bytes, size_t length, std::string& out)
    {
        if (!compressor) {
            compressor = std::make_unique<ZipDeflateStream>();
            // Negative window bits ask for raw deflate, without the zlib header and checksum, as
            // ZIP members need; their CRC-32 stands in the ZIP headers.
            if (deflateInit2(&compressor->stream, kZipDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
                Z_OK) {
                compressor.reset();
                return false;
            }
            compressor->ready = true;
        } else if (deflateReset(&compressor->stream) != Z_OK) {
            return false;
        }
        z_stream& z = compressor->stream;
        std::array<unsigned char, kZipDeflateChunk> chunk{};
        size_t consumed = 0;
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            // zlib counts input in 32-bit pieces; a member may be larger.
            if (z.avail_in == 0 && consumed < length) {
                // Pieces of at most 1 GiB: a member of 2.5 GiB goes in as 1, 1 and 0.5.
                const size_t piece = std::min<size_t>(length - consumed, 1u << 30);
                z.next_in = const_cast<uint8_t*>(bytes + consumed);
                z.avail_in = static_cast<uInt>(piece);
                consumed += piece;
            }
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            // Z_FINISH starts once the last piece has been handed over and has to be repeated,
            // with fresh output space, until zlib reports the end of the stream.
            status = deflate(&z, consumed == length ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR)
                return false;
            out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - z.avail_out);
        }
        return true;
    }
};

// An archive that was not completed is abandoned here, so an early return that drops the writer
// needs no cleanup of its own. For zipCreateIn this reaches the caller's file, which must
// therefore outlive the writer.
void ZipWriterDeleter::operator()(ZipWriter* writer) const
{
    if (writer && !writer->completed)
        writer->file->abandon();
    delete writer;
}

std::string zipMemberName(std::string_view name)
{
    std::string out(name.substr(0, kZipMaxNameLength));
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool zipStoresUncompressed(std::string_view name)
{
    // Only the last dot counts: "a.tar.gz" is judged by ".gz" and stored, while a name without a
    // dot is deflated.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view ending = name.substr(dot);
    for (std::string_view stored : {".Z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"})
        if (zipEndingMatches(ending, stored))
            return true;
    return false;
}

uint16_t zipDosTime(const std::tm& local)
{
    // Five bits of hours, six of minutes, five of seconds in steps of two. 12:30:45 gives 24576 +
    // 960 + 22 = 25558 and reads back as 12:30:44.
    return static_cast<uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
}

uint16_t zipDosDate(const std::tm& local)
{
    // Years count from 1980 and months from 1, while tm_mon starts at 0. 1 June 2010 gives 15360 +
    // 192 + 1 = 15553.
    return static_cast<uint16_t>((local.tm_year + 1900 - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
}

void setZipClock(std::time_t (*clock)()) { zipClock = clock; }

ZipWriterPtr zipCreate(const std::string& path, uint32_t* code)
{
    ZipWriterPtr writer(new ZipWriter);
    // What an earlier archive of this name left when it was killed on its way goes first.
    if (!path.empty())
        port::removeStaleSaveCopiesOf(path);
    if (path.empty() || !writer->file->open(path)) {
        logPrintf("zipCreate: cannot create '%s': %s\n", path.c_str(), writer->file->error().c_str());
        if (code)
            *code = kZipCannotCreate;
        return nullptr;
    }
    if (code)
        *code = 0;
    return writer;
}

ZipWriterPtr zipCreateIn(port::SafeFileWriter& file)
{
    ZipWriterPtr writer(new ZipWriter);
    // With own gone, zipClose writes the end record but leaves the commit to the caller. The next
    // line must follow, as file still points to the freed object.
    writer->own.reset();
    writer->file = &file;
    return writer;
}

// The member is compressed and its size checked before a byte is written. A bad argument leaves
// the writer usable, whereas a failure from the file check onwards is kept in failed and refuses
// further members.
uint32_t zipAddFromMemory(ZipWriter* writer, std::string_view name, const void* bytes, size_t length)
{
    if (!writer || name.empty() || !bytes || length == 0)
        return kZipBadArgument;
    if (writer->magic != ZipWriter::kMagic)
        return kZipNotAWriter;
    if (writer->failed)
        return kZipEarlierFailure;
    if (writer->closed)
        return kZipAlreadyClosed;
    if (!writer->file->ok()) {
        writer->failed = kZipFileNotOpen;
        return kZipFileNotOpen;
    }
    // The classic format counts in 32 bits; larger archives would need ZIP64.
    if (length > 0xFFFFFFFFu - 1024u) {
        writer->failed = kZipWriteFailed;
        return kZipWriteFailed;
    }

    ZipEntryRecord entry;
    entry.name = zipMemberName(name);
    const bool stored = zipStoresUncompressed(entry.name);
    entry.method = stored ? kZipMethodStored : kZipMethodDeflated;
    entry.flags = stored ? 0 : kZipFlagMaximumCompression;
    const std::time_t now = zipClock ? zipClock() : std::time(nullptr);
    std::tm local{};
    // The DOS fields hold local time without a zone; unixTime keeps the same moment in UTC.
    localtime_r(&now, &local);
    entry.dosTime = zipDosTime(local);
    entry.dosDate = zipDosDate(local);
    entry.unixTime = static_cast<uint32_t>(now);

    const auto* source = static_cast<const uint8_t*>(bytes);
    uLong crc = crc32_z(0L, Z_NULL, 0);
    // Taken over the uncompressed bytes, as ZIP requires for both methods. crc32_z takes a size_t
    // length, so one call covers the whole member.
    entry.crc = static_cast<uint32_t>(crc32_z(crc, source, length));
    entry.uncompressedSize = static_cast<uint32_t>(length);
    std::string deflated;
    if (!stored && !writer->deflateMember(source, length, deflated)) {
        logPrintf("zipAddFromMemory: deflate failed for '%s'\n", entry.name.c_str());
        writer->failed = kZipWriteFailed;
        return kZipWriteFailed;
    }
    const size_t dataBytes = stored ? length : deflated.size();
    // Added in 64 bits so that the limit is tested before the sum is narrowed. A first member
    // "doc.kml" with 1000 deflated bytes ends at 30 + 7 + 17 + 1000 = 1054, where the next header
    // goes.
    const uint64_t end =
        uint64_t{writer->written} + kZipLocalHeaderBytes + entry.name.size() + kZipLocalExtraBytes + dataBytes;
    if (end > 0xFFFFFFFFu - 65536u) {
        writer->failed = kZipWriteFailed;
        return kZipWriteFailed;
    }
    entry.compressedSize = static_cast<uint32_t>(dataBytes);
    entry.localHeaderOffset = writer->written;

    const bool written = writer->file->write(zipLocalHeader(entry)) &&
        (stored ? writer->file->write(bytes, length) : writer->file->write(deflated));
    if (!written) {
        logPrintf("zipAddFromMemory: cannot write '%s': %s\n", entry.name.c_str(), writer->file->error().c_str());
        writer->failed = kZipWriteFailed;
        return kZipWriteFailed;
    }
    // Offset and directory entry follow only after both writes succeeded, so the directory never
    // lists a member that was cut short.
    writer->written = static_cast<uint32_t>(end);
    writer->entries.push_back(std::move(entry));
    return 0;
}

// Takes the writer over, so it is destroyed on return; on a failure its deleter then abandons the
// file.
uint32_t zipClose(ZipWriterPtr writer)
{
    if (!writer)
        return kZipBadArgument;
    if (writer->closed)
        return 0;
    writer->closed = true;
    if (writer->failed)
        return writer->failed;
    const uint32_t directoryOffset = writer->written;
    for (const ZipEntryRecord& entry : writer->entries) {
        if (!writer->file->write(zipCentralHeader(entry)))
            return kZipWriteFailed;
        // For a member "doc.kml" this adds 46 + 7 + 9 = 62 bytes. The sum gives the directory's
        // size in the end record.
        writer->written += static_cast<uint32_t>(kZipCentralHeaderBytes + entry.name.size() + kZipCentralExtraBytes);
    }
    std::string end;
    putZip32(end, 0x06054b50u);
    putZip16(end, 0);
    putZip16(end, 0);
    // The count stands twice, for this disk and for the whole archive; they agree because there is
    // one disk.
    putZip16(end, static_cast<uint32_t>(writer->entries.size()));
    putZip16(end, static_cast<uint32_t>(writer->entries.size()));
    putZip32(end, writer->written - directoryOffset);
    putZip32(end, directoryOffset);
    putZip16(end, 0);
    // Only an owned save is committed here, and only after the end record was written.
    if (!writer->file->write(end) || (writer->own && !writer->file->commit())) {
        logPrintf("zipClose: cannot write '%s': %s\n", writer->file->target().c_str(), writer->file->error().c_str());
        return kZipWriteFailed;
    }
    // Set last, so that the deleter leaves the finished file alone.
    writer->completed = true;
    return 0;
}

void zipAbandon(ZipWriterPtr writer) { writer.reset(); }

} // namespace terrakit
