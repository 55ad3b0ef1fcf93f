#pragma once
// Operations on paths of the trail network: reversing, joining edges end to end, splitting at a
// point, the centre line of two paths running side by side, the directed Hausdorff distance and
// the nearest point of a segment. Every list made here carries the default edge attributes and
// belongs to the caller.
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// Colour 0xFFFF00, width 3, opacity 180, solid, has-elevation set, the other sensor flags and
// the selected flag clear, no points.
PointList defaultEdge();

PointList reversedPointList(const PointList& list);
// Each edge but the last gives all its points but its last (the next edge's first); an edge
// whose forward flag is clear is taken from its last point to its first. Edges and flags pair
// up by index; the shorter of the two decides the count.
PointList concatenateEdges(const std::vector<const PointList*>& edges, const std::vector<bool>& forward);
struct SplitPaths {
    PointList first;  // points 0..k
    PointList second; // points k..count-1
};
// Point k is in both halves. k outside 0..count-1 is clamped into it.
SplitPaths splitPointList(const PointList& list, int k);
// The centre line of a and b: a's ends, and between them the mean of each interior point of a
// and its nearest point on b, kept only at least 10 m from the last point kept.
PointList mergePaths(const PointList& a, const PointList& b);
// The largest distance (metres) from a point of list1 to list2; stops early once above limit,
// so above the limit it is only a lower bound.
double directedHausdorff(const PointList& list1, const PointList& list2, double limit);
// The point of segment a-b nearest p, projected on latitude and longitude.
TrackPoint closestPointOnSegment(const TrackPoint& a, const TrackPoint& b, const TrackPoint& p);
// The same projected on easting and northing.
TrackPoint closestPointOnSegmentUTM(const TrackPoint& a, const TrackPoint& b, const TrackPoint& p);

} // namespace terrakit
