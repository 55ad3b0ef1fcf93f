#pragma once
// Points, tracks and hand-built graphs for the trail-network tests, in UTM zone 10 near 45 N.
#include <memory>
#include <vector>

#include "terrakit/analysis/trail_network.h"
#include "terrakit/model/geodesy.h"

namespace terrakit::testing {

inline constexpr double kBaseEasting = 500000;
inline constexpr double kBaseNorthing = 4980000;

// A point offset east and north in metres from the base, with latitude and longitude to match.
inline TrackPoint metrePoint(double east, double north, double ele = 100)
{
    TrackPoint p{};
    p.easting = kBaseEasting + east;
    p.northing = kBaseNorthing + north;
    p.zone = 10;
    p.ele = ele;
    p.time = -1;
    p.cad = 255;
    p.power = -1;
    p.temp = -500;
    UTMToLatLong(kWgs84Ellipsoid, p.northing, p.easting, 10, p.lat, p.lon);
    return p;
}

inline Track metreTrack(const std::vector<std::pair<double, double>>& offsets)
{
    Track t;
    initTrack(t);
    t.list.hasEle = 1;
    for (const auto& [e, n] : offsets)
        t.list.points.push_back(metrePoint(e, n));
    return t;
}

// A graph of nodes at the given offsets; edges are added with link().
class HandGraph {
public:
    explicit HandGraph(const std::vector<std::pair<double, double>>& positions)
    {
        graph.nodes = makeNodeTable(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
            graph.nodes[i]->position = metrePoint(positions[i].first, positions[i].second);
        graph.nodeCount = static_cast<int32_t>(positions.size());
        graph.slotCount = graph.nodeCount;
    }
    GraphNode& node(size_t i) { return *graph.nodes[i]; }
    // An edge from node a to node b through the given interior offsets, owned by a.
    EdgeRef link(size_t a, size_t b, const std::vector<std::pair<double, double>>& via = {})
    {
        std::vector<TrackPoint> points{node(a).position};
        for (const auto& [e, n] : via)
            points.push_back(metrePoint(e, n));
        points.push_back(node(b).position);
        EdgeRef edge = makeEdge(std::move(points));
        connectNodes(node(a), node(b), edge, true);
        return edge;
    }
    // Room for new nodes, as a built graph has.
    void addFreeSlots(size_t count)
    {
        for (auto& n : makeNodeTable(count))
            graph.nodes.push_back(n);
        graph.slotCount = static_cast<int32_t>(graph.nodes.size());
    }

    TrailGraph graph;
};

inline int liveNodes(const NodeTable& table)
{
    int n = 0;
    for (const auto& node : table)
        n += node->degree > 0 ? 1 : 0;
    return n;
}

} // namespace terrakit::testing
