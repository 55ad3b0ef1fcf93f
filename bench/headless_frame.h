#pragma once
// The window of the map benchmarks: 1920 x 1080, its presented frames thrown away.
#include <benchmark/benchmark.h>

#include "platform/gfx/device.h"

namespace bench {

class DiscardingSink : public gfx::FrameSink {
public:
    gfx::Point clientSize() const override { return {1920, 1080}; }
    void present(const uint32_t* pixels, int, int, int) override { benchmark::DoNotOptimize(pixels[0]); }
};

} // namespace bench
