#pragma once
#include <atomic>
#include <cstdint>

namespace terrakit {

// Flags and results the workers, the jobs' own code, the map drawing and the automation methods
// share; each is read and written whole, so atomics are enough. The map draws only the network
// under construction while graphBuilding is set, and no longer shows a transfer the user stopped
// (gpsAbort).
struct JobFlags {
    std::atomic<bool> graphBuilding{false};
    std::atomic<bool> graphCancel{false};
    std::atomic<int16_t> graphProgress{0};
    std::atomic<bool> gpsAbort{false};
    std::atomic<bool> simRunning{false};
    std::atomic<bool> simStop{false};
    std::atomic<bool> simPaused{false};
    // The simulation's results as getSimStatus reports them; simTime -1 when none could start.
    std::atomic<double> simTime{0};
    std::atomic<int32_t> simEncounters{0};
    std::atomic<int32_t> simFinished{0};
    std::atomic<int32_t> simFinishedAlone{0};
    std::atomic<double> simTotalTripTime{0};
};

// The build's progress when it ended without a network (its status lines said why).
inline constexpr int16_t kGraphBuildFailed = -1;
// The build's progress when the network was built but could not be kept in its file (nothing to
// write, or the write failed): its last status line names the file and why.
inline constexpr int16_t kGraphNotSaved = -2;
// The build's progress once the network is reduced: 100 follows when it is saved and published.
inline constexpr int16_t kGraphReduced = 99;
inline constexpr int16_t kGraphDone = 100;

extern JobFlags jobFlags;

} // namespace terrakit
