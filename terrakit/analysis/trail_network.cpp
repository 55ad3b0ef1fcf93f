/*
 * Builds and edits the slots by which a network's nodes and edges refer to each other. A slot is
 * one index across three parallel vectors of a node, neighbors, edges and owned, and degree must
 * equal their length, so the functions that add or remove a slot change all of them together.
 * connectNodes and removeEdgeFromBoth keep the two ends of an edge in step by doing the same work
 * on both nodes.
 */
#include "terrakit/analysis/trail_network.h"

#include <algorithm>
#include <cmath>

#include "terrakit/analysis/path_operations.h"

namespace terrakit {

TrailGraph graphState;

namespace {

constexpr int kGraphNodeColourSlot = 3;

bool sameGridPosition(const TrackPoint& a, const TrackPoint& b)
{
    return a.easting == b.easting && a.northing == b.northing;
}

} // namespace

EdgeRef makeEdge(std::vector<TrackPoint> points)
{
    auto edge = std::make_shared<PointList>(defaultEdge());
    edge->points = std::move(points);
    return edge;
}

NodeTable makeNodeTable(size_t count)
{
    NodeTable table;
    table.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto node = std::make_shared<GraphNode>();
        node->color = defaultColors[kGraphNodeColourSlot].load();
        table.push_back(std::move(node));
    }
    return table;
}

bool hasTrailEdges(const NodeTable& table)
{
    return std::any_of(table.begin(), table.end(), [](const auto& node) { return node && node->degree > 0; });
}

double edgeAngle(const PointList& edge, bool owned)
{
    const auto& p = edge.points;
    const size_t n = p.size();
    if (n < 2)
        return 0;
    const TrackPoint& from = owned ? p[0] : p[n - 1];
    size_t toIndex = owned ? 1 : n - 2;
    // Two equal leading positions would give atan2(0, 0), an angle of 0 that says nothing about
    // the direction, so the point one further in is used: with points A, A, B the owning end looks
    // from A to B.
    if (sameGridPosition(from, p[toIndex]) && n > 2)
        toIndex = owned ? 2 : n - 3;
    const TrackPoint& to = p[toIndex];
    return std::atan2(to.northing - from.northing, to.easting - from.easting);
}

int edgeSlot(const GraphNode& node, const PointList* edge)
{
    for (int i = 0; i < node.degree; ++i)
        if (node.edges[static_cast<size_t>(i)].get() == edge)
            return i;
    return -1;
}

void addNeighbor(GraphNode& node, GraphNode* neighbor, EdgeRef edge, bool owned)
{
    const double angle = edgeAngle(*edge, owned);
    size_t at = static_cast<size_t>(node.degree);
    // The slots must already be in angle order. The new edge goes before the first one whose angle
    // is not smaller: 1.0 added to -1.2, 0.5 and 2.0 takes slot 2.
    for (size_t i = 0; i < static_cast<size_t>(node.degree); ++i)
        if (edgeAngle(*node.edges[i], node.owned[i] != 0) >= angle) {
            at = i;
            break;
        }
    node.neighbors.insert(node.neighbors.begin() + static_cast<std::ptrdiff_t>(at), neighbor);
    node.edges.insert(node.edges.begin() + static_cast<std::ptrdiff_t>(at), std::move(edge));
    node.owned.insert(node.owned.begin() + static_cast<std::ptrdiff_t>(at), owned ? 1 : 0);
    ++node.degree;
}

void appendNeighbor(GraphNode& node, GraphNode* neighbor, EdgeRef edge, bool owned)
{
    node.neighbors.push_back(neighbor);
    node.edges.push_back(std::move(edge));
    node.owned.push_back(owned ? 1 : 0);
    ++node.degree;
}

void connectNodes(GraphNode& a, GraphNode& b, const EdgeRef& edge, bool ownedByA)
{
    addNeighbor(a, &b, edge, ownedByA);
    addNeighbor(b, &a, edge, !ownedByA);
}

void removeEdge(const PointList* edge, GraphNode& node)
{
    const int slot = edgeSlot(node, edge);
    if (slot < 0)
        return;
    const auto at = static_cast<std::ptrdiff_t>(slot);
    node.neighbors.erase(node.neighbors.begin() + at);
    node.edges.erase(node.edges.begin() + at);
    node.owned.erase(node.owned.begin() + at);
    --node.degree;
}

void removeEdgeFromBoth(GraphNode& node, int slot)
{
    // This copy keeps the edge alive through both removals, which compare its address, and the
    // neighbour is read before the erase shifts the slots.
    const EdgeRef edge = node.edges[static_cast<size_t>(slot)];
    GraphNode* other = node.neighbors[static_cast<size_t>(slot)];
    removeEdge(edge.get(), node);
    removeEdge(edge.get(), other ? *other : node);
}

void clearNode(GraphNode& node)
{
    while (node.degree > 0)
        removeEdgeFromBoth(node, 0);
}

} // namespace terrakit
