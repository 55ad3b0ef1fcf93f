#pragma once
// JPEG over libjpeg-turbo: decoding (optionally scaled down in the DCT, for thumbnails),
// reading the parameters alone, and writing.
#include "platform/imaging/image.h"

namespace imaging {

struct JpegInfo {
    int width = 0;
    int height = 0;
    int channels = 0;        // 1 grey, 3 colour, 4 CMYK/YCCK
    bool subsampled = false; // some component is stored at a lower resolution than the first
};
// The header alone, without decoding any pixels.
std::optional<JpegInfo> readJpegInfo(const uint8_t* data, size_t size, std::string* error = nullptr);

// scale is 1, 2, 4 or 8; the result is the JPEG's size divided by it, rounded up.
std::optional<Image> decodeJpeg(const uint8_t* data, size_t size, int scale = 1, std::string* error = nullptr);
// For photos and user maps: compressed data that ends early or runs into a marker is decoded as
// far as it goes (the rest grey), as viewers show such files. Tiles use decodeJpeg, which refuses
// them, so that a cut download never passes as a whole tile.
std::optional<Image> decodeJpegTolerant(const uint8_t* data, size_t size, int scale = 1, std::string* error = nullptr);

// Alpha is dropped; quality is clamped to 1..100.
bool encodeJpeg(const ImageRows& image, int quality, std::vector<uint8_t>& out);

} // namespace imaging
