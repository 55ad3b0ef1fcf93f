#pragma once
// A made-up aerial map tile for lossy codecs: smooth colour fields at two scales, fine grain,
// flat water and sharp two-pixel roads, all from a seed, opaque.
#include <algorithm>
#include <cstdint>

#include "platform/imaging/image.h"

namespace imaging::testing {

// Value noise: a hashed value per cell corner, blended across the cell; 0..255.
inline int valueNoise(int x, int y, int cell, uint32_t seed)
{
    auto corner = [seed](int cx, int cy) {
        uint32_t h =
            static_cast<uint32_t>(cx) * 374761393u + static_cast<uint32_t>(cy) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<int>((h ^ (h >> 16)) & 0xFF);
    };
    const int cx = x / cell, cy = y / cell, fx = x % cell, fy = y % cell;
    const int top = corner(cx, cy) * (cell - fx) + corner(cx + 1, cy) * fx;
    const int bottom = corner(cx, cy + 1) * (cell - fx) + corner(cx + 1, cy + 1) * fx;
    return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

inline Image photoLike(int width, int height, uint32_t seed = 1)
{
    Image image{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int field = valueNoise(x, y, 64, seed), detail = valueNoise(x, y, 8, seed + 1);
            const int grain = valueNoise(x, y, 1, seed + 2) / 16 - 8;
            int r = 60 + field / 2 + detail / 8 + grain, g = 90 + field / 3 + detail / 6 + grain,
                b = 50 + detail / 5 + grain;
            if (field < 70) // water
                r = 40 + grain / 2, g = 80 + grain / 2, b = 150 + detail / 16;
            if ((x + y / 3) % 97 < 2 || (y + x / 5) % 131 < 2) // roads
                r = 235, g = 225, b = 190;
            auto clamp = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
            image.pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
        }
    return image;
}

} // namespace imaging::testing
