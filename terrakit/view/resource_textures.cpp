/*
 * Builds textures from pixels in memory or from image files and gives their transparent texels a
 * usable colour before anyone draws them. The in-memory path does its colour keying and bleeding
 * in a plain pixel vector, then copies the rows into a new locked texture. The file path leaves
 * the keying to the loader, so it bleeds the finished texture by reading its top level out and
 * writing it back. Both need dx.d3dDevice and return null when the texture cannot be made.
 */
#include "terrakit/view/resource_textures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/image_io.h"

#include "terrakit/view/builtin_images.h"
#include "terrakit/view/map_device.h"

namespace terrakit {

namespace {

// Transparent texels take the mean colour of their visible neighbours (alpha stays 0): sprites
// are sampled bilinearly, and a transparent black beside an icon's rim would darken the rim.
void bleedIntoTransparent(std::vector<uint32_t>& pixels, int width, int height)
{
    const std::vector<uint32_t> source = pixels;
    auto at = [&](int x, int y) {
        return source[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (at(x, y) >> 24)
                continue;
            // Plain average in which a half-transparent neighbour counts as much as an opaque one.
            // Two visible neighbours with red 255 and 100 give 355 / 2 = 177.
            uint32_t sum[3] = {0, 0, 0}, n = 0;
            for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
                for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                    const uint32_t p = at(nx, ny);
                    if (!(p >> 24))
                        continue;
                    sum[0] += (p >> 16) & 0xFF;
                    sum[1] += (p >> 8) & 0xFF;
                    sum[2] += p & 0xFF;
                    ++n;
                }
            // With no visible neighbour the texel keeps its value. A filled texel still has alpha
            // 0, so it never counts as a neighbour and colour spreads by one texel only.
            if (n)
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    (sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n;
        }
    }
}

// The same on the top level of a texture that is already made.
void bleedTextureLevel(gfx::Texture& texture)
{
    gfx::SurfacePtr level = texture.surfaceLevel(0);
    gfx::LockedRect locked;
    // A texture whose level cannot be reached or locked stays as it was loaded.
    if (!level || gfx::failed(texture.lockRect(0, locked)))
        return;
    const int width = level->width(), height = level->height();
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The pitch is in bytes and may exceed the width of the pixels, so the row address is worked
    // out on a byte pointer before the cast.
    auto row = [&](int y) {
        return reinterpret_cast<uint32_t*>(
            static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch);
    };
    for (int y = 0; y < height; ++y)
        std::copy_n(row(y), width, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width));
    bleedIntoTransparent(pixels, width, height);
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width), width, row(y));
    texture.unlockRect(0);
}

} // namespace

gfx::TexturePtr textureFromImage(const imaging::Image& image, std::optional<uint32_t> colourKey)
{
    if (!dx.d3dDevice || image.width <= 0 || image.height <= 0)
        return nullptr;
    gfx::TexturePtr texture;
    if (gfx::failed(MW_DX_CHECK(dx.d3dDevice->createTexture(
            image.width, image.height, 1, gfx::UsageNone, gfx::Format::A8R8G8B8, gfx::Pool::Managed, texture))))
        return nullptr;
    std::vector<uint32_t> pixels = image.pixels;
    // The key is compared with the whole 32-bit value, alpha included. Keying comes before the
    // bleed, otherwise the key colour would be averaged into the rims.
    if (colourKey)
        std::replace(pixels.begin(), pixels.end(), *colourKey, 0u);
    bleedIntoTransparent(pixels, image.width, image.height);
    gfx::LockedRect locked;
    if (gfx::failed(texture->lockRect(0, locked)))
        return nullptr;
    for (int y = 0; y < image.height; ++y)
        std::copy_n(pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width), image.width,
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch));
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
    // A key of 0 and no key at all reach the loader as the same value.
    options.colorKey = colourKey.value_or(0);
    gfx::TexturePtr texture;
    if (gfx::failed(gfx::createTextureFromFile(*dx.d3dDevice, path, options, texture)))
        return nullptr;
    bleedTextureLevel(*texture);
    return texture;
}

} // namespace terrakit
