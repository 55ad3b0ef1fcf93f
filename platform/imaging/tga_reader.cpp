/*
 * Decodes TGA data held in memory into an Image. The header check behind looksLikeTga also guards
 * decodeTga, and the later steps depend on the combinations it lets through. Reading then follows
 * the file's layout with one ByteReader: past the header and the id field, through the colour map,
 * then the pixel values, so each step must leave the reader exactly where the next begins. The
 * values are kept in file order, and only the final loop converts them to BGRA and puts each in
 * its place, top row first.
 */
#include "platform/imaging/tga_reader.h"

#include <algorithm>

#include "platform/imaging/byte_reader.h"
#include "platform/imaging/image_limits.h"
#include "platform/imaging/palette.h"

namespace imaging {
namespace {

constexpr size_t kTgaHeaderSize = 18;
// A run packet's two bytes (header and an 8-bit value) may stand for 128 pixels.
constexpr uint64_t kRleMaxPixelsPerByte = 64;

// The run-length types are the plain ones plus 8, which baseType() relies on to fold 9, 10 and 11
// back to 1, 2 and 3.
enum ImageType : uint8_t { kMapped = 1, kTrueColor = 2, kGrey = 3, kRleMapped = 9, kRleTrueColor = 10, kRleGrey = 11 };

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t type = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    int width = 0;
    int height = 0;
    uint8_t pixelBits = 0;
    uint8_t descriptor = 0;

