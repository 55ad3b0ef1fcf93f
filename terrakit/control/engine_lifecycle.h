#pragma once
// The engine's start and stop. What was started is tracked apart from whether the engine is
// usable (paintState.engineReady, view/master.h): a start that fails half-way stops again what it
// had started, and the stop always ends what runs, whether or not the engine became usable.
#include <cstdint>
#include <string>

#include "platform/win/messages.h"

namespace terrakit {

struct StartParameters {
    int16_t memPercent = 0;
    std::string mapDataDir;
    std::string demDir;
    int32_t demCacheMegabytes = 0;
    // The control's window, which takes files dropped on the map once the engine runs.
    win::HWND controlWindow = 0;
};

// The start sequence in its fixed order: 2 when the engine runs, -1 when a step failed (what it
// had started is stopped again) or the engine runs already (nothing is touched).
int startEngine(const StartParameters& parameters);

// Stops what runs: the workers and download threads, the tile store, the pools, the device, the
// network, the layers and the request queue. Safe to call in any state.
void shutdownEngine();

// Whether any start step has run since the last stop.
bool engineResourcesStarted();

// The start steps that can fail, in the order they run.
enum class StartStep { catalogue, network, device, surfaces, pool, threads, indexFile };

#ifdef MW_TEST_HOOKS
namespace test_hooks {
// Makes the next start report a failure of step once the step itself has run (so whatever it
// started has to be stopped again). One start only.
void failNextStartAt(StartStep step);
} // namespace test_hooks
#endif

} // namespace terrakit
