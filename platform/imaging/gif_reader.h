#pragma once
// GIF over giflib: the first frame on its logical screen, as 8-bit BGRA.
#include "platform/imaging/image.h"

namespace imaging {

// Pixels the first frame does not cover, and the frame's transparent index, get alpha 0.
std::optional<Image> decodeGif(const uint8_t* data, size_t size, std::string* error = nullptr);

} // namespace imaging
