#pragma once
// PNG over libpng: any PNG to BGRA, the tile path's untouched 8-bit RGB/RGBA rows, and writing.
#include "platform/imaging/image.h"

namespace imaging {

std::optional<Image> decodePng(const uint8_t* data, size_t size, std::string* error = nullptr);

// The pixels as the file holds them, for callers that read samples rather than colours
// (elevation tiles keep heights in the channels). Only 8-bit RGB and 8-bit RGBA are accepted.
struct RawPixels {
    int width = 0;
    int height = 0;
    int channels = 0;           // 3: R,G,B; 4: R,G,B,A
    std::vector<uint8_t> bytes; // rows top first, width * channels bytes each, no padding
};
std::optional<RawPixels> decodePngRaw(const uint8_t* data, size_t size, std::string* error = nullptr);

// RGB when every pixel is opaque, else RGBA.
bool encodePng(const ImageRows& image, std::vector<uint8_t>& out);

} // namespace imaging
