#include "terrakit/model/layer_stats.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/port/numbers.h"
#include "platform/port/paths.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/side_by_side.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/reader_kit.h"
#include "terrakit/model/track_analysis.h"
#include "terrakit/model/track_elevations.h"
#include "terrakit/model/wrapped_extent.h"

namespace terrakit {

ShadeRange shadeRange;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Whole seconds of a real number of seconds; 0 for one that is not a number, and kept in range
// (a file can hold any coordinates, so the distances they give can be anything).
int64_t wholeSeconds(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    return static_cast<int64_t>(std::clamp(seconds, -9.2e18, 9.2e18));
}

// Sums and differences of seconds stop at the largest count rather than overflowing.
void addSeconds(int64_t& sum, int64_t seconds)
{
    if (__builtin_add_overflow(sum, seconds, &sum))
        sum = seconds > 0 ? INT64_MAX : INT64_MIN;
}

int64_t secondsBetween(int64_t later, int64_t earlier)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(later, earlier, &difference))
        return earlier < 0 ? INT64_MAX : INT64_MIN;
    return difference;
}

// "%m-%d-%Y" of the local date; empty for a time the C library cannot convert.
std::string localDateText(int64_t time)
{
    if (time < 0)
        return {};
    const time_t t = static_cast<time_t>(time);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    return port::cformat("%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

LayerStatistics startingStatistics(const LayerStatistics& previous)
{
    LayerStatistics s{};
    s.minHr = 255;
    s.minCad = 255;
    s.minTemp = 5000;
    s.maxTemp = -5000;
    s.minPower = 2000;
    // Written by the training-load analysis, which refreshes the layer afterwards.
    s.govss = previous.govss;
    s.avePower = previous.avePower;
    s.lap = previous.lap;
    s.iwf = previous.iwf;
    return s;
}

// The time from one point to the next: its whole seconds and the difference of the points'
// fractions of a second, summed apart so that files of whole seconds give the sums of whole
// seconds they always gave, and points less than a second apart still have the time between them.
struct StepTime {
    int64_t whole = 0;
    double part = 0;
    double seconds() const { return static_cast<double>(whole) + part; }
};

// Nothing where either point has no time or the time goes back, as a step whose time is not known.
StepTime stepTime(const TrackPoint& from, const TrackPoint& to)
{
    if (from.time == kNoTime || to.time == kNoTime)
        return {};
    const StepTime step{secondsBetween(to.time, from.time), static_cast<double>(to.fraction) - from.fraction};
    return step.seconds() > 0 ? step : StepTime{};
}

// A sum of step times: whole seconds as counted, and the fractions beside them.
struct TimeSum {
    int64_t* whole;
    double* parts;
    void add(const StepTime& t) const
    {
        addSeconds(*whole, t.whole);
        *parts += t.part;
    }
};

// Adds the summed fractions to their whole seconds, to the nearest second.
void settle(int64_t& whole, double parts) { addSeconds(whole, wholeSeconds(std::round(parts))); }

// The streamed half of TrackElevations, in its shape (at, stepTo), taken on the guess that every
// point holds an elevation and found out as the walk goes, without the pass over the whole track
// that TrackElevations makes first to know it: a walk along a long track then reads each point once.
class StreamedElevations {
public:
    explicit StreamedElevations(const PointList& list) : smoothing_(list.points, kFiguresHalfWidth) { }

    // Whether the list may be walked so: its first point is live and holds an elevation.
    static bool mayTake(const PointList& list)
    {
        return list.hasEle && !list.points.empty() && hasMeasuredElevation(list.points[0]);
    }
    // Whether the walk takes point p with its elevation: a later point without one, or one the
    // walk skips, ends this walk (the track is then walked with its gaps bridged).
    static bool takes(const TrackPoint& p) { return hasMeasuredElevation(p); }

    // Point k's elevation, for k in order along the walk.
    std::optional<double> at(size_t k) { return smoothing_.at(k); }
    // The length of the walk's step to point k, from the point before it.
    double stepTo(const TrackPoint&, size_t k) { return smoothing_.stepLength(k - 1); }

private:
    StreamedSmoothing smoothing_;
};

// The running sums of one statistics pass.
struct StatsPass {
    LayerStatistics s;
    int64_t earliest = 2147483647;
    int64_t latest = 0;
    bool sawTime = false;
    bool anyElevation = false;
    // The distance of the steps with a time at both ends: the ground the moving time was measured
    // over. A route or an untimed track beside a timed ride adds to the length, not to this.
    double timedLength = 0;
    int64_t climbingSteps = 0;
    int64_t descendingSteps = 0;
    // The fractions of a second of the moving, uphill, downhill and level times.
    double movingParts = 0, upParts = 0, downParts = 0, flatParts = 0;

    void seeTime(int64_t time)
    {
        if (time != kNoTime) {
            earliest = std::min(earliest, time);
            sawTime = true;
        }
        latest = std::max(latest, time);
    }

    void seeSensors(const PointList& list, const TrackPoint& p)
    {
        if (list.hasHr) {
            if (p.hr != kNoHeartRate && p.hr < s.minHr)
                s.minHr = p.hr;
            if (p.hr != kNoHeartRateAlt && p.hr > s.maxHr)
                s.maxHr = p.hr;
        }
        if (list.hasPower) {
            s.minPower = std::min<double>(s.minPower, p.power);
            s.maxPower = std::max<double>(s.maxPower, p.power);
        }
        if (list.hasCad) {
            s.minCad = std::min(s.minCad, p.cad);
            if (p.cad != kNoCadence && p.cad > s.maxCad)
                s.maxCad = p.cad;
        }
        if (list.hasTemp && p.temp != kNoTemperature) {
            s.minTemp = std::min(s.minTemp, p.temp);
            if (p.temp != 0)
                s.maxTemp = std::max(s.maxTemp, p.temp);
        }
    }

    void addLevelStep(double d, const StepTime& dt)
    {
        s.flatDist += d;
        TimeSum{&s.flatTime, &flatParts}.add(dt);
    }

    // Toughness weighs distance by steepness; effort also by speed.
    void addEffort(double d, double dEle, double dt, double grade, double speed)
    {
        if (dEle > 0.01) {
            // Below a base of 1 the power stays below 1, so the factor is 1 without computing it.
            const double base = grade * 50;
            const double factor = base > 1 ? std::pow(base, 1.7) : 1.0;
            s.toughness += factor * d;
            if (dt != 0)
                s.effort += factor * d * (1 + speed);
        } else {
            s.toughness += d;
            if (dt != 0)
                s.effort += dEle > -0.1 ? (1 + speed) * d : d;
        }
    }

    // A step whose elevation change is not known (an end before the first or after the last
    // measured elevation of its track) adds to no climb, descent or grade and counts as level, so
    // that the distances and times up, down and level add up to the length and the moving time.
    void movingStep(PointList& list, const TrackPoint& p, double d, std::optional<double> dEleKnown, const StepTime& dt)
    {
        const double dEle = dEleKnown.value_or(0);
        if (dEleKnown) {
            if (dEle > 0) {
                s.climb += dEle;
                list.climb += dEle;
            } else {
                s.descend += -dEle;
            }
        }
        TimeSum{&s.movingTime, &movingParts}.add(dt);
        double grade = d == 0 ? 0 : dEle / d;
        if (grade > 0.7)
            grade = 0.1;
        const double seconds = dt.seconds();
        const double speed = seconds == 0 ? 0 : d / seconds;
        const double speedLimit = displaySettings.speedLimit.load();
        if (speed > s.maxSpeed && (speed < speedLimit || speedLimit < 0))
            s.maxSpeed = speed;
        const bool outlier = speed > speedLimit || (grade > 0.2 && speed > 13) || p.newSegment;
        if (!outlier)
            addEffort(d, dEle, seconds, grade, speed);
        if (!dEleKnown) {
            addLevelStep(d, dt);
            return;
        }
        if (grade > 0.01) {
            ++climbingSteps;
            s.upGrade += grade;
            s.upDist += d;
            TimeSum{&s.upTime, &upParts}.add(dt);
        } else if (grade < -0.01) {
            ++descendingSteps;
            s.downGrade += grade;
            s.downDist += d;
            TimeSum{&s.downTime, &downParts}.add(dt);
        } else {
            addLevelStep(d, dt);
        }
        s.maxGrade = std::max(s.maxGrade, static_cast<float>(grade));
        s.minGrade = std::min(s.minGrade, static_cast<float>(grade));
    }

    void track(PointList& list)
    {
        anyElevation = anyElevation || anyPointMeasured(list);
        const auto& own = list.points;
        const size_t first = firstWalked(own);
        if (first == own.size())
            return;
        if (StreamedElevations::mayTake(list)) {
            // Walked on the guess that every point holds an elevation: a point that does not sends
            // the walk back to the track's start, with the sums as they were before it.
            const StatsPass before = *this;
            StreamedElevations streamed(list);
            if (walk(list, first, streamed))
                return;
            *this = before;
        }
        TrackElevations elevations(list);
        walk(list, first, elevations);
    }

    // Takes in the track's points from first on; false, part way, where the elevations cannot
    // take a point (StreamedElevations::takes).
    template <typename Elevations>
    bool walk(PointList& list, size_t first, Elevations& elevations)
    {
        const auto& own = list.points;
        ++s.numPoints;
        if (own[first].time != kNoTime)
            seeTime(own[first].time);
        list.length = 0;
        list.climb = 0;
        const double minSpeed = displaySettings.minSpeed.load();
        const bool sensors = list.hasHr || list.hasPower || list.hasCad || list.hasTemp;
        const TrackPoint* previous = &own[first];
        std::optional<double> previousEle = elevations.at(first);
        for (size_t k = first + 1; k < own.size(); ++k) {
            const TrackPoint& p = own[k];
            if constexpr (std::is_same_v<Elevations, StreamedElevations>) {
                if (!StreamedElevations::takes(p))
                    return false;
            } else if (!p.isWalked()) {
                continue;
            }
            ++s.numPoints;
            seeTime(p.time);
            if (sensors)
                seeSensors(list, p);
            const double d = elevations.stepTo(*previous, k);
            s.length += d;
            list.length += d;
            const std::optional<double> ele = elevations.at(k);
            std::optional<double> dEle;
            if (ele && previousEle)
                dEle = *ele - *previousEle;
            const StepTime dt = stepTime(*previous, p);
            const double seconds = dt.seconds();
            if (previous->time != kNoTime && p.time != kNoTime)
                timedLength += d;
            const bool stopped = seconds > 0 && d / seconds <= minSpeed && list.hasTime && p.time != kNoTime;
            if (!stopped)
                movingStep(list, p, d, dEle, dt);
            previous = &p;
            previousEle = ele;
        }
        return true;
    }

    void finish(int numWaypoints)
    {
        if (!sawTime)
            earliest = latest = 0;
        s.totalTime = secondsBetween(latest, earliest);
        settle(s.movingTime, movingParts);
        settle(s.upTime, upParts);
        settle(s.downTime, downParts);
        settle(s.flatTime, flatParts);
        // Times that go backwards can sum to more moving time than the file spans.
        s.stoppedTime = std::max<int64_t>(0, secondsBetween(s.totalTime, s.movingTime));
        if (timedLength != 0)
            s.pace = wholeSeconds(static_cast<double>(s.movingTime) / (timedLength / 1000));
        if (s.movingTime != 0)
            s.avgSpeed = timedLength / (static_cast<double>(s.movingTime) / 3600);
        if (!anyElevation) {
            s.flatDist = s.upDist = s.downDist = s.descend = s.climb = -1;
        } else {
            if (climbingSteps > 0)
                s.upGrade /= static_cast<double>(climbingSteps);
            if (descendingSteps > 0)
                s.downGrade = std::fabs(s.downGrade / static_cast<double>(descendingSteps));
        }
        s.numPoints += numWaypoints;
        s.toughness /= 10000;
        s.effort /= 10000;
    }
};

// The layer's wrapped bounds, fed one position at a time.
struct WrappedBounds {
    Layer& layer;
    WrappedExtent extent;

    void feed(double lat, double lon)
    {
        extent.feed(lat, lon);
        layer.wrapNorth = extent.north;
        layer.wrapSouth = extent.south;
        layer.wrapEast = extent.east;
        layer.wrapWest = extent.west;
    }
};

template <typename Box>
void widen(Box& box, double north, double south, double east, double west)
{
    box.north = std::max(box.north, north);
    box.south = std::min(box.south, south);
    box.east = std::max(box.east, east);
    box.west = std::min(box.west, west);
}

// Calls visit(point, lat, lon) for each point not deleted, in order, with the position from
// its UTM coordinates; converted in batches, which is quicker and gives the same values.
template <typename Visit>
void forEachLatLon(const TrackPoint* first, const TrackPoint* last, Visit&& visit)
{
    const TrackPoint* batch[kUtmBatch];
    double northing[kUtmBatch], easting[kUtmBatch], lat[kUtmBatch], lon[kUtmBatch];
    int zone[kUtmBatch];
    int held = 0;
    for (; first != last; ++first) {
        const TrackPoint& p = *first;
        if (!p.isWalked())
            continue;
        batch[held] = &p;
        northing[held] = p.northing;
        easting[held] = p.easting;
        zone[held] = p.zone;
        if (++held < kUtmBatch)
            continue;
        UTMToLatLongBatch(kWgs84Ellipsoid, northing, easting, zone, lat, lon);
        for (int k = 0; k < kUtmBatch; ++k)
            visit(*batch[k], lat[k], lon[k]);
        held = 0;
    }
    for (int k = 0; k < held; ++k) {
        UTMToLatLong(kWgs84Ellipsoid, northing[k], easting[k], zone[k], lat[k], lon[k]);
        visit(*batch[k], lat[k], lon[k]);
    }
}

template <typename Visit>
void forEachLatLon(const std::vector<TrackPoint>& points, Visit&& visit)
{
    forEachLatLon(points.data(), points.data() + points.size(), std::forward<Visit>(visit));
}

// The extents of a track before its first point is taken in.
void startTrackBounds(Track& track)
{
    track.north = track.east = -180;
    track.south = track.west = 180;
    track.list.maxEle = -2000;
    track.list.minEle = kInfinity;
}

// Returns whether the track had a point to bound.
bool boundTrack(Track& track, WrappedBounds& wrapped)
{
    PointList& list = track.list;
    startTrackBounds(track);
    bool any = false;
    forEachLatLon(list.points, [&](const TrackPoint& p, double lat, double lon) {
        widen(track, lat, lat, lon, lon);
        wrapped.feed(lat, lon);
        any = true;
        if (list.hasEle && hasMeasuredElevation(p)) {
            list.minEle = std::min(list.minEle, p.ele);
            list.maxEle = std::max(list.maxEle, p.ele);
        }
    });
    return any;
}

void widenRange(double& minimum, double& maximum, double low, double high)
{
    minimum = std::min(minimum, low);
    maximum = std::max(maximum, high);
}

// The extents walked in order, one point after another.
void computeLayerBoundsInOrder(Layer& layer)
{
    layer.north = layer.east = -200;
    layer.south = layer.west = kInfinity;
    layer.wrapNorth = layer.wrapSouth = layer.wrapEast = layer.wrapWest = kInfinity;
    WrappedBounds wrapped{layer};
    for (const Waypoint& w : layer.waypoints) {
        if (!w.position.isWalked())
            continue;
        widen(layer, w.position.lat, w.position.lat, w.position.lon, w.position.lon);
        wrapped.feed(w.position.lat, w.position.lon);
    }
    for (Track& track : layer.tracks) {
        // A track without points has no extent to add.
        if (boundTrack(track, wrapped))
            widen(layer, track.north, track.south, track.east, track.west);
    }
}

// The extents of a run of points, as the walk in order finds them: each bound is the first of
// the run's points that no later point passes, so runs joined in order give what one walk gives.
struct BoundsRunResult {
    double north = -kInfinity, south = kInfinity, east = -kInfinity, west = kInfinity;
    double minEle = kInfinity, maxEle = -kInfinity;
    bool any = false;
    bool anyEle = false;
    bool notANumber = false; // the order of a comparison with NaN matters: the walk in order decides
};

struct BoundsRun {
    size_t track = 0;
    size_t from = 0, to = 0;
    BoundsRunResult result;
};

constexpr size_t kBoundsRunPoints = size_t{1} << 16;

void boundPointRun(const Track& track, BoundsRun& run)
{
    const bool hasEle = track.list.hasEle;
    BoundsRunResult& r = run.result;
    const TrackPoint* points = track.list.points.data();
    // A batch converts as single points do, so a run may start anywhere.
    forEachLatLon(points + run.from, points + run.to, [&](const TrackPoint& p, double la, double lo) {
        if (std::isnan(la) || std::isnan(lo))
            r.notANumber = true;
        if (!r.any) {
            r.north = r.south = la;
            r.east = r.west = lo;
            r.any = true;
        } else {
            r.north = std::max(r.north, la);
            r.south = std::min(r.south, la);
            r.east = std::max(r.east, lo);
            r.west = std::min(r.west, lo);
        }
        if (hasEle && hasMeasuredElevation(p)) {
            if (std::isnan(p.ele))
                r.notANumber = true;
            if (!r.anyEle) {
                r.minEle = r.maxEle = p.ele;
                r.anyEle = true;
            } else {
                r.minEle = std::min(r.minEle, p.ele);
                r.maxEle = std::max(r.maxEle, p.ele);
            }
        }
    });
}

// Runs every run on this thread and helpers that take the next run as they finish one.
void boundRunsSideBySide(const Layer& layer, std::vector<BoundsRun>& runs)
{
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < runs.size();)
            boundPointRun(layer.tracks[runs[i].track], runs[i]);
    };
    const size_t threads = std::min(sideBySideThreads(), runs.size());
    runSideBySide(threads > 0 ? threads - 1 : 0, work);
}

