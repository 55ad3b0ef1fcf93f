#pragma once
// The 2-D map frame and the 3-D terrain frame on the engine's software device, as the graphics
// benchmark and the peer comparison (run_peers.sh) draw them; the peer programs draw the same
// frames from the same inputs (frame_inputs.h) with their libraries.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/font.h"
#include "platform/gfx/line.h"
#include "platform/gfx/mesh.h"
#include "platform/gfx/sprite.h"

#include "tests/platform/gfx/map_label.h"
#include "tests/platform/gfx/terrain_scene.h"

#include "bench/peers/frame_inputs.h"

namespace gfx::bench {

class NullSink : public FrameSink {
public:
    NullSink(int w, int h) : w_(w), h_(h) { }
    Point clientSize() const override { return {w_, h_}; }
    void present(const uint32_t*, int, int, int) override { }

private:
    int w_, h_;
};

inline DevicePtr makeDevice(NullSink& sink, std::unique_ptr<Direct3D>& d3d)
{
    d3d = Direct3D::create();
    DevicePtr device;
    d3d->createDevice(DeviceType::Hardware, &sink, CreateHardwareVertexProcessing | CreateMultithreaded, {}, device);
    return device;
}

// A texture holding a picture of peers::tilePixels.
inline TexturePtr makeTexture(Device& device, int width, int height, uint32_t seed)
{
    TexturePtr t;
    device.createTexture(width, height, 1, UsageNone, Format::X8R8G8B8, Pool::Managed, t);
    Surface& s = *t->surfaceLevel(0);
    const std::vector<uint32_t> pixels = peers::tilePixels(width, height, seed);
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.data() + static_cast<size_t>(y) * width, width, s.row(y));
    return t;
}

// The 2-D frame's inputs, made once: a 1920 x 1080 device, 60 tiles of 256 x 256, a
// 10,001-point track and 100 label texts.
struct MapFrame {
    static constexpr int W = peers::kFrameWidth, H = peers::kFrameHeight;
    NullSink sink{W, H};
    std::unique_ptr<Direct3D> d3d;
    DevicePtr device;
    SurfacePtr back;
    TexturePtr tileBuffer;
    std::vector<TexturePtr> tiles;
    SpritePtr sprite;
    LinePtr line;
    FontPtr font;
    std::vector<Vec2> track;
    std::vector<std::string> labels;

    [[gnu::noinline]] MapFrame()
    {
        device = makeDevice(sink, d3d);
        device->getBackBuffer(back);
        device->createTexture(W, H, 1, UsageRenderTarget, Format::X8R8G8B8, Pool::Default, tileBuffer);
        for (int i = 0; i < peers::kTiles; ++i)
            tiles.push_back(makeTexture(*device, peers::kTileSide, peers::kTileSide, i));
        Sprite::create(device, sprite);
        Line::create(device, line);
        Font::create(device, {16, 700, false, "Tahoma"}, font);
        for (const peers::TrackPoint& p : peers::trackPoints())
            track.push_back({p.x, p.y});
        for (int i = 0; i < peers::kLabels; ++i)
            labels.push_back(peers::labelText(i));
    }

    // 60 tiles composed bilinearly (10 x 6 of 192 x 180 pixels) on the tile buffer with the
    // ordinary tile blend (add, one, one), then the buffer copied onto the back buffer.
    void tilePass()
    {
        device->setRenderTarget(tileBuffer->surfaceLevel(0));
        device->clear(ClearTarget, 0xFF000000, 1.0f);
        sprite->begin(SpriteAlphaBlend | SpriteDoNotSaveState);
        RenderStates& rs = device->renderStates();
        rs.blendOp = BlendOp::Add;
        rs.srcBlend = Blend::One;
        rs.destBlend = Blend::One;
        Vec2 scale{peers::kTileScaleX, peers::kTileScaleY};
        sprite->setTransform(Matrix::transformation2D(nullptr, &scale, nullptr, 0, nullptr));
        for (int i = 0; i < peers::kTiles; ++i) {
            Vec3 pos{static_cast<float>(i % peers::kTileColumns * peers::kTileSide),
                static_cast<float>(i / peers::kTileColumns * peers::kTileSide), 0};
            sprite->draw(tiles[i], nullptr, nullptr, &pos, 0xFFFFFFFF);
        }
        sprite->flush();
        rs.srcBlend = Blend::SrcAlpha;
        rs.destBlend = Blend::InvSrcAlpha;
        sprite->end();
        device->setRenderTarget(back);
        device->stretchRect(*tileBuffer->surfaceLevel(0), nullptr, *back, nullptr, TextureFilter::Linear);
    }

