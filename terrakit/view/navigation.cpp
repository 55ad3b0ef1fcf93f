#include "terrakit/view/navigation.h"

#include <algorithm>
#include <cmath>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/model/wrapped_extent.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_events.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

constexpr int kViewMargin = 50;
// A view no wider or higher than the margin still fits the box into one pixel, never a negative one.
constexpr int kLeastFitPixels = 1;
// The closest a fit zooms in: a single point's scale.
constexpr double kClosestFitMetresPerPixel = 1.0;
constexpr double kMaxFlyDistance = 50000.0;
constexpr int kMaxSelectablePoints = 99999;
constexpr int kMaxSelectableWaypoints = 9999;

// The wait cursor is shown, not remembered: the next frame puts the current cursor back.
void showWaitCursor()
{
    if (HostServices* host = hostServices())
        host->setCursor(kWaitCursor);
}

void paintFullFrame() { Paint(1); }

// One notch: numZoomSteps sub-steps, painting between them; zooming out stops at the cap.
void zoomOneNotch(bool zoomIn)
{
    const int steps = std::max(1, view.numZoomSteps);
    const double factor = 1 + (view.ctrlDown ? 0.05 : view.zoomAmount) / steps;
    for (int step = 0; step < steps; ++step) {
        bool atCap = false;
        {
            EngineGuard lock(sceneLock);
            view.viewMoving = 1;
            if (zoomIn) {
                view.UTMzoom /= factor;
                if (view.UTMzoom <= kMinZoom) {
                    view.UTMzoom = kMinZoom;
                    atCap = true;
                }
            } else {
                view.UTMzoom *= factor;
                if (view.UTMzoom >= kMaxZoom) {
                    view.UTMzoom = kMaxZoom;
                    atCap = true;
                }
            }
            updateZoomRatio();
        }
        if (atCap || step == steps - 1)
            break;
        paintFullFrame();
    }
}

// Every notch moves the camera and recomputes it.
void zoom3dCamera()
{
    while (std::abs(view.wheelAccumulator) >= kWheelNotch) {
        bool forward = view.wheelAccumulator > 0;
        bool closer = forward != static_cast<bool>(view.reverseMouseWheel);
        scale3dCameraDistance(closer ? 1 / 1.2 : 1.2);
        view.wheelAccumulator -= forward ? kWheelNotch : -kWheelNotch;
    }
    paintFullFrame();
}

struct UtmPosition {
    double easting = 0, northing = 0;
    int zone = 0;
};

UtmPosition toUtm(double lat, double lon)
{
    UtmPosition position;
    latLongToUTM(kWgs84Ellipsoid, lat, lon, position.northing, position.easting, position.zone);
    return position;
}

// A box corner, re-expressed in the zone of the box's centre when it lies in another. A box may
// run past +-180 degrees (a wrapped extent): its longitudes are taken back into the world first.
UtmPosition cornerInZone(double lat, double lon, int centreZone)
{
    clampLatLon(lat, lon);
    UtmPosition corner = toUtm(lat, lon);
    if (corner.zone != centreZone) {
        corner.easting = eastingInZone(lat, lon, corner.zone, centreZone);
        corner.zone = centreZone;
    }
    return corner;
}

int flyFramesPerStep(double distance)
{
    if (distance > 20000)
        return 10;
    if (distance > 12000)
        return 8;
    if (distance > 6000)
        return 6;
    if (distance > 3000)
        return 5;
    if (distance > 1000)
        return 4;
    if (distance > 500)
        return 3;
    return 2;
}

void flyTo(const UtmPosition& target, double targetZoom)
{
    const double startX = view.UTMposX, startY = view.UTMposY, startZoom = view.UTMzoom;
    const double span = std::max(std::abs(target.easting - startX), std::abs(target.northing - startY));
    const int frames = view.numZoomSteps * flyFramesPerStep(span);
    for (int i = 1; i <= frames; ++i) {
        {
            EngineGuard lock(sceneLock);
            view.viewMoving = 1;
            view.UTMposX = startX + (target.easting - startX) * i / frames;
            view.UTMposY = startY + (target.northing - startY) * i / frames;
            view.UTMzoom = startZoom + (targetZoom - startZoom) * i / frames;
            selectTileLevel(false);
        }
        paintFullFrame();
    }
    view.viewMoving = 0;
}

