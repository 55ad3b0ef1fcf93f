// The simulation methods driven through the dispatch interface as the host drives them: the run
// goes on the agent thread, the host polls its counts, and the map paints its riders meanwhile.
#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "terrakit/analysis/agent_simulation.h"
#include "terrakit/analysis/trail_graph_file.h"
#include "terrakit/control/worker_threads.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/view/master.h"

#include "tests/support/control_host.h"
#include "tests/support/map_engine_fixture.h"
#include "tests/terrakit/analysis/network_fixture.h"

using namespace terrakit;
using com::Variant;

namespace {

constexpr com::DISPID kSimAddTrackId = 87;
constexpr com::DISPID kSimSetMapPosId = 10;
constexpr com::DISPID kSetSimAnimationId = 39;
constexpr com::DISPID kStartSimulationId = 40;
constexpr com::DISPID kGetSimStatusId = 41;
constexpr int16_t kSimCmdStart = 0, kSimCmdStop = 2;

struct SimStatusAnswer {
    double simTime = 0;
    int32_t encounters = 0, trips = 0, alone = 0;
    double tripTime = 0;
};

// A host driving the simulation: the line network 0-1-2 (100 m edges, a point every 10 m) as a
// trail graph file with a node parameter file beside it.
class SimulationHost {
public:
    explicit SimulationHost(shelltest::ControlHost& host) : host_(host) { }

    std::string writeNetwork(const std::string& folder, const std::string& params)
    {
        terrakit::testing::HandGraph line({{0, 0}, {100, 0}, {200, 0}});
        auto via = [](double from) {
            std::vector<std::pair<double, double>> points;
            for (int k = 1; k < 10; ++k)
                points.push_back({from + 10 * k, 0});
            return points;
        };
        line.link(0, 1, via(0));
        line.link(1, 2, via(100));
        const std::string path = folder + "/line.tgf";
        EXPECT_EQ(writeGraph_TGF(line.graph.nodes, 0xFFFF00, path), 0);
        std::ofstream(folder + "/line.txt") << params;
        return path;
    }
    void load(const std::string& path)
    {
        shelltest::Bstr name(path);
        com::ScopedVariant result;
        ASSERT_EQ(
            host_.call(kSimAddTrackId, {name.arg(), Variant::fromI2(0), Variant::fromI2(0)}, result.get()), com::S_OK);
        ASSERT_EQ(result->i2, 0);
    }
    void animate(int32_t doPaint, int32_t speed)
    {
        ASSERT_EQ(host_.call(kSetSimAnimationId, {Variant::fromI4(doPaint), Variant::fromI4(speed)}), com::S_OK);
    }
    int16_t start(int16_t cmd, int32_t totalTime)
    {
        com::ScopedVariant result;
        EXPECT_EQ(host_.call(kStartSimulationId, {Variant::fromI2(cmd), Variant::fromI4(totalTime)}, result.get()),
            com::S_OK);
        return result->i2;
    }
    SimStatusAnswer status()
    {
        SimStatusAnswer s;
        Variant args[5] = {Variant::refTo(&s.simTime), Variant::refTo(&s.encounters), Variant::refTo(&s.trips),
            Variant::refTo(&s.alone), Variant::refTo(&s.tripTime)};
        com::ScopedVariant result;
        EXPECT_EQ(host_.control->invoke(kGetSimStatusId, args, 5, result.get(), nullptr, nullptr), com::S_OK);
        return s;
    }
    // Handles the control's messages until the condition holds, or gives up after two minutes (a
    // stuck run, not a slow one).
    template <typename Done>
    bool pumpUntil(Done&& done)
    {
        for (int round = 0; round < 2400; ++round) {
            if (done())
                return true;
            win::PumpMessagesFor(50);
        }
        return done();
    }

private:
    shelltest::ControlHost& host_;
};

class SimulationMethods : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitThreads());
        jobFlags.simTime = 0;
    }
    void TearDown() override
    {
        simAnimation.simDoPaint = true;
        simAnimation.simSpeed = 50;
        host.close();
        EngineGuard guard(sceneLock);
        layers.clear();
    }

    shelltest::ControlHost host;
    SimulationHost sim{host};
    testing_support::TempDir dir;
};

TEST_F(SimulationMethods, SetSimAnimationStoresThePaintFlagAndTheFrameInterval)
{
    struct Row {
        int32_t doPaint, speed;
        bool paints;
        int32_t frameSeconds;
    };
    const Row rows[] = {
        {1, 49, true, 50},
        {0, 9, false, 10},
        {-1, 0, false, 1},
        {1, -5, true, 1},
        {1, INT32_MAX, true, INT32_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.doPaint << ", " << row.speed);
        sim.animate(row.doPaint, row.speed);
        EXPECT_EQ(simAnimation.simDoPaint.load(), row.paints);
        EXPECT_EQ(simAnimation.simSpeed.load(), row.frameSeconds);
    }
}

