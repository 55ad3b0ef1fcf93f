/*
 * Draws two deterministic frames on a DeviceFixture and reduces a finished frame to numbers that a
 * test can compare. The map frame goes first into an offscreen target, is copied to the back
 * buffer and then gets lines and labels on top; the terrain frame fills a vertex buffer and a
 * scene description and hands both to the shared terrain code. Textures come from a seeded
 * generator, so equal seeds give equal pixels. Order of drawing, constants and float arithmetic
 * all feed the fingerprint, so a change to any of them can change the pinned values.
 */
#pragma once
// The two whole frames whose every pixel the fingerprint test pins, shared with the tests that
// draw them on several raster threads.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gfx/font.h"
#include "platform/gfx/line.h"
#include "platform/gfx/mesh.h"
#include "platform/gfx/sprite.h"

#include "tests/platform/gfx/gfx_test_support.h"
#include "tests/platform/gfx/map_label.h"
#include "tests/platform/gfx/terrain_scene.h"

namespace gfx::test {

// FNV-1a over the frame's pixels.
inline uint64_t fingerprint(const Surface& s)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            // A whole 32-bit pixel goes in at each step, alpha included. The multiplication wraps
            // at 64 bits and makes the result depend on the order of pixels, so a shifted picture
            // does not hash like the original.
            h ^= s.row(y)[x];
            h *= 1099511628211ull;
        }
    return h;
}

// Pixels other than the cleared black: the scene really covers the frame.
inline double coverage(const Surface& s)
{
    int drawn = 0;
    // Alpha is masked off, so black counts as not drawn whatever its alpha.
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            drawn += (s.row(y)[x] & 0x00FFFFFFu) != 0;
    return static_cast<double>(drawn) / (s.width() * s.height());
}

// Deterministic texture content with detail in every channel.
inline TexturePtr patterned(Device& device, int width, int height, uint32_t seed)
{
    TexturePtr t;
    EXPECT_EQ(device.createTexture(width, height, 1, UsageNone, Format::X8R8G8B8, Pool::Managed, t), D3D_OK);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The state advances once per pixel, row by row, and wraps at 32 bits. Only its top
            // six bits are used, for a blue of 0 to 63; red and green are ramps along x and y.
            // With seed 1, the pixel at x = 10 has red 10 * 3 + 40 = 70.
            state = state * 1664525u + 1013904223u;
            t->surfaceLevel(0)->row(y)[x] =
                0xFF000000u | ((x * 3 + seed * 40) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | (state >> 26);
        }
    return t;
}

// 400 x 260: bilinear tiles at a non-integer scale, a long antialiased polyline, labels with
// shadows.
// Begins a sprite batch; added: in the tile blend (add, one, one), as the map's tiles are drawn.
inline void beginSprites(Device& device, Sprite& sprite, bool added)
{
    // With SpriteDoNotSaveState the batch does not put the render states back at its end, so
    // whoever sets the blend factors below also has to set them back.
    sprite.begin(added ? SpriteAlphaBlend | SpriteDoNotSaveState : 0);
    if (!added)
        return;
    RenderStates& rs = device.renderStates();
    rs.blendOp = BlendOp::Add;
    rs.srcBlend = Blend::One;
    rs.destBlend = Blend::One;
}

