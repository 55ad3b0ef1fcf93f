/*
 * Decodes a DXT1 surface in one pass from header to pixels. decodeDds checks the header, the
 * format, the dimensions and the byte count in that order, and allocates the image only when all
 * have passed. It then hands each 8-byte block to decodeDxt1Block, which builds a four-entry
 * palette and looks up 16 pixels, and copies the part inside the image. Blocks are taken as
 * tightly packed, row after row.
 */
#include "platform/imaging/dds_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/imaging/byte_reader.h"
#include "platform/imaging/image_limits.h"

namespace imaging {
namespace {

constexpr size_t kDdsHeaderSize = 4 + 124; // "DDS " and the surface description
constexpr size_t kPixelFormatOffset = 4 + 72;
constexpr uint32_t kFourCcFlag = 0x4;

uint32_t expand565(uint16_t c)
{
    // The top bits are repeated in the low ones so that the range reaches both ends: 31 becomes
    // 255, and a five-bit 16 becomes 128 | 4 = 132.
    const int r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
    return bgra(static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
        static_cast<uint8_t>(b << 3 | b >> 2));
}

// Per channel (a * wa + b * wb) / (wa + wb), alpha opaque.
uint32_t mix(uint32_t a, uint32_t b, int wa, int wb)
{
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
        // The division truncates: 255 and 0 mixed 2 to 1 give 170, mixed 1 to 2 give 85.
        out |= static_cast<uint32_t>((ca * wa + cb * wb) / (wa + wb)) << shift;
    }
    return out;
}

} // namespace

void decodeDxt1Block(const uint8_t block[8], uint32_t out[16])
{
    const uint16_t c0 = static_cast<uint16_t>(block[0] | block[1] << 8);
    const uint16_t c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
    uint32_t colors[4];
    colors[0] = expand565(c0);
    colors[1] = expand565(c1);
    // The order of the raw 16-bit values selects the mode, so the ends must not be swapped; equal
    // ends fall into the three-colour branch.
    if (c0 > c1) {
        colors[2] = mix(colors[0], colors[1], 2, 1);
        colors[3] = mix(colors[0], colors[1], 1, 2);
    } else {
        colors[2] = mix(colors[0], colors[1], 1, 1);
        colors[3] = 0;
    }
    // One byte per row, the leftmost pixel in the lowest two bits: 0xE4 gives indices 0, 1, 2, 3
    // from left to right.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            out[row * 4 + col] = colors[block[4 + row] >> (2 * col) & 3];
}

std::optional<Image> decodeDds(const uint8_t* data, size_t size, std::string* error)
{
    if (size < kDdsHeaderSize || std::memcmp(data, "DDS ", 4) != 0) {
        fail(error, size >= 4 && std::memcmp(data, "DDS ", 4) == 0 ? "DDS: header truncated" : "not a DDS file");
        return std::nullopt;
    }
    ByteReader in(data, size);
    uint32_t headerSize = 0, flags = 0, height = 0, width = 0, formatFlags = 0;
    in.seek(4);
    in.u32(headerSize);
    in.u32(flags);
    in.u32(height);
    in.u32(width);
    in.seek(kPixelFormatOffset + 4);
    in.u32(formatFlags);
    if (headerSize != 124) {
        fail(error, "DDS: bad header size");
        return std::nullopt;
    }
    // in.current() stands at the four-character code only because formatFlags was the last field
    // read; another read in between would move it.
    if (!(formatFlags & kFourCcFlag) || std::memcmp(in.current(), "DXT1", 4) != 0) {
        fail(error, "DDS: only DXT1 surfaces are supported");
        return std::nullopt;
    }
    if (!checkImageSize(width, height, error))
        return std::nullopt;
    const size_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    in.seek(kDdsHeaderSize);
    // 10 x 5 pixels need 3 x 2 blocks, 48 bytes. This one test covers every block read in the
    // loop, where the reader's position stays at the first block.
    if (!in.has(blocksWide * blocksHigh * 8)) {
        fail(error, "DDS: pixel data truncated");
        return std::nullopt;
    }
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<size_t>(width) * height);
    uint32_t block[16];
    for (size_t by = 0; by < blocksHigh; ++by)
        for (size_t bx = 0; bx < blocksWide; ++bx) {
            decodeDxt1Block(in.current() + (by * blocksWide + bx) * 8, block);
            // Edge blocks of a size that is not a multiple of four are partly outside the image.
            const size_t rows = std::min<size_t>(4, height - by * 4), cols = std::min<size_t>(4, width - bx * 4);
            for (size_t r = 0; r < rows; ++r)
                std::copy_n(block + r * 4, cols, image.pixels.begin() + (by * 4 + r) * width + bx * 4);
        }
    return image;
}

} // namespace imaging
