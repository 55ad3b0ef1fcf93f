#pragma once
// Per-node parameters of the traffic simulation: where riders enter, how often, and how a rider
// arriving by one slot weighs the onward slots. They come from the node parameter file beside
// the trail file, or from defaults when there is none.
//
// The weights table has kMaxSimSlots rows and columns; the slots of a node beyond it carry no
// weight (a weighted choice never takes them) and a rider arriving by one of them chooses evenly
// among the first kMaxSimSlots.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "terrakit/analysis/simulation_random.h"
#include "terrakit/analysis/trail_network.h"

namespace terrakit {

inline constexpr int kMaxSimSlots = 50;

struct SimNodeParams {
    uint8_t generator = 0;
    double mean = -12000; // seconds between generated riders
    double deviation = 1200;
    // weights[e][x]: weight of leaving by slot x after arriving by slot e.
    std::array<std::array<double, kMaxSimSlots>, kMaxSimSlots> weights{};
    std::array<double, kMaxSimSlots> rowSums{};
    // Shortest-path work fields.
    double distance = 0;
    uint8_t visited = 0;
    int32_t previous = -1;
};

using SimNodeParamTable = std::vector<SimNodeParams>;

// The slots of a node that the weights table covers.
inline int weightedSlots(const GraphNode& node) { return node.degree < kMaxSimSlots ? node.degree : kMaxSimSlots; }

// One entry per node: no generator, mean -12000 s, deviation 1200 s, every weight 1 but turning
// back (weights[e][e]) 0.
SimNodeParamTable initNodeParams(size_t count);
// Every node of degree 1 generates riders every 3000 +- 1200 s; every choice weight but turning
// back is a random 0 to 100.
void defaultNodeParams(SimNodeParamTable& params, const NodeTable& nodes, SimRandom& random);
// Reads the node parameter file over the table; a file that cannot be opened gives the defaults.
// The file is only read.
void readNodeParams(SimNodeParamTable& params, const NodeTable& nodes, const std::string& fileName, SimRandom& random);
void computeRowSums(SimNodeParamTable& params, const NodeTable& nodes);
// The slot of the k-th (from 0) edge of node `node` that leads to node `neighbor`; -1 when there
// are fewer or either index lies outside the table.
int neighborSlot(const NodeTable& nodes, int node, int neighbor, int k);
// The trail file's name with its last three characters replaced by "txt".
std::string nodeParamFileName(const std::string& trailPath);

} // namespace terrakit
