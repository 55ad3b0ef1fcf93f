#pragma once
// Networks, node parameter files and the log for the simulation tests.
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "terrakit/analysis/agent_table.h"
#include "terrakit/analysis/node_params.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/analysis/network_fixture.h"

namespace terrakit::testing {

// Points every 10 m from (fromEast, 0) to (toEast, 0), ends left out.
inline std::vector<std::pair<double, double>> eastwardVia(double fromEast, double toEast)
{
    std::vector<std::pair<double, double>> via;
    const double step = fromEast < toEast ? 10 : -10;
    for (double e = fromEast + step; fromEast < toEast ? e < toEast : e > toEast; e += step)
        via.push_back({e, 0});
    return via;
}

// Nodes 0, 1 and 2 on a line 100 m apart, edges 0-1 and 1-2 with a point every 10 m: 0 and 2 are
// dead ends, 1 joins them.
inline HandGraph lineNetwork()
{
    HandGraph g({{0, 0}, {100, 0}, {200, 0}});
    g.link(0, 1, eastwardVia(0, 100));
    g.link(1, 2, eastwardVia(100, 200));
    return g;
}

// Node 0 with `leaves` dead ends 100 m around it, each edge owned by its dead end: more slots
// than the weights table has.
inline HandGraph starNetwork(int leaves)
{
    HandGraph star({{0, 0}});
    for (int i = 0; i < leaves; ++i) {
        const double angle = 6.283185307 * i / leaves;
        star.addFreeSlots(1);
        star.node(static_cast<size_t>(i + 1)).position = metrePoint(100 * std::cos(angle), 100 * std::sin(angle));
        star.link(static_cast<size_t>(i + 1), 0);
    }
    return star;
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The engine's log in a folder of its own while the test runs; lines() closes it and reads it.
class LogCapture {
public:
    LogCapture() { initLogFile(dir_.file("Mapwright.log")); }
    ~LogCapture() { closeLogFile(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // What was logged after the banner line.
    std::string text()
    {
        closeLogFile();
        std::string all = testing_support::readFile(dir_.file("Mapwright.log"));
        const size_t banner = all.find('\n');
        return banner == std::string::npos ? std::string() : all.substr(banner + 1);
    }

private:
    testing_support::TempDir dir_;
};

// Room for riders as a run makes it, emptied again at the end of the test.
class RiderTable {
public:
    RiderTable()
    {
        EngineGuard guard(sceneLock);
        simAgents.agents.assign(kMaxSimAgents, SimAgent{});
        simAgents.simNumAgents = 0;
    }
    ~RiderTable()
    {
        EngineGuard guard(sceneLock);
        simAgents = {};
    }
    RiderTable(const RiderTable&) = delete;
    RiderTable& operator=(const RiderTable&) = delete;
};

} // namespace terrakit::testing
