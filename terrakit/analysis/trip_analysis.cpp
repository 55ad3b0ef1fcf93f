/*
 * Turns GPS recordings into trip records: where a trip began and ended, how it moved, and which
 * location polygons it visited. AnalyzeTrips first finds the start and end of each recording
 * against the intercept polygons and crops the points to that span in place; access, network
 * accuracy, movement and visits are then taken from the cropped points. The results gather in
 * trips, whose entry t belongs to recording t, before writeTripTables is called. The tests compare
 * times between points of one recording, so they rely on points in time order.
 */
#include "terrakit/analysis/trip_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/port/numbers.h"

#include "terrakit/analysis/network_points.h"
#include "terrakit/analysis/point_in_polygon.h"
#include "terrakit/analysis/trip_report.h"
#include "terrakit/core/display_settings.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/track_analysis.h"

namespace terrakit {

std::vector<TripRecord> trips;

namespace {

constexpr int64_t kLeaveInterceptSeconds = 120;
constexpr int64_t kWaitAtStartSeconds = 120;
constexpr int kAccuracyEveryNth = 10;
constexpr double kNearNetworkMetres = 100;
constexpr int64_t kStayGapSeconds = 180;
constexpr int64_t kVisitGapSeconds = 30;
constexpr int64_t kShortestVisitSeconds = 120;
constexpr double kFastestWalkMetresPerSecond = 3.12928;
// Divides the moved distance when a visit has no moving time, so that the pace comes out near 0
// and passes the walking limit.
constexpr double kNoMovingTime = 99999999;
constexpr float kNoMovingSpeed = 200;

using Points = std::vector<TrackPoint>;

bool inside(const TrackPoint& p, const Track& polygon) { return pointInPolygon(p, polygon.list.points) != 0; }

int firstPolygonHolding(const TrackPoint& p, const Layer& polygons)
{
    for (size_t k = 0; k < polygons.tracks.size(); ++k)
        if (inside(p, polygons.tracks[k]))
            return static_cast<int>(k);
    return -1;
}

// Overlapping polygons make this differ from firstPolygonHolding: a point in polygons 1 and 3
// gives 3 here and 1 there. findEnd uses it for the exit.
int lastPolygonHolding(const TrackPoint& p, const Layer& polygons)
{
    for (size_t k = polygons.tracks.size(); k-- > 0;)
        if (inside(p, polygons.tracks[k]))
            return static_cast<int>(k);
    return -1;
}

TripRecord freshRecord(size_t polygons)
{
    TripRecord r;
    r.visits.resize(polygons);
    r.totalDuration.assign(polygons, 0);
    r.totalStopped.assign(polygons, 0);
    r.totalDistance.assign(polygons, 0);
    r.openEntry.assign(polygons, -1);
    return r;
}

int nearestOrigin(const Points& pts, const Layer& intercepts)
{
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < intercepts.tracks.size() && !pts.empty(); ++k) {
        const Points& polygon = intercepts.tracks[k].list.points;
        if (polygon.empty())
            continue;
        // The distance runs to the polygon's first vertex, not to its border, and the strict
        // comparison below keeps the lower index on a tie.
        const double d = pointDistance(polygon.front(), pts.front());
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(k);
        }
    }
    return best;
}

struct TripStart {
    size_t index = 0;
    int polygon = -1; // -1: no start
};

// The first point after which the recording stays out of its first intercept polygon for two
// minutes; a short excursion that comes back does not count.
TripStart findStart(const Points& pts, const Layer& intercepts, const std::string& name, port::SafeFileWriter* log)
{
    size_t i = 0;
    int u = -1;
    for (; i < pts.size() && u < 0; ++i)
        u = firstPolygonHolding(pts[i], intercepts);
    if (u < 0) {
        writeLine(log, port::cformat("%s invalid due to not entering an intercept polygon.\n", name.c_str()));
        return {};
    }
    const Track& start = intercepts.tracks[static_cast<size_t>(u)];
    --i;
    for (;;) {
        while (i < pts.size() && inside(pts[i], start))
            ++i;
        if (i >= pts.size()) {
            writeLine(
                log, port::cformat("%s invalid due to not leaving intercept polygon for 2 minutes.\n", name.c_str()));
            return {};
        }
        // Point e is the first outside. If no point within the next 120 seconds is back inside,
        // the trip starts at e; otherwise the search goes on from the return. Out at 1000 and back
        // at 1090 is an excursion; out at 1200 and back at 1320 starts the trip at 1200. A
        // recording that ends within the two minutes also counts as having left.
        const size_t e = i;
        size_t back = 0;
        for (size_t j = e + 1; j < pts.size() && pts[j].time - pts[e].time < kLeaveInterceptSeconds; ++j)
            if (inside(pts[j], start)) {
                back = j;
                break;
            }
        if (back == 0)
            return {e, u};
        i = back;
    }
}

