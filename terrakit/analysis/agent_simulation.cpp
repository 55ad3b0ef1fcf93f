/*
 * Runs a queue of timed events that keeps itself going: a GenerateRider event schedules its
 * successor and the new rider's first MoveRider, and each move schedules the next until the trip
 * ends. Events name riders by their slot in the global simAgents table, which is changed under
 * sceneLock because the map reads it too. Node parameters must be prepared before generators are
 * scheduled, and use counts reset before the first event. All draws come from one generator, so
 * adding or reordering a draw changes the later course of a run with the same seed.
 */
#include "terrakit/analysis/agent_simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/win/sync.h"

#include "terrakit/core/control_messages.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"

namespace terrakit {

SimAnimation simAnimation;

namespace {

constexpr double kBudgetScale = 11500;
constexpr double kMeanBudget = 10500;
constexpr double kBudgetSpread = 1000;
constexpr double kSmallestBudget = 500;
constexpr double kMeanSpeed = 4;
constexpr double kSpeedSpread = 0.75;
constexpr double kSlowestSpeed = 1;
constexpr double kStopSeconds = 120;
// A slower rider that meets another waits this many of its steps more.
constexpr double kSlowerRiderSteps = 4;
// Use is credited to the trail this far either side of a meeting.
constexpr double kUseReachMetres = 40;
constexpr double kEastLimit = 1.570796325;
constexpr unsigned kFrameSleepMs = 20;
constexpr unsigned kPauseSleepMs = 1000;
// Marks nodes the search has not reached; nextClosestNode never returns a node at this distance,
// which ends the search.
constexpr double kUnreached = std::numeric_limits<double>::max();

// Clears simRunning under sceneLock, then frees the riders, also when the run throws: the map
// stops drawing riders before their table goes.
class SimRunEnd {
public:
    SimRunEnd() = default;
    SimRunEnd(const SimRunEnd&) = delete;
    SimRunEnd& operator=(const SimRunEnd&) = delete;
    ~SimRunEnd()
    {
        EngineGuard guard(sceneLock);
        jobFlags.simRunning = false;
        simAgents.agents.clear();
        // clear() alone keeps the memory of the 10000 records.
        simAgents.agents.shrink_to_fit();
        simAgents.simNumAgents = 0;
    }
};

// The index after `from` in the rider's direction, on over deleted points while within the edge.
int nextPointIndex(const PointList& edge, int from, int direction)
{
    const int last = static_cast<int>(edge.points.size()) - 1;
    int next = from + direction;
    // The end points are never skipped, even when deleted, because they stand for the nodes. From
    // an end point outwards the result lies outside the edge, -1 or last + 1, so callers must
    // check or clamp it.
    while (next > 0 && next < last && edge.points[static_cast<size_t>(next)].isDeleted())
        next += direction;
    return next;
}

} // namespace

AgentSimulation::AgentSimulation(const NodeTable& nodes, uint32_t seed) : nodes_(nodes), random_(seed)
{
    // nodes_ is a reference and the keys are raw node pointers, so the caller's table must outlive
    // this object and stay unchanged. params_ has the same order as nodes_, and one index serves
    // both.
    for (size_t i = 0; i < nodes_.size(); ++i)
        indexOf_.emplace(nodes_[i].get(), static_cast<int>(i));
    params_ = initNodeParams(nodes_.size());
}

int AgentSimulation::nodeIndex(const GraphNode* node) const
{
    auto it = indexOf_.find(node);
    return it == indexOf_.end() ? -1 : it->second;
}

void AgentSimulation::prepareNodeParams(const std::string& paramFileName)
{
    readNodeParams(params_, nodes_, paramFileName, random_);
    // Must follow the reading of the weights, as chooseSlot scales its draw by these sums.
    computeRowSums(params_, nodes_);
}

void AgentSimulation::scheduleEvent(double time, SimEventType type, int32_t agent, int32_t node)
{
    events_.schedule(SimEvent{time, type, agent, node});
}

bool AgentSimulation::scheduleGenerators()
{
    bool any = false;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const SimNodeParams& p = params_[i];
        // A generator without a slot has no edge to put its riders on.
        if (!p.generator || !(p.mean > 0) || nodes_[i]->degree <= 0)
            continue;
        scheduleEvent(
            p.mean + p.deviation * random_.gaussianRandom(), SimEventType::GenerateRider, 0, static_cast<int32_t>(i));
        any = true;
    }
    return any;
}

