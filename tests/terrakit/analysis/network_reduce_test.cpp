/*
 * Checks how a trail graph is simplified: close parallel edges merge, nodes of degree two are
 * bridged, short spurs and loops are cut, and small faces collapse. Each test lays out nodes in
 * metres, links them, runs one reduction and reads the degrees, neighbours and counters left
 * behind. The reductions change the graph in place, so every case builds its own. An edge sits in
 * a slot at both ends, and its points run from the end whose slot is marked owned.
 */
#include "terrakit/analysis/network_reduce.h"

#include <cmath>
#include <gtest/gtest.h>

#include "terrakit/core/job_flags.h"

#include "tests/terrakit/analysis/network_fixture.h"

namespace terrakit {
namespace {

using testing::HandGraph;

struct ParallelCase {
    double threshold;
    bool merges;
};

TEST(GraphReductions, TwoEdgesFiveMetresApartMergeOnlyUnderALargerThreshold)
{
    for (const ParallelCase c : {ParallelCase{10, true}, ParallelCase{4, false}}) {
        HandGraph g({{0, 0}, {100, 0}});
        // The two edges share their ends and are farthest apart at the middle points, 5 m: under a
        // threshold of 10, over one of 4.
        g.link(0, 1, {{50, 0}});
        g.link(0, 1, {{50, 5}});
        EXPECT_EQ(parallelReduce(g.graph, g.node(0), c.threshold), c.merges) << c.threshold;
        EXPECT_EQ(g.node(0).degree, c.merges ? 1 : 2);
        EXPECT_EQ(g.node(1).degree, c.merges ? 1 : 2);
        EXPECT_EQ(g.graph.parallelReductions, c.merges ? 1 : 0);
        if (c.merges) {
            EXPECT_TRUE(g.node(0).owned[0]);
            EXPECT_FALSE(g.node(1).owned[0]);
        }
    }
}

TEST(GraphReductions, ADegreeTwoNodeIsBridgedUnlessBothEdgesLeadToOneNeighbour)
{
    HandGraph line({{0, 0}, {100, 0}, {200, 0}});
    line.link(0, 1, {{50, 1}});
    // Both edges are stored pointing at node 1, so joining them has to turn one round: eastings
    // from the base must read 200, 150, 100, 50, 0.
    line.link(2, 1, {{150, 1}});
    ASSERT_TRUE(serialReduce(line.graph, line.node(1)));
    EXPECT_EQ(line.node(1).degree, 0);
    ASSERT_EQ(line.node(0).degree, 1);
    ASSERT_EQ(line.node(2).degree, 1);
    EXPECT_EQ(line.node(0).neighbors[0], &line.node(2));
    // Around the bridged node, the slot towards node 2 comes first (angle 0 before pi), so the
    // new edge runs from node 2 and node 2 owns it.
    EXPECT_TRUE(line.node(2).owned[0]);
    const auto& points = line.node(2).edges[0]->points;
    ASSERT_EQ(points.size(), 5u) << "3 + 3 - 1";
    EXPECT_EQ(points.front().easting, line.node(2).position.easting);
    EXPECT_EQ(points[2].easting, line.node(1).position.easting);
    EXPECT_EQ(points.back().easting, line.node(0).position.easting);

    HandGraph pair({{0, 0}, {100, 0}});
    pair.link(0, 1, {{50, 0}});
    pair.link(0, 1, {{50, 20}});
    // Bridging here would join node 1 to itself, so the call refuses.
    EXPECT_FALSE(serialReduce(pair.graph, pair.node(0)));
    EXPECT_EQ(pair.graph.serialReductions, 0);
}

struct SpurCase {
    const char* what;
    bool spurEndsATrack;
    bool secondShortTrackEnd;
    bool cut;
};

TEST(GraphReductions, AShortSpurIsCutWhenItEndsAtACrossingOrBesideAnotherShortTrackEnd)
{
    for (const SpurCase c : {SpurCase{"crossing end", false, false, true},
             SpurCase{"lone track end", true, false, false}, SpurCase{"track end beside another", true, true, true}}) {
        // 0 the junction, 1 and 2 long arms, 3 the 30 m spur, 4 the optional second short spur.
        HandGraph g({{0, 0}, {-200, 0}, {200, 0}, {0, 30}, {0, -20}});
        // Against the limit of 45 m the arms of 200 m are long and the spurs of 30 m and 20 m are
        // short, so the outcome rests on the trackEnd flags.
        g.link(0, 1);
        g.link(0, 2);
        g.link(0, 3);
        g.node(3).trackEnd = c.spurEndsATrack;
        if (c.secondShortTrackEnd) {
            g.link(0, 4);
            g.node(4).trackEnd = 1;
        }
        EXPECT_EQ(contractNode(g.graph, g.node(3), 45), c.cut) << c.what;
        EXPECT_EQ(g.node(3).degree, c.cut ? 0 : 1) << c.what;
    }
}

TEST(GraphReductions, AShortLoopIsRemovedFromBothItsSlots)
{
    HandGraph g({{0, 0}, {200, 0}});
    g.link(0, 1);
    // The loop fills two slots, hence degree 3 with the arm. It is about 14.1 + 11.2 + 15 = 40 m
    // long, under the limit of 45. The weak pointer does not keep it alive, so expired() shows
    // that both slots let go.
    std::weak_ptr<PointList> loop = g.link(0, 0, {{10, 10}, {0, 15}});
    ASSERT_EQ(g.node(0).degree, 3);
    EXPECT_TRUE(contractNode(g.graph, g.node(0), 45));
    EXPECT_EQ(g.node(0).degree, 1);
    EXPECT_TRUE(loop.expired());
}

// A 20 m triangle of junctions 0, 1 and 2; each has a long arm (to 3, 4 and 5) so that it stays
// a junction.
HandGraph armedTriangle()
{
    HandGraph g({{0, 0}, {20, 0}, {10, 17.32}, {-200, 0}, {220, 0}, {10, 200}});
    g.link(0, 1);
    g.link(1, 2);
    g.link(2, 0);
    for (size_t corner = 0; corner < 3; ++corner)
        g.link(corner, corner + 3);
    return g;
}

TEST(GraphReductions, AThinTriangleCollapsesIntoOnePathWithASpokeFromTheThirdNode)
{
    HandGraph g = armedTriangle();
    g.addFreeSlots(6);
    EXPECT_EQ(reduceFaces(g.graph, 25, false), 1);
    EXPECT_EQ(g.graph.faceReductions, 1);
    // The new path runs through a new node at its middle; the third node's spoke and the corners
    // are bridged afterwards, so the new node joins the three arms.
    GraphNode* middle = nullptr;
    for (size_t i = 6; i < g.graph.nodes.size(); ++i)
        if (g.graph.nodes[i]->degree > 0) {
            EXPECT_EQ(middle, nullptr) << "one new node";
            middle = g.graph.nodes[i].get();
        }
    ASSERT_NE(middle, nullptr);
    ASSERT_EQ(middle->degree, 3);
    for (size_t arm = 3; arm < 6; ++arm) {
        ASSERT_EQ(g.node(arm).degree, 1);
        EXPECT_EQ(g.node(arm).neighbors[0], middle);
    }
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(g.node(i).degree, 0) << "the corners were bridged";
    EXPECT_EQ(g.graph.serialReductions, 3);
}

TEST(GraphReductions, AFaceNeedingANewNodeGrowsAFullTable)
{
    HandGraph g = armedTriangle();
    // With no spare slots the table holds just the six fixture nodes, so the new node must be
    // appended and is found at the back.
    const size_t before = g.graph.nodes.size();
    EXPECT_EQ(reduceFaces(g.graph, 25, false), 1);
    EXPECT_EQ(g.graph.nodes.size(), before + 1);
    EXPECT_EQ(g.graph.nodes.back()->degree, 3);
}

TEST(GraphReductions, AWalkLongerThanNineStepsIsNoFace)
{
    // Ten nodes on a circle of radius 20 m close after ten steps, about 124 m round, so with a
    // limit of 1000 the step count is what rules the face out.
    std::vector<std::pair<double, double>> ring;
    for (int k = 0; k < 10; ++k)
        ring.push_back({20 * std::cos(k * M_PI / 5), 20 * std::sin(k * M_PI / 5)});
    HandGraph g(ring);
    for (size_t k = 0; k < 10; ++k)
        g.link(k, (k + 1) % 10);
    EXPECT_EQ(reduceFaces(g.graph, 1000, false), 0);
}

TEST(GraphReductions, ReduceFacesAnswersMinusOneOnCancel)
{
    HandGraph g({{0, 0}, {20, 0}, {10, 17.32}});
    g.link(0, 1);
    g.link(1, 2);
    g.link(2, 0);
    // The flag is global and would reach later tests, so it is reset below; EXPECT, unlike ASSERT,
    // lets that reset run even when the check fails.
    jobFlags.graphCancel = true;
    EXPECT_EQ(reduceFaces(g.graph, 25, false), -1);
    jobFlags.graphCancel = false;
}

} // namespace
} // namespace terrakit