struct TripEnd {
    int64_t time = 0;
    int exit = -1;
    bool found = false;
};

// A stop of more than two minutes back in the start polygon ends the trip just before it came
// back; the points after it are cropped.
TripEnd endByReturn(
    const Points& pts, size_t from, const Track& start, int origin, const std::string& name, port::SafeFileWriter* log)
{
    for (size_t k = from; k < pts.size(); ++k) {
        if (!inside(pts[k], start))
            continue;
        const size_t entry = k;
        int64_t stopped = 0;
        // Adds up the still intervals of one stay, which need not be adjacent: stops of 70 and 60
        // seconds with a walk between them make 130 and end the trip. A new stay starts again from
        // 0.
        for (; k + 1 < pts.size() && inside(pts[k], start); ++k) {
            if (!isMoving(pts[k], pts[k + 1]))
                stopped += pts[k + 1].time - pts[k].time;
            if (stopped > kWaitAtStartSeconds) {
                // The index entry - 1 is valid because findStart returns a point outside the start
                // polygon, so entry is greater than from.
                const TrackPoint& last = pts[entry - 1];
                writeLine(log,
                    port::cformat("%s ended at same intercept, cropping %d seconds from track.\n", name.c_str(),
                        static_cast<int>(pts.back().time - last.time)));
                return {last.time, origin, true};
            }
        }
    }
    return {};
}

TripEnd findEnd(const Points& pts, const TripStart& start, int origin, const Layer& intercepts, const std::string& name,
    port::SafeFileWriter* log)
{
    const Track& u = intercepts.tracks[static_cast<size_t>(start.polygon)];
    // The return test runs first over the whole rest of the recording, so a long stop back at the
    // start takes precedence even over an earlier arrival at another intercept.
    TripEnd end = endByReturn(pts, start.index, u, origin, name, log);
    if (end.found)
        return end;
    const int64_t startTime = pts[start.index].time;
    for (size_t k = 1; k < pts.size(); ++k)
        if (pts[k].time > startTime && firstPolygonHolding(pts[k], intercepts) >= 0)
            return {pts[k].time, lastPolygonHolding(pts[k], intercepts), true};
    if (inside(pts.back(), u))
        return {pts.back().time, origin, true};
    writeLine(log, port::cformat("%s marked invalid due to not ending at an intercept.\n", name.c_str()));
    return {};
}

// Points on either limit stay. A trip that has a start but no end arrives with an endTime of 0,
// which removes the points timed after 0.
void cropToTrip(Points& pts, int64_t startTime, int64_t endTime, bool valid)
{
    if (!valid) {
        pts.clear();
        return;
    }
    std::erase_if(pts, [&](const TrackPoint& p) { return p.time < startTime || p.time > endTime; });
}

int firstAccess(const Points& pts, const Layer& access)
{
    for (const TrackPoint& p : pts) {
        const int k = firstPolygonHolding(p, access);
        if (k >= 0)
            return k;
    }
    return -1;
}

// Mean distance to the nearest network line over every tenth point. Samples 100 metres or more
// away are left out, so distances of 4, 8 and 250 give 6; with no sample left the result is -1.
double networkAccuracy(const Points& pts, const Layer& network)
{
    double sum = 0;
    int count = 0;
    for (size_t i = 0; i < pts.size(); i += kAccuracyEveryNth) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const Track& line : network.tracks)
            nearest = std::min(nearest, pointDistance(pts[i], nearestPointOnTrack(pts[i], line.list.points)));
        if (nearest < kNearNetworkMetres) {
            sum += nearest;
            ++count;
        }
    }
    return count ? sum / count : -1;
}