double sanitisedZoom(double zoom)
{
    if (!(zoom > 0) || std::isinf(zoom))
        zoom = 1;
    return zoomTheViewShows(zoom);
}

double finiteOrOne(double value) { return std::isinf(value) || std::isnan(value) ? 1 : value; }

bool boundsNeverSet(const Layer& layer)
{
    return (layer.north == 0 && layer.south == 0 && layer.east == 0 && layer.west == 0) || layer.north < layer.south;
}

// A layer across the 180th meridian has plain bounds that span the world; its wrapped ones run
// past +-180 degrees and span only the layer. A layer whose wrapped bounds were never fed (built
// by hand, or without positions) keeps its plain ones.
struct FitBox {
    double west, east, south, north;
};
FitBox fitBoxOf(const Layer& layer)
{
    const bool wrapped = std::isfinite(layer.wrapWest) && std::isfinite(layer.wrapEast) &&
        std::isfinite(layer.wrapSouth) && std::isfinite(layer.wrapNorth) && layer.wrapWest <= layer.wrapEast &&
        layer.wrapSouth <= layer.wrapNorth &&
        !(layer.wrapWest == 0 && layer.wrapEast == 0 && layer.wrapSouth == 0 && layer.wrapNorth == 0);
    if (wrapped && layer.wrapEast - layer.wrapWest < layer.east - layer.west)
        return {layer.wrapWest, layer.wrapEast, layer.wrapSouth, layer.wrapNorth};
    return {layer.west, layer.east, layer.south, layer.north};
}

bool layerIsEmpty(const Layer& layer)
{
    bool noTracks = layer.tracks.empty() || (layer.tracks.size() == 1 && layer.tracks[0].list.points.empty());
    return noTracks && layer.waypoints.empty();
}

void selectWholeLayer(Layer& layer)
{
    int32_t points = 0;
    for (const Track& track : layer.tracks)
        points += track.list.count();
    if (points > kMaxSelectablePoints || layer.numWaypoints() > kMaxSelectableWaypoints)
        return;
    clearSelection();
    for (Track& track : layer.tracks)
        track.list.selected = 1;
    clearPointSelection();
    for (Waypoint& waypoint : layer.waypoints)
        selection.selectedPoints.push_back(&waypoint.position);
    selection.numSelected = layer.numWaypoints();
    selection.selectionKind = kWaypointSelection;
    layer.selected = 1;
}

// Drawn last and reported last: the layer moves (arrays and all) to the end of the list.
void moveLayerToEnd(int index)
{
    Layer moved = std::move(layers[static_cast<size_t>(index)]);
    layers.erase(layers.begin() + index);
    layers.push_back(std::move(moved));
}

void centreOn(const TrackPoint& point, int16_t kind)
{
    {
        EngineGuard lock(sceneLock);
        view.UTMposX = point.easting;
        view.UTMposY = point.northing;
        view.UTMzone = point.zone;
        clearPointSelection();
        selection.selectedPoints.push_back(const_cast<TrackPoint*>(&point));
        selection.numSelected = 1;
        selection.selectionKind = kind;
    }
    paintFullFrame();
}

} // namespace

int panByPixels(double dx, double dy)
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return 0;
    view.viewMoving = 1;
    {
        EngineGuard lock(sceneLock);
        double lat = view.centerLat, lon = view.centerLon;
        if (view.geographicTiles) {
            lat -= dy * 6 / kMetresPerSixDegrees * view.UTMzoom;
            lon += dx * 6 / kMetresPerSixDegrees * view.UTMzoom;
        } else {
            UTMToLatLong(kWgs84Ellipsoid, view.UTMposY - dy * view.UTMzoom, view.UTMposX + dx * view.UTMzoom,
                view.UTMzone, lat, lon);
        }
        clampLatLon(lat, lon);
        view.centerLat = lat;
        view.centerLon = lon;
        // The zone follows the centre, so a long pan never leaves the view in a far zone.
        UtmPosition centre = toUtm(lat, lon);
        view.UTMposX = centre.easting;
        view.UTMposY = centre.northing;
        view.UTMzone = centre.zone;
    }
    int result = Paint(1);
    view.viewMoving = 0;
    return result;
}