void AgentSimulation::resetUseCounts()
{
    EngineGuard guard(sceneLock);
    for (const auto& node : nodes_)
        for (int s = 0; s < node->degree; ++s) {
            // An edge hangs on the nodes at both its ends; taking it only where the slot is owned
            // handles it once.
            PointList& edge = *node->edges[static_cast<size_t>(s)];
            if (!node->owned[static_cast<size_t>(s)])
                continue;
            computeTrackLength(edge);
            for (TrackPoint& p : edge.points)
                p.ele = 0;
        }
    // The range starts one wide, so its limits differ before any use is counted; countUse only
    // widens it.
    shadeRange.rangeMinElevation = 0;
    shadeRange.rangeMaxElevation = 1;
    if (showUseCounts_)
        showUseCounts_();
    jobFlags.simEncounters = 0;
    jobFlags.simFinished = 0;
    jobFlags.simFinishedAlone = 0;
    jobFlags.simTotalTripTime = 0;
    jobFlags.simTime = 0;
    framePending_ = false;
}

void AgentSimulation::enterEdge(SimAgent& agent, int node, int slot)
{
    const GraphNode& from = *nodes_[static_cast<size_t>(node)];
    const auto s = static_cast<size_t>(slot);
    // The owning node sits at the edge's first point, the other at its last. Entering a 12-point
    // edge from the side that does not own it starts at index 11 with direction -1.
    const bool owned = from.owned[s] != 0;
    agent.position = from.position;
    agent.edge = from.edges[s].get();
    agent.toNode = from.neighbors[s];
    agent.entrySlot = edgeSlot(*agent.toNode, agent.edge);
    agent.pointIndex = owned ? 0 : static_cast<int32_t>(agent.edge->points.size()) - 1;
    agent.direction = owned ? 1 : -1;
    const double angle = edgeAngle(*agent.edge, owned);
    agent.heading = angle > -kEastLimit && angle < kEastLimit ? 0 : 1;
}

double AgentSimulation::stepTime(const SimAgent& agent) const
{
    const PointList& edge = *agent.edge;
    const int last = static_cast<int>(edge.points.size()) - 1;
    // std::clamp needs an upper bound not below the lower one, hence max(last, 0) for an empty
    // edge. At an outward end both indices clamp to the same point and the step takes 0 seconds;
    // otherwise 20 metres at 4 metres per second take 5.
    const int next = std::clamp(nextPointIndex(edge, agent.pointIndex, agent.direction), 0, std::max(last, 0));
    const int here = std::clamp(agent.pointIndex, 0, std::max(last, 0));
    if (edge.points.empty())
        return 0;
    return pointDistance(edge.points[static_cast<size_t>(here)], edge.points[static_cast<size_t>(next)]) / agent.speed;
}

void AgentSimulation::finishTrip(double time, SimAgent& agent)
{
    ++jobFlags.simFinished;
    // Frees the slot for generateRider to use again.
    agent.active = 0;
    if (agent.alone)
        ++jobFlags.simFinishedAlone;
    jobFlags.simTotalTripTime += time - agent.startTime;
}

int AgentSimulation::nextClosestNode()
{
    int best = -1;
    double bestDistance = kUnreached;
    for (size_t i = 0; i < params_.size(); ++i)
        if (!params_[i].visited && params_[i].distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = params_[i].distance;
        }
    return best;
}