    bool rle() const { return type >= kRleMapped; }
    uint8_t baseType() const { return rle() ? type - 8 : type; }
    int alphaBits() const { return descriptor & 0x0F; }
    // The two direction bits stand for the exceptions: with both clear, rows run from the bottom
    // up and pixels from left to right.
    bool topFirst() const { return descriptor & 0x20; }
    bool rightToLeft() const { return descriptor & 0x10; }
};

bool validEntryBits(int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// Reads 18 bytes without a check, so the caller must have tested the size. The two-byte fields are
// little-endian.
TgaHeader parseHeader(const uint8_t* d)
{
    TgaHeader h;
    h.idLength = d[0];
    h.mapType = d[1];
    h.type = d[2];
    h.mapFirst = static_cast<uint16_t>(d[3] | d[4] << 8);
    h.mapLength = static_cast<uint16_t>(d[5] | d[6] << 8);
    h.mapEntryBits = d[7];
    h.width = d[12] | d[13] << 8;
    h.height = d[14] | d[15] << 8;
    h.pixelBits = d[16];
    h.descriptor = d[17];
    return h;
}

// Type numbers outside the enum, such as 4 or 12, fall to the default and are refused. A
// true-colour or grey file may still carry a colour map, whose entry size must then be valid
// because readPalette has to step over it.
bool consistent(const TgaHeader& h)
{
    if (h.mapType > 1 || h.width == 0 || h.height == 0 || (h.descriptor & 0xC0))
        return false;
    if (h.mapType == 1 && !validEntryBits(h.mapEntryBits))
        return false;
    switch (h.baseType()) {
    // Only 8-bit indexes are accepted, so decodeTga can use a single byte to look up a 256-entry
    // table.
    case kMapped: return h.mapType == 1 && h.pixelBits == 8 && h.mapLength > 0;
    case kTrueColor: return validEntryBits(h.pixelBits);
    case kGrey: return h.pixelBits == 8 || h.pixelBits == 16;
    default: return false;
    }
}

// One pixel value as stored, to BGRA. 16-bit grey is grey plus alpha.
uint32_t convert(const uint8_t* p, int bits, bool grey, bool alphaBit)
{
    if (grey)
        return bits == 8 ? bgra(p[0], p[0], p[0]) : bgra(p[0], p[0], p[0], p[1]);
    switch (bits) {
    case 15:
    case 16: {
        // Five bits each of red, green and blue from the top down, below the alpha bit: bytes 00
        // 7C make 0x7C00, which is red 31 and expands to 255.
        const int v = p[0] | p[1] << 8;
        auto expand = [](int five) { return expandChannel(static_cast<uint64_t>(five), 31); };
        // The top bit counts as alpha only if the descriptor declares alpha bits. Otherwise the
        // pixel is opaque, so a file that leaves the bit at zero does not turn invisible.
        const uint8_t a = alphaBit && bits == 16 ? ((v & 0x8000) ? 255 : 0) : 255;
        return bgra(expand(v >> 10 & 31), expand(v >> 5 & 31), expand(v & 31), a);
    }
    case 24: return bgra(p[2], p[1], p[0]);
    default: return bgra(p[2], p[1], p[0], p[3]);
    }
}

bool readPalette(ByteReader& in, const TgaHeader& h, Palette& palette, std::string* error)
{
    if (h.mapType == 0)
        return true;
    // Rounded up to whole bytes, so a 15-bit entry takes 2.
    const size_t entryBytes = (h.mapEntryBits + 7) / 8;
    if (!in.has(entryBytes * h.mapLength))
        return fail(error, "TGA: colour map truncated");
    palette = blackPalette(); // indexes below the first entry or past the last
    for (size_t i = 0; i < h.mapLength; ++i) {
        // The map may start above zero and run past the table: with a first index of 250 and 10
        // entries, six land in 250..255 and the other four are ignored.
        const size_t index = h.mapFirst + i;
        if (index < palette.size())
            palette[index] = convert(in.current() + i * entryBytes, h.mapEntryBits, false, h.alphaBits() > 0);
    }
    // Skips the ignored entries too, since the pixel data starts after the whole map.
    in.skip(entryBytes * h.mapLength);
    return true;
}

// Pixel values in file order, plain or run-length decoded; packets may cross scan lines.
bool readValues(ByteReader& in, const TgaHeader& h, std::vector<uint8_t>& values, std::string* error)
{
    const size_t bytes = (h.pixelBits + 7) / 8;
    const size_t pixels = static_cast<size_t>(h.width) * h.height;
    if (!h.rle()) {
        if (!in.has(pixels * bytes))
            return fail(error, "TGA: pixel data truncated");
        values.assign(in.current(), in.current() + pixels * bytes);
        return true;
    }
    // Comes before the buffer is sized, so a refused file costs no large allocation. Pixels wider
    // than one byte expand less per input byte, so the one limit holds for them too.
    if (!checkReachable(h.width, h.height, in.remaining(), kRleMaxPixelsPerByte, error))
        return false;
    values.resize(pixels * bytes);
    size_t done = 0;
    while (done < pixels) {
        uint8_t packet = 0;
        if (!in.u8(packet))
            return fail(error, "TGA: pixel data truncated");
        // The low seven bits hold the count less one and the high bit marks a run. For 24-bit
        // pixels, 0x82 is followed by one 3-byte value used three times, and 0x02 by three values
        // in 9 bytes.
        const size_t count = (packet & 0x7F) + 1;
        // done never exceeds pixels, so the subtraction cannot wrap, and a packet that passes this
        // test fits in values.
        if (count > pixels - done)
            return fail(error, "TGA: run-length packet past the end of the image");
        const bool run = packet & 0x80;
        const size_t stored = run ? bytes : bytes * count;
        if (!in.has(stored))
            return fail(error, "TGA: pixel data truncated");
        // A run reads the same stored value each time round, while a raw packet moves on by one
        // value.
        for (size_t i = 0; i < count; ++i)
            std::copy_n(in.current() + (run ? 0 : i * bytes), bytes, values.begin() + (done + i) * bytes);
        in.skip(stored);
        done += count;
    }
    return true;
}

} // namespace

bool looksLikeTga(const uint8_t* data, size_t size) { return size >= kTgaHeaderSize && consistent(parseHeader(data)); }

std::optional<Image> decodeTga(const uint8_t* data, size_t size, std::string* error)
{
    if (!looksLikeTga(data, size)) {
        fail(error, "not a TGA file");
        return std::nullopt;
    }
    const TgaHeader h = parseHeader(data);
    ByteReader in(data, size);
    Palette palette = blackPalette();
    std::vector<uint8_t> values;
    if (!checkImageSize(h.width, h.height, error))
        return std::nullopt;
    // The id field sits between the header and the colour map; its length may be zero.
    if (!in.seek(kTgaHeaderSize) || !in.skip(h.idLength)) {
        fail(error, "TGA: header truncated");
        return std::nullopt;
    }
    if (!readPalette(in, h, palette, error) || !readValues(in, h, values, error))
        return std::nullopt;
    Image image;
    image.width = h.width;
    image.height = h.height;
    image.pixels.resize(static_cast<size_t>(h.width) * h.height);
    const size_t bytes = (h.pixelBits + 7) / 8;
    const bool grey = h.baseType() == kGrey;
    const bool alphaBit = h.alphaBits() > 0;
    for (int row = 0; row < h.height; ++row) {
        // row and col count in file order, x and y are the place in the picture. In a bottom-up
        // file of height 3, row 0 goes to y = 2.
        const int y = h.topFirst() ? row : h.height - 1 - row;
        for (int col = 0; col < h.width; ++col) {
            const int x = h.rightToLeft() ? h.width - 1 - col : col;
            const uint8_t* v = values.data() + (static_cast<size_t>(row) * h.width + col) * bytes;
            image.pixels[static_cast<size_t>(y) * h.width + x] =
                h.baseType() == kMapped ? palette[v[0]] : convert(v, h.pixelBits, grey, alphaBit);
        }
    }
    return image;
}

} // namespace imaging