// Stays of more than three minutes' absence apart, for the log's largest visit count.
int countStays(const Points& pts, const Track& polygon)
{
    int count = 0;
    bool inStay = false;
    size_t lastInside = 0;
    for (size_t j = 0; j < pts.size(); ++j) {
        const bool in = j + 1 < pts.size() && inside(pts[j], polygon);
        if (in) {
            inStay = true;
            lastInside = j;
        } else if (inStay && pts[j].time - pts[lastInside].time > kStayGapSeconds) {
            // A stay is closed only by a point more than 180 seconds after the last one inside, so
            // a shorter absence joins two stays into one.
            ++count;
            inStay = false;
        }
    }
    return count;
}

void measureMovement(TripRecord& r, const Points& pts)
{
    int64_t moving = 0, stopped = 0;
    double distance = 0;
    const double limit = displaySettings.speedLimit.load();
    for (size_t j = 0; j + 2 < pts.size(); ++j) {
        const int64_t dt = pts[j + 1].time - pts[j].time;
        (isMoving(pts[j], pts[j + 1]) ? moving : stopped) += dt;
        const double d = pointDistance(pts[j], pts[j + 1]);
        distance = std::trunc(distance + d);
        // A zero interval is taken as one second to avoid dividing by zero. Speeds at or above the
        // limit are passed over, so a jump in position that exceeds it does not become the
        // maximum.
        const double speed = d / static_cast<double>(dt == 0 ? 1 : dt);
        if (speed > r.maxSpeed && speed < limit)
            r.maxSpeed = static_cast<float>(speed);
    }
    r.stoppedTime = static_cast<int32_t>(stopped);
    // Distance per hour of moving time: 3000 over 1800 moving seconds gives 6000. Without moving
    // time the fixed kNoMovingSpeed is stored instead of dividing by zero.
    r.avgSpeed = moving == 0 ? kNoMovingSpeed : static_cast<float>(distance / (static_cast<double>(moving) / 3600));
}

struct OpenVisit {
    bool open = false;
    size_t arrival = 0;
    size_t lastInside = 0;
};

void endVisit(TripRecord& r, size_t polygon, const OpenVisit& v, size_t j, const Points& pts, const std::string& name)
{
    // The first point after the last one inside marks the departure. It exists because
    // recordVisits calls this only when j lies beyond lastInside.
    const TrackPoint& left = pts[v.lastInside + 1];
    const auto duration = static_cast<int32_t>(left.time - pts[v.arrival].time);
    double movedDistance = 0;
    int64_t movedTime = 0, stopped = 0;
    for (size_t k = v.arrival; k + 1 < j; ++k) {
        const int64_t dt = pts[k + 1].time - pts[k].time;
        if (isMoving(pts[k], pts[k + 1])) {
            movedDistance += pointDistance(pts[k], pts[k + 1]);
            movedTime += dt;
        } else {
            stopped += dt;
        }
    }
    auto& visits = r.visits[polygon];
    // A visit of 120 seconds or less, or one beyond the cap, adds nothing to the totals or the
    // text, and its itinerary entry keeps the departure of -1.
    if (duration > kShortestVisitSeconds && static_cast<int>(visits.size()) < kMostVisitsPerPolygon) {
        const double pace = movedDistance / (movedTime == 0 ? kNoMovingTime : static_cast<double>(movedTime));
        visits.push_back({duration, pace <= kFastestWalkMetresPerSecond, static_cast<float>(movedDistance),
            static_cast<int32_t>(stopped)});
        r.totalDuration[polygon] += duration;
        r.totalStopped[polygon] += static_cast<int32_t>(stopped);
        r.totalDistance[polygon] = static_cast<int32_t>(std::trunc(r.totalDistance[polygon] + movedDistance));
        if (r.openEntry[polygon] >= 0)
            r.entries[static_cast<size_t>(r.openEntry[polygon])].departure = static_cast<int32_t>(left.time);
        if (r.itineraryText.size() + name.size() + 1 <= kMostItineraryText)
            r.itineraryText += name + "-";
    }
    // Cleared for dropped visits too, so a later visit cannot write its departure into this one's
    // entry.
    r.openEntry[polygon] = -1;
}

