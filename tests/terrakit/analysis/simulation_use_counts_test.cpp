/*
 * Checks that counts kept in the ele field of a network's edge points are copied to the tracks of
 * the layer made from that network. The first test gives each edge point its own number, copies,
 * and finds the edge of each track again through the waypoints nearest to the track's ends. The
 * second passes a table from a different network and expects the layer to stay as it was.
 */
#include "terrakit/analysis/simulation_use_counts.h"

#include <gtest/gtest.h>

#include "terrakit/analysis/network_layers.h"

#include "tests/terrakit/analysis/simulation_fixture.h"

namespace terrakit {
namespace {

// Node 1 starts two edges and ends one: the tracks must find their own edges among them.
TEST(SimulationUseCounts, EachTrackTakesTheCountsOfItsOwnEdge)
{
    testing::HandGraph g({{0, 0}, {100, 0}, {200, 0}, {100, 100}});
    g.link(0, 1, testing::eastwardVia(0, 100));
    g.link(1, 2, testing::eastwardVia(100, 200));
    g.link(1, 3, {{100, 50}});
    Layer layer;
    initLayer(layer);
    layer.nodes = g.graph.nodes;
    networkToLayer(layer);
    ASSERT_EQ(layer.tracks.size(), 3u);

    NodeTable nodes = networkFromLayer(layer);
    double count = 1;
    // Edges are visited through the node that owns them, so each is numbered once. No number
    // repeats, and a track that took the counts of another edge would show it.
    for (const auto& node : nodes)
        for (size_t s = 0; s < static_cast<size_t>(node->degree); ++s)
            if (node->owned[s])
                for (TrackPoint& p : node->edges[s]->points)
                    p.ele = count++;
    copyUseCounts(nodes, layer);
    for (const Track& track : layer.tracks) {
        const int start = nearestWaypoint(layer, track.list.points.front());
        const int end = nearestWaypoint(layer, track.list.points.back());
        const GraphNode& node = *nodes[static_cast<size_t>(start)];
        const PointList* edge = nullptr;
        // A track runs from the owner of its edge to the other end, so the edge is looked for
        // among the owned slots of the start node. Node 1 owns two, and the neighbour decides
        // between them.
        for (size_t s = 0; s < static_cast<size_t>(node.degree); ++s)
            if (node.owned[s] && node.neighbors[s] == nodes[static_cast<size_t>(end)].get())
                edge = node.edges[s].get();
        ASSERT_NE(edge, nullptr);
        ASSERT_EQ(edge->points.size(), track.list.points.size());
        for (size_t p = 0; p < edge->points.size(); ++p)
            EXPECT_EQ(track.list.points[p].ele, edge->points[p].ele);
    }
}

TEST(SimulationUseCounts, ATableOfAnotherNetworkChangesNothing)
{
    testing::HandGraph g({{0, 0}, {100, 0}});
    g.link(0, 1, testing::eastwardVia(0, 100));
    Layer layer;
    initLayer(layer);
    layer.nodes = g.graph.nodes;
    networkToLayer(layer);
    // The first two nodes match the layer's and so does the edge between them, but the third node
    // makes it another network. Its sevens must not reach the layer, whose points keep their
    // elevation of 100.
    testing::HandGraph other({{0, 0}, {100, 0}, {200, 0}});
    other.link(0, 1);
    for (TrackPoint& p : other.node(0).edges[0]->points)
        p.ele = 7;
    copyUseCounts(other.graph.nodes, layer);
    for (const TrackPoint& p : layer.tracks[0].list.points)
        EXPECT_EQ(p.ele, 100);
}

} // namespace
} // namespace terrakit
