#pragma once
// Tiles as a tile server sends them: PNG pictures that the engine reads and keeps.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/image.h"

namespace testing_support {

// A side x side PNG of one colour (0xAARRGGBB).
inline std::string plainPngTile(int side, uint32_t colour)
{
    imaging::Image image;
    image.width = image.height = side;
    image.pixels.assign(static_cast<size_t>(side) * static_cast<size_t>(side), colour);
    std::vector<uint8_t> png;
    imaging::encodeImage(image, imaging::FileFormat::Png, png);
    return std::string(png.begin(), png.end());
}

} // namespace testing_support
