#pragma once
// The parameters of the worker jobs and the flags the workers share with the automation methods.
// A request is stored under its slot's lock and then its job event is set; the worker resets the
// event and takes a copy under the same lock, so a request made while a job runs never changes
// the running job (it starts one more run afterwards).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/win/sync.h"

namespace terrakit {

template <typename Params>
class JobSlot {
public:
    // Stores the parameters, then wakes the worker.
    void request(Params params, win::Event& jobEvent)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            params_ = std::move(params);
        }
        jobEvent.set();
    }
    Params snapshot() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return params_;
    }

private:
    mutable std::mutex mutex_;
    Params params_{};
};

// Trail-network build (makeGraph).
struct NetworkJob {
    std::string graphFilePath;
    int32_t parallelThreshold = 0;
    int32_t faceThreshold = 0;
    int32_t contractionThreshold = 0;
    int16_t showConstruction = 0;
    int16_t showReduction = 0;
};

// Race-tracking fetch (spotReplay commands 0 and 1, which are also the kinds).
inline constexpr int16_t kSpotFetchEventList = 0;
inline constexpr int16_t kSpotLoadEvent = 1;

struct SpotJob {
    std::string spotPrefix;
    int16_t spotJobKind = kSpotFetchEventList;
};

// Trail-traffic simulation (startSimulation command 0).
struct AgentJob {
    double simTotalTime = 0;
};

extern JobSlot<NetworkJob> networkJob;
extern JobSlot<SpotJob> spotJob;
extern JobSlot<AgentJob> agentJob;

// Flags and results the workers and the automation methods share; each is read and written
// whole, so atomics are enough.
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

extern JobFlags jobFlags;

} // namespace terrakit
