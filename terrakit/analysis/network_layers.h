#pragma once
// A trail network as a layer: one waypoint per node with edges and one track per edge, and back.
#include "terrakit/analysis/trail_network.h"

namespace terrakit {

// Replaces the layer's waypoints and tracks by the nodes and edges of its node table, then
// empties the table.
void networkToLayer(Layer& layer);
// A node table built from waypoints and tracks: a node per waypoint, each track an edge between
// the waypoints nearest its ends. The edges are copies of the tracks' point lists. Empty when the
// layer has no waypoints.
NodeTable networkFromLayer(const Layer& layer);
// Stores networkFromLayer's table in the layer; nothing happens when the layer has no waypoints.
void layerToNetwork(Layer& layer);
// The waypoint nearest the point (the first of equals); -1 when the layer has none.
int nearestWaypoint(const Layer& layer, const TrackPoint& point);

} // namespace terrakit
