#pragma once
// The window of the map benchmarks: 1920 x 1080, its presented frames thrown away, and the map
// device started on it with the view and painting at their start values.
#include <benchmark/benchmark.h>

#include "platform/gfx/device.h"

#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/surfaces.h"
#include "terrakit/view/view_state.h"

namespace bench {

class DiscardingSink : public gfx::FrameSink {
public:
    gfx::Point clientSize() const override { return {1920, 1080}; }
    void present(const uint32_t* pixels, int, int, int) override { benchmark::DoNotOptimize(pixels[0]); }
};

inline bool startMapDevice(DiscardingSink& sink)
{
    terrakit::setFrameSink(&sink);
    terrakit::initTileSetCatalog();
    terrakit::resetViewState();
    terrakit::resetPaintState();
    return terrakit::InitDirectX() && terrakit::CreateSurfaces();
}

inline void stopMapDevice()
{
    terrakit::shutdownDirectX();
    terrakit::setFrameSink(nullptr);
}

} // namespace bench
