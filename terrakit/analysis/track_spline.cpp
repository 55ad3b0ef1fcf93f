// The spline preview: a cubic Hermite curve through the track's distinct points, its derivatives
// taken from the parabola through each point and its two neighbours.
#include <cmath>

#include "terrakit/analysis/point_between.h"
#include "terrakit/analysis/track_simplify.h"
#include "terrakit/model/geodesy.h"

namespace terrakit {
namespace {

// The slope at x = h of the parabola through (0, y0), (h, y1) and (s, y2); 0 where it has none.
double parabolaSlope(double y0, double y1, double y2, double h, double s)
{
    const double slope = y0 * (h - s) / (h * s) + y1 * (2 * h - s) / (h * (h - s)) + y2 * h / (s * (s - h));
    return std::isnan(slope) ? 0 : slope;
}

struct SplineValues {
    double v[4];
};

// The time goes with its fraction of a second.
SplineValues splineValuesOf(const TrackPoint& p) { return {{p.lon, p.lat, p.ele, pointSeconds(p)}}; }

// The points the spline walks: none flagged deleted, none on the position of the one before.
std::vector<size_t> distinctSplinePoints(const std::vector<TrackPoint>& points)
{
    std::vector<size_t> walk;
    for (size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& p = points[i];
        if (p.isDeleted())
            continue;
        if (!walk.empty() && points[walk.back()].easting == p.easting && points[walk.back()].northing == p.northing)
            continue;
        walk.push_back(i);
    }
    return walk;
}

double longestStep(const std::vector<TrackPoint>& points)
{
    double longest = 0;
    const TrackPoint* previous = nullptr;
    for (const TrackPoint& p : points) {
        if (p.isDeleted())
            continue;
        if (previous)
            longest = std::max(longest, pointDistance(*previous, p));
        previous = &p;
    }
    return longest;
}

// A spline never makes a track longer than this: a count from the host that would is refused, and
// the track is left as it is, rather than asking for memory no machine has.
constexpr size_t kMaxSplinedPoints = 20'000'000;

bool splineCountUsable(size_t trackPoints, int32_t numPoints)
{
    return numPoints >= 1 && static_cast<size_t>(numPoints) < kMaxSplinedPoints / trackPoints;
}

} // namespace

PointList splineTrack(const PointList& track, int32_t numPoints, double mult, bool nonuniform)
{
    PointList out = track;
    const std::vector<TrackPoint>& points = track.points;
    if (points.size() < 3 || !splineCountUsable(points.size(), numPoints))
        return out;
    const std::vector<size_t> walk = distinctSplinePoints(points);
    const double longest = longestStep(points);
    out.points.clear();
    out.points.reserve(points.size() * (static_cast<size_t>(numPoints) + 1));
    out.points.push_back(points.front());
    for (size_t q = 1; q + 2 < walk.size(); ++q) {
        const TrackPoint& pm = points[walk[q - 1]];
        const TrackPoint& p0 = points[walk[q]];
        const TrackPoint& p1 = points[walk[q + 1]];
        const TrackPoint& p2 = points[walk[q + 2]];
        double s = 2, h = 1, h1 = 1, length = 1;
        if (nonuniform) {
            const double a = pointDistance(pm, p0), b = pointDistance(p0, p1), c = pointDistance(p1, p2);
            s = (a + b) / longest;
            h = a / (a + b) * s;
            h1 = b / (b + c) * s;
            length = b / longest;
        }
        const SplineValues ym = splineValuesOf(pm), y0 = splineValuesOf(p0), y1 = splineValuesOf(p1),
                           y2 = splineValuesOf(p2);
        double c2[4], c3[4], m0[4];
        for (int v = 0; v < 4; ++v) {
            m0[v] = parabolaSlope(ym.v[v], y0.v[v], y1.v[v], h, s) * mult;
            const double m1 = parabolaSlope(y0.v[v], y1.v[v], y2.v[v], h1, s) * mult;
            const double l2 = length * length;
            c2[v] = 3 * y1.v[v] / l2 - 2 * m0[v] / length - 3 * y0.v[v] / l2 - m1 / length;
            c3[v] = (y1.v[v] - c2[v] * l2 - m0[v] * length - y0.v[v]) / (l2 * length);
        }
        out.points.push_back(p0);
        for (double t = length / (numPoints + 1); t < length; t += length / numPoints) {
            double value[4];
            for (int v = 0; v < 4; ++v)
                value[v] = ((c3[v] * t + c2[v]) * t + m0[v]) * t + y0.v[v];
            TrackPoint p{};
            p.lon = value[0];
            p.lat = value[1];
            p.ele = value[2];
            // A point of the curve between two timed points takes its time from the curve, with the
            // fraction; its sensor values lie between theirs.
            if (pm.time != kNoTime && p0.time != kNoTime && p1.time != kNoTime && p2.time != kNoTime)
                setPointTime(p, value[3]);
            else
                p.time = kNoTime;
            setSensorsBetween(p, p0, p1, t / length);
            int zone = 0;
            latLongToUTM(kWgs84Ellipsoid, p.lat, p.lon, p.northing, p.easting, zone);
            p.zone = static_cast<uint8_t>(zone);
            out.points.push_back(p);
        }
    }
    out.points.push_back(points[points.size() - 2]);
    out.points.push_back(points.back());
    return out;
}

} // namespace terrakit
