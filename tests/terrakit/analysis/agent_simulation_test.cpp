/*
 * Tests the rider simulation from the order of its events, through single steps on a small line
 * network, up to whole seeded runs. A typical step test writes a parameter text, places riders by
 * hand, schedules an event and then looks at the riders, the counters and the events left in the
 * list. Time moves only when a test has the next event processed, so what one step does can be
 * seen alone. The riders, job flags, animation settings and shade range are globals, which is why
 * the fixture sets flags and settings before and after each of its tests.
 */
#include "terrakit/analysis/agent_simulation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"

#include "tests/terrakit/analysis/simulation_fixture.h"

namespace terrakit {
namespace {

using testing::HandGraph;
using testing::RiderTable;
using testing::writeText;

// Compares addresses, so the node has to come from this same table; a node of another network
// gives -1.
int simTestNodeIndex(const NodeTable& nodes, const GraphNode* node)
{
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].get() == node)
            return static_cast<int>(i);
    return -1;
}

// Counts of the seeded run below, pinned: the generator is the engine's own, so they hold on
// every platform.
constexpr int32_t kSeededEncounters = 2, kSeededFinished = 127, kSeededAlone = 123;

TEST(SimEventList, EventsComeInTimeOrderAndEqualTimesNewestFirst)
{
    SimEventList list;
    list.schedule({5, SimEventType::MoveRider, 1, 0});
    list.schedule({3, SimEventType::MoveRider, 2, 0});
    list.schedule({5, SimEventType::MoveRider, 3, 0});
    list.schedule({5, SimEventType::EndStop, 4, 1});
    // NaN compares false with every time, so it could not be put in order; the list must refuse it
    // and keep its size at four.
    list.schedule({std::numeric_limits<double>::quiet_NaN(), SimEventType::MoveRider, 5, 0});
    ASSERT_EQ(list.size(), 4u) << "an event without a time has no place";
    std::vector<int> order;
    while (!list.empty())
        order.push_back(list.takeFirst().agent);
    // Agent 2 is due at 3; the three events at 5 follow in reverse order of scheduling: 4, then 3,
    // then 1.
    EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 1}));
}

// A run's flags and animation as each test found them, and no riders left behind.
class SimulationSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        simAnimation.simDoPaint = false;
        jobFlags.simStop = false;
        jobFlags.simPaused = false;
    }
    void TearDown() override
    {
        simAnimation.simDoPaint = true;
        simAnimation.simSpeed = 50;
        jobFlags.simStop = false;
        jobFlags.simRunning = false;
        // The lock is held until the end of the function, as the shade range is part of the scene
        // that sceneLock guards.
        EngineGuard guard(sceneLock);
        shadeRange = {};
    }
    const NodeTable& nodes() const { return line.graph.nodes; }
    PointList& edge01() { return *line.node(0).edges[0]; }
    // A simulation of the line network with the parameter file's text.
    std::unique_ptr<AgentSimulation> simulation(const std::string& paramText, uint32_t seed = 3)
    {
        const std::string file = dir.file("line.txt");
        writeText(file, paramText);
        auto sim = std::make_unique<AgentSimulation>(nodes(), seed);
        sim->prepareNodeParams(file);
        // The network outlives the simulation and its points hold the use counts as their
        // elevations, so without this a second case in one test would count on from the first.
        sim->resetUseCounts();
        return sim;
    }
    static SimAgent& rider(int k) { return simAgents.agents[static_cast<size_t>(k)]; }
    // A rider on edge 0-1 at the given point, riding towards node 1 (+1) or node 0 (-1).
    void placeOnEdge01(int k, int pointIndex, int direction, double speed, int16_t state, double budget)
    {
        SimAgent& a = rider(k);
        a.active = 1;
        a.alone = 1;
        a.edge = &edge01();
        a.toNode = direction > 0 ? &line.node(1) : &line.node(0);
        // The slot is looked up at the node ahead, by the edge the rider is on, so both the edge
        // and the target must be set before it.
        a.entrySlot = edgeSlot(*a.toNode, a.edge);
        a.pointIndex = pointIndex;
        a.position = edge01().points[static_cast<size_t>(pointIndex)];
        a.direction = static_cast<int16_t>(direction);
        a.speed = speed;
        a.state = state;
        a.budget = budget;
        a.home = 0;
        // The count has to reach past the highest slot in use; the maximum keeps it when a lower
        // slot is filled later.
        simAgents.simNumAgents = std::max(simAgents.simNumAgents, k + 1);
    }

    HandGraph line = testing::lineNetwork();
    testing_support::TempDir dir;
    RiderTable table;
};

