/*
 * Turns BMP files into 32-bit pixels and writes such pixels back as BMP. Decoding reads the header
 * into one BmpHeader, which the layout, size and offset checks then pass judgement on before the
 * palette is read and the reader moves to the pixels. From there either the run-length decoder or
 * the row decoder fills the image. The order counts, since later steps shift by the bit count and
 * index by sizes that earlier ones have checked. Encoding picks 24-bit or 32-bit output by whether
 * the image is opaque, and writes rows bottom up.
 */
#include "platform/imaging/bmp_codec.h"

#include <algorithm>
#include <array>
#include <bit>

#include "platform/imaging/byte_reader.h"
#include "platform/imaging/image_limits.h"
#include "platform/imaging/palette.h"

namespace imaging {
namespace {

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV4HeaderSize = 108;

// Width and height are wider than the file's 32-bit fields so that negating the lowest height,
// -2147483648, does not overflow. The defaults matter too: the 12-byte header sets neither
// compression nor a colour count, and so counts as plain RGB with no declared table length.
struct BmpHeader {
    long long width = 0;
    long long height = 0; // negative: rows top first
    uint16_t bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t colorsUsed = 0;
    std::array<uint32_t, 4> masks{}; // R, G, B, A
    uint32_t pixelOffset = 0;
    uint32_t headerSize = 0;
};

// Needs headerSize set by readHeader, because that decides how many masks follow. Planes, image
// size, resolution and important colours are read only to move past them.
bool readInfoHeader(ByteReader& in, BmpHeader& h, std::string* error)
{
    int32_t width = 0, height = 0;
    uint16_t planes = 0;
    uint32_t imageSize = 0, xppm = 0, yppm = 0, important = 0;
    if (!in.i32(width) || !in.i32(height) || !in.u16(planes) || !in.u16(h.bitCount) || !in.u32(h.compression) ||
        !in.u32(imageSize) || !in.u32(xppm) || !in.u32(yppm) || !in.u32(h.colorsUsed) || !in.u32(important))
        return fail(error, "BMP: header truncated");
    h.width = width;
    h.height = height;
    // A 52-byte header holds three masks and a 56-byte one four; a 108-byte one has room for 17
    // such words, but only the first four are masks. Larger headers have them read whatever the
    // compression, and effectiveMasks ignores them unless bit fields are used.
    const bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    // Masks sit inside the larger headers, or follow the 40-byte one when bit fields are used.
    const size_t maskCount = h.headerSize > kInfoHeaderSize ? std::min<size_t>(4, (h.headerSize - kInfoHeaderSize) / 4)
        : h.compression == kAlphaBitFields                  ? 4
        : fields                                            ? 3
                                                            : 0;
    for (size_t i = 0; i < maskCount; ++i)
        if (!in.u32(h.masks[i]))
            return fail(error, "BMP: header truncated");
    // Masks after the 40-byte header are counted as part of it, making 52 or 56 bytes, so that the
    // colour table and the earliest pixel offset are reckoned from behind them.
    if (h.headerSize == kInfoHeaderSize && fields)
        h.headerSize += static_cast<uint32_t>(maskCount * 4);
    return true;
}

bool readHeader(ByteReader& in, BmpHeader& h, std::string* error)
{
    uint16_t magic = 0;
    uint32_t fileSize = 0, reserved = 0;
    // The letters BM, read as a little-endian number.
    if (!in.u16(magic) || magic != 0x4D42)
        return fail(error, "not a BMP file");
    if (!in.u32(fileSize) || !in.u32(reserved) || !in.u32(h.pixelOffset) || !in.u32(h.headerSize))
        return fail(error, "BMP: header truncated");
    if (h.headerSize == kCoreHeaderSize) {
        uint16_t w = 0, hgt = 0, planes = 0;
        if (!in.u16(w) || !in.u16(hgt) || !in.u16(planes) || !in.u16(h.bitCount))
            return fail(error, "BMP: header truncated");
        h.width = w;
        h.height = hgt;
        return true;
    }
    if (h.headerSize < kInfoHeaderSize || h.headerSize > 4096)
        return fail(error, "BMP: unknown header size " + std::to_string(h.headerSize));
    return readInfoHeader(in, h, error);
}

// Pixels that would start inside the headers or inside a colour table of a declared length
// would decode as garbage.
bool checkPixelOffset(const BmpHeader& h, std::string* error)
{
    const uint64_t start = kFileHeaderSize + uint64_t(h.headerSize);
    if (h.pixelOffset < start)
        return fail(error, "BMP: pixel offset inside the header");
    // A declared count is capped at what the bit count can index. With a 40-byte header, 8 bits
    // and 16 colours, the table runs from byte 54 to 118, so pixels may start at 118 at the
    // earliest. A count of 0 declares no length and is left to readPalette.
    if (h.bitCount <= 8 && h.colorsUsed != 0) {
        const uint64_t entrySize = h.headerSize == kCoreHeaderSize ? 3 : 4;
        const uint64_t declared = std::min<uint64_t>(h.colorsUsed, uint64_t(1) << h.bitCount);
        if (h.pixelOffset < start + declared * entrySize)
            return fail(error, "BMP: pixel offset inside the colour table");
    }
    return true;
}

// Entries the file does not store keep their value from blackPalette, so a pixel index past the
// table still finds a colour.
bool readPalette(ByteReader in, const BmpHeader& h, Palette& palette, std::string* error)
{
    palette = blackPalette();
    if (h.bitCount > 8)
        return true;
    const size_t entrySize = h.headerSize == kCoreHeaderSize ? 3 : 4;
    const size_t maxEntries = size_t(1) << h.bitCount;
    size_t count = h.colorsUsed == 0 ? maxEntries : std::min<size_t>(h.colorsUsed, maxEntries);
    // OS/2 bitmaps give no count, and some writers store fewer entries than they declare: the
    // table ends where the pixels begin.
    const size_t start = kFileHeaderSize + h.headerSize;
    // With 8 bits, no count and pixels at byte 94 behind a 40-byte header, the 40 bytes between
    // hold 10 entries of four bytes, not 256.
    if (h.pixelOffset > start)
        count = std::min(count, (h.pixelOffset - start) / entrySize);
    if (!in.seek(start) || !in.has(count * entrySize))
        return fail(error, "BMP: colour table truncated");
    for (size_t i = 0; i < count; ++i) {
        // Entries are stored blue, green, red; the fourth byte of the longer form is ignored.
        const uint8_t* e = in.current() + i * entrySize;
        palette[i] = bgra(e[2], e[1], e[0]);
    }
    return true;
}

// One channel of a bit-field pixel, scaled to 8 bits; `fallback` when the mask is empty.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    uint8_t fallback = 0;

