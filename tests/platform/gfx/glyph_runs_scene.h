#pragma once
// Unscaled texel rows blended onto the target with colour modulation, as glyphs are drawn: rows
// of every length from 1 to 40, texels transparent, translucent and opaque, white and not
// (transparent ones with colour in them too), modulated by colours from nearly clear to opaque,
// overlapping one another, cut by the target's left and right edges and by clip rectangles,
// onto a target without alpha (the back buffer) and one with translucent pixels, from textures
// with and without alpha. The forms that draw these rows a group of pixels at a time must
// draw exactly what the one-pixel form draws, wherever a row starts and ends in its groups.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gfx/sprite.h"

#include "tests/platform/gfx/gfx_test_support.h"

namespace gfx::test {

constexpr int kLongestGlyphRun = 40;

// A texel of one of five kinds, picked by a hash of its place.
inline uint32_t glyphRunTexel(uint32_t seed)
{
    uint32_t h = seed * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    const uint32_t alpha = (h >> 8) & 0xFF, rgb = (h * 40503u) & 0x00FFFFFFu;
    switch (h % 5) {
    case 0: return rgb; // transparent: the target stays as it is
    case 1: return alpha << 24 | 0x00FFFFFFu;
    case 2: return alpha << 24 | rgb;
    case 3: return 0xFF000000u | 0x00FFFFFFu;
    default: return 0xFF000000u | rgb;
    }
}

inline TexturePtr glyphRunTexture(Device& device, int width, int height, uint32_t seed, Format format)
{
    std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = glyphRunTexel(seed * 977u + static_cast<uint32_t>(i));
    return makeTexture(device, width, height, texels, format);
}

// Rows of 1..40 texels at places that start and end anywhere in a group of pixels, a few cut by
// the target's edges or by a clip rectangle.
inline void drawGlyphRuns(Device& device, Sprite& sprite, int targetWidth, uint32_t seed)
{
    static constexpr Color kColours[] = {
        0xAFCCCCCC, 0xFF1A1A1A, 0x80FF8040, 0xFFFFFFFE, 0x01FFFFFF, 0x00FFFFFF, 0xFE102030, 0x7F7F7F7F};
    sprite.begin(SpriteAlphaBlend | SpriteDoNotSaveState);
    sprite.setTransform(Matrix::identity());
    for (int width = 1; width <= kLongestGlyphRun; ++width) {
        const uint32_t placeSeed = seed + static_cast<uint32_t>(width);
        const Format format = width % 7 == 3 ? Format::X8R8G8B8 : Format::A8R8G8B8;
        const TexturePtr texture = glyphRunTexture(device, width, 3, placeSeed, format);
        const Color colour = kColours[width % std::size(kColours)];
        const float y = static_cast<float>((width - 1) % 20 * 3 + width / 20);
        // Somewhere inside, then ending at the right edge, cut by it, and cut by the left edge.
        const float xs[] = {static_cast<float>(width * 13 % std::max(1, targetWidth - width)),
            static_cast<float>(targetWidth - width), static_cast<float>(targetWidth - width + 1 + width / 3),
            static_cast<float>(-1 - width / 4)};
        for (int k = 0; k < 4; ++k) {
            const Vec3 at{xs[k], y + 64 * (k % 2), 0};
            sprite.draw(texture, nullptr, nullptr, &at, kColours[(width + k) % std::size(kColours)]);
        }
        // Clipped to a rectangle that cuts the row on both sides and drops its first row.
        const int left = 5 + width % 17;
        const Rect clip{
            left + width / 5, static_cast<int>(y) + 129, left + width - width / 4, static_cast<int>(y) + 131};
        sprite.drawClipped(texture, Rect{0, 0, width, 3}, static_cast<float>(left), y + 128, colour, clip);
    }
    sprite.end();
}

// On the back buffer (no alpha), then on a target with translucent pixels whose rows are copied
// into the back buffer's lower part, so that the frame holds both.
inline void drawGlyphRunsFrame(DeviceFixture& f)
{
    Device& device = *f.device;
    SpritePtr sprite;
    ASSERT_EQ(Sprite::create(f.device, sprite), D3D_OK);
    const int width = f.backBuffer->width(), height = f.backBuffer->height(), half = height / 2;
    device.beginScene();
    device.clear(ClearTarget, 0xFF5080A0, 1.0f);
    drawGlyphRuns(device, *sprite, width, 1);
    TexturePtr translucent;
    ASSERT_EQ(
        device.createTexture(width, half, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Default, translucent), D3D_OK);
    device.setRenderTarget(translucent->surfaceLevel(0));
    device.clear(ClearTarget, 0x40306090, 1.0f);
    drawGlyphRuns(device, *sprite, width, 2);
    device.setRenderTarget(f.backBuffer);
    device.endScene();
    const Surface& drawn = *translucent->surfaceLevel(0);
    for (int y = 0; y < half; ++y)
        std::copy(drawn.row(y), drawn.row(y) + width, f.backBuffer->row(height - half + y));
}

} // namespace gfx::test
