#include "terrakit/control/worker_jobs.h"

#include <ctime>

#include "terrakit/analysis/agent_simulation.h"
#include "terrakit/analysis/network_layers.h"
#include "terrakit/analysis/simulation_use_counts.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/model/layer_store.h"

namespace terrakit {
namespace {

// The map stops drawing riders when the job ends, also when it ends by an exception before the
// run itself (which clears the flag on its own way out) has begun.
struct SimRunningClear {
    SimRunningClear() = default;
    SimRunningClear(const SimRunningClear&) = delete;
    SimRunningClear& operator=(const SimRunningClear&) = delete;
    ~SimRunningClear()
    {
        EngineGuard guard(sceneLock);
        jobFlags.simRunning = false;
    }
};

} // namespace

void runAgentSimulation(const std::string& layerPath, const AgentJob& job)
{
    SimRunningClear clearOnExit;
    // The run keeps its own node table: removing the layer while it runs frees nothing it uses.
    NodeTable nodes;
    {
        EngineGuard guard(sceneLock);
        const int index = findLayerByPath(layerPath.c_str());
        if (index >= 0)
            nodes = networkFromLayer(layers[static_cast<size_t>(index)]);
    }
    // The network layer is shaded by use while the run goes on: the counts are copied to it
    // before every frame, and once more at the end.
    auto showUseCounts = [&nodes, &layerPath] {
        EngineGuard guard(sceneLock);
        const int index = findLayerByPath(layerPath.c_str());
        if (index >= 0)
            copyUseCounts(nodes, layers[static_cast<size_t>(index)]);
    };
    SimRunSettings settings;
    settings.simTotalTime = job.simTotalTime;
    settings.seed = static_cast<uint32_t>(std::time(nullptr));
    settings.showUseCounts = showUseCounts;
    runAgentSimulation(layerPath, nodes, settings);
    if (jobFlags.simTime < 0)
        return;
    showUseCounts();
}

} // namespace terrakit
