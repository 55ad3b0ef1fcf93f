#pragma once
// The reductions that fold bundles of near-identical passes of a trail into one edge: parallel
// edges merged, nodes of degree 2 bridged, short dead ends, loops and links removed, and thin
// faces of up to nine nodes collapsed onto their centre line. Each change is made under
// networkLock so that the overlay can draw between changes.
#include <string>

#include "terrakit/analysis/trail_network.h"

namespace terrakit {

// The longest face walk.
inline constexpr int kMaxFaceNodes = 9;

void reduceGraph(
    TrailGraph& graph, double parallelThreshold, double contractionThreshold, double faceThreshold, bool showReduction);
void reduceUntilStable(TrailGraph& graph, double parallelThreshold, double contractionThreshold);
bool parallelReduce(TrailGraph& graph, GraphNode& node, double threshold);
bool serialReduce(TrailGraph& graph, GraphNode& node);
bool contractNode(TrailGraph& graph, GraphNode& node, double threshold);
// Faces reduced in one pass over the slots; -1 when cancelled.
int reduceFaces(TrailGraph& graph, double threshold, bool show);
void contractShortEdges(TrailGraph& graph, double threshold);

} // namespace terrakit