// Dijkstra's search from home rather than from node, so that previous at node is the next node
// homewards. With edges A-B 100, B-C 50 and A-C 200, a rider at C with home A gets the slot to B,
// 150 against 200. The distance, visited and previous fields of params_ are scratch space,
// overwritten by each call. Slot 0 is returned when node is home itself or cannot be reached.
int AgentSimulation::shortestPathEdge(int home, int node)
{
    for (SimNodeParams& p : params_) {
        p.distance = kUnreached;
        p.visited = 0;
        p.previous = -1;
    }
    params_[static_cast<size_t>(home)].distance = 0;
    for (int n = nextClosestNode(); n >= 0; n = nextClosestNode()) {
        SimNodeParams& here = params_[static_cast<size_t>(n)];
        here.visited = 1;
        const GraphNode& g = *nodes_[static_cast<size_t>(n)];
        for (int s = 0; s < g.degree; ++s) {
            const int m = nodeIndex(g.neighbors[static_cast<size_t>(s)]);
            if (m < 0)
                continue;
            const double d = here.distance + g.edges[static_cast<size_t>(s)]->length;
            SimNodeParams& there = params_[static_cast<size_t>(m)];
            if (d < there.distance) {
                there.distance = d;
                there.previous = n;
            }
        }
    }
    const int previous = params_[static_cast<size_t>(node)].previous;
    const GraphNode& g = *nodes_[static_cast<size_t>(node)];
    int best = 0;
    double bestLength = kUnreached;
    for (int s = 0; s < g.degree; ++s) {
        // Several edges may join the same two nodes; the shortest is the one the search used.
        if (previous < 0 || nodeIndex(g.neighbors[static_cast<size_t>(s)]) != previous)
            continue;
        const double length = g.edges[static_cast<size_t>(s)]->length;
        if (length < bestLength) {
            best = s;
            bestLength = length;
        }
    }
    return best;
}

int AgentSimulation::chooseSlot(const SimAgent& agent, int node)
{
    const GraphNode& g = *nodes_[static_cast<size_t>(node)];
    // A spent budget overrides the weights at every node from here on.
    if (agent.budget <= 0)
        return shortestPathEdge(agent.home, node);
    if (g.degree == 1)
        return 0;
    const int slots = weightedSlots(g);
    // Without a weight row for the entry slot, all slots are equally likely; min keeps the index
    // in range should the product reach slots.
    if (agent.entrySlot < 0 || agent.entrySlot >= kMaxSimSlots)
        return std::min(static_cast<int>(random_.unit() * slots), slots - 1);
    const SimNodeParams& p = params_[static_cast<size_t>(node)];
    const auto& row = p.weights[static_cast<size_t>(agent.entrySlot)];
    // Weights 1, 3, 0 sum to 4; a draw of 2.5 passes slot 0 at sum 1 and takes slot 1 at sum 4.
    const double x = random_.unit() * p.rowSums[static_cast<size_t>(agent.entrySlot)];
    double sum = 0;
    for (int s = 0; s < slots; ++s) {
        const double w = row[static_cast<size_t>(s)];
        sum += w;
        // A slot of weight 0 is never taken, also when the draw is 0.
        if (w > 0 && sum >= x)
            return s;
    }
    // Reached when no slot of positive weight brings the sum up to x, as in a row of zeros.
    return slots - 1;
}

void AgentSimulation::countUse(TrackPoint& point)
{
    point.ele += 1;
    shadeRange.rangeMinElevation = std::min(shadeRange.rangeMinElevation, point.ele);
    shadeRange.rangeMaxElevation = std::max(shadeRange.rangeMaxElevation, point.ele);
}

