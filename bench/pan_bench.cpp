// Panning the 2-D map over a receiver's track of 1,000,000 points (bench/receiver_gpx.h), the
// track fitted into a 1920 x 1080 window: each frame moves the view three pixels, as a mouse drag
// does, and paints it whole (Paint with its tiles composed again, no map tiles, the track with
// its direction arrows every 170 pixels, the program's default). frames_per_second is the rate a
// drag can reach when the map is the only work; the program's own rate under an X server is
// bench/peers/run_pan_frames.sh's.
//
//   build/rel/bench/pan_bench                      (every core)
//   taskset -c 6,7 build/rel/bench/pan_bench       (two cores)
#include <benchmark/benchmark.h>

#include "platform/gfx/bands.h"

#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/view_state.h"

#include "bench/headless_frame.h"
#include "bench/receiver_gpx.h"

namespace {

constexpr int kDragStepPixels = 3;
constexpr int32_t kProgramArrowInterval = 170;

void BM_PanFrameMillionPoints(benchmark::State& state)
{
    static benchsupport::ReceiverFile file;
    gfx::setRasterThreads(0);
    bench::DiscardingSink sink;
    if (!bench::startMapDevice(sink)) {
        state.SkipWithError("device could not be made");
        return;
    }
    terrakit::paintState.engineReady = true;
    terrakit::view.TileSet = terrakit::kNoMapTileSet;
    terrakit::selectTileLevel(false);
    terrakit::overlaySettings.ArrowInterval = kProgramArrowInterval;
    if (terrakit::AddLayer(file.path(), false, false, false) != 0) {
        state.SkipWithError("the track could not be opened");
        bench::stopMapDevice();
        return;
    }
    terrakit::moveMapTo(-1.0, -1.0, 0, true, file.path());
    int step = 0;
    for (auto _ : state) {
        // Back and forth, so that the track stays in the window however long the run.
        const int direction = (step++ / 100) % 2 == 0 ? 1 : -1;
        terrakit::view.UTMposX += direction * kDragStepPixels * terrakit::view.UTMzoom;
        terrakit::Paint(1);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    terrakit::freeAllLayers();
    bench::stopMapDevice();
}
BENCHMARK(BM_PanFrameMillionPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
