#include "terrakit/model/angles.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "terrakit/model/geodesy.h"

namespace terrakit {

namespace {

// Truncated on purpose: arrows and bearings keep the last digits they have always had.
constexpr double kTurnCircle = 6.2831853;
constexpr double kBearingPi = 3.14159265;

} // namespace

double vertexAngle(const TrackPoint& p1, const TrackPoint& p2, const TrackPoint& p3)
{
    const double ax = p1.easting - p2.easting, ay = p1.northing - p2.northing;
    const double bx = p3.easting - p2.easting, by = p3.northing - p2.northing;
    const double lengths = std::hypot(ax, ay) * std::hypot(bx, by);
    if (lengths == 0)
        return 0;
    // Rounding can carry the cosine of a straight line or a spike just past 1.
    return std::acos(std::clamp((ax * bx + ay * by) / lengths, -1.0, 1.0));
}

double turnAngle(const TrackPoint& p1, const TrackPoint& p2)
{
    // A step across a zone boundary is measured on one grid: p2's.
    if (p1.zone != p2.zone && isUtmZone(p1.zone) && isUtmZone(p2.zone)) {
        TrackPoint from = p1;
        from.easting = shiftEastingToZone(p1.northing, p1.easting, p1.zone, p2.zone);
        from.zone = p2.zone;
        return turnAngle(from, p2);
    }
    TrackPoint south = p2;
    south.northing -= 1;
    const double angle = vertexAngle(p1, p2, south);
    return p1.easting <= p2.easting ? angle : kTurnCircle - angle;
}

double computeBearing(const TrackPoint& p1, const TrackPoint& p2)
{
    const TrackPoint* from = &p1;
    const TrackPoint* to = &p2;
    const bool swapped = p1.lon > p2.lon;
    if (swapped)
        std::swap(from, to);
    const double toRadians = kBearingPi / 180;
    const double phi1 = from->lat * toRadians, phi2 = to->lat * toRadians;
    const double dl = (to->lon - from->lon) * toRadians;
    const double bearing = std::atan2(std::sin(dl) * std::cos(phi2),
                               std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dl)) /
        toRadians;
    return swapped ? bearing + 180 : bearing;
}

} // namespace terrakit