int setViewZoom(double zoom)
{
    if (!std::isfinite(zoom) || zoom <= 0)
        return 0;
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    {
        EngineGuard lock(sceneLock);
        view.UTMzoom = zoom;
        updateZoomRatio();
        selectTileLevel(false);
        const double native = currentTileSetRow().metresPerPixel;
        if (view.TileSet != kNoMapTileSet && native > 0 && view.zoomLimit > zoom / native) {
            view.UTMzoom = zoomTheViewShows(view.zoomLimit * native);
            updateZoomRatio();
        }
    }
    raise(EventId::updateTileSet, static_cast<int32_t>(view.TileSet));
    FireUpdateZoom();
    Paint(1);
    return 0;
}

int zoomBySteps(int delta)
{
    view.wheelAccumulator = std::clamp(view.wheelAccumulator + delta, -2 * kWheelNotch, 2 * kWheelNotch);
    if (currentViewMode() == ViewMode::View3d) {
        zoom3dCamera();
        return static_cast<int>(currentViewMode());
    }
    if (currentViewMode() != ViewMode::Map2d)
        return static_cast<int>(currentViewMode());
    showWaitCursor();
    while (std::abs(view.wheelAccumulator) >= kWheelNotch) {
        bool forward = view.wheelAccumulator > 0;
        zoomOneNotch(forward != static_cast<bool>(view.reverseMouseWheel));
        view.wheelAccumulator -= forward ? kWheelNotch : -kWheelNotch;
        if (std::abs(view.wheelAccumulator) >= kWheelNotch)
            paintFullFrame();
    }
    {
        EngineGuard lock(sceneLock);
        view.viewMoving = 0;
        selectTileLevel(true);
    }
    paintFullFrame();
    FireUpdateZoom();
    return 0;
}

void zoomToBounds(bool animate, double west, double east, double south, double north)
{
    const int viewZone = view.UTMzone;
    double centreLat = (south + north) / 2, centreLon = (west + east) / 2;
    clampLatLon(centreLat, centreLon);
    UtmPosition target = toUtm(centreLat, centreLon);
    // The corners measured where the box lies, not where the view was: a box far from the view
    // measured through the view's projection comes out many times too large or too small.
    UtmPosition northWest = cornerInZone(north, west, target.zone);
    UtmPosition southEast = cornerInZone(south, east, target.zone);

    const double fitWidth = std::max(view.width - kViewMargin, kLeastFitPixels);
    const double fitHeight = std::max(view.height - kViewMargin, kLeastFitPixels);
    double targetZoom;
    double degreesPerPixel = std::max((east - west) / fitWidth, (north - south) / fitHeight);
    if (isGeographicTileSet(view.TileSet))
        targetZoom = degreesPerPixel * kMetresPerSixDegrees / 6;
    else
        targetZoom = std::max(std::abs(southEast.easting - northWest.easting) / fitWidth,
            std::abs(northWest.northing - southEast.northing) / fitHeight);
    // A box of a few metres is shown as a single point is: magnified further, the tiles' grid
    // puts the view metres away from the box, and nothing of it is on the screen.
    if (!(targetZoom >= kClosestFitMetresPerPixel)) {
        targetZoom = kClosestFitMetresPerPixel;
        degreesPerPixel = targetZoom * 6 / kMetresPerSixDegrees;
    }

    double distance = std::hypot(target.easting - view.UTMposX, target.northing - view.UTMposY);
    if (animate && distance <= kMaxFlyDistance && view.numZoomSteps != 1 && target.zone == viewZone) {
        flyTo(target, targetZoom);
    } else {
        EngineGuard lock(sceneLock);
        view.UTMposX = target.easting;
        view.UTMposY = target.northing;
        view.UTMzone = target.zone;
        view.centerLat = centreLat;
        view.centerLon = centreLon;
    }
    {
        EngineGuard lock(sceneLock);
        view.UTMzoom = sanitisedZoom(targetZoom);
        if (isGeographicTileSet(view.TileSet))
            view.zoomDegPerPixel = degreesPerPixel;
        view.UTMposX = finiteOrOne(view.UTMposX);
        view.UTMposY = finiteOrOne(view.UTMposY);
        selectTileLevel(false);
    }
    paintFullFrame();
}