void AgentSimulation::creditUse(PointList& edge, int index)
{
    auto& points = edge.points;
    const int count = static_cast<int>(points.size());
    if (index < 0 || index >= count)
        return;
    countUse(points[static_cast<size_t>(index)]);
    double walked = 0;
    // The distance is tested before a point is counted, so the point that crosses the limit still
    // counts: with points 15 metres apart, three are credited on each side.
    for (int q = index + 1; q < count && walked < kUseReachMetres; ++q) {
        countUse(points[static_cast<size_t>(q)]);
        walked += pointDistance(points[static_cast<size_t>(q - 1)], points[static_cast<size_t>(q)]);
    }
    walked = 0;
    for (int q = index - 1; q >= 0 && walked < kUseReachMetres; --q) {
        countUse(points[static_cast<size_t>(q)]);
        walked += pointDistance(points[static_cast<size_t>(q + 1)], points[static_cast<size_t>(q)]);
    }
}

void AgentSimulation::generateRider(double now, int node)
{
    const SimNodeParams& p = params_[static_cast<size_t>(node)];
    // Scheduled before anything else, so a full table loses this rider but not the generator's
    // later ones.
    scheduleEvent(now + p.mean + p.deviation * random_.gaussianRandom(), SimEventType::GenerateRider, 0, node);
    SimAgent rider;
    const double g = std::fabs(kBudgetSpread * random_.gaussianRandom() + kMeanBudget);
    rider.budgetFraction = g / kBudgetScale;
    rider.budget = std::max(g, kSmallestBudget);
    rider.startTime = now;
    rider.state = kAgentRiding;
    rider.alone = 1;
    rider.active = 1;
    rider.speed = std::max(std::fabs(kSpeedSpread * random_.gaussianRandom() + kMeanSpeed), kSlowestSpeed);
    rider.home = node;
    // Slot 0 exists, because scheduleGenerators starts only nodes with a degree above 0.
    enterEdge(rider, node, 0);

    auto& table = simAgents;
    int32_t slot = 0;
    // The lowest free slot is reused, and simNumAgents grows only when all below it are taken.
    while (slot < table.simNumAgents && table.agents[static_cast<size_t>(slot)].active)
        ++slot;
    if (slot == table.simNumAgents) {
        // Every slot holds a rider: this one is not made.
        if (table.simNumAgents >= static_cast<int32_t>(table.agents.size()))
            return;
        ++table.simNumAgents;
    }
    table.agents[static_cast<size_t>(slot)] = rider;
    scheduleEvent(now + stepTime(rider), SimEventType::MoveRider, slot, 0);
}

// Checks rider k against each active rider on the same edge and point, whatever their directions.
// next, the time of k's next move, is put off once for each faster rider met: with dt 5 seconds,
// one such meeting adds 20.
void AgentSimulation::meetRiders(double now, int k, double& next, double dt)
{
    auto& table = simAgents;
    SimAgent& a = table.agents[static_cast<size_t>(k)];
    for (int32_t j = 0; j < table.simNumAgents; ++j) {
        SimAgent& b = table.agents[static_cast<size_t>(j)];
        if (j == k || !b.active || b.edge != a.edge || b.pointIndex != a.pointIndex)
            continue;
        ++jobFlags.simEncounters;
        // The event carries the state to restore in its node field. A rider already stopped gets
        // no second event, which would otherwise restore kAgentStopped.
        if (a.state != kAgentStopped)
            scheduleEvent(now + kStopSeconds, SimEventType::EndStop, k, a.state);
        if (b.state != kAgentStopped)
            scheduleEvent(now + kStopSeconds, SimEventType::EndStop, j, b.state);
        a.state = kAgentStopped;
        b.state = kAgentStopped;
        a.alone = 0;
        b.alone = 0;
        creditUse(*a.edge, a.pointIndex);
        if (a.speed < b.speed)
            next += kSlowerRiderSteps * dt;
    }
}

