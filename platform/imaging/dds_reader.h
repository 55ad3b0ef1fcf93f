#pragma once
// DirectDraw surfaces holding DXT1 blocks (the disk tile store's format), decoded to BGRA.
#include "platform/imaging/image.h"

namespace imaging {

// The top level only; further mip levels in the file are ignored.
std::optional<Image> decodeDds(const uint8_t* data, size_t size, std::string* error = nullptr);

// One 8-byte DXT1 block to its 4 x 4 pixels, rows top first. With colour 0 not above colour 1
// the block has three colours and index 3 is transparent black.
void decodeDxt1Block(const uint8_t block[8], uint32_t out[16]);

} // namespace imaging
