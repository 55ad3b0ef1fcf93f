#pragma once
// The trail network: an undirected multigraph over GPS tracks whose nodes are junctions and trail
// ends and whose edges are the stretches of track between them.
//
// Ownership: a node table holds its nodes through shared pointers, so a node never moves while
// others point at it and the table may grow. An edge is shared by the slots of its two ends; it
// goes when the last slot holding it lets go, so removing it from both ends frees it exactly once.
#include <cstdint>
#include <memory>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

using EdgeRef = std::shared_ptr<PointList>;
using NodeTable = std::vector<std::shared_ptr<GraphNode>>;

struct GraphNode {
    TrackPoint position{};
    int32_t degree = 0;
    // Slot i: the node at the other end, the edge, and whether the edge's first point lies here.
    std::vector<GraphNode*> neighbors;
    std::vector<EdgeRef> edges;
    std::vector<uint8_t> owned;
    uint8_t trackEnd = 0; // made from a track's start or end or either side of a gap
    int32_t color = 0;    // COLORREF of the node's point symbol
};

// The network one build works on, and the counters of its reductions.
struct TrailGraph {
    NodeTable nodes;
    int32_t nodeCount = 0; // nodes made from intersection records
    int32_t slotCount = 0; // slots the reductions visit; degree 0 means free
    int32_t parallelReductions = 0;
    int32_t serialReductions = 0;
    int32_t faceReductions = 0;
    int32_t contractions = 0;
};

// The network under construction; the overlay draws it while jobFlags.graphBuilding is set,
// under networkLock.
extern TrailGraph graphState;

// A new edge holding the given points, with the default edge attributes.
EdgeRef makeEdge(std::vector<TrackPoint> points);
// A node table of `count` default nodes coloured with defaultColors slot 3.
NodeTable makeNodeTable(size_t count);
// Whether any node of the table has an edge: a table without one is no network to write.
bool hasTrailEdges(const NodeTable& table);

// Radians (-pi to pi) in which the edge leaves the node; 0 for fewer than two points.
double edgeAngle(const PointList& edge, bool owned);
// The first slot of the node holding this edge; -1 when none does.
int edgeSlot(const GraphNode& node, const PointList* edge);
// Adds a slot, kept in order of edgeAngle so that slots turn counter-clockwise.
void addNeighbor(GraphNode& node, GraphNode* neighbor, EdgeRef edge, bool owned);
// Adds a slot at the end, in the order the caller gives (files and layers keep theirs).
void appendNeighbor(GraphNode& node, GraphNode* neighbor, EdgeRef edge, bool owned);
void connectNodes(GraphNode& a, GraphNode& b, const EdgeRef& edge, bool ownedByA);
// Removes the node's first slot holding the edge; the edge lives on while another slot holds it.
void removeEdge(const PointList* edge, GraphNode& node);
// Removes the edge from both its ends (twice from a self-loop's node), which frees it.
void removeEdgeFromBoth(GraphNode& node, int slot);
// Removes every edge of the node from both ends.
void clearNode(GraphNode& node);

} // namespace terrakit
