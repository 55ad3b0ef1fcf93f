// Panning the 2-D map over a receiver's track of 1,000,000 points (bench/receiver_gpx.h), the
// track fitted into a 1920 x 1080 window: each frame is a mouse drag's move of three pixels
// (the engine's own press and moves, no map tiles, the track with its direction arrows every 170
// pixels, the program's default), drawn from the track's walk kept from the frame before;
// beside it the same moves with every frame painted whole (the view moved and Paint called), as
// any frame that is not a drag's is. frames_per_second is the rate a drag can reach when the map
// is the only work; the program's own rate under an X server is bench/peers/run_pan_frames.sh's.
// points_walked_a_frame: the track's points walked one by one in a frame, kept_segments_a_frame
// the segments drawn again from the kept walk without walking their points. BM_PanFrameTrackHidden:
// the same drag with the track switched off, what the frame costs besides the track.
//
//   build/rel/bench/pan_bench                      (every core)
//   taskset -c 6,7 build/rel/bench/pan_bench       (two cores)
#include <benchmark/benchmark.h>

#include "platform/gfx/bands.h"

#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/map_mouse.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/track_plan.h"
#include "terrakit/view/view_state.h"

#include "bench/headless_frame.h"
#include "bench/receiver_gpx.h"

namespace {

constexpr int kDragStepPixels = 3;
constexpr int32_t kProgramArrowInterval = 170;

// The press point of the drag, in the window.
constexpr int kPressX = 960, kPressY = 540;

// Opens the track into a window of the map device; false (with the error given) when it cannot.
bool openPannedTrack(benchmark::State& state, bench::DiscardingSink& sink)
{
    static benchsupport::ReceiverFile file;
    gfx::setRasterThreads(0);
    if (!bench::startMapDevice(sink)) {
        state.SkipWithError("device could not be made");
        return false;
    }
    terrakit::paintState.engineReady = true;
    terrakit::view.TileSet = terrakit::kNoMapTileSet;
    terrakit::selectTileLevel(false);
    terrakit::overlaySettings.ArrowInterval = kProgramArrowInterval;
    terrakit::paintInputs.mouseMode = terrakit::kPanMode;
    if (terrakit::AddLayer(file.path(), false, false, false) != 0) {
        state.SkipWithError("the track could not be opened");
        bench::stopMapDevice();
        return false;
    }
    terrakit::moveMapTo(-1.0, -1.0, 0, true, file.path());
    return true;
}

void closePannedTrack()
{
    terrakit::forgetTrackPlans();
    terrakit::freeAllLayers();
    bench::stopMapDevice();
}

// Back and forth, so that the track stays in the window however long the run: the offset of
// frame `step` from the start, in pixels.
int dragOffset(int step)
{
    const int direction = (step / 100) % 2 == 0 ? 1 : -1;
    const int turn = step % 100;
    return direction > 0 ? turn * kDragStepPixels : (100 - turn) * kDragStepPixels;
}

// The drag's frames; tracks: whether the track is shown (without it, what the frame costs besides).
void panFrames(benchmark::State& state, bool tracks)
{
    bench::DiscardingSink sink;
    if (!openPannedTrack(state, sink))
        return;
    terrakit::overlaySettings.showTracks = tracks;
    terrakit::handleLeftPress(kPressX, kPressY);
    const terrakit::TrackPlanCounts before = terrakit::trackPlanCounts();
    int step = 0;
    for (auto _ : state)
        terrakit::handleMouseMove(kPressX - dragOffset(++step), kPressY);
    const terrakit::TrackPlanCounts after = terrakit::trackPlanCounts();
    terrakit::handleLeftRelease(kPressX - dragOffset(step), kPressY);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["points_walked_a_frame"] =
        static_cast<double>(after.pointsWalked - before.pointsWalked) / static_cast<double>(state.iterations());
    state.counters["kept_segments_a_frame"] =
        static_cast<double>(after.segmentsReplayed - before.segmentsReplayed) / static_cast<double>(state.iterations());
    terrakit::overlaySettings.showTracks = true;
    closePannedTrack();
}

void BM_PanFrameMillionPoints(benchmark::State& state) { panFrames(state, true); }
BENCHMARK(BM_PanFrameMillionPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanFrameTrackHidden(benchmark::State& state) { panFrames(state, false); }
BENCHMARK(BM_PanFrameTrackHidden)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholePanFrameMillionPoints(benchmark::State& state)
{
    bench::DiscardingSink sink;
    if (!openPannedTrack(state, sink))
        return;
    const double startX = terrakit::view.UTMposX;
    const terrakit::TrackPlanCounts before = terrakit::trackPlanCounts();
    int step = 0;
    for (auto _ : state) {
        terrakit::view.UTMposX = startX + dragOffset(++step) * terrakit::view.UTMzoom;
        terrakit::Paint(1);
    }
    const terrakit::TrackPlanCounts after = terrakit::trackPlanCounts();
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["points_walked_a_frame"] =
        static_cast<double>(after.pointsWalked - before.pointsWalked) / static_cast<double>(state.iterations());
    closePannedTrack();
}
BENCHMARK(BM_WholePanFrameMillionPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
