#include "terrakit/analysis/point_in_polygon.h"

namespace terrakit {

int pointInPolygon(const TrackPoint& point, const std::vector<TrackPoint>& polygon)
{
    // The location files were drawn with single-precision positions; rounding the rider's point
    // the same way keeps a point on a polygon's edge on the side it was drawn.
    const double y = static_cast<float>(point.lat);
    const double x = static_cast<float>(point.lon);
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const TrackPoint& a = polygon[i];
        const TrackPoint& b = polygon[j];
        if ((a.lat > y) != (b.lat > y) && x < (b.lon - a.lon) * (y - a.lat) / (b.lat - a.lat) + a.lon)
            inside = !inside;
    }
    return inside ? 1 : 0;
}

} // namespace terrakit