// Node 0 sends a rider every 1000 s; at node 1 riders go on and never turn back.
constexpr const char* kOneWayFromNode0 = "node 0 gen 1 mean 1000 dev 0\nnode 1 ent 0 2 1 0 0 ent 2 0 1 2 0\n";

TEST_F(SimulationSteps, ARiderTurnsBackAtADeadEndAndEndsItsTripAtItsGenerator)
{
    auto sim = simulation(kOneWayFromNode0);
    ASSERT_TRUE(sim->scheduleGenerators());
    std::vector<int> towards;
    double started = -1;
    // Runs until the first trip ends. The check on the event list stops the test if the simulation
    // runs dry before that.
    while (jobFlags.simFinished == 0) {
        ASSERT_FALSE(sim->events().empty());
        sim->processNextEvent();
        const SimAgent& a = rider(0);
        // The start time is taken at the first sight of the active rider, as its slot is given up
        // when the trip ends.
        if (started < 0 && a.active)
            started = a.startTime;
        const int node = sim->nodeIndex(a.toNode);
        // Only a change of target is noted, so the many steps along one edge leave a single entry,
        // and the turn at node 2 shows as a second 1.
        if (a.active && (towards.empty() || towards.back() != node))
            towards.push_back(node);
    }
    EXPECT_EQ(towards, (std::vector<int>{1, 2, 1, 0}));
    EXPECT_EQ(started, 1000) << "a deviation of 0 gives the mean";
    EXPECT_FALSE(rider(0).active);
    EXPECT_EQ(jobFlags.simFinishedAlone.load(), 1);
    // Out to node 2 and back covers both edges twice; the second edge is found through the slot
    // that node 2 has at node 1.
    const double path =
        2 * (edge01().length + line.node(1).edges[static_cast<size_t>(neighborSlot(nodes(), 1, 2, 0))]->length);
    EXPECT_NEAR(jobFlags.simTotalTripTime.load(), path / rider(0).speed, 1e-6);
}

struct MeetingCase {
    const char* name;
    double moverSpeed, otherSpeed;
    double stepsUntilNextMove; // in step times of the mover
};

TEST_F(SimulationSteps, RidersMeetingAtOnePointStopTogetherAndCreditTheTrail)
{
    const MeetingCase cases[] = {
        {"the slower rider moves", 2, 5, 5},
        {"the faster rider moves", 5, 2, 1},
    };
    for (const MeetingCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = simulation("");
        jobFlags.simEncounters = 0;
        // Rider 0 steps from point 3 onto point 4, where rider 1 stands facing it. Their states
        // differ so that the test can tell whether each gets its own back after the stop.
        placeOnEdge01(0, 3, +1, c.moverSpeed, kAgentRiding, 5000);
        placeOnEdge01(1, 4, -1, c.otherSpeed, kAgentRidingHome, 5000);
        // Only rider 0 has a move scheduled, so the meeting comes from its step alone.
        sim->scheduleEvent(100, SimEventType::MoveRider, 0, 0);
        EXPECT_EQ(sim->processNextEvent(), 100);
        EXPECT_EQ(jobFlags.simEncounters.load(), 1);
        EXPECT_EQ(rider(0).state, kAgentStopped);
        EXPECT_EQ(rider(1).state, kAgentStopped);
        EXPECT_FALSE(rider(0).alone);
        EXPECT_FALSE(rider(1).alone);
        // Use reaches 40 m either side of point 4 on points 10 m apart.
        const auto& points = edge01().points;
        for (size_t p = 0; p < points.size(); ++p)
            EXPECT_EQ(points[p].ele, p <= 8 ? 1 : 0) << p;
        EXPECT_EQ(shadeRange.rangeMaxElevation, 1);

        // With points 10 m apart, speed 2 takes 5 s a step, so five steps put the next move at
        // 125; speed 5 takes 2 s, so one step puts it at 102. Both come before the stops end at
        // 220.
        const double dt = pointDistance(points[4], points[5]) / c.moverSpeed;
        // The move is taken out without being processed, which leaves just the two stop ends in
        // the list for the checks below.
        SimEvent next = sim->events().takeFirst();
        EXPECT_EQ(next.type, SimEventType::MoveRider);
        EXPECT_NEAR(next.time, 100 + c.stepsUntilNextMove * dt, 1e-9);
        // Both stops end 120 s on, the later-scheduled first; each rider gets its state back.
        sim->processNextEvent();
        EXPECT_EQ(rider(1).state, kAgentRidingHome);
        EXPECT_EQ(rider(0).state, kAgentStopped);
        EXPECT_EQ(sim->processNextEvent(), 220);
        EXPECT_EQ(rider(0).state, kAgentRiding);
        EXPECT_TRUE(sim->events().empty());
    }
}

