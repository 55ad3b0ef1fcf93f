#pragma once
// Truevision TGA, our own reader: colour-mapped, true-colour and grey, plain or run-length
// encoded, 8, 15, 16, 24 and 32 bits.
#include "platform/imaging/image.h"

namespace imaging {

// TGA has no signature: true when the 18-byte header is self-consistent.
bool looksLikeTga(const uint8_t* data, size_t size);

std::optional<Image> decodeTga(const uint8_t* data, size_t size, std::string* error = nullptr);

} // namespace imaging
