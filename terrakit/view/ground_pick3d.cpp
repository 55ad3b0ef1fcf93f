#include "terrakit/view/ground_pick3d.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/scene3d.h"

namespace terrakit {
namespace {

// Heights looked up along the ray in each model cell it crosses: a ridge the ray grazes within a
// quarter of a cell may be passed over, a place on the ground is found within a cell.
constexpr double kSamplesPerCell = 4;
// Halvings of the step in which the ray went under the surface: far below a millimetre.
constexpr int kBisections = 40;

struct Point3 {
    double x = 0, y = 0, z = 0;
};

// A ray of the drawn space whose direction is one long along the camera's line of sight: its
// parameter is the depth the projection clips at.
struct SightRay {
    Point3 origin, direction;
    Point3 at(double t) const
    {
        return {origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z};
    }
};

// Under sceneLock.
SightRay rayThroughPixel(int x, int y)
{
    const double width = dx.screenRect.width(), height = dx.screenRect.height();
    const SceneFrustum f = sceneFrustum();
    // Where the pixel's centre lies on the near face, over the near distance.
    const double across = (f.left + (f.right - f.left) * (x + 0.5) / width) / f.nearZ;
    const double up = (f.top - (f.top - f.bottom) * (y + 0.5) / height) / f.nearZ;
    // The view transform's columns are the camera's axes; it looks down its own -z.
    const gfx::Matrix v = sceneViewMatrix();
    SightRay ray;
    const gfx::Vec3 eye = sceneEye();
    ray.origin = {eye.x, eye.y, eye.z};
    ray.direction = {across * v.m[0][0] + up * v.m[0][1] - v.m[0][2], across * v.m[1][0] + up * v.m[1][1] - v.m[1][2],
        across * v.m[2][0] + up * v.m[2][1] - v.m[2][2]};
    return ray;
}

struct Span {
    double from = 0, to = 0;
};

// Narrows the span to where the ray's coordinate lies within lo..hi; false when nowhere.
bool clipToSlab(double origin, double direction, double lo, double hi, Span& span)
{
    if (direction == 0)
        return origin >= lo && origin <= hi;
    double enter = (lo - origin) / direction, leave = (hi - origin) / direction;
    if (enter > leave)
        std::swap(enter, leave);
    span.from = std::max(span.from, enter);
    span.to = std::min(span.to, leave);
    return span.from <= span.to;
}

struct GridBox {
    double west = 0, east = 0, south = 0, north = 0;
};

GridBox boxOf(const ModelGrid& g)
{
    const ModelVertex& first = g.vertices.front();
    return {first.easting, first.easting + (g.columns - 1) * g.cellWidth, first.northing - (g.rows - 1) * g.cellHeight,
        first.northing};
}

class SurfaceMarch {
public:
    SurfaceMarch(const ModelGrid& grid, const SightRay& ray, float heightScale)
        : grid_(grid), box_(boxOf(grid)), ray_(ray), heightScale_(heightScale)
    {
    }

    // The depth at which the ray first meets the surface within the span; none when it does not.
    std::optional<double> firstMeeting(const Span& span) const
    {
        const double horizontal = (span.to - span.from) * std::hypot(ray_.direction.x, ray_.direction.y);
        const double step = std::min(grid_.cellWidth, grid_.cellHeight) / kSamplesPerCell;
        const int steps = std::max(1, static_cast<int>(std::ceil(horizontal / step)));
        double t0 = span.from, above0 = heightAbove(t0);
        if (above0 == 0)
            return t0;
        for (int k = 1; k <= steps; ++k) {
            const double t1 = span.from + (span.to - span.from) * k / steps;
            const double above1 = heightAbove(t1);
            if (above1 == 0 || (above1 > 0) != (above0 > 0))
                return bisect(t0, above0, t1);
            t0 = t1;
            above0 = above1;
        }
        return std::nullopt;
    }

    Point3 at(double t) const
    {
        Point3 p = ray_.at(t);
        p.x = std::clamp(p.x, box_.west, box_.east);
        p.y = std::clamp(p.y, box_.south, box_.north);
        return p;
    }

private:
    // How far the ray at depth t runs above the drawn surface (negative below it).
    double heightAbove(double t) const
    {
        const Point3 p = at(t);
        return p.z - heightScale_ * drawnSurfaceHeight(grid_, p.x, p.y).value_or(0);
    }

    double bisect(double t0, double above0, double t1) const
    {
        for (int k = 0; k < kBisections; ++k) {
            const double middle = (t0 + t1) / 2;
            const double above = heightAbove(middle);
            if (above == 0)
                return middle;
            if ((above > 0) == (above0 > 0))
                t0 = middle;
            else
                t1 = middle;
        }
        return (t0 + t1) / 2;
    }

    const ModelGrid& grid_;
    GridBox box_;
    SightRay ray_;
    double heightScale_;
};

// The map place the draped 2-D map shows at a point of the model: the model spans the 2-D
// window it was built for, whose pixels step evenly in metres, or in degrees on a degree grid.
TrackPoint mapPointAt(const ModelArea& area, double easting, double northing)
{
    TrackPoint p{};
    if (area.degreeGridded && area.metresPerPixel > 0) {
        const double degreesPerMetre = area.degreesPerPixel / area.metresPerPixel;
        p.lat = area.northLat - (area.north - northing) * degreesPerMetre;
        p.lon = wrappedLongitude(area.westLon + (easting - area.west) * degreesPerMetre);
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, p.lat, p.lon, p.northing, p.easting, zone);
        p.zone = static_cast<uint8_t>(zone);
    } else {
        p.easting = easting;
        p.northing = northing;
        p.zone = static_cast<uint8_t>(area.zone);
        UTMToLatLong(kWgs84Ellipsoid, northing, easting, area.zone, p.lat, p.lon);
        p.lon = wrappedLongitude(p.lon);
    }
    clearRecordedValues(p);
    return p;
}

} // namespace

std::optional<TrackPoint> groundUnderPixel(int x, int y)
{
    EngineGuard lock(sceneLock);
    if (dx.screenRect.width() <= 0 || dx.screenRect.height() <= 0)
        return std::nullopt;
    const SightRay ray = rayThroughPixel(x, y);
    const SceneFrustum frustum = sceneFrustum();
    std::lock_guard<std::recursive_mutex> gridLock(modelGridLock());
    const ModelGrid& grid = publishedModelGrid();
    if (!grid.hasCells())
        return std::nullopt;
    // Only what lies between the projection's near and far faces is drawn.
    Span span{frustum.nearZ, frustum.farZ};
    const GridBox box = boxOf(grid);
    if (!clipToSlab(ray.origin.x, ray.direction.x, box.west, box.east, span) ||
        !clipToSlab(ray.origin.y, ray.direction.y, box.south, box.north, span))
        return std::nullopt;
    const SurfaceMarch march(grid, ray, sceneHeightScale());
    const std::optional<double> depth = march.firstMeeting(span);
    if (!depth)
        return std::nullopt;
    const Point3 ground = march.at(*depth);
    return mapPointAt(scene3d.area, ground.x, ground.y);
}

} // namespace terrakit
