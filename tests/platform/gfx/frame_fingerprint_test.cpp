// Whole frames through the fast paths of the rasterisers, pinned by a fingerprint of every pixel:
// bilinear tiles at a non-integer scale, a long antialiased polyline, labels with shadows, and a
// lit, textured, depth-tested terrain with a translucent ball. The expected values were taken
// from the straightforward per-pixel rasterisers; any optimisation must reproduce them exactly.
#include "platform/gfx/font.h"
#include "platform/gfx/line.h"
#include "platform/gfx/mesh.h"
#include "platform/gfx/sprite.h"

#include "tests/platform/gfx/gfx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace gfx {
namespace {

// FNV-1a over the frame's pixels.
uint64_t fingerprint(const Surface& s)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            h ^= s.row(y)[x];
            h *= 1099511628211ull;
        }
    return h;
}

// Pixels other than the cleared black: the scene really covers the frame.
double coverage(const Surface& s)
{
    int drawn = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) drawn += (s.row(y)[x] & 0x00FFFFFFu) != 0;
    return static_cast<double>(drawn) / (s.width() * s.height());
}

// Deterministic texture content with detail in every channel.
TexturePtr patterned(Device& device, int width, int height, uint32_t seed)
{
    TexturePtr t;
    EXPECT_EQ(device.createTexture(width, height, 1, UsageNone, Format::X8R8G8B8, Pool::Managed, t), D3D_OK);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            t->surfaceLevel(0)->row(y)[x] =
                0xFF000000u | ((x * 3 + seed * 40) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | (state >> 26);
        }
    return t;
}

TEST(FrameFingerprint, MapFrameOfTilesTrackAndLabels)
{
    constexpr int W = 400, H = 260;
    test::DeviceFixture f(W, H);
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
    for (int i = 0; i < 6; ++i) tiles.push_back(patterned(device, 64, 64, i));

    device.beginScene();
    device.setRenderTarget(buffer->surfaceLevel(0));
    device.clear(ClearTarget, 0xFF000000, 1.0f);
    sprite->begin(SpriteAlphaBlend | SpriteDoNotSaveState);
    RenderStates& rs = device.renderStates();
    rs.blendOp = BlendOp::Add;
    rs.srcBlend = Blend::One;
    rs.destBlend = Blend::One;
    Vec2 scale{150.0f / 64, 125.0f / 64};
    sprite->setTransform(Matrix::transformation2D(nullptr, &scale, nullptr, 0, nullptr));
    for (int i = 0; i < 6; ++i) {
        Vec3 pos{(i % 3) * 60.0f - 3.3f, (i / 3) * 64.0f + 1.7f, 0};
        sprite->draw(tiles[i], nullptr, nullptr, &pos, i == 5 ? 0xC0FFA0FF : 0xFFFFFFFF);
    }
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
        x = std::clamp(x + 5 * std::cos(heading), 5.0f, W - 5.0f);
        y = std::clamp(y + 5 * std::sin(heading), 5.0f, H - 5.0f);
    }
    line->setWidth(4);
    line->setAntialias(true);
    line->setPatternScale(2);
    line->begin();
    for (size_t i = 0; i + 1 < track.size(); ++i) line->draw(&track[i], 2, 0xC0FF2020);
    line->setWidth(2.5f);
    line->draw(track.data(), 60, 0xFF20FF20);
    line->end();

    sprite->begin(SpriteAlphaBlend | SpriteDoNotSaveState);
    sprite->setTransform(Matrix::identity());
    line->begin();
    for (int i = 0; i < 6; ++i) {
        std::string label = "Waypoint " + std::to_string(1000 + i * 37);
        Rect r{10 + (i % 3) * 130, 30 + (i / 3) * 110, 0, 0};
        font->drawText(nullptr, label, r, TextCalcRect, 0);
        Vec2 bar[2] = {{r.left - 4.0f, (r.top + r.bottom) / 2.0f}, {r.right + 4.0f, (r.top + r.bottom) / 2.0f}};
        line->setWidth(static_cast<float>(r.height() + 2));
        line->draw(bar, 2, 0xFF000000);
        bar[0].x += 1;
        bar[1].x -= 1;
        line->setWidth(static_cast<float>(r.height() + 1));
        line->draw(bar, 2, 0xFFFFFFFF);
        Rect shadow{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        font->drawText(sprite.get(), label, shadow, TextNoClip, 0xAFCCCCCC);
        font->drawText(sprite.get(), label, r, TextNoClip, 0xFF1A1A1A);
    }
    line->end();
    sprite->end();
    device.endScene();

    EXPECT_GT(coverage(*f.backBuffer), 0.8);
    EXPECT_EQ(fingerprint(*f.backBuffer), 5923037047804273068ull);
}

