#pragma once
// A host session with the engine started through the dispatch interface as a host starts it: a
// log, a maps folder and a DEM folder in a scratch folder, exports that wait for the tile
// requests they raise; the control closed (and the engine stopped) at the end.
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/view/view_export.h"

#include "tests/support/control_host.h"
#include "tests/terrakit/control/control_answers.h"

namespace engine_session {

inline constexpr com::DISPID kInitialize = 63, kInitLogFile = 67;
inline constexpr auto kPatience = std::chrono::seconds(60);

inline void waitForEmptyRequestQueue()
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            terrakit::EngineGuard lock(terrakit::requestQueueLock);
            if (!terrakit::requestQueue)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class EngineSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The progress counters as a fresh engine has them: the receiver and network suites
        // leave theirs at the end of a job.
        terrakit::jobFlags.graphProgress = 0;
        terrakit::xferProgress = 0;
        shelltest::Bstr log(dir.file("Mapwright.log"));
        ASSERT_EQ(host.call(kInitLogFile, {log.arg()}), com::S_OK);
        std::filesystem::create_directory(dir.file("maps"));
        std::filesystem::create_directory(dir.file("dem"));
        shelltest::Bstr maps(dir.file("maps")), unused(dir.file("unused.log")), dem(dir.file("dem") + "/");
        // A negative memory share keeps tiles uncompressed, so pictures show exact colours.
        ASSERT_EQ(callI2(kInitialize,
                      {com::Variant::fromI2(-10), maps.arg(), unused.arg(), dem.arg(), com::Variant::fromI4(16)}),
            2);
        terrakit::setExportSleep([](uint32_t) { waitForEmptyRequestQueue(); });
    }
    void TearDown() override
    {
        terrakit::setExportSleep(nullptr);
        host.close();
        terrakit::setUseDXT1(true);
    }
    int16_t callI2(com::DISPID id, std::vector<com::Variant> args)
    {
        return shelltest::answerI2(host, id, std::move(args));
    }
    int32_t callI4(com::DISPID id, std::vector<com::Variant> args)
    {
        return shelltest::answerI4(host, id, std::move(args));
    }

    shelltest::ScratchDir dir;
    shelltest::ControlHost host;
};

} // namespace engine_session
