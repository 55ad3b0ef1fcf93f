#pragma once
// Map tiles kept DXT1-compressed: a downloaded tile's picture (JPEG, PNG or GIF inside the
// response) becomes a tile-sized DXT1 texture saved as a DDS file.
#include <cstdint>
#include <string>
#include <vector>

namespace terrakit {

// False when no picture is found in the response or it cannot be decoded.
bool convertTileToDds(const std::string& response, int32_t tileSet, std::vector<uint8_t>& dds);

} // namespace terrakit