    // For the mask 0x7C00 the shift is 10 and max is 31, so read turns the field into 0..31 before
    // scaling. An empty mask must skip this, as it has no lowest set bit to shift to.
    Channel(uint32_t m, uint8_t fb) : mask(m), fallback(fb)
    {
        if (mask) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    uint8_t read(uint32_t pixel) const
    {
        if (!mask)
            return fallback;
        return expandChannel((pixel & mask) >> shift, max);
    }
};

// Plain 16-bit pixels hold five bits per channel with the top bit unused. The zero alpha mask
// makes the alpha channel use its fallback, so these pixels come out opaque.
std::array<uint32_t, 4> effectiveMasks(const BmpHeader& h)
{
    if (h.compression == kBitFields || h.compression == kAlphaBitFields)
        return h.masks;
    if (h.bitCount == 16)
        return {0x7C00, 0x03E0, 0x001F, 0};
    return {0x00FF0000, 0x0000FF00, 0x000000FF, 0}; // 32-bit without fields: the fourth byte is unused
}

void decodeRow(
    const uint8_t* src, const BmpHeader& h, const Palette& palette, const std::array<Channel, 4>& ch, uint32_t* out)
{
    const int width = static_cast<int>(h.width);
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
        for (int x = 0; x < width; ++x)
            out[x] = palette[packedIndex(src, x, h.bitCount)];
        break;
    case 24:
        for (int x = 0; x < width; ++x)
            out[x] = bgra(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
        break;
    // Only 16 and 32 bits get here, since validLayout has turned away other counts. The bytes are
    // widened before shifting so that a high fourth byte does not run into the sign bit of an int.
    default: {
        const int bytes = h.bitCount / 8;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = src + bytes * x;
            const uint32_t v = bytes == 2
                ? uint32_t(p[0] | p[1] << 8)
                : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            out[x] = bgra(ch[0].read(v), ch[1].read(v), ch[2].read(v), ch[3].read(v));
        }
    }
    }
}

// Expects the reader to stand at the first pixel byte.
bool decodeUncompressed(ByteReader in, const BmpHeader& h, const Palette& palette, Image& image, std::string* error)
{
    // Rows are padded to four bytes: 5 pixels of 24 bits are 15 bytes and take 16.
    const size_t stride = ((static_cast<size_t>(h.width) * h.bitCount + 31) / 32) * 4;
    const size_t rows = static_cast<size_t>(image.height);
    // The last row may lack its padding, so only its real bytes are asked for. Rows must be at
    // least 1, or the subtraction wraps. Checking before the resize keeps a truncated file from
    // costing an image's worth of memory.
    if (!in.has(stride * (rows - 1) + (static_cast<size_t>(h.width) * h.bitCount + 7) / 8))
        return fail(error, "BMP: pixel data truncated");
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    const auto masks = effectiveMasks(h);
    const std::array<Channel, 4> ch{
        Channel(masks[0], 0), Channel(masks[1], 0), Channel(masks[2], 0), Channel(masks[3], 255)};
    for (size_t line = 0; line < rows; ++line) {
        const size_t y = h.height < 0 ? line : rows - 1 - line;
        decodeRow(in.current() + stride * line, h, palette, ch, image.pixels.data() + y * image.width);
    }
    return true;
}

// RLE8 and RLE4: runs, end-of-line, end-of-bitmap, delta moves and literal stretches. Rows run
// bottom up. A run past the row's end or the last row is a corrupt file, not something to clip.
bool decodeRle(ByteReader in, const BmpHeader& h, const Palette& palette, Image& image, std::string* error)
{
    const bool four = h.compression == kRle4;
    const long long width = image.width, height = image.height;
    // Pixels the stream skips (moves, early line and bitmap ends) stay transparent black.
    image.pixels.assign(static_cast<size_t>(width) * height, 0);
    // Here y counts up from the bottom row, and put turns it over when storing.
    long long x = 0, y = 0;
    // Checks no bounds itself, so each run or literal stretch has to pass fits as a whole first.
    auto put = [&](uint8_t index) {
        image.pixels[static_cast<size_t>(height - 1 - y) * width + x] = palette[index];
        ++x;
    };
    auto fits = [&](long long count) { return y < height && x + count <= width; };
    for (;;) {
        uint8_t count = 0, value = 0;
        // Data that ends without an end-of-bitmap mark is accepted if the picture is complete:
        // either the last line was ended or its final pixel was written.
        if (!in.u8(count) || !in.u8(value))
            return y >= height || (y == height - 1 && x == width) || fail(error, "BMP: RLE data truncated");
        if (count > 0) {
            if (!fits(count))
                return fail(error, "BMP: RLE run outside the image");
            // In RLE4 the two halves of the byte alternate, high half first: count 3 with value
            // 0x5A gives 5, 10, 5.
            for (int i = 0; i < count; ++i)
                put(four ? (i % 2 ? value & 0x0F : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            uint8_t dx = 0, dy = 0;
            if (!in.u8(dx) || !in.u8(dy))
                return fail(error, "BMP: RLE data truncated");
            x += dx;
            y += dy;
            // Landing exactly on the width or height is allowed, because nothing is written there
            // until fits has agreed.
            if (x > width || y > height)
                return fail(error, "BMP: RLE move outside the image");
        } else {
            // Values 0 to 2 are commands, so a literal stretch has at least 3 pixels. Five RLE4
            // pixels take 3 bytes, and the skip below moves on by 4 because stretches are padded
            // to an even length.
            const size_t bytes = four ? (value + 1) / 2 : value;
            if (!in.has(bytes))
                return fail(error, "BMP: RLE data truncated");
            if (!fits(value))
                return fail(error, "BMP: RLE run outside the image");
            const uint8_t* src = in.current();
            for (int i = 0; i < value; ++i)
                put(four ? (i % 2 ? src[i / 2] & 0x0F : src[i / 2] >> 4) : src[i]);
            in.skip(bytes + (bytes & 1));
        }
    }
}

// Run-length data needs a positive height, as decodeRle writes bottom up only. Passing this also
// bounds the bit count for the shifts in checkPixelOffset and readPalette.
bool validLayout(const BmpHeader& h, std::string* error)
{
    const uint16_t b = h.bitCount;
    switch (h.compression) {
    case kRgb:
        if (b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32)
            return true;
        break;
    case kRle8:
        if (b == 8 && h.height > 0)
            return true;
        break;
    case kRle4:
        if (b == 4 && h.height > 0)
            return true;
        break;
    case kBitFields:
    case kAlphaBitFields:
        if (b == 16 || b == 32)
            return true;
        break;
    default: return fail(error, "BMP: unsupported compression " + std::to_string(h.compression));
    }
    return fail(error,
        "BMP: unsupported layout (" + std::to_string(b) + " bits, compression " + std::to_string(h.compression) + ")");
}

// Writes the low byte first whatever the host's byte order.
void putU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

} // namespace

std::optional<Image> decodeBmp(const uint8_t* data, size_t size, std::string* error)
{
    ByteReader in(data, size);
    BmpHeader h;
    Palette palette = blackPalette();
    // The chain stops at the first failure, so the error text is that of the earliest check that
    // failed.
    if (!readHeader(in, h, error) || !validLayout(h, error) ||
        !checkImageSize(h.width, h.height < 0 ? -h.height : h.height, error) || !checkPixelOffset(h, error) ||
        !readPalette(in, h, palette, error))
        return std::nullopt;
    if (!in.seek(h.pixelOffset)) {
        fail(error, "BMP: pixel data outside the file");
        return std::nullopt;
    }
    const long long height = h.height < 0 ? -h.height : h.height;
    Image image;
    image.width = static_cast<int>(h.width);
    // The image gets the height without its sign, while the header keeps it for decodeUncompressed
    // to tell the row order.
    image.height = static_cast<int>(height);
    const bool ok = h.compression == kRle4 || h.compression == kRle8 ? decodeRle(in, h, palette, image, error)
                                                                     : decodeUncompressed(in, h, palette, image, error);
    if (!ok)
        return std::nullopt;
    return image;
}

// The output is cleared first, so it is empty after a failure. Opaque images drop alpha and take
// the 40-byte header; others need the 108-byte one, which has room for an alpha mask.
bool encodeBmp(const ImageRows& image, std::vector<uint8_t>& out)
{
    out.clear();
    if (!image.valid())
        return false;
    const bool opaque = image.opaque();
    const uint32_t headerSize = opaque ? kInfoHeaderSize : kV4HeaderSize;
    const uint32_t bytesPerPixel = opaque ? 3 : 4;
    const size_t stride = (static_cast<size_t>(image.width) * bytesPerPixel + 3) & ~size_t(3);
    const size_t imageSize = stride * image.height;
    const uint32_t offset = static_cast<uint32_t>(kFileHeaderSize + headerSize);
    // File and image sizes are 32-bit fields, so larger results are refused before anything is
    // written.
    if (imageSize + offset > 0xFFFFFFFFu)
        return false;
    out.reserve(offset + imageSize);
    putU16(out, 0x4D42);
    putU32(out, static_cast<uint32_t>(offset + imageSize));
    putU32(out, 0);
    putU32(out, offset);
    putU32(out, headerSize);
    putU32(out, static_cast<uint32_t>(image.width));
    putU32(out, static_cast<uint32_t>(image.height)); // positive: rows bottom up
    putU16(out, 1);
    putU16(out, static_cast<uint16_t>(bytesPerPixel * 8));
    putU32(out, opaque ? kRgb : kBitFields);
    putU32(out, static_cast<uint32_t>(imageSize));
    putU32(out, 2835); // 72 dpi
    putU32(out, 2835);
    putU32(out, 0);
    putU32(out, 0);
    if (!opaque) {
        // Red, green, blue, alpha, the order in which readInfoHeader takes them back. With the
        // colour space and the 48 zero bytes they bring the header from 40 to 108 bytes.
        for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
            putU32(out, mask);
        putU32(out, 0x73524742);             // 'sRGB' colour space
        out.resize(out.size() + 36 + 12, 0); // end points and gamma, unused with sRGB
    }
    for (int line = 0; line < image.height; ++line) {
        const uint32_t* row = image.row(image.height - 1 - line);
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = row[x] | image.alphaFill;
            // Low byte first gives blue, green, red and then alpha, which the three-byte form
            // leaves out.
            for (uint32_t i = 0; i < bytesPerPixel; ++i)
                out.push_back(static_cast<uint8_t>(p >> (8 * i)));
        }
        // Pads to the stride: a row of 5 opaque pixels gets one zero byte, and 32-bit rows get
        // none.
        out.resize(out.size() + stride - size_t(image.width) * bytesPerPixel, 0);
    }
    return true;
}

} // namespace imaging
