// The manager thread's trail-network job: build, then save the network to the path makeGraph
// named and publish it as the last layer. A network that cannot be kept in its file is not
// published: the host is told which file and why, and lists no file that is not there.
#include "platform/port/paths.h"
#include "platform/port/safe_file.h"

#include "terrakit/analysis/network_build.h"
#include "terrakit/analysis/network_layers.h"
#include "terrakit/control/worker_jobs.h"
#include "terrakit/core/control_messages.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/master.h"

namespace terrakit {
namespace {

constexpr int32_t kNetworkLayerColour = 0xFFFF00;

// The build ends without a network in its file: the last status line says which file and why.
void endUnsaved(const std::string& why)
{
    logPrintf("Network: %s\n", why.c_str());
    sendNetworkMessage(why);
    jobFlags.graphProgress = kGraphNotSaved;
    Paint(0);
}

// Writes the layer of that path; the reason the user is told when it could not be written.
std::string writeNetworkFile(const std::string& path)
{
    port::forgetLastSaveFailure();
    if (writeLayerFile(path, "") >= 0)
        return {};
    return port::writeFailureMessage(path, port::lastSaveFailure());
}

// Adds the network as the last layer, in place of a loaded file of its path, and writes its file
// (a trail graph file from the nodes, any other from the waypoints and tracks made of them). The
// reason it could not be written; empty when it was.
std::string addAndWriteNetwork(Layer layer, const std::string& path)
{
    const bool graphFile = port::endsWithNoCase(path, ".tgf");
    std::string unwritten;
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
        if (graphFile)
            unwritten = writeNetworkFile(path);
        networkToLayer(added);
        computeLayerBounds(added);
    }
    if (!graphFile)
        unwritten = writeNetworkFile(path);
    return unwritten;
}

// The host is told of the network written, where it stands in the list now (files closed
// meanwhile have changed its place), and the build ends.
void announceNetwork(const std::string& path)
{
    int index = -1;
    {
        EngineGuard guard(sceneLock);
        index = findLayerByPath(path.c_str());
    }
    jobFlags.graphProgress = kGraphDone;
    postToControl(WM_LAYERLOADED, 0, index);
    postToControl(WM_MANAGERDONE);
}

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
    if (!hasTrailEdges(layer.nodes)) {
        endUnsaved("The tracks give no trail edges: nothing was written to \"" + path + "\".");
        return;
    }
    const std::string unwritten = addAndWriteNetwork(std::move(layer), path);
    if (!unwritten.empty()) {
        // The host was never told of the layer: it goes as it came.
        removeLayer(path);
        endUnsaved(unwritten);
        return;
    }
    announceNetwork(path);
}

} // namespace terrakit
