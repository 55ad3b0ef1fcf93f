#pragma once
// Textures made from the engine's own images or from image files: one level, managed pool, no
// filtering, and pixels of the colour key made transparent.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/gfx/texture.h"
#include "platform/imaging/image.h"

namespace terrakit {

gfx::TexturePtr textureFromImage(const imaging::Image& image, std::optional<uint32_t> colourKey);
// The built-in image of that resource number; null when there is none or no device.
gfx::TexturePtr loadResourceTexture(int resource, std::optional<uint32_t> colourKey);
// Null when the file cannot be read or decoded.
gfx::TexturePtr loadTextureFile(const std::string& path, std::optional<uint32_t> colourKey);

} // namespace terrakit
