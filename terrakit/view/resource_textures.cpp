#include "terrakit/view/resource_textures.h"

#include <cstring>

#include "platform/gfx/image_io.h"

#include "terrakit/view/builtin_images.h"
#include "terrakit/view/map_device.h"

namespace terrakit {

gfx::TexturePtr textureFromImage(const imaging::Image& image, std::optional<uint32_t> colourKey)
{
    if (!dx.d3dDevice || image.width <= 0 || image.height <= 0)
        return nullptr;
    gfx::TexturePtr texture;
    if (gfx::failed(MW_DX_CHECK(dx.d3dDevice->createTexture(
            image.width, image.height, 1, gfx::UsageNone, gfx::Format::A8R8G8B8, gfx::Pool::Managed, texture))))
        return nullptr;
    gfx::LockedRect locked;
    if (gfx::failed(texture->lockRect(0, locked)))
        return nullptr;
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* source = image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width);
        auto* target =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch);
        for (int x = 0; x < image.width; ++x)
            target[x] = colourKey && source[x] == *colourKey ? 0u : source[x];
    }
    texture->unlockRect(0);
    return texture;
}

gfx::TexturePtr loadResourceTexture(int resource, std::optional<uint32_t> colourKey)
{
    const imaging::Image* image = builtinImage(resource);
    return image ? textureFromImage(*image, colourKey) : nullptr;
}

gfx::TexturePtr loadTextureFile(const std::string& path, std::optional<uint32_t> colourKey)
{
    if (!dx.d3dDevice)
        return nullptr;
    gfx::TextureLoadOptions options;
    options.filter = gfx::ImageFilter::None;
    options.mipFilter = gfx::ImageFilter::None;
    options.colorKey = colourKey.value_or(0);
    gfx::TexturePtr texture;
    if (gfx::failed(gfx::createTextureFromFile(*dx.d3dDevice, path, options, texture)))
        return nullptr;
    return texture;
}

} // namespace terrakit
