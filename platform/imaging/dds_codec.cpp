/*
 * Turns DDS bytes into pixels, and pixels or ready-made blocks into DDS bytes. Reading takes two
 * steps: readDdsLayout checks the header and the byte count and returns where the rows lie, then
 * decodeDds walks those rows by the layout's pitch, either pixel by pixel through the channel
 * masks or block by block. Writing starts from one shared 128-byte header, in which each encoder
 * completes the pixel format before appending its payload. No state outlives a call, and a layout
 * merely points into the caller's bytes.
 */
#include "platform/imaging/dds_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/imaging/byte_reader.h"
#include "platform/imaging/image_limits.h"

namespace imaging {
namespace {

constexpr size_t kDdsHeaderSize = 4 + 124; // "DDS " and the surface description
// Counted from the start of the file, magic included, so 76; the pixel format's field offsets are
// added to this.
constexpr size_t kPixelFormatOffset = 4 + 72;

// Surface description flags.
constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000, kLinearSize = 0x80000;
// Pixel format flags.
constexpr uint32_t kAlphaFormat = 0x1, kFourCcFormat = 0x4, kRgbFormat = 0x40;
constexpr uint32_t kCapsTexture = 0x1000;

// A channel mask of eight adjacent bits, or none at all (alpha).
bool byteMask(uint32_t mask) { return mask == 0 || mask >> std::countr_zero(mask) == 0xFF; }

// A zero mask yields 255, which makes a surface without alpha opaque and keeps countr_zero(0),
// which is 32, out of the shift. With mask 0x00FF0000 the pixel 0x80402010 gives 0x40.
uint32_t channelOf(uint32_t pixel, uint32_t mask) { return mask ? (pixel & mask) >> std::countr_zero(mask) : 0xFF; }

// Writes the low byte first on any host. Bytes are overwritten in place and the vector does not
// grow, so out must already hold offset + 4 bytes.
void put32(std::vector<uint8_t>& out, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header of a top level without mip levels; the pixel format is left for the caller.
std::vector<uint8_t> header(int width, int height, uint32_t sizeFlag, uint32_t pitchOrLinearSize, uint32_t formatFlags)
{
    std::vector<uint8_t> out(kDdsHeaderSize, 0);
    std::memcpy(out.data(), "DDS ", 4);
    put32(out, 4, 124);
    put32(out, 8, kCaps | kHeight | kWidth | kPixelFormat | sizeFlag);
    put32(out, 12, static_cast<uint32_t>(height));
    put32(out, 16, static_cast<uint32_t>(width));
    // One field with two meanings: bytes per row when sizeFlag is kPitch, bytes of all blocks when
    // it is kLinearSize.
    put32(out, 20, pitchOrLinearSize);
    put32(out, kPixelFormatOffset, 32);
    put32(out, kPixelFormatOffset + 4, formatFlags);
    put32(out, kPixelFormatOffset + 32, kCapsTexture);
    return out;
}

} // namespace

std::optional<DdsLayout> readDdsLayout(const uint8_t* data, size_t size, std::string* error)
{
    // The size test comes first so that memcmp stays within the data.
    if (size < kDdsHeaderSize || std::memcmp(data, "DDS ", 4) != 0) {
        fail(error, size >= 4 && std::memcmp(data, "DDS ", 4) == 0 ? "DDS: header truncated" : "not a DDS file");
        return std::nullopt;
    }
    ByteReader in(data, size);
    uint32_t headerSize = 0, flags = 0, height = 0, width = 0, pitch = 0, formatFlags = 0, fourCc = 0, bits = 0;
    DdsLayout layout;
    // The size test above covers the whole header, so these seeks and reads cannot fail and their
    // results go unchecked. The reads must keep the order of the fields.
    in.seek(4);
    in.u32(headerSize);
    in.u32(flags);
    in.u32(height);
    in.u32(width);
    in.u32(pitch);
    in.seek(kPixelFormatOffset + 4);
    in.u32(formatFlags);
    in.u32(fourCc);
    in.u32(bits);
    in.u32(layout.redMask);
    in.u32(layout.greenMask);
    in.u32(layout.blueMask);
    in.u32(layout.alphaMask);
    if (headerSize != 124) {
        fail(error, "DDS: bad header size");
        return std::nullopt;
    }
    if (formatFlags & kFourCcFormat) {
        if (std::memcmp(data + kPixelFormatOffset + 8, "DXT1", 4) != 0) {
            fail(error, "DDS: only DXT1 surfaces are supported");
            return std::nullopt;
        }
        layout.dxt1 = true;
    } else if (!(formatFlags & kRgbFormat) || bits != 32 || !byteMask(layout.redMask) || !byteMask(layout.greenMask) ||
        !byteMask(layout.blueMask) || !byteMask(layout.alphaMask)) {
        fail(error, "DDS: only DXT1 and 32-bit RGB surfaces are supported");
        return std::nullopt;
    }
    // Without the flag the mask is meaningless; zeroing it makes channelOf return 255 for alpha.
    if (!(formatFlags & kAlphaFormat))
        layout.alphaMask = 0;
    // Must precede the arithmetic below: rows - 1 needs a height of at least 1.
    if (!checkImageSize(width, height, error))
        return std::nullopt;
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    // For DXT1 a row is a row of blocks, and partial blocks count in full: 10 x 5 pixels make 2
    // rows of 3 blocks, 24 bytes each.
    size_t rows = height, rowBytes = static_cast<size_t>(width) * 4;
    if (layout.dxt1) {
        rows = (height + 3) / 4;
        rowBytes = (width + 3) / 4 * size_t{8};
    }
    // Writers that pad their rows say so in the pitch; a pitch too small for a row is not honoured.
    layout.pitch = !layout.dxt1 && (flags & kPitch) && pitch > rowBytes ? pitch : rowBytes;
    in.seek(kDdsHeaderSize);
    // The last row need not be padded: 3 x 2 pixels with a pitch of 16 need 16 + 12 = 28 bytes,
    // not 32.
    if (!in.has(layout.pitch * (rows - 1) + rowBytes)) {
        fail(error, "DDS: pixel data truncated");
        return std::nullopt;
    }
    // Borrowed, not copied: the layout is usable only while the caller keeps these bytes alive.
    layout.data = in.current();
    return layout;
}

std::optional<Image> decodeDds(const uint8_t* data, size_t size, std::string* error)
{
    const auto layout = readDdsLayout(data, size, error);
    if (!layout)
        return std::nullopt;
    Image image;
    image.width = layout->width;
    image.height = layout->height;
    const size_t width = static_cast<size_t>(image.width), height = static_cast<size_t>(image.height);
    image.pixels.resize(width * height);
    if (!layout->dxt1) {
        for (size_t y = 0; y < height; ++y) {
            const uint8_t* row = layout->data + y * layout->pitch;
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* b = row + 4 * x;
                const uint32_t p = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
                // Whatever order the file's masks describe, the result has alpha in the top byte,
                // then red, green and blue.
                image.pixels[y * width + x] = channelOf(p, layout->alphaMask) << 24 |
                    channelOf(p, layout->redMask) << 16 | channelOf(p, layout->greenMask) << 8 |
                    channelOf(p, layout->blueMask);
            }
        }
        return image;
    }
    uint32_t block[16];
    for (size_t by = 0; by * 4 < height; ++by)
        for (size_t bx = 0; bx * 4 < width; ++bx) {
            decodeDxt1Block(layout->data + by * layout->pitch + bx * 8, block);
            // Edge blocks of a size that is not a multiple of four are partly outside the image.
            const size_t rows = std::min<size_t>(4, height - by * 4), cols = std::min<size_t>(4, width - bx * 4);
            // In an image 10 wide the third block has cols = 2, so its last two columns are
            // dropped; copying four would spill into the next row.
            for (size_t r = 0; r < rows; ++r)
                std::copy_n(block + r * 4, cols, image.pixels.begin() + (by * 4 + r) * width + bx * 4);
        }
    return image;
}

bool encodeDdsDxt1(int width, int height, const std::vector<uint8_t>& blocks, std::vector<uint8_t>& out)
{
    // Cleared before the checks, so a refused call leaves out empty; out must therefore not be the
    // same vector as blocks.
    out.clear();
    if (width <= 0 || height <= 0 || blocks.size() != static_cast<size_t>((width + 3) / 4) * ((height + 3) / 4) * 8)
        return false;
    out = header(width, height, kLinearSize, static_cast<uint32_t>(blocks.size()), kFourCcFormat);
    std::memcpy(out.data() + kPixelFormatOffset + 8, "DXT1", 4);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return true;
}

bool encodeDdsRgb32(const Image& image, bool withAlpha, std::vector<uint8_t>& out)
{
    out.clear();
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return false;
    out = header(image.width, image.height, kPitch, static_cast<uint32_t>(image.width) * 4,
        kRgbFormat | (withAlpha ? kAlphaFormat : 0));
    // Bit count, then the red, green, blue and alpha masks, at the offsets readDdsLayout reads
    // them from. They match the layout of Image pixels, so the pixels need no reordering.
    put32(out, kPixelFormatOffset + 12, 32);
    put32(out, kPixelFormatOffset + 16, 0x00FF0000);
    put32(out, kPixelFormatOffset + 20, 0x0000FF00);
    put32(out, kPixelFormatOffset + 24, 0x000000FF);
    put32(out, kPixelFormatOffset + 28, withAlpha ? 0xFF000000 : 0);
    const size_t start = out.size();
    // Sized before the loop because put32 writes only into existing bytes.
    out.resize(start + image.pixels.size() * 4);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        put32(out, start + 4 * i, withAlpha ? image.pixels[i] : image.pixels[i] | 0xFF000000u);
    return true;
}

} // namespace imaging
