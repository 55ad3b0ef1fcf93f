/*
 * Changes layers in place: joins tracks, sorts waypoints, shifts, densifies or thins points, and
 * clears or smooths recorded values. The functions do not depend on one another's results and take
 * no lock themselves. Those that rebuild a list or reorder a layer gather the result in a separate
 * container first and put it back at the end, so the old points stay readable while they work.
 */
#include "terrakit/analysis/track_repair.h"

#include <cmath>
#include <limits>

#include "terrakit/analysis/network_points.h"
#include "terrakit/analysis/point_between.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/track_analysis.h"

namespace terrakit {
namespace {

constexpr double kFarWaypointMetres = 200000;
constexpr double kShortestKeptTrackMetres = 500000;
constexpr int kSmoothingHalfWidth = 2;

size_t totalPoints(const Layer& layer)
{
    size_t n = 0;
    for (const Track& t : layer.tracks)
        n += t.list.points.size();
    return n;
}

// The point a share f of the way from a to b, in time and sensor values too (point_between.h).
// Elevation is taken on the line where both ends have one.
TrackPoint insertedPoint(const TrackPoint& a, const TrackPoint& b, double f, bool timed)
{
    TrackPoint p{};
    p.lat = a.lat + (b.lat - a.lat) * f;
    p.lon = a.lon + (b.lon - a.lon) * f;
    p.ele = a.ele == kNoElevation || b.ele == kNoElevation ? kNoElevation : a.ele + (b.ele - a.ele) * f;
    p.time = kNoTime;
    if (timed)
        setTimeBetween(p, a, b, f);
    int zone = 0;
    // The grid values are worked out afresh from latitude and longitude, because a and b may lie
    // in different UTM zones, where eastings cannot be averaged.
    latLongToUTM(kWgs84Ellipsoid, p.lat, p.lon, p.northing, p.easting, zone);
    p.zone = static_cast<uint8_t>(zone);
    setSensorsBetween(p, a, b, f);
    return p;
}

// How many points go between a and b at this spacing.
size_t insertionsBetween(double d, double spacing)
{
    // The distance is floored to whole metres first: at spacing 10 a step of 10.7 gets no point,
    // while one of 11.2 gets ceil(1.12) - 1 = 1. The negated test also gives 0 for a distance that
    // is no number.
    if (!(std::floor(d) > spacing))
        return 0;
    // More than the most a list is densified to is all the caller needs to know (a spacing near
    // zero asks for more points than any count holds).
    const double count = std::ceil(d / spacing) - 1;
    return count > static_cast<double>(kMostDensifiedPoints) ? kMostDensifiedPoints + 1 : static_cast<size_t>(count);
}

} // namespace

void chainTracks(Layer& layer, const TrackPoint& start)
{
    // Copying the first list carries its other fields over to the chained one. The layer must have
    // at least one track.
    PointList chained = layer.tracks.front().list;
    chained.points.clear();
    chained.points.reserve(totalPoints(layer));
    std::vector<bool> used(layer.tracks.size(), false);
    TrackPoint current = start;
    for (size_t round = 0; round < layer.tracks.size(); ++round) {
        size_t pick = 0;
        double best = std::numeric_limits<double>::infinity();
        for (size_t t = 0; t < layer.tracks.size(); ++t) {
            const auto& pts = layer.tracks[t].list.points;
            if (used[t] || pts.empty())
                continue;
            const double d = std::min(pointDistance(pts.front(), current), pointDistance(pts.back(), current));
            if (d < best) {
                best = d;
                pick = t;
            }
        }
        // Nothing was picked, so the unused tracks have no points to add.
        if (best == std::numeric_limits<double>::infinity())
            break;
        used[pick] = true;
        const auto& pts = layer.tracks[pick].list.points;
        // Leaving from the end nearer to the current position makes the opposite end the next
        // position. When both are equally near, the track keeps its direction.
        if (pointDistance(pts.front(), current) > pointDistance(pts.back(), current)) {
            chained.points.insert(chained.points.end(), pts.rbegin(), pts.rend());
            current = pts.front();
        } else {
            chained.points.insert(chained.points.end(), pts.begin(), pts.end());
            current = pts.back();
        }
    }
    layer.tracks.front().list = std::move(chained);
    layer.tracks.resize(1);
}

int orderWaypointsAlongTrack(Layer& layer)
{
    if (layer.tracks.empty() || layer.waypoints.empty())
        return -1;
    const auto& pts = layer.tracks.front().list.points;
    // There is one group even for a track without points: best then stays infinite, and every
    // waypoint lands in group 0 in its old order.
    std::vector<std::vector<Waypoint>> byPoint(std::max<size_t>(pts.size(), 1));
    for (Waypoint& w : layer.waypoints) {
        size_t nearest = 0;
        double best = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < pts.size(); ++i) {
            const double d = pointDistance(pts[i], w.position);
            // The strict comparison keeps the earliest of equally near points, so a waypoint at
            // the shared start and end of a loop sorts to the start.
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        if (best >= kFarWaypointMetres)
            nearest = 0;
        byPoint[nearest].push_back(std::move(w));
    }
    layer.waypoints.clear();
    for (auto& group : byPoint)
        for (Waypoint& w : group)
            layer.waypoints.push_back(std::move(w));
    return 0;
}

void moveTracksToStart(std::vector<Layer>& all, double lat, double lon)
{
    for (Layer& layer : all)
        for (Track& t : layer.tracks) {
            auto& pts = t.list.points;
            if (pts.empty())
                continue;
            // The shift is fixed before the loop, since the loop's first step moves pts.front()
            // itself.
            const double dLat = lat - pts.front().lat, dLon = lon - pts.front().lon;
            for (TrackPoint& p : pts) {
                p.lat += dLat;
                p.lon += dLon;
            }
        }
}

bool densifyPointList(PointList& list, double spacing)
{
    if (!(spacing > 0))
        return false;
    const auto& pts = list.points;
    size_t total = pts.size();
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        // This pass only counts, so a refusal leaves the list untouched, and testing at each step
        // stops the sum long before it could overflow.
        if (!pts[i + 1].newSegment)
            total += insertionsBetween(pointDistance(pts[i], pts[i + 1]), spacing);
        if (total > kMostDensifiedPoints)
            return false;
    }
    std::vector<TrackPoint> out;
    out.reserve(total);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const TrackPoint& a = pts[i];
        const TrackPoint& b = pts[i + 1];
        out.push_back(a);
        // A segment's end and the next one's start are not joined by points between them.
        if (b.newSegment)
            continue;
        const double d = pointDistance(a, b);
        const size_t inserted = insertionsBetween(d, spacing);
        // Points are spaced from a, and the last gap takes the remainder: 25 m at spacing 10 gives
        // two points, at shares 0.4 and 0.8, with 5 m left before b.
        for (size_t k = 1; k <= inserted; ++k)
            out.push_back(insertedPoint(a, b, static_cast<double>(k) * spacing / d, list.hasTime != 0));
    }
    if (!pts.empty())
        out.push_back(pts.back());
    // pts refers to this same vector, so it may be replaced only after the last read above.
    list.points = std::move(out);
    return true;
}