void AgentSimulation::moveRider(double now, int k)
{
    SimAgent& a = simAgents.agents[static_cast<size_t>(k)];
    if (!a.active)
        return;
    const int last = static_cast<int>(a.edge->points.size()) - 1;
    a.pointIndex = nextPointIndex(*a.edge, a.pointIndex, a.direction);
    // Index 0 and last count as arrival at a node, as does anything beyond them.
    if (a.pointIndex > 0 && a.pointIndex < last) {
        a.position = a.edge->points[static_cast<size_t>(a.pointIndex)];
    } else {
        const int node = nodeIndex(a.toNode);
        // Returning without a new MoveRider event ends the rider's chain.
        if (node < 0 || params_[static_cast<size_t>(node)].generator) {
            finishTrip(now, a);
            return;
        }
        // chooseSlot is evaluated first and reads the entrySlot of the edge just ridden, before
        // enterEdge overwrites it.
        enterEdge(a, node, chooseSlot(a, node));
    }
    const double dt = stepTime(a);
    double next = now + dt;
    a.budget -= dt;
    a.budgetFraction = a.budget / kBudgetScale;
    // Held at 0, the budget turns negative again on any later step that takes time, so a rider
    // whose stop has ended goes back to kAgentRidingHome.
    if (a.budget < 0) {
        a.budget = 0;
        if (a.state != kAgentStopped)
            a.state = kAgentRidingHome;
    }
    // Comes before the scheduling because it may put next off.
    meetRiders(now, k, next, dt);
    scheduleEvent(next, SimEventType::MoveRider, k, 0);
}

void AgentSimulation::scheduleFrame(double time)
{
    scheduleEvent(time + simAnimation.simSpeed.load(), SimEventType::Frame, 0, 0);
}

double AgentSimulation::processNextEvent()
{
    // The list must not be empty; the run loop checks this first.
    const SimEvent event = events_.takeFirst();
    const double now = event.time;
    // Frames are handled before the lock below is taken, so the map can use sceneLock during the
    // sleep.
    if (event.type == SimEventType::Frame) {
        if (showUseCounts_) {
            EngineGuard guard(sceneLock);
            showUseCounts_();
        }
        postToControl(WM_REDRAW, 0, 0);
        win::Sleep(kFrameSleepMs);
        if (simAnimation.simDoPaint)
            scheduleFrame(now);
        else
            framePending_ = false;
        return now;
    }
    EngineGuard guard(sceneLock);
    switch (event.type) {
    case SimEventType::GenerateRider: generateRider(now, event.node); break;
    case SimEventType::MoveRider: moveRider(now, event.agent); break;
    case SimEventType::EndStop:
        simAgents.agents[static_cast<size_t>(event.agent)].state = static_cast<int16_t>(event.node);
        break;
    default: break;
    }
    return now;
}

void runAgentSimulation(const std::string& trailPath, const NodeTable& nodes, const SimRunSettings& settings)
{
    // Declared before sim, so it is destroyed after it, on every way out.
    SimRunEnd end;
    {
        EngineGuard guard(sceneLock);
        simAgents.agents.assign(kMaxSimAgents, SimAgent{});
        simAgents.simNumAgents = 0;
    }
    AgentSimulation sim(nodes, settings.seed);
    sim.setUseCountsShown(settings.showUseCounts);
    sim.prepareNodeParams(nodeParamFileName(trailPath));
    if (!sim.scheduleGenerators()) {
        jobFlags.simTime = -1;
        return;
    }
    sim.resetUseCounts();
    double simTime = 0;
    if (!(settings.simTotalTime > 0))
        return;
    while (simTime < settings.simTotalTime && !sim.events().empty()) {
        // Tested before the pause, so a paused run can still be stopped, after at most about one
        // sleep.
        if (jobFlags.simStop)
            break;
        if (jobFlags.simPaused) {
            win::Sleep(kPauseSleepMs);
            continue;
        }
        simTime = sim.processNextEvent();
        jobFlags.simTime = simTime;
        // Keeps a single chain of frame events: each frame schedules the next, and this only
        // starts the chain.
        if (simAnimation.simDoPaint && !sim.framePending()) {
            sim.scheduleFrame(simTime);
            sim.setFramePending(true);
        }
    }
}

} // namespace terrakit
