/*
 * Copies the elevation values of the node table's edges, where a run keeps its use counts, onto
 * the matching layer tracks, point by point.
 */
#include "terrakit/analysis/simulation_use_counts.h"

#include <vector>

#include "terrakit/analysis/network_layers.h"

namespace terrakit {

void copyUseCounts(const NodeTable& nodes, Layer& layer)
{
    if (nodes.size() != layer.waypoints.size())
        return;
    std::vector<int> startsSeen(nodes.size(), 0);
    for (Track& track : layer.tracks) {
        auto& points = track.list.points;
        if (points.empty())
            continue;
        const int a = nearestWaypoint(layer, points.front());
        if (a < 0)
            continue;
        const GraphNode& node = *nodes[static_cast<size_t>(a)];
        // The rank is used up even if the point counts then differ, so later tracks keep their
        // places: the third track from waypoint a gets 2 and skips two owned edges.
        int wanted = startsSeen[static_cast<size_t>(a)]++;
        const PointList* edge = nullptr;
        for (int s = 0; s < node.degree && !edge; ++s)
            if (node.owned[static_cast<size_t>(s)] && wanted-- == 0)
                edge = node.edges[static_cast<size_t>(s)].get();
        if (!edge || edge->points.size() != points.size())
            continue;
        for (size_t p = 0; p < points.size(); ++p)
            points[p].ele = edge->points[p].ele;
    }
}

} // namespace terrakit
