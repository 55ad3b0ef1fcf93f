/*
 * Builds new point lists and points from existing ones: reversed, joined, split or averaged paths,
 * and nearest points on segments. No input is changed and no state is kept between calls. New
 * lists start from defaultEdge, so colour, width and other attributes of the source lists are not
 * carried over. directedHausdorff and mergePaths both project points of one list on every segment
 * of the other, so their cost grows with the product of the two lengths.
 */
#include "terrakit/analysis/path_operations.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "terrakit/model/geodesy.h"

namespace terrakit {
namespace {

constexpr int32_t kEdgeColour = 0xFFFF00;
constexpr uint8_t kEdgeAlpha = 180;
constexpr double kMergeSpacingMetres = 10;

// The result is in degrees and serves only to rank candidates; lengths in metres come from
// pointDistance.
double planarLatLonDistance(const TrackPoint& a, const TrackPoint& b)
{
    return std::hypot(a.lat - b.lat, a.lon - b.lon);
}

bool hasElevation(const TrackPoint& p) { return p.ele != kNoElevation; }

double interpolatedElevation(const TrackPoint& a, const TrackPoint& b, double t)
{
    // Both ends need a height, or the kNoElevation marker would be blended in as if it were one.
    // Heights 100 and 200 with t = 0.25 give 125.
    return hasElevation(a) && hasElevation(b) ? a.ele + t * (b.ele - a.ele) : kNoElevation;
}

void fillUtmFromLatLon(TrackPoint& p)
{
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, p.lat, p.lon, p.northing, p.easting, zone);
    p.zone = static_cast<uint8_t>(zone);
}

// Ties go to b.
TrackPoint nearerEnd(const TrackPoint& a, const TrackPoint& b, double distanceA, double distanceB)
{
    TrackPoint end = distanceA < distanceB ? a : b;
    end.newSegment = 0;
    return end;
}

} // namespace

PointList defaultEdge()
{
    PointList edge;
    edge.color = kEdgeColour;
    edge.width = 3;
    edge.alpha = kEdgeAlpha;
    edge.pattern = 0;
    edge.hasEle = 1;
    return edge;
}

PointList reversedPointList(const PointList& list)
{
    PointList out = defaultEdge();
    out.points.assign(list.points.rbegin(), list.points.rend());
    return out;
}

PointList concatenateEdges(const std::vector<const PointList*>& edges, const std::vector<bool>& forward)
{
    PointList out = defaultEdge();
    const size_t count = std::min(edges.size(), forward.size());
    for (size_t e = 0; e < count; ++e) {
        std::vector<TrackPoint> points = edges[e]->points;
        if (!forward[e])
            std::reverse(points.begin(), points.end());
        // The drop comes after the reversal, so the point removed is the one at the joint. Edges
        // of 4 and 3 points give 3 + 3 = 6.
        if (e + 1 < count && !points.empty())
            points.pop_back();
        out.points.insert(out.points.end(), points.begin(), points.end());
    }
    return out;
}

SplitPaths splitPointList(const PointList& list, int k)
{
    SplitPaths halves{defaultEdge(), defaultEdge()};
    if (list.points.empty())
        return halves;
    // The empty list has to be gone by now, because clamp with an upper bound of -1 is undefined.
    // Five points with k = 2 split into 3 and 3; k = 9 is clamped to 4 and gives 5 and 1.
    const auto at = static_cast<std::ptrdiff_t>(std::clamp(k, 0, list.count() - 1));
    halves.first.points.assign(list.points.begin(), list.points.begin() + at + 1);
    halves.second.points.assign(list.points.begin() + at, list.points.end());
    return halves;
}

TrackPoint closestPointOnSegment(const TrackPoint& a, const TrackPoint& b, const TrackPoint& p)
{
    const double length2 = (a.lat - b.lat) * (a.lat - b.lat) + (a.lon - b.lon) * (a.lon - b.lon);
    const bool sameEnds = a.lat == b.lat && a.lon == b.lon;
    // t is the fraction of the way from a to b, with coinciding ends kept out of the division. For
    // a = (0, 0), b = (0, 4) and p = (1, 1), t is 4 / 16 = 0.25 and the foot is (0, 1).
    const double t = sameEnds ? 0 : ((b.lon - a.lon) * (p.lon - a.lon) + (b.lat - a.lat) * (p.lat - a.lat)) / length2;
    if (sameEnds || t < 0 || t > 1)
        return nearerEnd(a, b, planarLatLonDistance(a, p), planarLatLonDistance(b, p));
    TrackPoint out = a;
    out.lat = a.lat + t * (b.lat - a.lat);
    out.lon = a.lon + t * (b.lon - a.lon);
    // Easting and northing are still those of a at this point and must follow the new latitude and
    // longitude.
    fillUtmFromLatLon(out);
    out.time = a.time;
    out.ele = interpolatedElevation(a, b, t);
    out.newSegment = 0;
    return out;
}

