// The 3-D view and the 2-D view's relief pass through the engine, on the software device at
// 1920 x 1080 (frames thrown away). Inputs are made here: a synthetic hill under the view.
#include <benchmark/benchmark.h>

#include "platform/win/messages.h"

#include "terrakit/terrain/model_grid.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/view/map_mouse.h"
#include "terrakit/view/master.h"
#include "terrakit/view/relief_mesh.h"

#include "tests/terrakit/view/hill_scene.h"

#include "bench/headless_frame.h"

namespace {

using namespace terrakit;

struct Hill3dView {
    bench::DiscardingSink sink;
    bool ready = false;

    Hill3dView()
    {
        ready = bench::startMapDevice(sink);
        paintState.engineReady = true;
        Init3dScene();
        view.UTMzone = 12;
        view.UTMzoom = 1;
        view.UTMposX = 500960;
        view.UTMposY = 4000540;
        settings3d.showBall = 1;
        settings3d.showTracks = true;
    }
    ~Hill3dView()
    {
        release3dResources();
        discard3dGrid();
        layers.clear();
        bench::stopMapDevice();
    }
};

// 267 x 150 vertices over the 1920 x 1080 m of the view at 1 m per pixel, the default budget's
// grid of the 3-D view, published as the model thread would publish it.
void publishHillGrid()
{
    scene3d.area = currentModelArea();
    ModelGrid grid;
    grid.allocate(267, 150);
    grid.zone = 12;
    grid.cellWidth = 1920.0 / 266;
    grid.cellHeight = 1080.0 / 149;
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c) {
            ModelVertex& vertex = grid.at(r, c);
            vertex.easting = scene3d.area.west + c * grid.cellWidth;
            vertex.northing = scene3d.area.north - r * grid.cellHeight;
            vertex.elevation = testing::hillHeight(vertex.easting, vertex.northing);
        }
    computeModelNormals(grid);
    publishModelGrid(std::move(grid));
}

// The hill's grid (40,050 lit, textured vertices in 149 strips) draped with a 3840 x 2160 map
// (texture ratio 2), seen from the resting place of the entry transition, with the ball and a
// 121-point track over the hill.
void BM_Scene3dFrame(benchmark::State& state)
{
    Hill3dView v;
    if (!v.ready) {
        state.SkipWithError("no device");
        return;
    }
    publishHillGrid();
    gfx::SurfacePtr large;
    dx.d3dDevice->createRenderTarget(3840, 2160, gfx::Format::X8R8G8B8, false, large);
    dx.d3dDevice->setRenderTarget(large);
    dx.d3dDevice->clear(gfx::ClearTarget, 0xFF6FA856u, 1.0f);
    captureMapTexture(large);
    dx.d3dDevice->setRenderTarget(dx.backBuffer);
    large.reset();
    layers.push_back(testing::hillTrackLayer());
    testing::placeRestingCamera();
    for (auto _ : state)
        benchmark::DoNotOptimize(Render3dScene());
}
BENCHMARK(BM_Scene3dFrame)->Unit(benchmark::kMillisecond);

// A plain move of the pointer over the 3-D view: the ground under it found on the hill's grid
// and told to the host, no frame drawn. The pointer crosses the view from its top (the sky) to
// its bottom edge (the ground nearest the camera), one pixel row a move.
void BM_PointerOverThe3dView(benchmark::State& state)
{
    Hill3dView v;
    if (!v.ready) {
        state.SkipWithError("no device");
        return;
    }
    publishHillGrid();
    testing::placeRestingCamera();
    view.viewMode = ViewMode::View3d;
    // The mouse's messages come on the user-interface thread, whose events go straight out.
    win::SetUiThread();
    const int width = dx.screenRect.width(), height = dx.screenRect.height();
    int row = 0;
    for (auto _ : state) {
        handleMouseMove(width / 3, row);
        row = (row + 1) % height;
    }
    view.viewMode = ViewMode::Map2d;
}
BENCHMARK(BM_PointerOverThe3dView)->Unit(benchmark::kMicrosecond);

// The relief pass of a 1920 x 1080 view at 1 m per pixel, detail 2 (25,000 vertices): the mesh
// built from elevation samples, the top-down camera and the render into the relief texture.
void BM_ReliefMeshPass(benchmark::State& state)
{
    Hill3dView v;
    if (!v.ready) {
        state.SkipWithError("no device");
        return;
    }
    paintInputs.reliefDetail = 2;
    paintInputs.reliefExaggeration = 1;
    for (auto _ : state) {
        testing::publishHillRelief(2);
        setTopDownCamera();
        benchmark::DoNotOptimize(renderReliefTexture(1920, 1080));
    }
}
BENCHMARK(BM_ReliefMeshPass)->Unit(benchmark::kMillisecond);

} // namespace