// The extents of a layer with many points, its points converted in runs side by side. False,
// with nothing changed, for a layer the walk in order must settle: few points, a value that is
// not a number, or an extent wide enough that the wrapped box may differ from the plain one.
bool computeLayerBoundsInPieces(Layer& layer)
{
    size_t total = 0;
    for (const Track& track : layer.tracks)
        total += track.list.points.size();
    if (total < 2 * kBoundsRunPoints)
        return false;
    std::vector<BoundsRun> runs;
    for (size_t t = 0; t < layer.tracks.size(); ++t) {
        const size_t count = layer.tracks[t].list.points.size();
        for (size_t from = 0; from < count; from += kBoundsRunPoints)
            runs.push_back(BoundsRun{t, from, std::min(count, from + kBoundsRunPoints), {}});
    }
    boundRunsSideBySide(layer, runs);

    // The wrapped box is fed the waypoints first, then the track points, in order.
    BoundsRunResult fed;
    auto join = [](BoundsRunResult& into, const BoundsRunResult& part) {
        into.notANumber |= part.notANumber;
        if (!part.any)
            return;
        if (!into.any) {
            into.north = part.north;
            into.south = part.south;
            into.east = part.east;
            into.west = part.west;
            into.any = true;
            return;
        }
        into.north = std::max(into.north, part.north);
        into.south = std::min(into.south, part.south);
        into.east = std::max(into.east, part.east);
        into.west = std::min(into.west, part.west);
    };
    for (const Waypoint& w : layer.waypoints) {
        if (!w.position.isWalked())
            continue;
        BoundsRunResult one;
        one.north = one.south = w.position.lat;
        one.east = one.west = w.position.lon;
        one.any = true;
        one.notANumber = std::isnan(w.position.lat) || std::isnan(w.position.lon);
        join(fed, one);
    }
    for (const BoundsRun& run : runs)
        join(fed, run.result);
    // Within a span under half the world the point nearest the box's centre is always the point
    // itself, never its copy 360 degrees away: the wrapped box is then the plain one. The margin
    // keeps rounding out of that question.
    constexpr double kPlainSpan = 170;
    if (fed.notANumber || (fed.any && !(fed.east - fed.west < kPlainSpan)))
        return false;

    layer.north = layer.east = -200;
    layer.south = layer.west = kInfinity;
    layer.wrapNorth = layer.wrapSouth = layer.wrapEast = layer.wrapWest = kInfinity;
    if (fed.any) {
        layer.wrapNorth = fed.north;
        layer.wrapSouth = fed.south;
        layer.wrapEast = fed.east;
        layer.wrapWest = fed.west;
    }
    for (const Waypoint& w : layer.waypoints)
        if (w.position.isWalked())
            widen(layer, w.position.lat, w.position.lat, w.position.lon, w.position.lon);
    size_t r = 0;
    for (size_t t = 0; t < layer.tracks.size(); ++t) {
        Track& track = layer.tracks[t];
        PointList& list = track.list;
        startTrackBounds(track);
        bool any = false;
        for (; r < runs.size() && runs[r].track == t; ++r) {
            const BoundsRunResult& part = runs[r].result;
            if (part.any) {
                widen(track, part.north, part.south, part.east, part.west);
                any = true;
            }
            if (part.anyEle) {
                list.minEle = std::min(list.minEle, part.minEle);
                list.maxEle = std::max(list.maxEle, part.maxEle);
            }
        }
        if (any)
            widen(layer, track.north, track.south, track.east, track.west);
    }
    return true;
}

} // namespace