TrackPoint closestPointOnSegmentUTM(const TrackPoint& a, const TrackPoint& b, const TrackPoint& p)
{
    // Eastings and northings of the two ends are subtracted directly, so a, b and p must lie in
    // the same UTM zone. Latitude and longitude are interpolated with the same t, not converted
    // back.
    const bool sameEnds = a.easting == b.easting && a.northing == b.northing;
    const double t = sameEnds
        ? 0
        : ((b.easting - a.easting) * (p.easting - a.easting) + (b.northing - a.northing) * (p.northing - a.northing)) /
            ((a.northing - b.northing) * (a.northing - b.northing) + (a.easting - b.easting) * (a.easting - b.easting));
    if (sameEnds || t < 0 || t > 1)
        return nearerEnd(a, b, pointDistance(p, a), pointDistance(p, b));
    TrackPoint out = a;
    out.easting = a.easting + t * (b.easting - a.easting);
    out.northing = a.northing + t * (b.northing - a.northing);
    out.lat = a.lat + t * (b.lat - a.lat);
    out.lon = a.lon + t * (b.lon - a.lon);
    out.ele = interpolatedElevation(a, b, t);
    out.newSegment = 0;
    return out;
}

double directedHausdorff(const PointList& list1, const PointList& list2, double limit)
{
    double result = 0;
    for (const TrackPoint& p : list1.points) {
        // With fewer than two points in list2 there is no segment and any point of list1 yields
        // infinity. An empty list1 yields 0.
        double nearest = std::numeric_limits<double>::infinity();
        for (size_t s = 0; s + 1 < list2.points.size(); ++s)
            nearest =
                std::min(nearest, pointDistance(p, closestPointOnSegment(list2.points[s], list2.points[s + 1], p)));
        result = std::max(result, nearest);
        if (result > limit)
            break;
    }
    return result;
}

PointList mergePaths(const PointList& a, const PointList& b)
{
    PointList out = defaultEdge();
    if (a.points.empty())
        return out;
    out.points.push_back(a.points.front());
    for (size_t j = 1; j + 1 < a.points.size(); ++j) {
        const TrackPoint& here = a.points[j];
        // Starting from the point itself leaves it where it is when b has no segment.
        TrackPoint nearest = here;
        double best = std::numeric_limits<double>::infinity();
        for (size_t s = 0; s + 1 < b.points.size(); ++s) {
            TrackPoint c = closestPointOnSegment(b.points[s], b.points[s + 1], here);
            const double d = planarLatLonDistance(c, here);
            if (d < best) {
                best = d;
                nearest = c;
            }
        }
        TrackPoint merged = here;
        merged.lat = (here.lat + nearest.lat) / 2;
        merged.lon = (here.lon + nearest.lon) / 2;
        fillUtmFromLatLon(merged);
        // If only one side has a height it is taken unchanged; if neither has, the marker passes
        // through.
        if (hasElevation(here) && hasElevation(nearest))
            merged.ele = (here.ele + nearest.ele) / 2;
        else
            merged.ele = hasElevation(here) ? here.ele : nearest.ele;
        merged.time = nearest.time;
        const TrackPoint& last = out.points.back();
        const bool moved = merged.easting != last.easting || merged.northing != last.northing;
        // Spacing is measured from the last point kept, not the last one looked at. Merged points
        // 4 m apart on a straight line are thus kept at every third one, 12 m apart.
        if (moved && pointDistance(last, merged) >= kMergeSpacingMetres)
            out.points.push_back(merged);
    }
    // The end of a is added whatever its spacing, so the merged path still meets the same end
    // points. A single-point list is not doubled.
    if (a.points.size() >= 2)
        out.points.push_back(a.points.back());
    return out;
}

} // namespace terrakit
