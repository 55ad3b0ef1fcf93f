// The engine's software device drawing the 2-D map frame or the 3-D terrain frame (see
// frame_inputs.h) on a number of raster threads (0: one per core); prints the median milliseconds
// of a frame over the frames drawn, the threads used and the mean processor milliseconds of a
// frame (all threads; steadier than the wall clock on a busy machine):
//   peer_frames_ours 2d|3d <threads> [frames, default 10] [picture.png]
// The peer programs draw the same frames with their libraries; run_peers.sh compares them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>

#include "platform/gfx/bands.h"
#include "platform/gfx/image_io.h"

#include "bench/peers/gfx_frames.h"

static double processMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv)
{
    const std::string which = argc > 1 ? argv[1] : "";
    if (argc < 3 || (which != "2d" && which != "3d")) {
        std::fprintf(stderr, "usage: %s 2d|3d <threads> [frames]\n", argv[0]);
        return 2;
    }
    gfx::setRasterThreads(std::atoi(argv[2]));
    const int frames = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    double median = 0, processorMs = 0;
    auto timeFrames = [&](auto& frame, auto draw) {
        bool warm = false; // the first frame, which takes the memory, is not counted
        median = peers::medianMilliseconds(frames, [&] {
            const double start = processMilliseconds();
            draw(frame);
            if (warm)
                processorMs += processMilliseconds() - start;
            warm = true;
        });
        processorMs /= frames;
        if (argc > 4) {
            gfx::SurfacePtr back;
            frame.device->getBackBuffer(back);
            gfx::saveSurfaceToFile(argv[4], *back);
        }
    };
    if (which == "2d") {
        gfx::bench::MapFrame frame;
        timeFrames(frame, [](gfx::bench::MapFrame& f) {
            f.device->beginScene();
            f.tilePass();
            f.trackLine();
            f.labelPass();
            f.device->endScene();
            f.device->present();
        });
    } else {
        gfx::bench::TerrainFrame frame;
        timeFrames(frame, [](gfx::bench::TerrainFrame& f) { f.render(); });
    }
    std::printf("%.3f %d %.3f\n", median, gfx::rasterThreads(), processorMs);
    return 0;
}
