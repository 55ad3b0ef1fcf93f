#pragma once
// DirectDraw surfaces: DXT1 blocks (the disk tile store's format) or 32-bit RGB, read to BGRA
// and written from blocks or pixels. Only the top level: further mip levels are ignored.
#include "platform/imaging/dxt1.h"
#include "platform/imaging/image.h"

namespace imaging {

// Where a DDS file's top level lies within its bytes, checked against their count.
struct DdsLayout {
    int width = 0, height = 0;
    bool dxt1 = false;             // else 32-bit RGB
    const uint8_t* data = nullptr; // the first row of blocks or pixels
    size_t pitch = 0;              // bytes from one row of blocks or pixels to the next
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0; // 32-bit RGB; alpha 0: opaque
};
std::optional<DdsLayout> readDdsLayout(const uint8_t* data, size_t size, std::string* error = nullptr);

std::optional<Image> decodeDds(const uint8_t* data, size_t size, std::string* error = nullptr);

// blocks: rows of (width + 3) / 4 blocks, top row first, as encodeDxt1 lays them out. False when
// their count does not match the size.
bool encodeDdsDxt1(int width, int height, const std::vector<uint8_t>& blocks, std::vector<uint8_t>& out);
// A8R8G8B8, or X8R8G8B8 without alpha (readers then take every pixel as opaque).
bool encodeDdsRgb32(const Image& image, bool withAlpha, std::vector<uint8_t>& out);

} // namespace imaging
