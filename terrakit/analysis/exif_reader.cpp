#include "terrakit/analysis/exif_reader.h"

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
        if (at > bytes_.size() || bytes_.size() - at < 2)
            return false;
        out = little_ ? static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8)
                      : static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
        return true;
    }
    bool u32(size_t at, uint32_t& out) const
    {
        uint16_t a = 0, b = 0;
        if (!u16(at, a) || !u16(at + 2, b))
            return false;
        out = little_ ? (uint32_t(b) << 16 | a) : (uint32_t(a) << 16 | b);
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    bool little_ = true;
};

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

std::optional<std::span<const uint8_t>> findExifBlock(std::span<const uint8_t> data)
{
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    size_t at = 2;
    // Each step moves past at least one byte, so the walk ends.
    while (at + 1 < data.size()) {
        if (data[at] != 0xFF)
            return std::nullopt;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == kStartOfScan || marker == 0xD9)
            return std::nullopt;
        if (standsAlone(marker)) {
            at += 2;
            continue;
        }
        if (data.size() - at < 4)
            return std::nullopt;
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || data.size() - at - 2 < length)
            return std::nullopt;
        const std::span<const uint8_t> body = data.subspan(at + 4, length - 2);
        if (marker == kApp1 && isExifSegment(body))
            return body.subspan(sizeof kExifHeader);
        at += 2 + length;
    }
    return std::nullopt;
}

int16_t readTiffOrientation(std::span<const uint8_t> tiff)
{
    TiffBytes in(tiff);
    uint32_t directory = 0;
    uint16_t count = 0;
    if (!in.readByteOrder() || !in.u32(4, directory) || !in.u16(directory, count))
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = size_t(directory) + 2 + 12 * size_t(i);
        uint16_t tag = 0, type = 0, value = 0;
        uint32_t components = 0;
        if (!in.u16(entry, tag) || !in.u16(entry + 2, type) || !in.u32(entry + 4, components))
            return 0;
        if (tag != kOrientationTag)
            continue;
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

} // namespace terrakit
