/*
 * Finds what lies nearest to a map position by scanning the enabled layers and keeping the
 * smallest distance met. Picking takes two steps: a find function returns the nearest object
 * however far away it is, then the matching accept function compares it with a tolerance that
 * follows the zoom. Waypoints enter the scan with a reduced distance, so the accept step has to
 * undo or adjust that weight and needs the same PickUse as the search.
 */
#include "terrakit/view/map_picks.h"

#include <algorithm>
#include <cmath>

#include "terrakit/model/layer_store.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

// Longitudes go through a helper of their own, while latitudes are compared directly and
// inclusively.
bool trackInView(const Track& track)
{
    return longitudesMeetView(track.west, track.east) && track.north >= viewBounds.viewSouthLat &&
        track.south <= viewBounds.viewNorthLat;
}

namespace {

void offer(MapPick& best, PickKind kind, int layer, int track, int point, double distance)
{
    // The strict comparison makes the first of equal candidates win, which is why scan order
    // matters. A NaN distance never wins.
    if (distance < best.distance)
        best = {kind, layer, track, point, distance};
}

// Visits tracks with their index in the layer, not their rank among the visible ones, so the index
// can be stored in a pick as it is.
template <typename Visit>
void forEachScannedTrack(const Layer& layer, Visit&& visit)
{
    if (!overlaySettings.showTracks)
        return;
    for (size_t t = 0; t < layer.tracks.size(); ++t)
        if (trackInView(layer.tracks[t]))
            visit(static_cast<int>(t), layer.tracks[t].list.points);
}

void scanTrackPoints(MapPick& best, const Layer& layer, int layerIndex, double lat, double lon)
{
    forEachScannedTrack(layer, [&](int track, const std::vector<TrackPoint>& points) {
        for (size_t i = 0; i < points.size(); ++i)
            if (!points[i].isDeleted())
                offer(best, PickKind::TrackPoint, layerIndex, track, static_cast<int>(i),
                    mapDistance(points[i], lat, lon));
    });
}

void scanWaypoints(MapPick& best, const Layer& layer, int layerIndex, double lat, double lon)
{
    if (!overlaySettings.showWaypoints)
        return;
    for (size_t i = 0; i < layer.waypoints.size(); ++i) {
        const Waypoint& waypoint = layer.waypoints[i];
        if (waypoint.position.isDeleted())
            continue;
        // The weighting happens before the comparison: a waypoint 0.010 degrees away is stored as
        // 0.002 and beats a track point at 0.003.
        offer(best, waypoint.isPhoto() ? PickKind::PhotoWaypoint : PickKind::Waypoint, layerIndex, -1,
            static_cast<int>(i), mapDistance(waypoint.position, lat, lon) * kWaypointPickWeight);
    }
}

// The stored minimum as its kind and use weigh it against the tolerance.
double weighedForTolerance(const MapPick& pick, PickUse use)
{
    // Multiplying by 5 restores the true distance. The hover doubles instead, leaving 0.4 of it,
    // so a waypoint is accepted from up to 2.5 times the tolerance; a photo waypoint outside the
    // choice list keeps its fifth and reaches 5 times.
    const double unweighted = 1 / kWaypointPickWeight;
    switch (pick.kind) {
    case PickKind::Waypoint:
        if (use == PickUse::QueryHover)
            return pick.distance * 2;
        return pick.distance * unweighted;
    case PickKind::PhotoWaypoint: return use == PickUse::ChoiceList ? pick.distance * unweighted : pick.distance;
    default: return pick.distance;
    }
}

} // namespace

double mapDistance(const TrackPoint& p, double lat, double lon) { return std::hypot(p.lat - lat, p.lon - lon); }

double segmentDistance(const TrackPoint& a, const TrackPoint& b, double lat, double lon)
{
    const double dLat = b.lat - a.lat, dLon = b.lon - a.lon;
    const double length2 = dLat * dLat + dLon * dLon;
    // Both ends coincide, so there is no direction to project on and the division below would be 0
    // / 0.
    if (length2 == 0)
        return mapDistance(a, lat, lon);
    // t is the place of the nearest point along a-b, held to the segment's ends. From (0, 0) to
    // (0, 10), the position (3, 4) gives t = 0.4 and distance 3; (3, 12) gives 1.2, clamped to 1,
    // and is measured to the end b.
    const double t = std::clamp(((lat - a.lat) * dLat + (lon - a.lon) * dLon) / length2, 0.0, 1.0);
    return std::hypot(a.lat + t * dLat - lat, a.lon + t * dLon - lon);
}

// At 0.001 degrees per pixel and a zoom ratio of 2, factor 10 gives 0.005 degrees; zooming in
// narrows the reach on the map.
double pickTolerance(int factor) { return factor * currentTileSetRow().pixelDegrees / view.zoomRatio; }

MapPick findNearestPoint(double lat, double lon, PickUse use)
{
    MapPick best;
    for (size_t l = 0; l < layers.size(); ++l) {
        const Layer& layer = layers[l];
        if (!layer.enabled)
            continue;
        const int index = static_cast<int>(l);
        if (use == PickUse::ChoiceList) {
            scanWaypoints(best, layer, index, lat, lon);
            scanTrackPoints(best, layer, index, lat, lon);
        } else {
            scanTrackPoints(best, layer, index, lat, lon);
            scanWaypoints(best, layer, index, lat, lon);
        }
    }
    return best;
}

MapPick findNearestSegment(double lat, double lon)
{
    MapPick best;
    for (size_t l = 0; l < layers.size(); ++l) {
        if (!layers[l].enabled)
            continue;
        forEachScannedTrack(layers[l], [&](int track, const std::vector<TrackPoint>& points) {
            // Writing the bound as i + 1 keeps an empty list from wrapping the unsigned size. A
            // deleted point removes the segments on both sides of it, and no segment bridges the
            // gap.
            for (size_t i = 0; i + 1 < points.size(); ++i)
                if (!points[i].isDeleted() && !points[i + 1].isDeleted())
                    offer(best, PickKind::TrackPoint, static_cast<int>(l), track, static_cast<int>(i),
                        segmentDistance(points[i], points[i + 1], lat, lon));
        });
    }
    return best;
}

bool pickAccepted(const MapPick& pick, PickUse use)
{
    if (pick.kind == PickKind::None)
        return false;
    const int factor = use == PickUse::PointPress ? kPointPickFactor : kSegmentPickFactor;
    return weighedForTolerance(pick, use) < pickTolerance(factor);
}

bool segmentPickAccepted(const MapPick& pick)
{
    return pick.kind != PickKind::None && pick.distance < pickTolerance(kSegmentPickFactor);
}

} // namespace terrakit
