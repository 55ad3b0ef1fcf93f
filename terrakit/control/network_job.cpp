// The manager thread's trail-network job: build, then publish the network as the last layer and
// save it to the path makeGraph named.
#include "platform/port/paths.h"

#include "terrakit/analysis/network_build.h"
#include "terrakit/analysis/network_layers.h"
#include "terrakit/control/worker_jobs.h"
#include "terrakit/core/control_messages.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/master.h"

namespace terrakit {
namespace {

constexpr int32_t kNetworkLayerColour = 0xFFFF00;

} // namespace

void runNetworkBuild(const NetworkJob& job)
{
    Layer layer;
    initLayer(layer);
    NetworkBuildParams params;
    params.parallelThreshold = job.parallelThreshold;
    params.faceThreshold = job.faceThreshold;
    params.contractionThreshold = job.contractionThreshold;
    params.showConstruction = job.showConstruction != 0;
    params.showReduction = job.showReduction != 0;
    const int built = buildTrailNetwork(params, layer.nodes);
    jobFlags.graphBuilding = false;
    if (built < 0 || jobFlags.graphCancel) {
        if (!jobFlags.graphCancel)
            jobFlags.graphProgress = kGraphBuildFailed;
        // Nothing is published; the frame that showed the growing network is drawn again.
        Paint(0);
        return;
    }
    const std::string& path = job.graphFilePath;
    const bool graphFile = port::endsWithNoCase(path, ".tgf");
    int index = -1;
    {
        EngineGuard guard(sceneLock);
        if (findLayerByPath(path.c_str()) >= 0)
            removeLayer(path);
        layers.push_back(std::move(layer));
        Layer& added = layers.back();
        added.tracks.clear();
        added.color = kNetworkLayerColour;
        added.enabled = 1;
        added.modified = 0;
        added.isGraph = 1;
        added.path = path;
        index = static_cast<int>(layers.size()) - 1;
        if (graphFile)
            writeLayerFile(path, "");
        Layer& published = layers[static_cast<size_t>(index)];
        networkToLayer(published);
        computeLayerBounds(published);
    }
    postToControl(WM_LAYERLOADED, 0, index);
    if (!graphFile)
        writeLayerFile(path, "");
    postToControl(WM_MANAGERDONE);
    jobFlags.graphBuilding = false;
}

} // namespace terrakit