struct NodeChoiceCase {
    const char* name;
    const char* params;
    double budget;
    int expectedToward; // node index
    int16_t expectedState;
};

TEST_F(SimulationSteps, ArrivingAtAJunctionTheRiderChoosesByWeightOrHeadsHome)
{
    // Node 1's last slot: a draw that no slot reaches takes it.
    const GraphNode& junction = line.node(1);
    // The last slot depends on the order in which the network was built, so the expected node is
    // looked up instead of written down.
    const int lastOfNode1 = simTestNodeIndex(nodes(), junction.neighbors[static_cast<size_t>(junction.degree - 1)]);
    const NodeChoiceCase cases[] = {
        {"with budget left the weights send it on", kOneWayFromNode0, 3000, 2, kAgentRiding},
        {"with its budget spent it takes the shortest way home", kOneWayFromNode0, 0, 0, kAgentRidingHome},
        {"a row of zero weights falls back to the last slot", "node 1 ent 0 2 0 0 0", 3000, lastOfNode1, kAgentRiding},
    };
    for (const NodeChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = simulation(c.params);
        // Point 9 is the last one before node 1, so a single event brings the rider to the
        // junction and makes it choose.
        placeOnEdge01(0, 9, +1, 4, kAgentRiding, c.budget);
        sim->scheduleEvent(0, SimEventType::MoveRider, 0, 0);
        sim->processNextEvent();
        EXPECT_EQ(sim->nodeIndex(rider(0).toNode), c.expectedToward);
        EXPECT_EQ(rider(0).state, c.expectedState);
        EXPECT_EQ(rider(0).position.easting, line.node(1).position.easting) << "it stands on node 1";
    }
}

TEST_F(SimulationSteps, WithAnimationOffNoFrameFollowsThePendingOne)
{
    auto sim = simulation("");
    simAnimation.simSpeed = 30;
    // A frame at 10 with a speed of 30 puts the next one at 40. With painting off, the pending
    // mark must be cleared as well, or it would claim a frame that is not in the list.
    for (bool paint : {true, false}) {
        SCOPED_TRACE(paint);
        simAnimation.simDoPaint = paint;
        sim->setFramePending(true);
        sim->scheduleEvent(10, SimEventType::Frame, 0, 0);
        EXPECT_EQ(sim->processNextEvent(), 10);
        EXPECT_EQ(sim->framePending(), paint);
        ASSERT_EQ(sim->events().size(), paint ? 1u : 0u);
        if (paint) {
            // Taking the frame out also empties the list for the second pass, which expects to
            // find nothing in it.
            EXPECT_EQ(sim->events().takeFirst().time, 40);
        }
    }
}

TEST_F(SimulationSteps, AFullRiderTableMakesNoRiderButTheGeneratorGoesOn)
{
    auto sim = simulation("node 0 gen 1 mean 1000 dev 0");
    // The slots are only marked active; no rider has a move scheduled, so the generator's event is
    // the only one in the list.
    for (int k = 0; k < kMaxSimAgents; ++k)
        rider(k).active = 1;
    simAgents.simNumAgents = kMaxSimAgents;
    sim->scheduleEvent(50, SimEventType::GenerateRider, 0, 0);
    sim->processNextEvent();
    EXPECT_EQ(simAgents.simNumAgents, kMaxSimAgents);
    ASSERT_EQ(sim->events().size(), 1u);
    SimEvent next = sim->events().takeFirst();
    EXPECT_EQ(next.type, SimEventType::GenerateRider);
    // The generator sets its next time from its own event, 50 + 1000, whether or not a rider was
    // made.
    EXPECT_EQ(next.time, 1050);

    rider(17).active = 0;
    sim->scheduleEvent(60, SimEventType::GenerateRider, 0, 0);
    sim->processNextEvent();
    EXPECT_TRUE(rider(17).active) << "the first free slot";
    // A slot in the middle is used again, so the count of slots in use does not grow.
    EXPECT_EQ(simAgents.simNumAgents, kMaxSimAgents);
}

