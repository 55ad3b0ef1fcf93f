#pragma once
// Use counts that a simulation run left on the edges of a network layer's node table, copied to
// the layer's tracks so the layer can be shaded by use.
#include "terrakit/analysis/trail_network.h"

namespace terrakit {

// `nodes` is networkFromLayer(layer) as the run used it: track k's edge is the j-th edge owned by
// the waypoint nearest the track's start, j counting the earlier tracks that start there. A track
// whose edge is missing or has another point count is left as it is.
void copyUseCounts(const NodeTable& nodes, Layer& layer);

} // namespace terrakit
