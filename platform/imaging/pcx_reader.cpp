/*
 * Decodes PCX data held in memory into an Image. decodePcx works in a fixed order: readHeader
 * fills a PcxHeader, unpack turns the stored bytes into full scan lines, a colour table is built,
 * and convertLine maps each line to BGRA pixels. Unpacking has to precede the table, because the
 * 256-colour one is accepted only beyond the point where the reader stopped. looksLikePcx shares
 * its test with readHeader, which goes on to check window, size and layout, so data that looks
 * like PCX can still be refused.
 */
#include "platform/imaging/pcx_reader.h"

#include "platform/imaging/byte_reader.h"
#include "platform/imaging/image_limits.h"
#include "platform/imaging/palette.h"

namespace imaging {
namespace {

constexpr size_t kPcxHeaderSize = 128;
constexpr size_t kVgaPaletteSize = 769; // 0x0C, then 256 R,G,B triples
// A run byte pair yields at most 63 bytes.
constexpr uint64_t kRleMaxBytesPerByte = 32;

// egaPalette borrows from the caller's buffer, so a header must not outlive the data it was read
// from.
struct PcxHeader {
    uint8_t encoding = 0;
    uint8_t bitsPerPixel = 0;
    int width = 0;
    int height = 0;
    uint8_t planes = 0;
    size_t bytesPerLine = 0;
    const uint8_t* egaPalette = nullptr; // 16 R,G,B triples inside the header
};

// The size test comes first because the bytes up to offset 65 are read straight after it.
bool plausibleHeader(const uint8_t* d, size_t size)
{
    if (size < kPcxHeaderSize || d[0] != 0x0A)
        return false;
    const uint8_t version = d[1], encoding = d[2], bits = d[3], planes = d[65];
    const bool knownVersion = version == 0 || version == 2 || version == 3 || version == 4 || version == 5;
    const bool knownBits = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    return knownVersion && encoding <= 1 && knownBits && planes >= 1 && planes <= 4;
}

bool readHeader(const uint8_t* d, size_t size, PcxHeader& h, std::string* error)
{
    if (!plausibleHeader(d, size))
        return fail(error, "not a PCX file");
    ByteReader in(d, size);
    uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0, bytesPerLine = 0;
    // The results of these reads go unchecked: plausibleHeader has already established that all
    // 128 header bytes are there.
    in.seek(4);
    in.u16(xmin);
    in.u16(ymin);
    in.u16(xmax);
    in.u16(ymax);
    in.seek(66);
    in.u16(bytesPerLine);
    h.encoding = d[2];
    h.bitsPerPixel = d[3];
    h.planes = d[65];
    h.egaPalette = d + 16;
    // The window's corners are inclusive, so xmin 0 and xmax 639 give 640 columns. An inverted
    // window gives zero or less here and is turned away below.
    h.width = xmax - xmin + 1;
    h.height = ymax - ymin + 1;
    h.bytesPerLine = bytesPerLine;
    if (xmax < xmin || ymax < ymin)
        return fail(error, "PCX: bad image window");
    if (!checkImageSize(h.width, h.height, error))
        return false;
    const int bits = h.bitsPerPixel, planes = h.planes;
    const bool supported = (bits == 1 && (planes == 1 || planes == 3 || planes == 4)) || (bits == 2 && planes == 1) ||
        (bits == 4 && planes == 1) || (bits == 8 && (planes == 1 || planes == 3 || planes == 4));
    if (!supported)
        return fail(error,
            "PCX: unsupported layout (" + std::to_string(bits) + " bits, " + std::to_string(planes) + " planes)");
    // One plane's row in whole bytes: 10 pixels of 1 bit need (10 + 7) / 8 = 2. convertLine
    // indexes each plane by x without a check of its own and relies on this test to stay inside
    // the line.
    if (h.bytesPerLine < (static_cast<size_t>(h.width) * bits + 7) / 8)
        return fail(error, "PCX: scan line shorter than the image width");
    return true;
}

// Scan lines as stored: plane after plane, bytesPerLine bytes each. A run that spills past a
// line continues into the next, as some writers do, but never past the last byte we need.
bool unpack(ByteReader& in, const PcxHeader& h, std::vector<uint8_t>& out, std::string* error)
{
    const size_t total = h.bytesPerLine * h.planes * static_cast<size_t>(h.height);
    if (h.encoding == 0) {
        if (!in.has(total))
            return fail(error, "PCX: pixel data truncated");
        out.assign(in.current(), in.current() + total);
        in.skip(total);
        return true;
    }
    // 63 bytes from a pair is just under 32 for each input byte, so a total above that cannot be
    // reached. Testing before the resize keeps a short file from claiming a huge buffer.
    if (total / kRleMaxBytesPerByte > in.remaining())
        return fail(error, "image data too short for its declared size");
    out.resize(total);
    size_t pos = 0;
    while (pos < total) {
        uint8_t byte = 0;
        if (!in.u8(byte))
            return fail(error, "PCX: pixel data truncated");
        size_t count = 1;
        // Two high bits set mark a run, with its length in the low six: C3 07 writes 07 three
        // times. A pixel byte of C0 or more must therefore be stored as a run even when it occurs
        // once. A run of length zero uses up its two bytes and writes nothing.
        if ((byte & 0xC0) == 0xC0) {
            count = byte & 0x3F;
            if (!in.u8(byte))
                return fail(error, "PCX: pixel data truncated");
        }
        for (; count > 0 && pos < total; --count)
            out[pos++] = byte;
    }
    return true;
}

Palette egaPalette(const PcxHeader& h)
{
    // Indexes from 2-bit, 4-bit and planar pixels reach 15 at most, so the black entries above
    // that are filler.
    Palette p = blackPalette();
    for (int i = 0; i < 16; ++i)
        p[i] = bgra(h.egaPalette[3 * i], h.egaPalette[3 * i + 1], h.egaPalette[3 * i + 2]);
    return p;
}

// The 256-colour table follows the pixels after a 0x0C marker; a file without one is grey.
Palette vgaPalette(const uint8_t* data, size_t size, size_t pixelEnd)
{
    Palette p;
    // The table is located from the end of the file. The first test keeps the subtraction from
    // wrapping below zero, and the second keeps pixel bytes from being taken for a table.
    if (size >= kPcxHeaderSize + kVgaPaletteSize && size - kVgaPaletteSize >= pixelEnd &&
        data[size - kVgaPaletteSize] == 0x0C) {
        const uint8_t* t = data + size - kVgaPaletteSize + 1;
        for (int i = 0; i < 256; ++i)
            p[i] = bgra(t[3 * i], t[3 * i + 1], t[3 * i + 2]);
    } else {
        for (int i = 0; i < 256; ++i)
            p[i] = bgra(uint8_t(i), uint8_t(i), uint8_t(i));
    }
    return p;
}

void convertLine(const uint8_t* line, const PcxHeader& h, const Palette& palette, uint32_t* out)
{
    const size_t bpl = h.bytesPerLine;
    for (int x = 0; x < h.width; ++x) {
        // 8-bit planes carry red, green, blue and, when there is a fourth, alpha, each
        // bytesPerLine after the one before; the palette is not consulted.
        if (h.bitsPerPixel == 8 && h.planes >= 3) {
            const uint8_t a = h.planes == 4 ? line[3 * bpl + x] : 255;
            out[x] = bgra(line[x], line[bpl + x], line[2 * bpl + x], a);
        } else if (h.planes == 1) {
            out[x] = palette[packedIndex(line, x, h.bitsPerPixel)];
        } else { // 1-bit planes, the lowest first, forming an index into the 16-colour table
            // With three planes whose bits at x are 1, 0 and 1, the index is 1 + 4 = 5.
            int index = 0;
            for (int p = 0; p < h.planes; ++p)
                index |= packedIndex(line + p * bpl, x, 1) << p;
            out[x] = palette[index];
        }
    }
}

} // namespace

bool looksLikePcx(const uint8_t* data, size_t size) { return plausibleHeader(data, size); }

std::optional<Image> decodePcx(const uint8_t* data, size_t size, std::string* error)
{
    PcxHeader h;
    if (!readHeader(data, size, h, error))
        return std::nullopt;
    ByteReader in(data, size);
    in.seek(kPcxHeaderSize);
    std::vector<uint8_t> lines;
    if (!unpack(in, h, lines, error))
        return std::nullopt;
    // Files with three or four 8-bit planes also end in the last branch, where the table is built
    // but has no effect on their pixels.
    Palette palette;
    if (h.bitsPerPixel == 8 && h.planes == 1)
        palette = vgaPalette(data, size, in.position());
    else if (h.bitsPerPixel == 1 && h.planes == 1) {
        // Monochrome: writers disagree on what the header table holds, readers agree on black and white.
        palette = blackPalette();
        palette[1] = bgra(255, 255, 255);
    } else
        palette = egaPalette(h);
    Image image;
    image.width = h.width;
    image.height = h.height;
    image.pixels.resize(static_cast<size_t>(h.width) * h.height);
    const size_t lineSize = h.bytesPerLine * h.planes;
    for (int y = 0; y < h.height; ++y)
        convertLine(lines.data() + lineSize * y, h, palette, image.pixels.data() + size_t(y) * h.width);
    return image;
}

} // namespace imaging
