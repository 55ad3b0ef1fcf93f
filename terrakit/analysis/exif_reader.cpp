/*
 * Finds the Exif block near the start of a JPEG and turns it into an orientation or a photo
 * record. findExifBlock steps over the JPEG's segments and hands out a view of the TIFF bytes,
 * which TiffBytes then reads with bounds checks once readByteOrder has settled the byte order.
 * readTiffOrientation scans the first directory alone, while ExifDirectoryWalk follows links
 * recursively and fills the caller's PhotoRecord as it meets entries. processExifBlock applies the
 * hemisphere signs after the walk, and readJpegExif runs the whole path for a file on disk.
 */
#include "terrakit/analysis/exif_reader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace terrakit {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kApp1 = 0xE1;

// Reads the TIFF block's numbers in its own byte order; every read is bounded by the block.
class TiffBytes {
public:
    explicit TiffBytes(std::span<const uint8_t> bytes) : bytes_(bytes) { }

    // Sets little_ from the first two bytes; u16 relies on it, so the magic number can be checked
    // only afterwards. Fewer than 8 bytes cannot hold the order mark, the magic number and the
    // offset of the first directory.
    bool readByteOrder()
    {
        if (bytes_.size() < 8)
            return false;
        if (bytes_[0] == 'I' && bytes_[1] == 'I')
            little_ = true;
        else if (bytes_[0] == 'M' && bytes_[1] == 'M')
            little_ = false;
        else
            return false;
        uint16_t magic = 0;
        return u16(2, magic) && magic == 42;
    }
    bool u16(size_t at, uint16_t& out) const
    {
        // at is compared with the size first, so that the unsigned subtraction cannot wrap.
        if (at > bytes_.size() || bytes_.size() - at < 2)
            return false;
        out = little_ ? static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8)
                      : static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
        return true;
    }
    // Joins two checked 16-bit reads: in an II block 08 00 00 00 gives a = 8 and b = 0, so 8; in
    // an MM block the first half is the high one.
    bool u32(size_t at, uint32_t& out) const
    {
        uint16_t a = 0, b = 0;
        if (!u16(at, a) || !u16(at + 2, b))
            return false;
        out = little_ ? (uint32_t(b) << 16 | a) : (uint32_t(a) << 16 | b);
        return true;
    }
    // The count bytes at `at`, or null when any of them lies outside the block.
    const uint8_t* bytesAt(uint64_t at, uint64_t count) const
    {
        if (at > bytes_.size() || bytes_.size() - at < count)
            return nullptr;
        return bytes_.data() + at;
    }
    size_t size() const { return bytes_.size(); }
    bool little() const { return little_; }

private:
    std::span<const uint8_t> bytes_;
    bool little_ = true;
};

// The two zero bytes belong to the mark. findExifBlock cuts all six off, as TIFF offsets count
// from the byte after them.
constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

bool isExifSegment(std::span<const uint8_t> body)
{
    if (body.size() < sizeof kExifHeader)
        return false;
    for (size_t i = 0; i < sizeof kExifHeader; ++i)
        if (body[i] != kExifHeader[i])
            return false;
    return true;
}

// Markers without a length field: TEM and the restart markers.
bool standsAlone(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

} // namespace

std::optional<std::span<const uint8_t>> findExifBlock(std::span<const uint8_t> data, size_t maxSegmentsBefore)
{
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    size_t at = 2;
    size_t segmentsBefore = 0;
    // Each step moves past at least one byte, so the walk ends.
    while (at + 1 < data.size()) {
        if (data[at] != 0xFF)
            return std::nullopt;
        const uint8_t marker = data[at + 1];
        // Moving by one leaves the walk on an FF again; fill bytes do not count as a segment.
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == kStartOfScan || marker == 0xD9)
            return std::nullopt;
        if (standsAlone(marker)) {
            if (segmentsBefore++ == maxSegmentsBefore)
                return std::nullopt;
            at += 2;
            continue;
        }
        if (data.size() - at < 4)
            return std::nullopt;
        // The length is big-endian and counts its own two bytes but not the marker. FF E0 00 10
        // gives 16: a body of 14 bytes and a step of 18 to the next marker. A length under 2 would
        // make length - 2 wrap.
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || data.size() - at - 2 < length)
            return std::nullopt;
        const std::span<const uint8_t> body = data.subspan(at + 4, length - 2);
        // Tested before the segment is counted, so an Exif segment right after maxSegmentsBefore
        // others is still found. An APP1 segment with another header counts as an ordinary one.
        if (marker == kApp1 && isExifSegment(body))
            return body.subspan(sizeof kExifHeader);
        // The test uses the number passed so far: with a limit of 1 the first other segment is let
        // through and the second ends the search.
        if (segmentsBefore++ == maxSegmentsBefore)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

