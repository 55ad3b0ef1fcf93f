#pragma once
// Windows bitmaps: our own reader (1, 4, 8, 16, 24 and 32 bits; RLE4, RLE8 and bit fields)
// and writer.
#include "platform/imaging/image.h"

namespace imaging {

std::optional<Image> decodeBmp(const uint8_t* data, size_t size, std::string* error = nullptr);

// 24-bit when every pixel is opaque; otherwise 32-bit with an alpha mask, so alpha survives.
bool encodeBmp(const ImageRows& image, std::vector<uint8_t>& out);

} // namespace imaging
