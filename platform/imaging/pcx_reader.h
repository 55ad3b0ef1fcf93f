#pragma once
// ZSoft PCX, our own reader: 1-bit mono, 16-colour planar and packed, 256-colour, 24-bit and
// 32-bit RGB(A), run-length encoded or plain.
#include "platform/imaging/image.h"

namespace imaging {

// True when the first 128 bytes hold a plausible PCX header; PCX has only a one-byte signature.
bool looksLikePcx(const uint8_t* data, size_t size);

std::optional<Image> decodePcx(const uint8_t* data, size_t size, std::string* error = nullptr);

} // namespace imaging
