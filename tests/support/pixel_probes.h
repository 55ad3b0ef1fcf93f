#pragma once
// Reading pixels back in drawing tests: colours without alpha, closeness per channel, and a
// texture's pixel.
#include <cstdint>
#include <cstdlib>

#include "platform/gfx/image_io.h"
#include "platform/gfx/texture.h"

namespace testing_support {

inline uint32_t rgb(uint32_t pixel) { return pixel & 0x00FFFFFFu; }

// Every colour channel of a and b within tolerance.
inline bool near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

inline uint32_t texturePixel(const gfx::Texture* texture, int x, int y)
{
    imaging::Image image = gfx::surfaceToImage(*texture->surfaceLevel(0));
    return image.pixels[static_cast<size_t>(y * image.width + x)];
}

} // namespace testing_support