void recordVisits(TripRecord& r, const Points& pts, const Layer& locations)
{
    const size_t polygons = std::min(locations.tracks.size(), kMostLocationPolygons);
    std::vector<OpenVisit> open(polygons);
    for (size_t j = 0; j < pts.size(); ++j) {
        // The last point and points at the trip's end time count as outside every polygon, so no
        // visit starts or goes on there.
        const bool forcedOutside = j + 1 == pts.size() || pts[j].time == r.endTime;
        for (size_t p = 0; p < polygons; ++p) {
            const Track& polygon = locations.tracks[p];
            const bool in = !forcedOutside && inside(pts[j], polygon);
            OpenVisit& v = open[p];
            if (!v.open) {
                if (!in)
                    continue;
                v = {true, j, j};
                // The entry is made on arrival, which keeps the itinerary in order of arrival even
                // when visits overlap; endVisit fills in the departure. Once the list is full, a
                // visit can still count in the totals but has no entry.
                if (r.entries.size() < kMostItineraryEntries) {
                    r.openEntry[p] = static_cast<int32_t>(r.entries.size());
                    r.entries.push_back({static_cast<int32_t>(p), static_cast<int32_t>(pts[j].time), -1});
                }
            } else if (in) {
                v.lastInside = j;
            } else if (pts[j].time - pts[v.lastInside + 1].time > kVisitGapSeconds) {
                // Absence is counted from the first point outside. Last inside at 100, then
                // outside at 110, 130 and 141: the visit stays open at 130 and closes at 141,
                // since 31 exceeds 30, with 110 as departure.
                endVisit(r, p, v, j, pts, polygon.name);
                v.open = false;
            }
        }
    }
}

} // namespace

int AnalyzeTrips(const TripOutputs& out, bool doNetwork, const TripPolygons& polygons, std::vector<Layer>& recordings)
{
    trips.clear();
    const size_t locationCount = std::min(polygons.locations.tracks.size(), kMostLocationPolygons);
    int invalidByStart = 0, invalidByEnd = 0;
    for (Layer& recording : recordings) {
        if (recording.tracks.size() > 1)
            recording.tracks.resize(1);
        // A recording without tracks gets an empty one, so the later passes can call front() on
        // every recording.
        if (recording.tracks.empty()) {
            recording.tracks.emplace_back();
            initTrack(recording.tracks.back());
        }
        Points& pts = recording.tracks.front().list.points;
        TripRecord r = freshRecord(locationCount);
        r.origin = nearestOrigin(pts, polygons.intercepts);
        const TripStart start = findStart(pts, polygons.intercepts, recording.fileName, out.log);
        TripEnd end;
        if (start.polygon < 0) {
            r.origin = -1;
            ++invalidByStart;
        } else {
            r.startTime = static_cast<int32_t>(pts[start.index].time);
            end = findEnd(pts, start, r.origin, polygons.intercepts, recording.fileName, out.log);
            invalidByEnd += !end.found;
            r.endTime = static_cast<int32_t>(end.time);
            r.exitOrigin = end.exit;
            r.tripTime = r.endTime - r.startTime;
        }
        cropToTrip(pts, r.startTime, r.endTime, start.polygon >= 0);
        // Pushed for failed recordings as well, since the passes below pair trips[t] with
        // recordings[t].
        trips.push_back(std::move(r));
    }
    writeLine(
        out.log, port::cformat("%d tracks determined invalid, %d by ending rules.\n", invalidByStart, invalidByEnd));

    int withoutAccess = 0;
    for (size_t t = 0; t < recordings.size(); ++t) {
        trips[t].access = firstAccess(recordings[t].tracks.front().list.points, polygons.access);
        withoutAccess += trips[t].access < 0;
    }
    writeLine(out.log, port::cformat("%d tracks did not enter an access polygon.\n", withoutAccess));

    for (size_t t = 0; t < recordings.size(); ++t)
        trips[t].accuracy =
            doNetwork ? networkAccuracy(recordings[t].tracks.front().list.points, polygons.network) : -1;

    writeLine(out.log, "Max # of visits per polygon: ");
    for (size_t p = 0; p < locationCount; ++p) {
        int most = 0;
        for (const Layer& recording : recordings)
            most = std::max(most, countStays(recording.tracks.front().list.points, polygons.locations.tracks[p]));
        writeLine(out.log, port::cformat("%d,", most));
    }
    writeLine(out.log, "\n\n");

    for (size_t t = 0; t < recordings.size(); ++t) {
        const Points& pts = recordings[t].tracks.front().list.points;
        measureMovement(trips[t], pts);
        recordVisits(trips[t], pts, polygons.locations);
    }
    writeTripTables(out, polygons, recordings);
    return 0;
}

} // namespace terrakit
