/*
 * Checks how per-node simulation parameters are read from a text file of loose words, where
 * records choose a node, set its generator flag, mean and deviation, and weigh the ways through
 * it. Weights are indexed by edge slot, not by node: the row is the slot entered by, the column
 * the slot left by. The tests therefore turn node indexes into slots with neighborSlot before they
 * look at a weight. A table starts from initNodeParams, is changed by readNodeParams, and gets its
 * row sums from a separate computeRowSums call that has to come last. Records naming no neighbour
 * are logged, and a missing file brings in random defaults.
 */
#include "terrakit/analysis/node_params.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "tests/terrakit/analysis/simulation_fixture.h"

namespace terrakit {
namespace {

using testing::HandGraph;
using testing::LogCapture;
using testing::writeText;

// Node 3 joins node 7 (west), node 9 twice (two parallel edges) and node 0 (north); the other
// nodes of the ten have no edge.
class NodeParamsFile : public ::testing::Test {
protected:
    NodeParamsFile() : graph(positions())
    {
        graph.link(3, 7);
        // The interior points bend the two edges to opposite sides, which gives node 3 two
        // distinct slots for the same neighbour.
        graph.link(3, 9, {{50, 20}});
        graph.link(3, 9, {{50, -20}});
        graph.link(3, 0);
    }
    static std::vector<std::pair<double, double>> positions()
    {
        std::vector<std::pair<double, double>> at(10, {500, 500});
        for (size_t i = 0; i < at.size(); ++i)
            at[i] = {1000.0 + 10.0 * static_cast<double>(i), 1000};
        at[3] = {0, 0};
        at[7] = {-100, 0};
        at[9] = {100, 0};
        at[0] = {0, 100};
        return at;
    }

public:
    // Public because the check functions reach these through a reference to the base fixture; a
    // derived test may not use protected members that way.
    const NodeTable& nodes() const { return graph.graph.nodes; }
    int slot(int neighbor, int k = 0) const { return neighborSlot(nodes(), 3, neighbor, k); }

protected:
    SimNodeParamTable read(const std::string& text)
    {
        writeText(file, text);
        SimNodeParamTable params = initNodeParams(nodes().size());
        // The fixed seed keeps any random values the same from run to run.
        SimRandom random(5);
        readNodeParams(params, nodes(), file, random);
        return params;
    }

