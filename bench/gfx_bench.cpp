// The graphics device at the engine's frame sizes: a 2-D map frame (tiles, a long track, labels)
// and a 3-D terrain frame. Inputs are generated here; sizes are stated in each benchmark.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/gfx/font.h"
#include "platform/gfx/image_io.h"
#include "platform/gfx/line.h"
#include "platform/gfx/mesh.h"
#include "platform/gfx/sprite.h"
#include "platform/imaging/dxt1.h"

#include "tests/platform/gfx/map_label.h"
#include "tests/platform/gfx/terrain_scene.h"
#include "tests/platform/imaging/photo_like.h"

namespace {

using namespace gfx;

class NullSink : public FrameSink {
public:
    NullSink(int w, int h) : w_(w), h_(h) { }
    Point clientSize() const override { return {w_, h_}; }
    void present(const uint32_t*, int, int, int) override { }

private:
    int w_, h_;
};

DevicePtr makeDevice(NullSink& sink, std::unique_ptr<Direct3D>& d3d)
{
    d3d = Direct3D::create();
    DevicePtr device;
    d3d->createDevice(DeviceType::Hardware, &sink, CreateHardwareVertexProcessing | CreateMultithreaded, {}, device);
    return device;
}

// A picture with some texture to it, so that filtering does real work.
TexturePtr makeTexture(Device& device, int width, int height, uint32_t seed)
{
    TexturePtr t;
    device.createTexture(width, height, 1, UsageNone, Format::X8R8G8B8, Pool::Managed, t);
    Surface& s = *t->surfaceLevel(0);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.row(y)[x] = 0xFF000000u | ((x * 3 + seed * 40) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | (random() & 0x3F);
    return t;
}

// The 2-D frame's inputs, made once: a 1920 x 1080 device, 60 tiles of 256 x 256, a
// 10,001-point track and 100 label texts.
struct MapFrame {
    static constexpr int W = 1920, H = 1080;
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
        for (int i = 0; i < 60; ++i)
            tiles.push_back(makeTexture(*device, 256, 256, i));
        Sprite::create(device, sprite);
        Line::create(device, line);
        Font::create(device, {16, 700, false, "Tahoma"}, font);
        track.resize(10001);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> turn(-0.6f, 0.6f);
        float x = 100, y = 540, heading = 0;
        for (Vec2& p : track) {
            p = {x, y};
            heading += turn(random);
            x += 7 * std::cos(heading);
            y += 7 * std::sin(heading);
            if (x < 20 || x > W - 20 || y < 20 || y > H - 20)
                heading += 3.14159f;
            x = std::clamp(x, 10.0f, W - 10.0f);
            y = std::clamp(y, 10.0f, H - 10.0f);
        }
        for (int i = 0; i < 100; ++i)
            labels.push_back("Waypoint " + std::to_string(1000 + i * 37));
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
        Vec2 scale{192.0f / 256, 180.0f / 256};
        sprite->setTransform(Matrix::transformation2D(nullptr, &scale, nullptr, 0, nullptr));
        for (int i = 0; i < 60; ++i) {
            Vec3 pos{(i % 10) * 256.0f, (i / 10) * 256.0f, 0};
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
        line->setWidth(4);
        line->setAntialias(true);
        line->setPatternScale(2);
        line->begin();
        for (size_t i = 0; i + 1 < track.size(); ++i)
            line->draw(&track[i], 2, 0xC0FF2020);
        line->end();
    }

    // 100 labels as the overlay draws them: measured, a boxed background of two wide lines,
    // six shadow copies and the text.
    void labelPass()
    {
        sprite->begin(SpriteAlphaBlend | SpriteDoNotSaveState);
        sprite->setTransform(Matrix::identity());
        line->begin();
        static const Point shadowOffsets[6] = {{-1, 0}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (int i = 0; i < 100; ++i) {
            Rect r{40 + (i % 10) * 180, 60 + (i / 10) * 100, 0, 0};
            test::drawMapLabel(*font, *sprite, *line, labels[i], r, shadowOffsets);
        }
        line->end();
        sprite->end();
    }
};

// 1920 x 1080: the tile pass, the track and the labels above, then present.
void BM_MapFrame2d(benchmark::State& state)
{
    MapFrame frame;
    for (auto _ : state) {
        frame.device->beginScene();
        frame.tilePass();
        frame.trackLine();
        frame.labelPass();
        frame.device->endScene();
        frame.device->present();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MapFrame2d)->Unit(benchmark::kMillisecond);

// The parts of the 2-D frame alone.
template <void (MapFrame::*Part)()>
void BM_MapFrame2dPart(benchmark::State& state)
{
    MapFrame frame;
    frame.device->beginScene();
    for (auto _ : state)
        (frame.*Part)();
    frame.device->endScene();
}
BENCHMARK_TEMPLATE(BM_MapFrame2dPart, &MapFrame::tilePass)->Name("BM_MapFrame2dTiles")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MapFrame2dPart, &MapFrame::trackLine)->Name("BM_MapFrame2dTrack")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MapFrame2dPart, &MapFrame::labelPass)->Name("BM_MapFrame2dLabels")->Unit(benchmark::kMillisecond);

// 1920 x 1080: the 3-D view as the engine sets it up at 1 metre per pixel: a terrain model of
// 267 x 150 vertices (40,050 lit, textured vertices in 149 strips) over the 1920 x 1080 m of
// the view, draped with the 3840 x 2160 map texture of texture ratio 2 (linear filtering),
// seen from 527.5 m at the end-of-transition angles through the off-centre perspective of a
// 90-degree field, depth-tested against the 16-bit depth buffer, plus the translucent ball.
struct TerrainFrame {
    static constexpr int W = 1920, H = 1080;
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
        map = makeTexture(*device, 3840, 2160, 3);
        scene.columns = 267;
        scene.rows = 150;
        device->createVertexBuffer(
            2 * scene.columns * (scene.rows - 1), VertexFormat::PositionNormalTex1, Pool::Managed, vb);
        const float east0 = 500000, north0 = 5000000;
        test::fillTerrainGrid(vb->data(), scene, W, H, east0, north0,
            [](int i, int j) { return 60.0f * std::sin(i * 0.09f) * std::cos(j * 0.05f) + 300.0f; });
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

void BM_TerrainFrame3d(benchmark::State& state)
{
    TerrainFrame frame;
    for (auto _ : state) {
        frame.render();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TerrainFrame3d)->Unit(benchmark::kMillisecond);

// A downloaded map tile (Arg: 200, 256 or 512 pixels square, a made-up aerial picture) to DXT1
// blocks: the encoder alone.
void BM_EncodeDxt1Tile(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const imaging::Image tile = imaging::testing::photoLike(side, side);
    for (auto _ : state)
        benchmark::DoNotOptimize(imaging::encodeDxt1(tile.pixels.data(), side, side, side));
}
BENCHMARK(BM_EncodeDxt1Tile)->Arg(200)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// What a download thread does with a decoded tile (Arg pixels square): load it into a DXT1
// surface and save that as a DDS file in memory.
void BM_TileToDxt1Dds(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const imaging::Image tile = imaging::testing::photoLike(side, side);
    auto surface = Surface::create(side, side, Format::DXT1, Pool::SystemMem, UsageNone);
    std::vector<uint8_t> dds;
    for (auto _ : state) {
        loadSurfaceFromImage(*surface, nullptr, tile, nullptr, ImageFilter::None, 0);
        saveSurfaceToMemory(imaging::FileFormat::Dds, *surface, dds);
        benchmark::DoNotOptimize(dds.data());
    }
}
BENCHMARK(BM_TileToDxt1Dds)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace
