#pragma once
// The simulated riders: one record serves the run and the map, which draws every active rider by
// its state, heading, budget fraction and position while jobFlags.simRunning is set.
#include <cstdint>
#include <vector>

#include "terrakit/analysis/trail_network.h"

namespace terrakit {

inline constexpr int32_t kMaxSimAgents = 10000;

// Rider states; the map picks a rider's symbol by them.
inline constexpr int16_t kAgentRiding = 1;
inline constexpr int16_t kAgentStopped = 3; // after a meeting
inline constexpr int16_t kAgentRidingHome = 4;

struct SimAgent {
    int16_t state = 0;
    // 0 while the edge, seen from the node at which the rider entered it, leaves eastwards; else 1.
    int16_t heading = 0;
    double budgetFraction = 0; // remaining budget / 11500
    uint8_t active = 0;
    TrackPoint position{};
    double speed = 0; // metres per second
    double startTime = 0;
    double budget = 0; // simulated seconds of riding left before heading home
    PointList* edge = nullptr;
    const GraphNode* toNode = nullptr;
    int32_t home = 0;
    int32_t entrySlot = 0; // slot of edge in toNode's lists
    int32_t pointIndex = 0;
    int16_t direction = 1; // +1 from the edge's first point towards its last
    uint8_t alone = 0;
};

// Guarded by sceneLock: the run changes riders and the map reads them under it.
struct SimAgentTable {
    std::vector<SimAgent> agents;
    int32_t simNumAgents = 0; // riders made so far; the slots in use lie below
};
extern SimAgentTable simAgents;

} // namespace terrakit
