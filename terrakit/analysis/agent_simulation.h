#pragma once
// Trail-traffic simulation: riders enter at generator nodes at random intervals, ride the network
// choosing onward edges by the node parameters' weights, head home by the shortest path when
// their budget is spent and leave at the first generator node they reach. Meetings of two riders
// at one point of one edge are counted and credit use to the trail around the point, kept in the
// elevation of the edge's points. Discrete-event, on the agent thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "terrakit/analysis/agent_table.h"
#include "terrakit/analysis/node_params.h"
#include "terrakit/analysis/simulation_events.h"
#include "terrakit/analysis/simulation_random.h"
#include "terrakit/analysis/trail_network.h"

namespace terrakit {

// The animation as setSimAnimation leaves it; read by the run without a lock.
struct SimAnimation {
    std::atomic<bool> simDoPaint{true};
    std::atomic<int32_t> simSpeed{50}; // simulated seconds between frames
};
extern SimAnimation simAnimation;

struct SimRunSettings {
    double simTotalTime = 5e9;
    uint32_t seed = 1;
    // Hands the edges' use counts to what the map draws (the network layer), under sceneLock:
    // after they are cleared and before each frame is asked for, so that the shading grows while
    // the run animates. Empty: the counts stay on the edges.
    std::function<void()> showUseCounts;
};

// One run, returning when the simulated time reaches simTotalTime or jobFlags.simStop is set;
// jobFlags.simPaused holds it. The results are left in jobFlags (simTime -1 when no generator
// could start); the edges keep their use counts. simRunning is cleared, under sceneLock, before
// the riders are freed, whether the run ends or throws.
void runAgentSimulation(const std::string& trailPath, const NodeTable& nodes, const SimRunSettings& settings);

// The state of one run; its steps are open to tests.
class AgentSimulation {
public:
    AgentSimulation(const NodeTable& nodes, uint32_t seed);

    // Initial values, then the file beside the trail file (or the defaults), then the row sums.
    void prepareNodeParams(const std::string& paramFileName);
    // A first generation event per generator node of mean above 0 that has a slot; false when
    // none was scheduled.
    bool scheduleGenerators();
    // Every edge point's use count 0 and the results cleared.
    void resetUseCounts();

    void scheduleEvent(double time, SimEventType type, int32_t agent, int32_t node);
    // Handles the first event and returns its time; changes riders under sceneLock.
    double processNextEvent();
    void enterEdge(SimAgent& agent, int node, int slot);
    double stepTime(const SimAgent& agent) const;
    void finishTrip(double time, SimAgent& agent);
    int shortestPathEdge(int home, int node);
    int nextClosestNode();
    void scheduleFrame(double time);

    SimNodeParamTable& params() { return params_; }
    SimEventList& events() { return events_; }
    SimRandom& random() { return random_; }
    bool framePending() const { return framePending_; }
    void setUseCountsShown(std::function<void()> show) { showUseCounts_ = std::move(show); }
    void setFramePending(bool pending) { framePending_ = pending; }
    int nodeIndex(const GraphNode* node) const;

private:
    void generateRider(double now, int node);
    void moveRider(double now, int k);
    int chooseSlot(const SimAgent& agent, int node);
    void meetRiders(double now, int k, double& next, double dt);
    void creditUse(PointList& edge, int index);
    void countUse(TrackPoint& point);

    const NodeTable& nodes_;
    std::unordered_map<const GraphNode*, int> indexOf_;
    SimNodeParamTable params_;
    SimEventList events_;
    SimRandom random_;
    std::function<void()> showUseCounts_;
    bool framePending_ = false;
};

} // namespace terrakit