void computeLayerStats(Layer& layer)
{
    layer.fileName = std::string(port::fileNameOf(layer.path));
    if (!layer.tracks.empty() && layer.tracks[0].list.hasTime && !layer.tracks[0].list.points.empty())
        layer.date = localDateText(layer.tracks[0].list.points[0].time);
    StatsPass pass{startingStatistics(layer.stats)};
    for (Track& track : layer.tracks)
        pass.track(track.list);
    pass.finish(layer.numWaypoints());
    layer.stats = pass.s;
}

bool listGivesTimes(const PointList& list)
{
    return std::any_of(list.points.begin(), list.points.end(),
        [](const TrackPoint& p) { return !p.isDeleted() && p.time != kNoTime; });
}

bool layerGivesTimes(const Layer& layer)
{
    return std::any_of(layer.tracks.begin(), layer.tracks.end(), [](const Track& t) { return listGivesTimes(t.list); });
}

bool layerGivesElevations(const Layer& layer)
{
    return std::any_of(
        layer.tracks.begin(), layer.tracks.end(), [](const Track& t) { return anyPointMeasured(t.list); });
}

std::optional<TimeStepBack> firstStepBackInTime(const Layer& layer)
{
    for (size_t t = 0; t < layer.tracks.size(); ++t) {
        const TrackPoint* previous = nullptr;
        const auto& points = layer.tracks[t].list.points;
        for (size_t k = 0; k < points.size(); ++k) {
            const TrackPoint& p = points[k];
            if (p.isDeleted() || p.time == kNoTime)
                continue;
            if (previous && p.time < previous->time)
                return TimeStepBack{t, k};
            previous = &p;
        }
    }
    return std::nullopt;
}