TEST_F(SimulationSteps, ARiderArrivingBySlotBeyondTheWeightsTableChoosesAmongTheFirstFifty)
{
    constexpr int kLeaves = 55;
    HandGraph star = testing::starNetwork(kLeaves);
    const NodeTable& nodes = star.graph.nodes;
    // Each of the 55 edges at the centre is tried as the way in, and whichever it is, the edge
    // chosen next must have a slot below kMaxSimSlots.
    for (int arrival = 0; arrival < kLeaves; ++arrival) {
        SCOPED_TRACE(arrival);
        const GraphNode& centre = *nodes[0];
        const int leaf = simTestNodeIndex(nodes, centre.neighbors[static_cast<size_t>(arrival)]);
        // The seed changes with the arrival slot, so the draws are not the same one repeated 55
        // times.
        AgentSimulation sim(nodes, static_cast<uint32_t>(arrival + 1));
        // This file is never written, so the default parameters apply.
        sim.prepareNodeParams(dir.file("none.txt"));
        SimAgent& a = rider(0);
        // Slot 0 still holds the rider of the round before, on an edge chosen then, so it is
        // cleared first.
        a = SimAgent{};
        a.active = 1;
        a.speed = 4;
        a.budget = 3000;
        a.state = kAgentRiding;
        simAgents.simNumAgents = 1;
        // A leaf has a single edge, so its slot 0 leads to the centre.
        sim.enterEdge(a, leaf, 0);
        ASSERT_EQ(a.entrySlot, arrival);
        // From the leaf's end of its edge the next step reaches the centre.
        sim.scheduleEvent(0, SimEventType::MoveRider, 0, 0);
        sim.processNextEvent();
        EXPECT_LT(edgeSlot(centre, a.edge), kMaxSimSlots);
    }
}

TEST_F(SimulationSteps, ARunWithoutGeneratorsReportsMinusOneAndLeavesNoRiders)
{
    // The second text turns the generator on without giving it a mean, and that too must count as
    // having no generator.
    for (const char* params : {"node 0 gen 0", "node 0 gen 1"}) {
        SCOPED_TRACE(params);
        const std::string trail = dir.file("quiet.gpx");
        // The parameters are found by the trail's name with .txt in place of .gpx, so the two
        // names must match.
        writeText(dir.file("quiet.txt"), params);
        // Set beforehand so that the check below proves that the run itself clears the flag, even
        // when it has nothing to do.
        jobFlags.simRunning = true;
        runAgentSimulation(trail, nodes(), SimRunSettings{1e6, 1});
        EXPECT_EQ(jobFlags.simTime.load(), -1);
        EXPECT_FALSE(jobFlags.simRunning.load());
        EngineGuard guard(sceneLock);
        EXPECT_TRUE(simAgents.agents.empty());
    }
}

// The counts of a seeded run over the line network with the default parameters: both dead ends
// send riders every 3000 +- 1200 s, node 1 chooses at random.
struct SeededCounts {
    int32_t encounters, finished, alone;
    bool operator==(const SeededCounts&) const = default;
};

// The run goes on until the simulated time reaches 200000 s, with 11 as its seed. It has finished
// when the call returns, so the counters read afterwards are final.
SeededCounts seededRun(const NodeTable& nodes, const std::string& trail)
{
    runAgentSimulation(trail, nodes, SimRunSettings{200000, 11});
    return {jobFlags.simEncounters.load(), jobFlags.simFinished.load(), jobFlags.simFinishedAlone.load()};
}

TEST_F(SimulationSteps, ASeededRunGivesTheSameCountsEveryTime)
{
    const std::string trail = dir.file("line.gpx"); // no line.txt: the defaults
    const SeededCounts first = seededRun(nodes(), trail);
    EXPECT_GE(jobFlags.simTime.load(), 200000);
    EXPECT_EQ(first, (SeededCounts{kSeededEncounters, kSeededFinished, kSeededAlone}));
    // Use is kept in the points' elevations, so the highest over all edges must equal the top of
    // the range used for shading. An edge met from both of its ends does no harm to a maximum.
    double mostUse = 0;
    for (const auto& node : nodes())
        for (size_t s = 0; s < static_cast<size_t>(node->degree); ++s)
            for (const TrackPoint& p : node->edges[s]->points)
                mostUse = std::max(mostUse, p.ele);
    EXPECT_EQ(mostUse, shadeRange.rangeMaxElevation);
    EXPECT_GE(mostUse, 1);
    // The use counts, counters and riders of the first run are still there when this one begins,
    // so equal results show that a run clears what it depends on.
    EXPECT_EQ(seededRun(nodes(), trail), first) << "a second run starts again with no riders";
    EXPECT_FALSE(jobFlags.simRunning.load());
}

} // namespace
} // namespace terrakit