    // The track drawn segment by segment, antialiased, width 4, as the track drawing does.
    void trackLine()
    {
        line->setWidth(peers::kTrackWidth);
        line->setAntialias(true);
        line->setPatternScale(2);
        line->begin();
        for (size_t i = 0; i + 1 < track.size(); ++i)
            line->draw(&track[i], 2, peers::kTrackColour);
        line->end();
    }

    // 100 labels as the overlay draws them: measured, a boxed background of two wide lines,
    // six shadow copies and the text.
    void labelPass()
    {
        sprite->begin(SpriteAlphaBlend | SpriteDoNotSaveState);
        sprite->setTransform(Matrix::identity());
        line->begin();
        Point shadowOffsets[6];
        for (int k = 0; k < 6; ++k)
            shadowOffsets[k] = {peers::kShadowOffsets[k][0], peers::kShadowOffsets[k][1]};
        for (int i = 0; i < peers::kLabels; ++i) {
            Rect r{peers::labelLeft(i), peers::labelTop(i), 0, 0};
            test::drawMapLabel(*font, *sprite, *line, labels[i], r, shadowOffsets);
        }
        line->end();
        sprite->end();
    }
};

// 1920 x 1080: the 3-D view as the engine sets it up at 1 metre per pixel: a terrain model of
// 267 x 150 vertices (40,050 lit, textured vertices in 149 strips) over the 1920 x 1080 m of
// the view, draped with the 3840 x 2160 map texture of texture ratio 2 (linear filtering),
// seen from 527.5 m at the end-of-transition angles through the off-centre perspective of a
// 90-degree field, depth-tested against the 16-bit depth buffer, plus the translucent ball.
struct TerrainFrame {
    static constexpr int W = peers::kFrameWidth, H = peers::kFrameHeight;
    NullSink sink{W, H};
    std::unique_ptr<Direct3D> d3d;
    DevicePtr device;
    TexturePtr map;
    VertexBufferPtr vb;
    MeshPtr ball;
    test::TerrainScene scene;

    [[gnu::noinline]] TerrainFrame()
    {
        device = makeDevice(sink, d3d);
        map = makeTexture(*device, peers::kTerrainTextureWidth, peers::kTerrainTextureHeight, 3);
        scene.columns = peers::kTerrainColumns;
        scene.rows = peers::kTerrainRows;
        device->createVertexBuffer(
            2 * scene.columns * (scene.rows - 1), VertexFormat::PositionNormalTex1, Pool::Managed, vb);
        const float east0 = 500000, north0 = 5000000;
        test::fillTerrainGrid(vb->data(), scene, W, H, east0, north0, peers::terrainHeight);
        scene.target = {east0 + W / 2.0f, north0 - H / 2.0f, 300};
        test::placeCamera(scene, 527.5f);
        scene.nearPlane = 10;
        scene.farPlane = 5000;
        scene.aspect = static_cast<float>(W) / H;
        scene.ballScale = 8;
        Mesh::createSphere(device, 1, 20, 20, ball);
    }

    void render()
    {
        test::drawTerrainScene(*device, scene, map, vb, *ball);
        device->present();
    }
};

} // namespace gfx::bench
