/*
 * Turns the node table of a layer into plain waypoints and tracks, and rebuilds a table from them.
 * On the way out each edge is copied once, from the end that owns it, and nodes without edges are
 * dropped. On the way back only positions link the two: a track becomes an edge between the
 * waypoints nearest its first and last point. Node k of the rebuilt table stands at waypoint k, so
 * an index from nearestWaypoint serves for both.
 */
#include "terrakit/analysis/network_layers.h"

#include <string>

#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"

namespace terrakit {

void networkToLayer(Layer& layer)
{
    std::vector<Waypoint> waypoints;
    std::vector<Track> tracks;
    for (const auto& node : layer.nodes) {
        if (!node || node->degree <= 0)
            continue;
        Waypoint w;
        initWaypoint(w);
        w.position = node->position;
        w.position.time = kNoTime;
        w.name = std::to_string(waypoints.size());
        waypoints.push_back(std::move(w));
        for (size_t s = 0; s < static_cast<size_t>(node->degree); ++s) {
            // The edge stands in the slots of both its end nodes but is owned in one of them, so
            // this test keeps it from becoming two tracks.
            if (!node->owned[s])
                continue;
            Track track;
            initTrack(track);
            track.list = *node->edges[s];
            computeTrackLength(track.list);
            track.isRoute = 0;
            tracks.push_back(std::move(track));
        }
    }
    layer.waypoints = std::move(waypoints);
    layer.tracks = std::move(tracks);
    layer.nodes.clear();
}

int nearestWaypoint(const Layer& layer, const TrackPoint& point)
{
    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < layer.waypoints.size(); ++i) {
        const double d = pointDistance(layer.waypoints[i].position, point);
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

NodeTable networkFromLayer(const Layer& layer)
{
    if (layer.waypoints.empty())
        return {};
    NodeTable table = makeNodeTable(layer.waypoints.size());
    for (size_t k = 0; k < table.size(); ++k)
        table[k]->position = layer.waypoints[k].position;
    for (const Track& track : layer.tracks) {
        if (track.list.points.empty())
            continue;
        // The layer has a waypoint here, so neither index can be -1. A closed track gives a equal
        // to b, and the node then gets two slots for the same edge.
        const int a = nearestWaypoint(layer, track.list.points.front());
        const int b = nearestWaypoint(layer, track.list.points.back());
        auto edge = std::make_shared<PointList>(track.list);
        appendNeighbor(*table[static_cast<size_t>(a)], table[static_cast<size_t>(b)].get(), edge, true);
        appendNeighbor(*table[static_cast<size_t>(b)], table[static_cast<size_t>(a)].get(), edge, false);
    }
    return table;
}

void layerToNetwork(Layer& layer)
{
    // Without this return the empty table of networkFromLayer would replace the nodes the layer
    // already has.
    if (layer.waypoints.empty())
        return;
    layer.nodes = networkFromLayer(layer);
}

} // namespace terrakit