    HandGraph graph;
    // Declared before the file name, because members are initialised in order and the name is
    // built from this folder.
    testing_support::TempDir dir;
    std::string file = dir.file("hills.txt");
};

TEST_F(NodeParamsFile, NeighborSlotCountsParallelEdgesAndRefusesIndexesOutsideTheTable)
{
    // The four slots are node 7, node 9 twice and node 0. The last argument picks among parallel
    // edges counting from 0, so 2 asks for a third edge to node 9 and gets -1.
    ASSERT_EQ(graph.node(3).degree, 4);
    EXPECT_GE(slot(9, 0), 0);
    EXPECT_GE(slot(9, 1), 0);
    EXPECT_NE(slot(9, 0), slot(9, 1));
    EXPECT_EQ(slot(9, 2), -1);
    EXPECT_EQ(slot(5), -1) << "no edge";
    EXPECT_EQ(neighborSlot(nodes(), 3, 10, 0), -1);
    EXPECT_EQ(neighborSlot(nodes(), 3, -1, 0), -1);
    EXPECT_EQ(neighborSlot(nodes(), 10, 3, 0), -1);
}

TEST_F(NodeParamsFile, InitialValuesWeighEveryOnwardSlotOneAndTurningBackZero)
{
    const SimNodeParamTable params = initNodeParams(2);
    ASSERT_EQ(params.size(), 2u);
    EXPECT_FALSE(params[1].generator);
    EXPECT_EQ(params[1].mean, -12000);
    EXPECT_EQ(params[1].deviation, 1200);
    // Equal row and column means leaving by the slot just entered, which is turning back.
    EXPECT_EQ(params[1].weights[4][4], 0);
    EXPECT_EQ(params[1].weights[4][49], 1);
    EXPECT_EQ(params[1].weights[49][0], 1);
}

// Each row: the file's text, what it must leave in the table, and the log it must write.
struct ParamFileCase {
    const char* name;
    std::string text;
    // The fixture is passed in so that a check can find the slots of node 3, whose order the table
    // of cases does not assume.
    std::function<void(const SimNodeParamTable&, const NodeParamsFile&)> check;
    // Compared with the whole captured log, so an empty text demands that nothing is logged.
    const char* log;
};

TEST_F(NodeParamsFile, RecordsSetTheTableAsTheFileSays)
{
    const ParamFileCase cases[] = {
        {"the example of a generator with weights from node 7",
            "node 3\ngen 1 mean 1800 dev 600\nent 7\n9 2.5\n9 1.0\n7 0\n",
            [](const SimNodeParamTable& p, const NodeParamsFile& f) {
                EXPECT_TRUE(p[3].generator);
                EXPECT_EQ(p[3].mean, 1800);
                EXPECT_EQ(p[3].deviation, 600);
                // Entered from node 7. Repeated records for node 9 go to its parallel edges in
                // turn, so 2.5 lands on the first and 1.0 on the second.
                const auto& row = p[3].weights[static_cast<size_t>(f.slot(7))];
                EXPECT_EQ(row[static_cast<size_t>(f.slot(9, 0))], 2.5);
                EXPECT_EQ(row[static_cast<size_t>(f.slot(9, 1))], 1.0);
                EXPECT_EQ(row[static_cast<size_t>(f.slot(7))], 0);
                EXPECT_EQ(row[static_cast<size_t>(f.slot(0))], 1) << "untouched";
            },
            ""},
        {"gen without mean keeps the initial mean", "node 3 gen 1",
            [](const SimNodeParamTable& p, const NodeParamsFile&) {
                EXPECT_TRUE(p[3].generator);
                EXPECT_EQ(p[3].mean, -12000);
            },
            ""},
        {"a destination before any ent sets row 0 of node 0", "3 4.5",
            [](const SimNodeParamTable& p, const NodeParamsFile&) { EXPECT_EQ(p[0].weights[0][0], 4.5); }, ""},
        {"a third record to a node joined by two edges is logged with its word", "node 3 ent 7 9 2 9 3 9 4",
            [](const SimNodeParamTable& p, const NodeParamsFile& f) {
                // Two edges take the weights 2 and 3. The record with 4 asks for a third edge,
                // finds none and changes no weight checked here.
                const auto& row = p[3].weights[static_cast<size_t>(f.slot(7))];
                EXPECT_EQ(row[static_cast<size_t>(f.slot(9, 0))], 2);
                EXPECT_EQ(row[static_cast<size_t>(f.slot(9, 1))], 3);
            },
            "Destination node not a neighbor: node 3, destination 9\n"},
        {"ent restarts the count of parallel edges", "node 3 ent 7 9 2 ent 0 9 5",
            [](const SimNodeParamTable& p, const NodeParamsFile& f) {
                // After the new ent the next 9 means the first parallel edge again, now in the row
                // for arriving from node 0.
                EXPECT_EQ(p[3].weights[static_cast<size_t>(f.slot(0))][static_cast<size_t>(f.slot(9, 0))], 5);
            },
            ""},
        {"a capitalised keyword is a destination named 0", "node 3 ent 7 Mean 6",
            [](const SimNodeParamTable& p, const NodeParamsFile& f) {
                EXPECT_EQ(p[3].mean, -12000);
                EXPECT_EQ(p[3].weights[static_cast<size_t>(f.slot(7))][static_cast<size_t>(f.slot(0))], 6);
            },
            ""},
        {"ent from a node that is no neighbour falls back to slot 0", "node 3 ent 5 9 7",
            [](const SimNodeParamTable& p, const NodeParamsFile& f) {
                EXPECT_EQ(p[3].weights[0][static_cast<size_t>(f.slot(9, 0))], 7);
            },
            "Entering node not a neighbor: 3, entering from 5\n"},
        {"a record whose number cannot be read is skipped and its text read as the next word",
            "node 3 mean x 9 mean 250",
            [](const SimNodeParamTable& p, const NodeParamsFile& f) {
                // The first mean is dropped because x is no number. Then x is read as a
                // destination with weight 9, in row 0 since no ent came before it, and the second
                // mean takes effect.
                EXPECT_EQ(p[3].mean, 250);
                EXPECT_EQ(p[3].weights[0][static_cast<size_t>(f.slot(0))], 9) << "x names node 0";
            },
            ""},
        {"node indexes outside the table select nothing until the next node record",
            "node 10 gen 1 mean 5 node -1 gen 1 node 1e300 gen 1 node nan gen 1 node 3 gen 1",
            [](const SimNodeParamTable& p, const NodeParamsFile&) {
                // The gen and mean records after a bad index must be lost, not applied to the node
                // chosen before or to node 0; the final valid record switches reading on again.
                for (size_t i = 0; i < p.size(); ++i)
                    EXPECT_EQ(p[i].generator != 0, i == 3) << i;
                EXPECT_EQ(p[0].mean, -12000);
            },
            ""},
        {"destination words outside the table are logged", "node 3 99999999999999999999 1 -4 1",
            [](const SimNodeParamTable&, const NodeParamsFile&) {},
            "Destination node not a neighbor: node 3, destination 99999999999999999999\n"
            "Destination node not a neighbor: node 3, destination -4\n"},
        {"numbers that are no finite value are skipped", "node 3 mean 700 mean nan dev inf",
            [](const SimNodeParamTable& p, const NodeParamsFile&) {
                // The nan leaves the 700 set just before it, and the inf leaves the initial
                // deviation.
                EXPECT_EQ(p[3].mean, 700);
                EXPECT_EQ(p[3].deviation, 1200);
            },
            ""},
        {"a word longer than 259 characters is read in pieces", "node 3 ent 7 " + std::string(300, 'q') + " 8",
            [](const SimNodeParamTable& p, const NodeParamsFile& f) {
                // The last 41 characters form a word of their own, which names node 0.
                EXPECT_EQ(p[3].weights[static_cast<size_t>(f.slot(7))][static_cast<size_t>(f.slot(0))], 8);
            },
            ""},
    };
    for (const ParamFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the read and once per case, so that it holds the messages of this text
        // alone.
        LogCapture log;
        const SimNodeParamTable params = read(c.text);
        c.check(params, *this);
        EXPECT_EQ(log.text(), c.log);
    }
}

TEST_F(NodeParamsFile, WithoutAFileEveryDeadEndGeneratesAndChoicesAreRandom)
{
    SimNodeParamTable params = initNodeParams(nodes().size());
    SimRandom random(5);
    readNodeParams(params, nodes(), dir.file("missing.txt"), random);
    for (size_t i = 0; i < params.size(); ++i) {
        SCOPED_TRACE(i);
        // Nodes 7 and 0 have one edge each. Node 9 has two, both to node 3, so it is no dead end,
        // and neither are the nodes without edges.
        EXPECT_EQ(params[i].generator != 0, i == 7 || i == 0);
        EXPECT_EQ(params[i].mean, 3000);
        EXPECT_EQ(params[i].deviation, 1200);
    }
    const auto& w = params[3].weights;
    EXPECT_EQ(w[2][2], 0);
    EXPECT_EQ(w[49][49], 0);
    bool varied = false;
    // Column 0 of row 0 is turning back and is left out. One weight that differs from column 1 is
    // enough to show that they are not all equal.
    for (int x = 1; x < kMaxSimSlots; ++x) {
        EXPECT_GE(w[0][static_cast<size_t>(x)], 0);
        EXPECT_LE(w[0][static_cast<size_t>(x)], 100);
        varied |= w[0][static_cast<size_t>(x)] != w[0][1];
    }
    EXPECT_TRUE(varied);
}

TEST_F(NodeParamsFile, AFileThatCannotBeWrittenIsStillRead)
{
    writeText(file, "node 3 gen 1 mean 900");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    SimNodeParamTable params = initNodeParams(nodes().size());
    SimRandom random(5);
    readNodeParams(params, nodes(), file, random);
    EXPECT_TRUE(params[3].generator);
    EXPECT_EQ(params[3].mean, 900);
    // Node 7 is a dead end and would generate under the defaults for a missing file, so a false
    // flag shows the file's own contents were used.
    EXPECT_FALSE(params[7].generator) << "not the defaults";
}

TEST_F(NodeParamsFile, RowSumsAddTheWeightsOfTheNodesOwnSlots)
{
    SimNodeParamTable params = read("node 3 ent 7 9 2.5 9 1.0 7 0");
    computeRowSums(params, nodes());
    // The last 1 is the untouched weight towards node 0, which makes the sum 4.5.
    EXPECT_DOUBLE_EQ(params[3].rowSums[static_cast<size_t>(slot(7))], 2.5 + 1.0 + 0 + 1);
    // Arriving from node 0 leaves node 7 and both edges to node 9 at weight 1, and turning back at
    // 0.
    EXPECT_DOUBLE_EQ(params[3].rowSums[static_cast<size_t>(slot(0))], 3);
    EXPECT_DOUBLE_EQ(params[9].rowSums[0], 1) << "turning back weighs 0, the parallel edge 1";
    EXPECT_DOUBLE_EQ(params[9].rowSums[1], 1);
    EXPECT_DOUBLE_EQ(params[3].rowSums[4], 0) << "beyond the degree";
}

TEST(NodeParams, SlotsBeyondTheTableTakeNoWeightAndCauseNoWrite)
{
    constexpr int kLeaves = 55;
    HandGraph star = testing::starNetwork(kLeaves);
    const NodeTable& nodes = star.graph.nodes;
    ASSERT_EQ(star.node(0).degree, kLeaves);
    // Finds a leaf whose slot at the hub lies past the end of the weight table.
    int far = -1;
    for (int n = 1; n <= kLeaves && far < 0; ++n)
        if (neighborSlot(nodes, 0, n, 0) >= kMaxSimSlots)
            far = n;
    ASSERT_GT(far, 0);
    testing_support::TempDir dir;
    const std::string file = dir.file("star.txt");
    // Finds the leaf in slot 0, the row a stray write would hit if an unusable slot fell back to
    // 0.
    int near = -1;
    for (int n = 1; n <= kLeaves; ++n)
        if (nodes[0]->neighbors[0] == nodes[static_cast<size_t>(n)].get())
            near = n;
    ASSERT_GT(near, 0);
    // The first ent has no row in the table and the second names a destination with no column, so
    // neither the 7 nor the 9 may be stored.
    writeText(file,
        "node 0 ent " + std::to_string(far) + " " + std::to_string(near) + " 7 ent " + std::to_string(near) + " " +
            std::to_string(far) + " 9");
    SimNodeParamTable params = initNodeParams(nodes.size());
    SimRandom random(1);
    readNodeParams(params, nodes, file, random);
    computeRowSums(params, nodes);
    const int nearSlot = neighborSlot(nodes, 0, near, 0);
    for (int x = 0; x < kMaxSimSlots; ++x)
        EXPECT_EQ(params[0].weights[static_cast<size_t>(nearSlot)][static_cast<size_t>(x)], x == nearSlot ? 0 : 1);
    // The sum stops at the table's width, not at the 55 edges: each column counts 1 except the one
    // for turning back.
    EXPECT_DOUBLE_EQ(params[0].rowSums[static_cast<size_t>(nearSlot)], kMaxSimSlots - 1);
}

TEST(NodeParams, TheFileIsNamedLikeTheTrailFileWithTxtForItsLastThreeCharacters)
{
    EXPECT_EQ(nodeParamFileName("/maps/hills.gpx"), "/maps/hills.txt");
    EXPECT_EQ(nodeParamFileName("net.tgf"), "net.txt");
    // A name shorter than three characters is replaced whole.
    EXPECT_EQ(nodeParamFileName("ab"), "txt");
}

} // namespace
} // namespace terrakit
