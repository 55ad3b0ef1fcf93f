/*
 * Finds the nearest point on a polyline by trying every segment, and thins a point list in place.
 * Thinning flags points as deleted and erases none, so indexes stay valid throughout and
 * neighbours are looked up by stepping over the flagged points. Each round drops the live inner
 * point that lies closest to the chord of its live neighbours, then measures those neighbours
 * again.
 */
#include "terrakit/analysis/network_points.h"

#include <cmath>
#include <limits>
#include <string>

#include "terrakit/analysis/path_operations.h"
#include "terrakit/model/geodesy.h"

namespace terrakit {
namespace {

constexpr double kNoDeviation = std::numeric_limits<double>::infinity();

// Only the signs change, so a second call on the same point would turn it back; simplifyPointList
// passes live points only.
void flagDeleted(TrackPoint& p)
{
    p.easting = -p.easting;
    p.northing = -p.northing;
}

// The nearest live index before i (or after it with step +1); npos when there is none.
size_t liveNeighbour(const std::vector<TrackPoint>& points, size_t i, int step)
{
    for (size_t k = i;;) {
        if (step < 0 && k == 0)
            return std::string::npos;
        k = step < 0 ? k - 1 : k + 1;
        if (k >= points.size())
            return std::string::npos;
        if (!points[k].isDeleted())
            return k;
    }
}

} // namespace

PolylineNearest nearestPointOnPolyline(const TrackPoint& p, const std::vector<TrackPoint>& points)
{
    PolylineNearest best{p, 0};
    if (points.size() < 2)
        return best;
    double bestDistance = kNoDeviation;
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const TrackPoint c = closestPointOnSegment(points[k], points[k + 1], p);
        // This value in degrees only ranks the segments; it is no distance in metres.
        const double d = std::hypot(c.lat - p.lat, c.lon - p.lon);
        if (d < bestDistance) {
            bestDistance = d;
            best = {c, k};
        }
    }
    return best;
}

TrackPoint nearestPointOnTrack(const TrackPoint& p, const std::vector<TrackPoint>& points)
{
    return nearestPointOnPolyline(p, points).point;
}

double chordDeviation(size_t i, const std::vector<TrackPoint>& points)
{
    const TrackPoint& prev = points[liveNeighbour(points, i, -1)];
    const TrackPoint& next = points[liveNeighbour(points, i, +1)];
    return pointDistance(points[i], closestPointOnSegmentUTM(prev, next, points[i]));
}

int simplifyPointList(std::vector<TrackPoint>& points)
{
    const size_t count = points.size();
    if (count <= kSimplifiedPointCount)
        return 0;
    size_t first = 0;
    while (first < count && points[first].isDeleted())
        ++first;
    size_t last = count - 1;
    while (last > 0 && points[last].isDeleted())
        --last;
    if (first == count || last < 1)
        return -1;

    // Infinity marks what may not be chosen: the two live ends, the points deleted earlier and
    // those dropped below.
    std::vector<double> deviation(count, kNoDeviation);
    size_t live = 0;
    for (size_t i = first; i <= last; ++i) {
        if (points[i].isDeleted())
            continue;
        // live is counted once and not lowered later; removed does that work. With 60 live points
        // the loop below runs for removed 0 to 9 and leaves 50.
        ++live;
        if (i != first && i != last)
            deviation[i] = chordDeviation(i, points);
    }

    // Points deleted before count against nothing: the list ends with the target of live ones.
    for (size_t removed = 0; live > kSimplifiedPointCount + removed; ++removed) {
        size_t least = std::string::npos;
        for (size_t i = first + 1; i < last; ++i)
            if (deviation[i] != kNoDeviation && (least == std::string::npos || deviation[i] < deviation[least]))
                least = i;
        if (least == std::string::npos)
            break;
        // The flag must be set before the neighbours are measured, or their chords would still end
        // at this point.
        flagDeleted(points[least]);
        deviation[least] = kNoDeviation;
        // Dropping a point changes the chord of its two live neighbours only. The ends are left
        // out because they have no live point on one side, which chordDeviation needs.
        const size_t next = liveNeighbour(points, least, +1);
        if (next != std::string::npos && next != last)
            deviation[next] = chordDeviation(next, points);
        const size_t prev = liveNeighbour(points, least, -1);
        if (prev != std::string::npos && prev != first)
            deviation[prev] = chordDeviation(prev, points);
    }
    return 0;
}

} // namespace terrakit