TEST_F(SimulationMethods, ARunReportsItsTripsThroughGetSimStatus)
{
    // Node 0 sends a rider every 1000 s; each rides to the dead end 2, turns back and ends at 0
    // within 400 s, so nine trips end before 9500 s and no two riders meet.
    const std::string path =
        sim.writeNetwork(dir.path(), "node 0 gen 1 mean 1000 dev 0\nnode 1 ent 0 2 1 0 0 ent 2 0 1 2 0\n");
    sim.load(path);
    sim.animate(0, 0);
    EXPECT_EQ(sim.start(kSimCmdStart, 9500), 0);
    ASSERT_TRUE(sim.pumpUntil([&] { return sim.status().simTime >= 9500 && !jobFlags.simRunning; }));
    const SimStatusAnswer s = sim.status();
    EXPECT_EQ(s.trips, 9);
    EXPECT_EQ(s.encounters, 0);
    EXPECT_EQ(s.alone, 9);
    EXPECT_GT(s.tripTime, 9 * 400 / 8.0);
    EngineGuard guard(sceneLock);
    EXPECT_TRUE(simAgents.agents.empty());
}

// Riders sent from both ends meet on the line, and the trail around each meeting is credited: the
// network layer's points show the counts while the run still goes, not only once it ends.
TEST_F(SimulationMethods, TheLayersShadingGrowsWhileTheRunAnimates)
{
    const std::string path = sim.writeNetwork(dir.path(), "node 0 gen 1 mean 200 dev 0\nnode 2 gen 1 mean 200 dev 0\n");
    sim.load(path);
    sim.animate(1, 99);
    auto layerUse = [&] {
        EngineGuard guard(sceneLock);
        double most = 0;
        for (const Layer& layer : layers)
            if (layer.path == path)
                for (const Track& track : layer.tracks)
                    for (const TrackPoint& point : track.list.points)
                        most = std::max(most, point.ele);
        return most;
    };
    jobFlags.simEncounters = 0; // not an earlier run's count
    EXPECT_EQ(sim.start(kSimCmdStart, 2000000000), 0);
    const bool met = sim.pumpUntil([] { return jobFlags.simRunning && jobFlags.simEncounters >= 3; });
    // The next frame brings the counts to the layer.
    const bool shown = met && sim.pumpUntil([&] { return layerUse() > 0; });
    const bool stillRunning = jobFlags.simRunning;
    EXPECT_EQ(sim.start(kSimCmdStop, 0), 0);
    ASSERT_TRUE(sim.pumpUntil([] { return !jobFlags.simRunning; }));
    ASSERT_TRUE(met);
    EXPECT_TRUE(shown && stillRunning) << "the counts reached the layer only at the end";
}

// The map paints on the user-interface thread (posted redraws) and on a worker while the run
// changes its riders, then the run is stopped mid-way. The sanitizer builds run it to find a rider
// read outside sceneLock or after it was freed.
class SimulationPaint : public terrakit::testing::MapEngineTest { };

TEST_F(SimulationPaint, ARunStoppedWhilePaintingEndsCleanly)
{
    shelltest::ControlHost control;
    setFrameSink(&sink);
    paintState.engineReady = true;
    ASSERT_TRUE(InitThreads());
    SimulationHost sim(control);
    const std::string path = sim.writeNetwork(dir.path(), "node 0 gen 1 mean 200 dev 0\nnode 2 gen 1 mean 200 dev 0\n");
    sim.load(path);
    shelltest::Bstr layerPath(path);
    ASSERT_EQ(
        control.call(kSimSetMapPosId, {Variant::fromR8(0), Variant::fromR8(0), Variant::fromI2(0), layerPath.arg()}),
        com::S_OK);
    sim.animate(1, 99);
    jobFlags.simFinished = 0; // not an earlier run's count
    EXPECT_EQ(sim.start(kSimCmdStart, 2000000000), 0);

    std::atomic<bool> painting{true};
    // One frame for each step of the run: painting frame after frame would hold the scene's lock
    // nearly all the time, and the run would wait on it for as long as the machine's load decides.
    std::thread painter([&] {
        double drawnAt = -1;
        while (painting) {
            const double now = jobFlags.simTime;
            if (now == drawnAt) {
                std::this_thread::yield();
                continue;
            }
            drawnAt = now;
            Paint(1);
        }
    });
    // Riders ride 200 m in under a minute of simulated time, so a few trips end between frames.
    const bool ridersOut = sim.pumpUntil([] { return jobFlags.simRunning && jobFlags.simFinished >= 4; });
    EXPECT_EQ(sim.start(kSimCmdStop, 0), 0);
    const bool ended = sim.pumpUntil([] { return !jobFlags.simRunning; });
    painting = false;
    painter.join();
    ASSERT_TRUE(ridersOut);
    ASSERT_TRUE(ended);
    EXPECT_GT(sim.status().simTime, 0);
    {
        EngineGuard guard(sceneLock);
        EXPECT_TRUE(simAgents.agents.empty());
        layers.clear();
    }
    simAnimation.simSpeed = 50;
    control.close();
}

} // namespace