void computeLayerBounds(Layer& layer)
{
    if (!computeLayerBoundsInPieces(layer))
        computeLayerBoundsInOrder(layer);
}

#ifdef MW_TEST_HOOKS
void test_hooks::computeLayerBoundsInOrder(Layer& layer) { terrakit::computeLayerBoundsInOrder(layer); }
#endif

double measuredTrackLength(const PointList& list)
{
    const auto& points = list.points;
    if (points.empty())
        return 0;
    size_t kept = firstWalked(points);
    double length = 0;
    for (size_t k = kept + 1; k < points.size(); ++k) {
        if (points[k].isWalked()) {
            length += pointDistance(points[kept], points[k]);
            kept = k;
        }
    }
    return length;
}

double computeTrackLength(PointList& list)
{
    if (list.points.empty())
        return 0;
    list.length = measuredTrackLength(list);
    return list.length;
}

void computeShadeRange()
{
    ShadeRange r;
    for (const Layer& layer : layers) {
        if (layer.enabled != 1)
            continue;
        bool anyElevation = false;
        for (const Track& track : layer.tracks) {
            if (!track.list.hasEle)
                continue;
            anyElevation = true;
            if (track.list.minEle < r.rangeMinElevation && track.list.minEle > -3000)
                r.rangeMinElevation = track.list.minEle;
            if (track.list.maxEle > r.rangeMaxElevation && track.list.maxEle < 30000)
                r.rangeMaxElevation = track.list.maxEle;
        }
        const LayerStatistics& s = layer.stats;
        // Grades come from elevations: a file without them has none, not a level 0 %.
        r.gradesKnown = r.gradesKnown || anyElevation;
        r.elevationsKnown = r.elevationsKnown || layerGivesElevations(layer);
        r.speedsKnown = r.speedsKnown || layerGivesTimes(layer);
        widenRange(r.rangeMinGrade, r.rangeMaxGrade, s.minGrade, s.maxGrade);
        widenRange(r.rangeMinHeartRate, r.rangeMaxHeartRate, s.minHr, s.maxHr);
        widenRange(r.rangeMinCadence, r.rangeMaxCadence, s.minCad, s.maxCad);
        widenRange(r.rangeMinPower, r.rangeMaxPower, s.minPower, s.maxPower);
        widenRange(r.rangeMinTemperature, r.rangeMaxTemperature, s.minTemp, s.maxTemp);
        r.rangeMaxSpeed = std::max(r.rangeMaxSpeed, s.maxSpeed);
    }
    if (r.rangeMinElevation == r.rangeMaxElevation)
        r.rangeMaxElevation += 1;
    if (r.rangeMinElevation == kInfinity)
        r.rangeMinElevation = r.rangeMaxElevation = 0;
    if (r.rangeMinSpeed == r.rangeMaxSpeed)
        r.rangeMaxSpeed += 1;
    if (r.rangeMinGrade == r.rangeMaxGrade)
        r.rangeMaxGrade += 1;
    const double minSpeed = displaySettings.minSpeed.load();
    if (r.rangeMinSpeed < minSpeed)
        r.rangeMinSpeed = minSpeed;
    r.rangeMaxPower = std::min(r.rangeMaxPower, 500.0);
    r.rangeMaxGrade = std::min(r.rangeMaxGrade, 1.0);
    r.rangeMinGrade = std::max(r.rangeMinGrade, -1.0);
    r.rangeMinPower = std::max(r.rangeMinPower, 0.0);
    if (r.rangeMinTemperature < -200)
        r.rangeMinTemperature = 0;
    shadeRange = r;
}