TEST(FrameFingerprint, LitTexturedTerrainWithTranslucentBall)
{
    constexpr int W = 320, H = 180, Columns = 45, Rows = 26;
    test::DeviceFixture f(W, H);
    Device& device = *f.device;
    TexturePtr map = patterned(device, 640, 360, 3);
    VertexBufferPtr vb;
    ASSERT_EQ(device.createVertexBuffer(2 * Columns * (Rows - 1), VertexFormat::PositionNormalTex1, Pool::Managed, vb),
              D3D_OK);
    const float cellX = static_cast<float>(W) / Columns, cellY = static_cast<float>(H) / Rows;
    auto height = [](int i, int j) { return 12.0f * std::sin(i * 0.35f) * std::cos(j * 0.2f) + 50.0f; };
    Vertex* v = vb->data();
    for (int i = 0; i + 1 < Rows; ++i)
        for (int j = 0; j < Columns; ++j)
            for (int r : {i, i + 1}) {
                float hx = height(r, j + 1) - height(r, j), hy = height(r + 1, j) - height(r, j);
                *v++ = {{j * cellX, -r * cellY, height(r, j)}, normalize({-hx / cellX, hy / cellY, 1}),
                        static_cast<float>(j) / Columns, static_cast<float>(r) / Rows};
            }
    Vec3 target{W / 2.0f, -H / 2.0f, 50};
    float e = 0.785f, a = -1.3083334f, d = 90.0f, n = 2, aspect = static_cast<float>(W) / H;
    Vec3 dir = normalize({std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)});
    Vec3 eye = target + dir * d;
    MeshPtr ball;
    ASSERT_EQ(Mesh::createSphere(f.device, 1, 12, 12, ball), D3D_OK);

    device.clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f);
    RenderStates& rs = device.renderStates();
    rs.cullMode = Cull::None;
    rs.lighting = true;
    rs.zEnable = true;
    rs.specularEnable = true;
    rs.normalizeNormals = true;
    rs.ambient = 0xFF787878;
    rs.sampler = {TextureFilter::Linear, TextureFilter::Linear, TextureFilter::Linear};
    device.beginScene();
    device.setTransform(TransformKind::World, Matrix::identity());
    device.setTransform(TransformKind::View, Matrix::lookAtRH(eye, target, Vec3{0, 0, 1} - dir));
    device.setTransform(TransformKind::Projection,
                        Matrix::perspectiveOffCenterRH(-n * aspect, n * aspect, -n, n, n * aspect, 1000));
    Light light;
    light.direction = normalize({0.5f, -0.5f, -0.5f});
    light.range = 1000;
    device.setLight(light);
    device.enableLight(true);
    Material terrain;
    terrain.ambient = {1, 1, 1, 1};
    device.setMaterial(terrain);
    device.setTexture(map);
    device.setStreamSource(vb);
    for (int strip = 0; strip + 1 < Rows; ++strip)
        device.drawPrimitive(PrimitiveType::TriangleStrip, 2 * Columns * strip, 2 * Columns - 2);
    device.setTexture(nullptr);
    Material ballMaterial;
    ballMaterial.diffuse = {0, 0, 1, 0.6f};
    ballMaterial.ambient = {0, 0, 1, 0.6f};
    ballMaterial.specular = {0.8f, 0.8f, 0.8f, 0.8f};
    ballMaterial.power = 20;
    device.setMaterial(ballMaterial);
    rs.alphaBlendEnable = true;
    rs.srcBlend = Blend::SrcAlpha;
    rs.destBlend = Blend::InvSrcAlpha;
    device.setTransform(TransformKind::World, Matrix::scaling(6, 6, 6) * Matrix::translation(target.x, target.y, target.z));
    ball->drawSubset(0);
    rs.alphaBlendEnable = false;
    device.endScene();

    EXPECT_GT(coverage(*f.backBuffer), 0.8);
    EXPECT_EQ(fingerprint(*f.backBuffer), 9071478992907986175ull);
}

} // namespace
} // namespace gfx