// The first Orientation entry decides: a wrong type, count or value gives 0 without a search for
// another one.
int16_t readTiffOrientation(std::span<const uint8_t> tiff)
{
    TiffBytes in(tiff);
    uint32_t directory = 0;
    uint16_t count = 0;
    if (!in.readByteOrder() || !in.u32(4, directory) || !in.u16(directory, count))
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries of 12 bytes follow the 2-byte count: with the directory at 8, entry 0 starts at
        // 10 and entry 1 at 22.
        const size_t entry = size_t(directory) + 2 + 12 * size_t(i);
        uint16_t tag = 0, type = 0, value = 0;
        uint32_t components = 0;
        if (!in.u16(entry, tag) || !in.u16(entry + 2, type) || !in.u32(entry + 4, components))
            return 0;
        if (tag != kOrientationTag)
            continue;
        // A single SHORT sits in the first two bytes of the entry's value field in either byte
        // order, so it is read there and not through an offset.
        if (type != kShortType || components != 1 || !in.u16(entry + 8, value) || value < 1 || value > 8)
            return 0;
        return static_cast<int16_t>(value);
    }
    return 0;
}

int16_t readExifOrientation(std::span<const uint8_t> jpeg)
{
    const auto block = findExifBlock(jpeg);
    return block ? readTiffOrientation(*block) : 0;
}