void updateShadeScale()
{
    // Workers widen the range while they load; the event carries a consistent copy.
    ShadeRange r;
    {
        EngineGuard lock(sceneLock);
        r = shadeRange;
    }
    auto fire = [](double minimum, double maximum) { raise(EventId::updateScale, minimum, maximum, int32_t{0}); };
    switch (displaySettings.shadeType.load()) {
    case ShadeElevation:
        if (!r.elevationsKnown)
            fire(kNoRange, kNoRange);
        else if (r.rangeMinElevation != kInfinity && r.rangeMaxElevation != -2000)
            fire(r.rangeMinElevation, r.rangeMaxElevation);
        break;
    case ShadeSpeed:
        if (!r.speedsKnown)
            fire(kNoRange, kNoRange);
        else if (r.rangeMaxSpeed > -999999)
            fire(r.rangeMinSpeed * 3600, r.rangeMaxSpeed * 3600);
        break;
    case ShadeGrade:
        if (!r.gradesKnown)
            fire(kNoRange, kNoRange);
        else if (r.rangeMinGrade != kInfinity && r.rangeMaxGrade > -999999)
            fire(r.rangeMinGrade, r.rangeMaxGrade);
        break;
    case ShadeHeartRate: fire(r.rangeMinHeartRate, r.rangeMaxHeartRate); break;
    case ShadeCadence: fire(r.rangeMinCadence, r.rangeMaxCadence); break;
    case ShadePower: fire(r.rangeMinPower, r.rangeMaxPower); break;
    case ShadeTemperature: fire(r.rangeMinTemperature, r.rangeMaxTemperature); break;
    default: break;
    }
}

} // namespace terrakit
