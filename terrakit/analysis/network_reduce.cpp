/*
 * Shrinks a trail graph in place through small rewrites that are repeated until they find nothing
 * more to do. reduceGraph drives them: parallel merges, serial joins and contractions run to a
 * standstill, then narrow faces are folded on to a centre line, and both alternate until no face
 * folds. Only then are nodes joined by short edges pulled together, followed by one more round of
 * the small steps. The rewrites count themselves in the graph, and the closing messages report
 * those counts. The single-node steps do not take networkLock themselves; the loops that call them
 * do, and they also watch graphCancel.
 */
#include "terrakit/analysis/network_reduce.h"

#include <algorithm>
#include <cstdio>

#include "terrakit/analysis/network_build.h"
#include "terrakit/analysis/path_operations.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"

namespace terrakit {
namespace {

constexpr int kFaceHighlightSlot = 4;
constexpr int kPlainNodeSlot = 3;
constexpr int kFacePaintEvery = 10;

// Compares exactly, so a node that is off by the smallest amount counts as being elsewhere.
bool sameSpot(const TrackPoint& a, const TrackPoint& b) { return a.easting == b.easting && a.northing == b.northing; }

double edgeLength(PointList& edge) { return computeTrackLength(edge); }

EdgeRef shareList(PointList list) { return std::make_shared<PointList>(std::move(list)); }

// A closed walk: nodes[i] leaves through slots[i] along edges[i] to nodes[i + 1], and the last one
// leads back to nodes[0]. a and b index the two nodes farthest apart; path1 runs from a to b and
// path2 goes on round from b to a. The slots hold only until the graph changes, while the edge
// references stay usable.
struct GraphFace {
    std::vector<GraphNode*> nodes;
    std::vector<int> slots;
    std::vector<EdgeRef> edges;
    int count = 0;
    int a = 0, b = 0;
    PointList path1, path2;
};

// Walks a face from start through slot k0; true with the face filled when the walk closes.
bool walkFace(GraphNode& start, int k0, GraphFace& face)
{
    face.nodes.assign(1, &start);
    face.slots.clear();
    face.edges.clear();
    int idx = k0;
    for (int m = 1;; ++m) {
        GraphNode* current = face.nodes[static_cast<size_t>(m - 1)];
        // The start has been added a second time and is taken off again. A triangle closes at m =
        // 4 with count 3; a walk over two nodes is refused, since such pairs are the business of
        // parallelReduce.
        if (m > 1 && current == &start) {
            face.nodes.pop_back();
            face.count = m - 1;
            return m - 1 > 2;
        }
        // The closing test comes first, so a face of exactly kMaxFaceNodes nodes still passes, at
        // m = kMaxFaceNodes + 1.
        if (m > kMaxFaceNodes)
            return false;
        GraphNode* next = current->neighbors[static_cast<size_t>(idx)];
        const EdgeRef& edge = current->edges[static_cast<size_t>(idx)];
        if (!next || next->degree < 2)
            return false;
        // Starts at 1 because meeting nodes[0] again closes the face; meeting any other node again
        // means the walk is no simple ring.
        for (size_t r = 1; r < face.nodes.size(); ++r)
            if (face.nodes[r] == next)
                return false;
        face.slots.push_back(idx);
        face.edges.push_back(edge);
        face.nodes.push_back(next);
        // The slot is found by the edge, not by the neighbour, because two nodes can share several
        // edges. The walk goes on through the slot after it, wrapping round: arriving in slot 2 of
        // 3 leaves by slot 0. The order of the slots therefore decides which faces are found.
        const int arrived = edgeSlot(*next, edge.get());
        idx = (arrived + 1) % next->degree;
        GraphNode* onward = next->neighbors[static_cast<size_t>(idx)];
        if (!onward || onward == next || onward == current)
            return false;
    }
}

// Joins the edges from node index from up to node index to, going round the end of the ring: with
// count 5, from 3 to 1 takes edges 3, 4 and 0. A point list runs away from the node that owns it,
// so an edge is read forward when the face node it leaves is the owner.
PointList facePath(const GraphFace& face, int from, int to)
{
    std::vector<const PointList*> edges;
    std::vector<bool> forward;
    for (int k = from; k != to; k = (k + 1) % face.count) {
        const auto i = static_cast<size_t>(k);
        edges.push_back(face.edges[i].get());
        forward.push_back(face.nodes[i]->owned[static_cast<size_t>(face.slots[i])] != 0);
    }
    return concatenateEdges(edges, forward);
}

void colorFace(const GraphFace& face, int colour)
{
    for (GraphNode* node : face.nodes)
        node->color = colour;
}

// A free slot for a new node, never one of the face's own nodes; the table grows when none is
// left (nodes live behind their own pointers, so growing moves none).
GraphNode& freeNode(TrailGraph& graph, const GraphFace& face)
{
    for (int i = 0; i < graph.slotCount && i < static_cast<int>(graph.nodes.size()); ++i) {
        GraphNode* node = graph.nodes[static_cast<size_t>(i)].get();
        // reduceFace strips the face's nodes of their edges before it asks for a slot, so they can
        // have degree 0 while still waiting to be connected.
        if (node->degree == 0 && std::find(face.nodes.begin(), face.nodes.end(), node) == face.nodes.end())
            return *node;
    }
    NodeTable extra = makeNodeTable(1);
    graph.nodes.push_back(extra.front());
    // The passes over the graph stop at slotCount, so it has to grow with the table for them to
    // reach the new node.
    graph.slotCount = static_cast<int32_t>(graph.nodes.size());
    return *graph.nodes.back();
}

// Folds the face on to one line q: the two paths are merged, each face node is assigned to its
// nearest point of q, the old edges go, and q is cut at the assigned points and connected there.
// Nodes that do not lie on q get a straight edge to their point. The caller holds networkLock.
void reduceFace(TrailGraph& graph, GraphFace& face)
{
    ++graph.faceReductions;
    // The path with more points leads the merge. path2 runs from b to a, so a merge led by it is
    // turned round; q then runs from a to b in both cases, which the walk below relies on when it
    // starts at node a.
    PointList q;
    if (face.path2.count() > face.path1.count())
        q = reversedPointList(mergePaths(face.path2, face.path1));
    else
        q = mergePaths(face.path1, face.path2);
    const size_t qn = q.points.size();
    // flagged[k]: the face nodes whose nearest point of q is point k.
    std::vector<std::vector<GraphNode*>> flagged(qn);
    for (GraphNode* node : face.nodes) {
        size_t best = 0;
        double bestDistance = 0;
        for (size_t k = 0; k < qn; ++k) {
            const double d = pointDistance(node->position, q.points[k]);
            if (k == 0 || d < bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        if (qn > 0)
            flagged[best].push_back(node);
    }
    // Slots are looked up again by edge, because each removal moves the later ones and the numbers
    // noted by walkFace no longer fit.
    for (int i = 0; i < face.count; ++i) {
        GraphNode& node = *face.nodes[static_cast<size_t>(i)];
        const int slot = edgeSlot(node, face.edges[static_cast<size_t>(i)].get());
        if (slot >= 0)
            removeEdgeFromBoth(node, slot);
    }
    face.edges.clear();
    GraphNode* prev = face.nodes[static_cast<size_t>(face.a)];
    // remaining is the part of q not yet connected and begins at point lastCut, so point k of q is
    // point k - lastCut in it. With 10 points and nodes at 0, 4 and 9, nothing is cut at 0, the
    // list is split at 4, and the rest is connected at 9.
    PointList remaining = q;
    size_t lastCut = 0;
    const size_t last = qn == 0 ? 0 : qn - 1;
    for (size_t k = 0; k < qn; ++k) {
        if (flagged[k].empty())
            continue;
        PointList firstPiece;
        const bool interior = k > 0 && k < last;
        if (interior) {
            SplitPaths parts = splitPointList(remaining, static_cast<int>(k - lastCut));
            firstPiece = std::move(parts.first);
            remaining = std::move(parts.second);
        }
        // A face node standing exactly on this point becomes the junction itself; a slot is taken
        // only when there is none.
        GraphNode* pointNode = nullptr;
        for (GraphNode* node : face.nodes)
            if (sameSpot(node->position, q.points[k])) {
                pointNode = node;
                break;
            }
        if (!pointNode) {
            pointNode = &freeNode(graph, face);
            // A reused slot may still carry the mark of its former node, and contractNode spares
            // marked ends.
            pointNode->trackEnd = 0;
            pointNode->position = q.points[k];
        }
        for (GraphNode* node : flagged[k])
            if (node != pointNode) {
                PointList spoke = defaultEdge();
                spoke.points = {node->position, pointNode->position};
                connectNodes(*node, *pointNode, shareList(std::move(spoke)), true);
            }
        // At k = 0 there is no piece behind the point yet, so neither branch runs and the point
        // only becomes prev.
        if (interior)
            connectNodes(*prev, *pointNode, shareList(std::move(firstPiece)), true);
        else if (k == last && k > 0)
            connectNodes(*prev, *pointNode, shareList(std::move(remaining)), true);
        prev = pointNode;
        lastCut = k;
    }
    // Nodes left with two edges are dissolved at once; those taken from freeNode wait for the next
    // reduceUntilStable.
    for (GraphNode* node : face.nodes)
        serialReduce(graph, *node);
}

// Runs step on each slot and tells whether one of them changed something. The lock is taken anew
// for each node, so other threads can get in between. A cancel returns false even after changes,
// which is enough because reduceUntilStable checks the flag itself.
template <typename F>
bool anyNode(TrailGraph& graph, F step)
{
    bool changed = false;
    for (int i = 0; i < graph.slotCount && i < static_cast<int>(graph.nodes.size()); ++i) {
        if (jobFlags.graphCancel)
            return false;
        EngineGuard guard(networkLock);
        changed |= step(*graph.nodes[static_cast<size_t>(i)]);
    }
    return changed;
}

} // namespace

// Merges the first two edges in adjacent slots that lead to the same other node and stay within
// threshold of each other. It stops after one pair, as the removals shift the slots it is looping
// over; later passes find the rest.
bool parallelReduce(TrailGraph& graph, GraphNode& node, double threshold)
{
    if (node.degree <= 1)
        return false;
    for (int i = 0; i < node.degree; ++i) {
        // Wraps round, so with degree 3 the slots 2 and 0 are compared too.
        const int b = (i + 1) % node.degree;
        GraphNode* other = node.neighbors[static_cast<size_t>(i)];
        if (i == b || other != node.neighbors[static_cast<size_t>(b)] || other == &node)
            continue;
        // Held by value, so the pointers used for the removals stay valid after the first node has
        // let go of the edge.
        EdgeRef ei = node.edges[static_cast<size_t>(i)];
        EdgeRef eb = node.edges[static_cast<size_t>(b)];
        // One direction is not enough: a short edge beside part of a long one is near it
        // everywhere, while the long one strays far from the short one.
        const double h = std::max(directedHausdorff(*ei, *eb, threshold), directedHausdorff(*eb, *ei, threshold));
        if (!(h < threshold))
            continue;
        // The edge with fewer points leads the merge, and the ownership is taken from that same
        // edge so that it fits the direction of the merged list.
        const bool iShorter = ei->count() <= eb->count();
        const EdgeRef& a = iShorter ? ei : eb;
        const EdgeRef& longer = iShorter ? eb : ei;
        const bool owned = node.owned[static_cast<size_t>(iShorter ? i : b)] != 0;
        EdgeRef merged = shareList(mergePaths(*a, *longer));
        removeEdge(ei.get(), node);
        removeEdge(ei.get(), *other);
        removeEdge(eb.get(), node);
        removeEdge(eb.get(), *other);
        connectNodes(node, *other, merged, owned);
        ++graph.parallelReductions;
        return true;
    }
    return false;
}

// Dissolves a node that merely passes a track through: its two edges become one between its
// neighbours. Nodes with a loop, or with both edges to the same neighbour, are left alone, since
// joining those would make a loop.
bool serialReduce(TrailGraph& graph, GraphNode& node)
{
    if (node.degree != 2)
        return false;
    GraphNode* n0 = node.neighbors[0];
    GraphNode* n1 = node.neighbors[1];
    if (n0 == n1 || n0 == &node || n1 == &node)
        return false;
    ++graph.serialReductions;
    const PointList& e0 = *node.edges[0];
    const PointList& e1 = *node.edges[1];
    // Edge 0 from neighbour 0 towards the node, then edge 1 onwards without its point here.
    std::vector<TrackPoint> points;
    points.reserve(e0.points.size() + e1.points.size());
    // An owned list begins at this node and is reversed, so that the joined list arrives here from
    // neighbour 0.
    if (node.owned[0])
        points.assign(e0.points.rbegin(), e0.points.rend());
    else
        points.assign(e0.points.begin(), e0.points.end());
    // The first point on this side is the node's own position, which edge 0 has already brought.
    // Edges of 4 and 3 points give 6.
    if (node.owned[1]) {
        if (!e1.points.empty())
            points.insert(points.end(), e1.points.begin() + 1, e1.points.end());
    } else if (!e1.points.empty()) {
        points.insert(points.end(), e1.points.rbegin() + 1, e1.points.rend());
    }
    // e0 and e1 refer into edges that the removals below may free, so the joined list has to be
    // complete before them. Neighbour 0 is the owner because the points start there.
    connectNodes(*n0, *n1, makeEdge(std::move(points)), true);
    removeEdgeFromBoth(node, 0);
    // Slot 0 again: after the first removal the other edge has moved down into it.
    removeEdgeFromBoth(node, 0);
    return true;
}

// Removes one dead end or one loop shorter than threshold. A dead end that is not the end of a
// track goes at once. A true track end goes only if its neighbour has another short edge to a
// track end, so of two such spurs the first visited is cut and the second stays.
bool contractNode(TrailGraph& graph, GraphNode& node, double threshold)
{
    if (node.degree == 1 && edgeLength(*node.edges[0]) < threshold) {
        GraphNode* other = node.neighbors[0];
        bool cut = !node.trackEnd;
        if (!cut && other)
            for (int k = 0; k < other->degree && !cut; ++k) {
                GraphNode* spoke = other->neighbors[static_cast<size_t>(k)];
                cut = spoke != &node && spoke && spoke->trackEnd &&
                    edgeLength(*other->edges[static_cast<size_t>(k)]) < threshold;
            }
        if (cut) {
            removeEdgeFromBoth(node, 0);
            ++graph.contractions;
            return true;
        }
    }
    for (int k = 0; k < node.degree; ++k)
        if (node.neighbors[static_cast<size_t>(k)] == &node &&
            edgeLength(*node.edges[static_cast<size_t>(k)]) < threshold) {
            // Returning right after the removal matters, because k no longer names the same slot.
            ++graph.contractions;
            removeEdgeFromBoth(node, k);
            return true;
        }
    return false;
}

// Repeats the three passes because each can make work for the others: a parallel merge may leave a
// node with two edges, and dissolving that one may create a new parallel pair. The loop ends
// because every change leaves the graph with fewer edges.
void reduceUntilStable(TrailGraph& graph, double parallelThreshold, double contractionThreshold)
{
    for (;;) {
        bool changed = anyNode(graph, [&](GraphNode& n) { return parallelReduce(graph, n, parallelThreshold); });
        // The |= runs the pass even if changed is already true; a || would skip it.
        changed |= anyNode(graph, [&](GraphNode& n) { return serialReduce(graph, n); });
        changed |= anyNode(graph, [&](GraphNode& n) { return contractNode(graph, n, contractionThreshold); });
        if (jobFlags.graphCancel || !changed)
            return;
    }
}

// Pulls q on to p wherever a short edge joins them and both have further edges. Dead ends are
// passed over here. p keeps its position, and the edges of q are lengthened to reach it. The
// caller holds networkLock.
void contractShortEdges(TrailGraph& graph, double threshold)
{
    for (int pi = 0; pi < graph.nodeCount && pi < static_cast<int>(graph.nodes.size()); ++pi) {
        GraphNode& p = *graph.nodes[static_cast<size_t>(pi)];
        if (p.degree <= 1)
            continue;
        for (int j = 0; j < p.degree; ++j) {
            GraphNode* q = p.neighbors[static_cast<size_t>(j)];
            const EdgeRef& edge = p.edges[static_cast<size_t>(j)];
            if (!q || !edge || q == &p || q->degree <= 1 || !(edgeLength(*edge) < threshold))
                continue;
            ++graph.contractions;
            // q's other edges are drawn on to p, then q goes.
            for (int k = 0; k < q->degree; ++k) {
                GraphNode* target = q->neighbors[static_cast<size_t>(k)];
                PointList& qEdge = *q->edges[static_cast<size_t>(k)];
                // Loops on q vanish with it, and so do its short edges to p, among them the one
                // being contracted. A longer edge between the two stays and becomes a loop on p.
                if (target == q || (target == &p && edgeLength(qEdge) < threshold))
                    continue;
                // A list owned by q starts at q, so p's position goes in front; otherwise it goes
                // at the end. Ownership passes to p in the same sense, and the direction of the
                // list stays right.
                const bool qOwns = q->owned[static_cast<size_t>(k)] != 0;
                std::vector<TrackPoint> points = qEdge.points;
                if (qOwns)
                    points.insert(points.begin(), p.position);
                else
                    points.push_back(p.position);
                connectNodes(p, *target, makeEdge(std::move(points)), qOwns);
            }
            clearNode(*q);
            // The slots of p have changed, so its edges are looked at from the start again; the
            // j++ makes this 0.
            j = -1;
        }
    }
}

// Folds each face whose two halves lie within threshold of each other. Returns the number folded,
// or -1 on a cancel. A start node folds at most one face per call, because folding changes the
// slots being looped over; reduceGraph calls again until the result is 0.
int reduceFaces(TrailGraph& graph, double threshold, bool show)
{
    int reduced = 0;
    GraphFace face;
    for (int s = 0; s < graph.slotCount && s < static_cast<int>(graph.nodes.size()); ++s) {
        GraphNode& start = *graph.nodes[static_cast<size_t>(s)];
        if (start.degree <= 1)
            continue;
        for (int k0 = 0; k0 < start.degree; ++k0) {
            if (jobFlags.graphCancel)
                return -1;
            if (!walkFace(start, k0, face))
                continue;
            // The two nodes farthest apart become the ends of the centre line, and the ring is
            // divided there into two paths to compare.
            double farthest = 0;
            face.a = face.b = -1;
            for (int x = 0; x < face.count; ++x)
                for (int y = x + 1; y < face.count; ++y) {
                    const double d = pointDistance(
                        face.nodes[static_cast<size_t>(x)]->position, face.nodes[static_cast<size_t>(y)]->position);
                    if (d > farthest) {
                        farthest = d;
                        face.a = x;
                        face.b = y;
                    }
                }
            // A face whose nodes all coincide has no centre line to fold onto.
            if (face.a < 0)
                continue;
            face.path1 = facePath(face, face.a, face.b);
            face.path2 = facePath(face, face.b, face.a);
            const double distance = std::max(directedHausdorff(face.path1, face.path2, threshold),
                directedHausdorff(face.path2, face.path1, threshold));
            if (!(distance < threshold))
                continue;
            {
                // Marking and folding take the lock separately, so it is free while the repaint is
                // requested in between.
                EngineGuard guard(networkLock);
                colorFace(face, defaultColors[kFaceHighlightSlot].load());
                for (const EdgeRef& edge : face.edges)
                    edge->selected = 1;
            }
            if (show && graph.faceReductions % kFacePaintEvery == 0)
                requestRepaint(0);
            {
                EngineGuard guard(networkLock);
                reduceFace(graph, face);
                // reduceFace empties the face's edge list but keeps its nodes, so their colour can
                // still be set back.
                colorFace(face, defaultColors[kPlainNodeSlot].load());
            }
            ++reduced;
            break;
        }
    }
    return reduced;
}

void reduceGraph(
    TrailGraph& graph, double parallelThreshold, double contractionThreshold, double faceThreshold, bool showReduction)
{
    graph.parallelReductions = graph.serialReductions = graph.faceReductions = graph.contractions = 0;
    reduceUntilStable(graph, parallelThreshold, contractionThreshold);
    int faces = reduceFaces(graph, faceThreshold, showReduction);
    // A cancelled reduceFaces gives -1, which also enters the loop and leaves by the check inside
    // it.
    while (faces != 0) {
        if (jobFlags.graphCancel)
            return;
        const int progress = jobFlags.graphProgress.load();
        // The number of rounds is not known beforehand, so progress moves in steps that stay below
        // 100: 50 becomes 60, 90 becomes 95, and 95 or more stops at 99.
        jobFlags.graphProgress = static_cast<int16_t>(progress < 90 ? progress + 10 : std::min(progress + 5, 99));
        reduceUntilStable(graph, parallelThreshold, contractionThreshold);
        faces = reduceFaces(graph, faceThreshold, showReduction);
    }
    {
        EngineGuard guard(networkLock);
        // Pulling nodes together can leave pass-through nodes and parallel edges behind, which is
        // why the small steps run once more afterwards.
        contractShortEdges(graph, contractionThreshold);
    }
    reduceUntilStable(graph, parallelThreshold, contractionThreshold);
    requestRepaint(0);
    jobFlags.graphProgress = kGraphReduced;
    char text[128];
    std::snprintf(text, sizeof text, "%d Parallel Reductions, %d Serial Reductions", graph.parallelReductions,
        graph.serialReductions);
    logPrintf("%s\n", text);
    sendNetworkMessage(text);
    std::snprintf(text, sizeof text, "%d Face Reductions, %d Contractions", graph.faceReductions, graph.contractions);
    logPrintf("%s\n", text);
    sendNetworkMessage(text);
}

} // namespace terrakit