namespace {

constexpr uint16_t kGpsLatitudeRefTag = 1, kGpsLatitudeTag = 2, kGpsLongitudeRefTag = 3, kGpsLongitudeTag = 4,
                   kGpsAltitudeTag = 6;
constexpr uint16_t kExifDirectoryTag = 34665, kGpsDirectoryTag = 34853, kInteropDirectoryTag = 40965;
constexpr uint16_t kDateTimeOriginalTag = 36867;
constexpr int kLastExifFormat = 12;
// Bytes of one component, by TIFF type.
constexpr uint8_t kExifFormatBytes[kLastExifFormat + 1] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
constexpr size_t kExifDateLength = 19;
constexpr size_t kDirectoryEntryBytes = 12;
// SOI, fill bytes, the leading segment and the Exif segment at their longest: more is never read.
constexpr size_t kExifReadLimit = 2 + 16 + 2 * (4 + 65535);

// Unchecked, unlike TiffBytes::u32: p must have four readable bytes, which the walk ensures
// through bytesAt.
uint32_t exifU32(const uint8_t* p, bool little)
{
    return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                  : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

uint16_t exifU16(const uint8_t* p, bool little)
{
    return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}

// One entry's value: where its bytes lie and how many components it has.
struct ExifValue {
    int format = 0;
    uint32_t components = 0;
    // Points into the block, either at the entry's own value field or at the offset it names.
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// The walk of one file's directories. Each directory is walked once; a link back to one already
// walked, or deeper than kMaxExifDepth, is not followed.
class ExifDirectoryWalk {
public:
    // in is kept by reference, so readByteOrder may run after construction as long as it runs
    // before walk.
    ExifDirectoryWalk(const TiffBytes& in, PhotoRecord& record, bool orientationOnly)
        : in_(in), record_(record), orientationOnly_(orientationOnly)
    {
    }

    // Reads the directory's entries, then follows its link to the next one. Only the answer for
    // the first directory is used, so damage in a linked one leaves what was read elsewhere
    // standing. gps selects the meaning of the tags, as the GPS directory has its own numbering.
    bool walk(uint32_t directory, int depth, bool gps)
    {
        if (depth > kMaxExifDepth || std::find(visited_.begin(), visited_.end(), directory) != visited_.end())
            return false;
        // Noted before the entries are read, so that a link from inside this directory back to
        // itself is already refused.
        visited_.push_back(directory);
        uint16_t count = 0;
        if (!in_.u16(directory, count))
            return false;
        const uint64_t end = uint64_t(directory) + 2 + kDirectoryEntryBytes * count;
        const uint64_t size = in_.size();
        // A directory whose link to the next one is cut off by the block's end still counts.
        const bool linkPresent = end + 4 <= size;
        // A directory at 8 with 2 entries ends at 8 + 2 + 24 = 34. A block of 38 bytes or more
        // holds its link; 34 (no link) and 36 (half of one) are accepted, while 35, 37 or anything
        // below 34 is refused.
        if (!linkPresent && end != size && end + 2 != size)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            readEntry(uint64_t(directory) + 2 + kDirectoryEntryBytes * i, depth, gps);
        uint32_t next = 0;
        // Walked one level deeper, so its Orientation tag cannot replace that of the first
        // directory, which alone has depth 0.
        if (linkPresent && in_.u32(end, next) && next != 0 && next < size)
            walk(next, depth + 1, false);
        return true;
    }

    bool keep = false, south = false, west = false;
    int16_t orientation = 0;

private:
    // Finds the value's bytes, hands them to the reader for the tag and follows links to
    // subdirectories. An entry that cannot be read is passed over, and the rest of the directory
    // still counts.
    void readEntry(uint64_t entry, int depth, bool gps)
    {
        uint16_t tag = 0, format = 0;
        uint32_t components = 0;
        if (!in_.u16(entry, tag) || !in_.u16(entry + 2, format) || !in_.u32(entry + 4, components) ||
            format > kLastExifFormat)
            return;
        ExifValue value{format, components, nullptr, size_t(components) * kExifFormatBytes[format]};
        // Up to 4 bytes stand in the entry itself; a longer value, such as a latitude of three
        // rationals (24 bytes), lies at an offset. The full length is checked here, so the readers
        // below can index without checks.
        if (value.size > 4) {
            uint32_t offset = 0;
            if (!in_.u32(entry + 8, offset))
                return;
            value.bytes = in_.bytesAt(offset, value.size);
        } else {
            value.bytes = in_.bytesAt(entry + 8, 4);
        }
        if (!value.bytes)
            return;
        if (gps)
            readGpsEntry(tag, value);
        else if (tag == kOrientationTag && depth == 0 && components >= 1)
            orientation = static_cast<int16_t>(convertExifValue(format, value.bytes, in_.little()));
        if (tag == kExifDirectoryTag || tag == kGpsDirectoryTag || tag == kInteropDirectoryTag) {
            uint32_t offset = 0;
            if (in_.u32(entry + 8, offset) && offset < in_.size())
                walk(offset, depth + 1, tag == kGpsDirectoryTag);
        } else if (tag == kDateTimeOriginalTag && !orientationOnly_) {
            readDate(value);
        }
    }

    // Component i of the value, or 0 when the value has fewer.
    double component(const ExifValue& value, uint32_t i) const
    {
        if (i >= value.components)
            return 0;
        return convertExifValue(value.format, value.bytes + size_t(i) * kExifFormatBytes[value.format], in_.little());
    }

    // 47, 30 and 36 give 47 + 0.5 + 0.01 = 47.51. Missing minutes or seconds count as 0.
    double degrees(const ExifValue& value) const
    {
        return component(value, 0) + component(value, 1) / 60.0 + component(value, 2) / 3600.0;
    }

    static char firstLetter(const ExifValue& value) { return value.size >= 1 ? char(value.bytes[0]) : '\0'; }

    void readGpsEntry(uint16_t tag, const ExifValue& value)
    {
        switch (tag) {
        case kGpsLatitudeRefTag: south = south || firstLetter(value) == 's' || firstLetter(value) == 'S'; break;
        case kGpsLatitudeTag:
            record_.latitude = degrees(value);
            // The latitude alone marks the photo as having a position; a longitude without one
            // does not.
            record_.hasGps = 1;
            keep = true;
            break;
        case kGpsLongitudeRefTag: west = west || firstLetter(value) == 'w' || firstLetter(value) == 'W'; break;
        case kGpsLongitudeTag: record_.longitude = degrees(value); break;
        case kGpsAltitudeTag: record_.elevation = component(value, 0); break;
        default: break;
        }
    }

    void readDate(const ExifValue& value)
    {
        // The shortest of the stored size, 19 characters and the text up to its first zero byte. A
        // 20-byte value ending in a zero gives 19.
        const size_t length = std::min(
            {value.size, kExifDateLength, size_t(std::find(value.bytes, value.bytes + value.size, 0) - value.bytes)});
        record_.dateText = std::string_view(reinterpret_cast<const char*>(value.bytes), length);
        // An unreadable text leaves time at 0, yet the record is still kept.
        record_.time = exifClockTime(record_.dateText.c_str());
        record_.easting = record_.northing = 0;
        record_.zone = 0;
        keep = true;
    }

    const TiffBytes& in_;
    PhotoRecord& record_;
    bool orientationOnly_;
    std::vector<uint32_t> visited_;
};

// A file shorter than the limit gives the bytes it has, as counted by gcount; one that cannot be
// opened gives an empty vector.
std::vector<uint8_t> readExifFilePrefix(const std::string& path, bool& opened)
{
    std::ifstream file(path, std::ios::binary);
    opened = file.is_open();
    std::vector<uint8_t> bytes(kExifReadLimit);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

} // namespace

double convertExifValue(int format, const uint8_t* value, bool little)
{
    switch (format) {
    case 1: return value[0];
    case 3: return exifU16(value, little);
    case 4: return exifU32(value, little);
    case 5: {
        const uint32_t denominator = exifU32(value + 4, little);
        return denominator == 0 ? 0.0 : double(exifU32(value, little)) / denominator;
    }
    case 6: return static_cast<int8_t>(value[0]);
    case 8: return static_cast<int16_t>(exifU16(value, little));
    case 9: return static_cast<int32_t>(exifU32(value, little));
    case 10: {
        const auto denominator = static_cast<int32_t>(exifU32(value + 4, little));
        return denominator == 0 ? 0.0 : double(static_cast<int32_t>(exifU32(value, little))) / denominator;
    }
    case 11: return std::bit_cast<float>(exifU32(value, little));
    case 12: {
        // The half stored first is the low one in an II block and the high one in an MM block.
        const uint64_t first = exifU32(value, little), second = exifU32(value + 4, little);
        return std::bit_cast<double>(little ? second << 32 | first : first << 32 | second);
    }
    default: // none, text, undefined bytes
        return 0;
    }
}

bool parseExifDateTime(const char* text, std::tm& out)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text, "%d:%d:%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6)
        return false;
    out = std::tm{};
    // std::tm counts years from 1900 and months from 0, so "2024:07:05" gives 124 and 6. The
    // ranges of the six numbers are not checked.
    out.tm_year = year - 1900;
    out.tm_mon = month - 1;
    out.tm_mday = day;
    out.tm_hour = hour;
    out.tm_min = minute;
    out.tm_sec = second;
    return true;
}

int64_t exifClockTime(const char* text)
{
    std::tm clock{};
    if (!parseExifDateTime(text, clock))
        return 0;
    // The machine's zone has nothing to do with the camera's clock: the reading is counted as UTC
    // directly. Going through the local-time conversion less the zone's standard offset would
    // give the same, except for photos taken while the reading machine's zone kept summer time,
    // which would come out an hour early, and the user's camera offset could not mend both.
    const time_t seconds = timegm(&clock);
    // timegm answers -1 when it fails; that becomes 0, which placePhotos takes as no capture date.
    return seconds == time_t(-1) ? 0 : int64_t(seconds);
}

int processExifBlock(std::span<const uint8_t> tiff, PhotoRecord& record, bool& keep)
{
    TiffBytes in(tiff);
    uint32_t first = 0;
    if (!in.readByteOrder() || !in.u32(4, first))
        return kExifUnreadable;
    ExifDirectoryWalk walk(in, record, false);
    if (!walk.walk(first, 0, false))
        return kExifUnreadable;
    // Done after the walk because the reference letter and the coordinate are separate entries,
    // and either may come first.
    if (walk.south)
        record.latitude = -record.latitude;
    if (walk.west)
        record.longitude = -record.longitude;
    keep = walk.keep;
    return kExifRead;
}

int readJpegExif(
    const std::string& fileName, std::vector<PhotoRecord>& list, const std::string& path, bool orientationOnly)
{
    bool opened = false;
    // block is a view into bytes, so bytes has to live until the walk is done.
    const std::vector<uint8_t> bytes = readExifFilePrefix(path, opened);
    const auto block = opened ? findExifBlock(bytes, kExifSegmentsBefore) : std::nullopt;
    if (!block)
        return kExifUnreadable;
    if (orientationOnly) {
        TiffBytes in(*block);
        uint32_t first = 0;
        PhotoRecord unused;
        ExifDirectoryWalk walk(in, unused, true);
        if (!in.readByteOrder() || !in.u32(4, first) || !walk.walk(first, 0, false))
            return kExifBadHeader;
        return walk.orientation;
    }
    PhotoRecord record;
    bool keep = false;
    const int result = processExifBlock(*block, record, keep);
    // A block without a date or latitude leaves list as it was, though the answer is still
    // kExifRead; scanPhotoFolder compares list sizes to notice this.
    if (result == kExifRead && keep) {
        record.link = path;
        record.fileName = fileName;
        list.push_back(std::move(record));
    }
    return result;
}

} // namespace terrakit
