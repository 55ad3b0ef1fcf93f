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

#include "terrakit/core/job_flags.h"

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

} // namespace terrakit