// The ASSERT macros return from the function they stand in, so it has to return void. The caller
// carries on after a failed setup and has to notice it by its own checks.
inline void drawMapFrame(DeviceFixture& f)
{
    constexpr int W = 400, H = 260;
    Device& device = *f.device;
    TexturePtr buffer;
    ASSERT_EQ(device.createTexture(W, H, 1, UsageRenderTarget, Format::X8R8G8B8, Pool::Default, buffer), D3D_OK);
    SpritePtr sprite;
    LinePtr line;
    FontPtr font;
    ASSERT_EQ(Sprite::create(f.device, sprite), D3D_OK);
    ASSERT_EQ(Line::create(f.device, line), D3D_OK);
    ASSERT_EQ(Font::create(f.device, {16, 700, false, "Tahoma"}, font), D3D_OK);
    std::vector<TexturePtr> tiles;
    for (int i = 0; i < 6; ++i)
        tiles.push_back(patterned(device, 64, 64, i));

    device.beginScene();
    device.setRenderTarget(buffer->surfaceLevel(0));
    device.clear(ClearTarget, 0xFF000000, 1.0f);
    beginSprites(device, *sprite, true);
    RenderStates& rs = device.renderStates();
    // A tile of 64 texels becomes 150 x 125 pixels, a scale of about 2.34 by 1.95.
    Vec2 scale{150.0f / 64, 125.0f / 64};
    sprite->setTransform(Matrix::transformation2D(nullptr, &scale, nullptr, 0, nullptr));
    for (int i = 0; i < 6; ++i) {
        // Columns are 60 apart but tiles are 64 wide, so neighbours overlap and their colours add
        // up there. The fractional offsets keep texels off whole pixels.
        Vec3 pos{(i % 3) * 60.0f - 3.3f, (i / 3) * 64.0f + 1.7f, 0};
        sprite->draw(tiles[i], nullptr, nullptr, &pos, i == 5 ? 0xC0FFA0FF : 0xFFFFFFFF);
    }
    // Queued tiles are drawn with the states in force at the flush, so they must go out before the
    // blend factors change back.
    sprite->flush();
    rs.srcBlend = Blend::SrcAlpha;
    rs.destBlend = Blend::InvSrcAlpha;
    sprite->end();
    device.setRenderTarget(f.backBuffer);
    device.stretchRect(*buffer->surfaceLevel(0), nullptr, *f.backBuffer, nullptr, TextureFilter::Linear);

    std::vector<Vec2> track;
    float x = 20, y = 130, heading = 0;
    for (int i = 0; i < 400; ++i) {
        track.push_back({x, y});
        heading += 0.37f * std::sin(i * 0.7f);
        // Each step is 5 long, and the clamp holds the track at least 5 pixels inside the frame.
        x = std::clamp(x + 5 * std::cos(heading), 5.0f, W - 5.0f);
        y = std::clamp(y + 5 * std::sin(heading), 5.0f, H - 5.0f);
    }
    line->setWidth(4);
    line->setAntialias(true);
    line->setPatternScale(2);
    line->begin();
    // Each of the 399 segments is a draw of its own in a translucent colour. Writing i + 1 < size
    // keeps &track[i] with two points inside the vector.
    for (size_t i = 0; i + 1 < track.size(); ++i)
        line->draw(&track[i], 2, 0xC0FF2020);
    line->setWidth(2.5f);
    line->draw(track.data(), 60, 0xFF20FF20);
    line->end();

    sprite->begin(SpriteAlphaBlend | SpriteDoNotSaveState);
    // The tile scale must not reach the labels, so the transform is set back to identity.
    sprite->setTransform(Matrix::identity());
    line->begin();
    const Point shadow[1] = {{1, 1}};
    for (int i = 0; i < 6; ++i) {
        std::string label = "Waypoint " + std::to_string(1000 + i * 37);
        // Three columns and two rows: i = 4 gives column 1, row 1, so left and top are both 140
        // and the text is "Waypoint 1148".
        Rect r{10 + (i % 3) * 130, 30 + (i / 3) * 110, 0, 0};
        drawMapLabel(*font, *sprite, *line, label, r, shadow);
    }
    line->end();
    sprite->end();
    device.endScene();
}

// 320 x 180: a lit, textured, depth-tested terrain with a translucent ball.
inline void drawTerrainFrame(DeviceFixture& f)
{
    constexpr int W = 320, H = 180, Columns = 45, Rows = 26;
    Device& device = *f.device;
    TexturePtr map = patterned(device, 640, 360, 3);
    VertexBufferPtr vb;
    // Two vertices per column for each of the 25 gaps between 26 rows: 2 * 45 * 25 = 2250.
    ASSERT_EQ(device.createVertexBuffer(2 * Columns * (Rows - 1), VertexFormat::PositionNormalTex1, Pool::Managed, vb),
        D3D_OK);
    TerrainScene scene;
    scene.columns = Columns;
    scene.rows = Rows;
    // Heights run within 12 of 50, and the camera target below lies at that middle height, over
    // the centre of the map.
    fillTerrainGrid(vb->data(), scene, W, H, 0, 0,
        [](int i, int j) { return 12.0f * std::sin(i * 0.35f) * std::cos(j * 0.2f) + 50.0f; });
    scene.target = {W / 2.0f, -H / 2.0f, 50};
    placeCamera(scene, 90.0f);
    scene.nearPlane = 2;
    // The cast comes before the division; in integers 320 / 180 would be 1.
    scene.aspect = static_cast<float>(W) / H;
    scene.ballScale = 6;
    MeshPtr ball;
    ASSERT_EQ(Mesh::createSphere(f.device, 1, 12, 12, ball), D3D_OK);
    drawTerrainScene(device, scene, map, vb, *ball);
}

} // namespace gfx::test
