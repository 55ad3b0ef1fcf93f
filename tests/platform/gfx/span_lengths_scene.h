#pragma once
// A scene of unrotated bilinear spans of every length from 1 to 40 pixels, for comparing the
// forms that draw them: where a span's last group of pixels ends, where it meets the target's
// right edge, and where a group's texels spread too wide for the permuted steps.
#include <cmath>

#include "tests/platform/gfx/frame_scenes.h"

namespace gfx::test {

constexpr int kSpanLengthsWidth = 200;
constexpr int kSpanLengthsHeight = 124;

// For each length from 1 to 40, three rows of a picture shrunk to three quarters (as map tiles
// are) placed from the left, ending exactly at the target's right edge, cut by it, starting in
// its last column, enlarged, mirrored and shrunk to a third (its groups spread over more texels
// than two loads hold), added onto a cleared target; then every other length drawn over it
// unblended.
inline void drawSpanLengthsFrame(DeviceFixture& f)
{
    Device& device = *f.device;
    SpritePtr sprite;
    ASSERT_EQ(Sprite::create(f.device, sprite), D3D_OK);
    const TexturePtr picture = patterned(device, 160, 48, 5);
    constexpr float kShrunk = 0.75f, kRows = 3;
    const float right = static_cast<float>(kSpanLengthsWidth);
    device.beginScene();
    device.clear(ClearTarget, 0xFF203040, 1.0f);
    for (bool added : {true, false}) {
        beginSprites(device, *sprite, added);
        for (int length = 1; length <= 40; ++length) {
            if (!added && length % 2)
                continue;
            const float top = (length - 1) * kRows;
            auto place = [&](float scaleX, float x, float texels) {
                const int wide = std::max(1, static_cast<int>(std::lround(texels)));
                const Rect source{length % 7, length % 5, length % 7 + wide, length % 5 + 4};
                Vec2 scale{scaleX, kShrunk};
                sprite->setTransform(Matrix::transformation2D(nullptr, &scale, nullptr, 0, nullptr));
                Vec3 at{x / scaleX, top / kShrunk, 0};
                sprite->draw(picture, &source, nullptr, &at, 0xFFFFFFFF);
            };
            const float shrunkTexels = length / kShrunk;
            if (!added) {
                place(kShrunk, 90.3f, shrunkTexels);
                continue;
            }
            place(kShrunk, 1.4f, shrunkTexels);
            place(kShrunk, right - std::lround(shrunkTexels) * kShrunk, shrunkTexels);
            place(kShrunk, right - length * 0.5f + 0.3f, shrunkTexels);
            place(kShrunk, right - 0.75f, shrunkTexels);
            place(1.3f, 45.6f, length / 1.3f);
            place(-kShrunk, 140.2f, shrunkTexels);
            place(1 / 3.0f, 60.1f, length * 3.0f);
        }
        sprite->end();
    }
    RenderStates& rs = device.renderStates();
    rs.srcBlend = Blend::SrcAlpha;
    rs.destBlend = Blend::InvSrcAlpha;
    device.endScene();
}

} // namespace gfx::test