void zoomToPoints(int count, const TrackPoint* points)
{
    // Points on both sides of the 180th meridian are fitted as the narrow box they span.
    WrappedExtent extent;
    for (int i = 0; i < count; ++i)
        extent.feed(points[i].lat, points[i].lon);
    if (extent.fed)
        zoomToBounds(true, extent.west, extent.east, extent.south, extent.north);
    else
        zoomToBounds(true, 1000, -1000, 1000, -1000);
    reportViewScale();
}

void reportViewScale()
{
    FireUpdateZoom();
    raise(EventId::updateTileSet, static_cast<int32_t>(view.TileSet));
}

int centreOnPoint(const std::string& layerPath, int track, int point)
{
    int index = findLayerByPath(layerPath.c_str());
    if (index < 0)
        return -1;
    Layer& layer = layers[static_cast<size_t>(index)];
    if (track >= 0 && track < layer.numTracks()) {
        PointList& list = layer.tracks[static_cast<size_t>(track)].list;
        if (point == kWholeTrack) {
            {
                EngineGuard lock(sceneLock);
                clearSelection();
                list.selected = 1;
            }
            zoomToPoints(list.count(), list.points.data());
            return 0;
        }
        if (point >= 0 && point < list.count()) {
            centreOn(list.points[static_cast<size_t>(point)], kTrackPointSelection);
            return 0;
        }
        return -1;
    }
    if (track < 0 && point >= 0 && point < layer.numWaypoints()) {
        centreOn(layer.waypoints[static_cast<size_t>(point)].position, kWaypointSelection);
        return 0;
    }
    return -1;
}

int16_t moveMapTo(double easting, double northing, int zone, bool select, const std::string& layerPath)
{
    if (currentViewMode() == ViewMode::View3d)
        toggle3dView();
    if (layerPath.empty()) {
        EngineGuard lock(sceneLock);
        double lat = 0, lon = 0;
        UTMToLatLong(kWgs84Ellipsoid, northing, easting, zone, lat, lon);
        clampLatLon(lat, lon);
        UtmPosition centre = toUtm(lat, lon);
        // A position that no latitude and longitude stand for (an easting beyond any zone, no
        // number at all) leaves the view where it is.
        if (std::isfinite(centre.easting) && std::isfinite(centre.northing)) {
            view.UTMposX = centre.easting;
            view.UTMposY = centre.northing;
            view.UTMzone = centre.zone;
        }
    } else if (int index = findLayerByPath(layerPath.c_str()); index >= 0) {
        const Layer& layer = layers[static_cast<size_t>(index)];
        if (!layer.enabled || layerIsEmpty(layer) || boundsNeverSet(layer))
            return 0;
        const FitBox box = fitBoxOf(layer);
        zoomToBounds(select, box.west, box.east, box.south, box.north);
        if (select) {
            EngineGuard lock(sceneLock);
            selectWholeLayer(layers[static_cast<size_t>(index)]);
        }
        refreshLayer(layers[static_cast<size_t>(index)]);
        EngineGuard lock(sceneLock);
        moveLayerToEnd(index);
    }
    reportViewScale();
    paintFullFrame();
    return 0;
}

// The cursor is set from the mouse handlers and from workers, and put back by every frame.
void setMouseCursor(int index)
{
    if (!isCursorIndex(index))
        return;
    {
        EngineGuard lock(sceneLock);
        view.currentCursor = index;
    }
    if (HostServices* host = hostServices())
        host->setCursor(index);
}

int resetCursor()
{
    int32_t cursor = 0;
    {
        EngineGuard lock(sceneLock);
        cursor = view.currentCursor;
    }
    if (HostServices* host = hostServices())
        host->setCursor(cursor);
    return 1;
}

} // namespace terrakit
