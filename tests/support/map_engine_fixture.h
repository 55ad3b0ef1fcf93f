#pragma once
// A headless map engine for tests: a frame sink that keeps the last presented frame, a
// scripted host, recorded events, a log in a temporary folder, a fake clock, and the device
// made as the engine start makes it.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

#include "platform/gfx/device.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/surfaces.h"
#include "terrakit/view/view_state.h"

#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace terrakit::testing {

class CapturingFrameSink : public gfx::FrameSink {
public:
    gfx::Point size{320, 240};
    std::vector<uint32_t> frame;
    int frameWidth = 0, frameHeight = 0;
    int presents = 0;

    gfx::Point clientSize() const override { return size; }
    void present(const uint32_t* pixels, int width, int height, int pitchBytes) override
    {
        frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            std::copy_n(reinterpret_cast<const uint32_t*>(
                            reinterpret_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitchBytes),
                width, frame.begin() + static_cast<ptrdiff_t>(y) * width);
        frameWidth = width;
        frameHeight = height;
        ++presents;
    }
    uint32_t pixel(int x, int y) const
    {
        return frame[static_cast<size_t>(y) * static_cast<size_t>(frameWidth) + static_cast<size_t>(x)];
    }
    // Pixels in the rectangle that are not opaque white.
    int inkedPixels(int left, int top, int right, int bottom) const
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += pixel(x, y) != 0xFFFFFFFFu;
        return count;
    }
};

class MapEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initLogFile(dir.file("Mapwright.log")));
        setHostServices(&host);
        mapSettings = defaultMapSettings();
        initTileSetCatalog();
        resetViewState();
        resetPaintState();
        // Frames start without the scale bar, so that what a test puts on the map is all there is.
        displaySettings.showScale = 0;
        setTickSource([this] { return now; });
        setFrameSink(&sink);
        configureAdapter();
        ASSERT_TRUE(InitDirectX());
        ASSERT_TRUE(CreateSurfaces());
        paintState.engineReady = true;
    }
    void TearDown() override
    {
        displaySettings.showScale = 1;
        shutdownDirectX();
        setFrameSink(nullptr);
        setDirect3DFactory(nullptr);
        setTickSource(nullptr);
        setHostServices(nullptr);
        closeLogFile();
    }
    // Tests that need another adapter set the factory here.
    virtual void configureAdapter() { }

    // A texture pool of a fixed size on the test device (16 GiB of memory, half of it free), and an
    // empty request queue; stopTilePool undoes both.
    void startTilePool(bool dxt1)
    {
        setUseDXT1(dxt1);
        setMemoryStatusSource([] { return win::MemoryStatus{1ull << 34, 1ull << 33, 50}; });
        ASSERT_TRUE(initMemoryPool(*dx.d3dDevice, 25));
        initRequestQueue();
    }
    void stopTilePool()
    {
        destroyRequestQueue();
        freeMemoryPool();
        setMemoryStatusSource(nullptr);
        setUseDXT1(true);
    }

    std::string logText() const
    {
        std::ifstream in(dir.file("Mapwright.log"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool whiteFrame(const CapturingFrameSink& s)
    {
        return !s.frame.empty() && s.inkedPixels(0, 0, s.frameWidth, s.frameHeight) == 0;
    }

    testing_support::TempDir dir;
    testing_support::RecordingSink events;
    ScriptedHost host;
    CapturingFrameSink sink;
    uint64_t now = 5'000'000'000ull; // beyond 32 bits: ticks must not wrap
};

} // namespace terrakit::testing
