// The camera of the 3-D view: its first placement, turning, wheel steps and moving the target
// across the terrain.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "platform/port/numbers.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/view/master.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

constexpr double kTurnPerPixel = 0.017444444;
constexpr double kMaxElevationAngle = 1.57;
constexpr double kFullTurn = 6.28;
// The tilt the pick moves the target under: 45 degrees.
constexpr double kPickElevationAngle = 0.785;

// Below the lowest point of the model: where a target rests off the model, or before one is built.
double cameraBelowModel()
{
    std::lock_guard<std::recursive_mutex> lock(modelGridLock());
    const ModelGrid& g = publishedModelGrid();
    return (g.empty() || g.minElevation == kModelMinUnset ? 0.0 : g.minElevation) - 200;
}

// Where the model has no elevation, the target rests on the ground as it is drawn there (a model
// without data is drawn flat, 200 m below the tracks or at -1 m): an exaggeration multiplies the
// drop from the ground to a target below it, and past the camera's own height above the target it
// put the camera under the ground, looking away from it.
double restingElevation(float ground, double easting, double northing)
{
    if (ground != kModelNoData)
        return ground;
    {
        std::lock_guard<std::recursive_mutex> lock(modelGridLock());
        if (const std::optional<double> drawn = drawnSurfaceHeight(publishedModelGrid(), easting, northing))
            return *drawn;
    }
    return cameraBelowModel();
}

} // namespace

double cameraTargetElevation(double easting, double northing)
{
    return restingElevation(
        GetElevation(easting, northing, static_cast<uint8_t>(view.UTMzone), settings3d.interpolation, -1), easting,
        northing);
}

void init3dCamera()
{
    camera3d.targetX = view.UTMposX;
    camera3d.targetY = view.UTMposY;
    camera3d.targetZ = cameraTargetElevation(camera3d.targetX, camera3d.targetY);
    camera3d.elevationAngle = 1.3083334;
    camera3d.azimuth = -1.57;
    camera3d.distance = view.UTMzoom * 500;
    update3dCamera();
}

void rotate3dCamera(int dx, int dy)
{
    EngineGuard lock(sceneLock);
    camera3d.elevationAngle += kTurnPerPixel * (settings3d.invertMouse ? -dy : dy);
    camera3d.elevationAngle = std::clamp(camera3d.elevationAngle, -kMaxElevationAngle, kMaxElevationAngle);
    camera3d.azimuth += kTurnPerPixel * dx;
    for (int k = 0; k < 2 && camera3d.azimuth >= kFullTurn; ++k)
        camera3d.azimuth -= kFullTurn;
    update3dCamera();
    Render3dScene();
}

void scale3dCameraDistance(double factor)
{
    EngineGuard lock(sceneLock);
    camera3d.distance *= factor;
    update3dCamera();
}

std::string groundElevationText(float elevation)
{
    return elevation == kModelNoData ? std::string("Elevation: NO DATA")
                                     : port::cformat("Elevation: %.2f feet", elevation / 0.3048);
}

float groundElevation(double easting, double northing, int zone)
{
    return GetElevation(easting, northing, static_cast<uint8_t>(zone), settings3d.interpolation, -1);
}

bool pick3dPoint(int a, int b)
{
    bool clamped = false;
    {
        EngineGuard lock(sceneLock);
        const double keptAngle = camera3d.elevationAngle;
        const float keptExaggeration = settings3d.verticalExag;
        camera3d.elevationAngle = kPickElevationAngle;
        settings3d.verticalExag = 1;
        update3dCamera();

        const gfx::Vec3 target{static_cast<float>(camera3d.targetX), static_cast<float>(camera3d.targetY),
            static_cast<float>(camera3d.targetZ)};
        const gfx::Vec3 forward = gfx::normalize(target - camera3d.eye);
        const gfx::Vec3 side = gfx::normalize(gfx::cross(forward, camera3d.up));
        const double d = gfx::length(camera3d.eye - target);
        camera3d.targetX += d / 500 * a * side.x + d / 500 * 2 * b * forward.x;
        camera3d.targetY += d / 500 * a * side.y + d / 500 * 2 * b * forward.y;

        const ModelArea& box = scene3d.area;
        const double x = std::clamp(camera3d.targetX, box.west, box.east);
        const double y = std::clamp(camera3d.targetY, box.south, box.north);
        clamped = x != camera3d.targetX || y != camera3d.targetY;
        camera3d.targetX = x;
        camera3d.targetY = y;

        const float e = groundElevation(x, y, view.UTMzone);
        camera3d.targetZ = restingElevation(e, x, y);

        TrackPoint p{};
        p.easting = x;
        p.northing = y;
        p.zone = static_cast<uint8_t>(view.UTMzone);
        UTMToLatLong(kWgs84Ellipsoid, y, x, view.UTMzone, p.lat, p.lon);
        const TrackPoint shown = wgs84todisplay(p);
        raise(EventId::mouseMoved, shown.easting, shown.northing, static_cast<int16_t>(view.UTMzone));
        raise(EventId::updateStatusBar, groundElevationText(e));

        camera3d.elevationAngle = keptAngle;
        settings3d.verticalExag = keptExaggeration;
        update3dCamera();
    }
    if (!clamped)
        Paint(0);
    return clamped;
}

} // namespace terrakit