void clearSensorData(Layer& layer, bool times)
{
    for (Track& t : layer.tracks) {
        for (TrackPoint& p : t.list.points) {
            if (times)
                p.time = kNoTime;
            p.hr = kNoHeartRateAlt;
            p.cad = kNoCadence;
            p.power = kNoPower;
        }
        if (times)
            t.list.hasTime = 0;
        t.list.hasHr = t.list.hasCad = t.list.hasPower = 0;
    }
    if (times) {
        layer.time = kNoTime;
        layer.date.clear();
    }
}

void clampNegativeElevations(Layer& layer)
{
    for (Track& t : layer.tracks)
        for (TrackPoint& p : t.list.points)
            if (p.ele < 0)
                p.ele = 0;
}

void thinLongTracks(Layer& layer)
{
    for (Track& t : layer.tracks) {
        // The length stored with the list decides; it is not measured here, so it must be current.
        // A short track stays in the layer as an empty one.
        if (t.list.length < kShortestKeptTrackMetres)
            t.list.points.clear();
        else
            simplifyPointList(t.list.points);
    }
}

void shiftFirstTrackTimes(Layer& layer, int64_t seconds)
{
    if (layer.tracks.empty())
        return;
    // A point without a time keeps none.
    for (TrackPoint& p : layer.tracks.front().list.points)
        if (p.time != kNoTime)
            p.time += seconds;
}

void smoothTrackElevations(Layer& layer)
{
    for (Track& t : layer.tracks) {
        PointList smoothed;
        // On failure smoothed is still empty, and moving it in would wipe the track. Only the
        // points are taken back, so the list's other fields stay.
        if (smoothProfile(t.list, smoothed, kSmoothingHalfWidth) >= 0)
            t.list.points = std::move(smoothed.points);
    }
}

} // namespace terrakit
