#include "terrakit/analysis/lap_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/port/numbers.h"
#include "platform/port/safe_file.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"
#include "terrakit/model/track_analysis.h"
#include "terrakit/model/unit_texts.h"

namespace terrakit {
namespace {

constexpr double kLapStartRadius = 30;
constexpr double kMilesPerKm = 0.621371192;
constexpr double kFeetPerMetreLap = 3.28;
// The durations of a lap on a track without times, as the event carries them.
constexpr int64_t kNoLapTime = -1;
// A file of few points far apart, a planned route, may be cut into this many laps between them
// (mostLapsApart).
constexpr double kLapsAnyFileMayGive = 1000;

std::string lapDuration(int64_t seconds) { return printDuration(seconds, seconds >= 0); }

// Heart rate and cadence of 0 or 255 and power of -1 carry no reading.
struct SensorSums {
    double hrSum = 0, cadSum = 0, powSum = 0;
    int hrCount = 0, cadCount = 0, powCount = 0;
    int hrMax = 0, cadMax = 0, powMax = 0;

    void add(const TrackPoint& p)
    {
        if (p.hr != 0 && p.hr != 255) {
            hrSum += p.hr;
            ++hrCount;
            hrMax = std::max<int>(hrMax, p.hr);
        }
        if (p.cad != 0 && p.cad != 255) {
            cadSum += p.cad;
            ++cadCount;
            cadMax = std::max<int>(cadMax, p.cad);
        }
        if (p.power != -1) {
            powSum += p.power;
            ++powCount;
            powMax = std::max<int>(powMax, p.power);
        }
    }
    // Average and maximum of heart rate, cadence and power; the no-data answers where the track
    // has no such sensor or the lap no reading of it.
    std::array<int32_t, 6> values(const PointList& list) const
    {
        auto avg = [](double sum, int count) { return static_cast<int32_t>(sum / count); };
        std::array<int32_t, 6> v{255, 255, 255, 255, -1, -1};
        if (list.hasHr && hrCount > 0) {
            v[0] = avg(hrSum, hrCount);
            v[1] = hrMax;
        }
        if (list.hasCad && cadCount > 0) {
            v[2] = avg(cadSum, cadCount);
            v[3] = cadMax;
        }
        if (list.hasPower && powCount > 0) {
            v[4] = avg(powSum, powCount);
            v[5] = powMax;
        }
        return v;
    }
};

void fireLap(double dist, int64_t duration, double climb, double loss, int64_t transition, int64_t stopped,
    int32_t trackNumber, const std::array<int32_t, 6>& s)
{
    raise(EventId::returnLap, dist, static_cast<int32_t>(duration), climb, loss, static_cast<int32_t>(transition),
        static_cast<int32_t>(stopped), trackNumber, s[0], s[1], s[2], s[3], s[4], s[5]);
}

void addElevationStep(double d, double& climb, double& loss)
{
    if (d > 0)
        climb += d;
    else
        loss -= d;
}

bool measured(const PointList& list, const TrackPoint& p) { return list.hasEle && p.ele != kNoElevation; }

// The elevation changes between successive points that hold an elevation: a point without one
// takes no part, so the change across a gap counts once, at the measured point that ends it.
class MeasuredChanges {
public:
    explicit MeasuredChanges(const PointList& list) : list_(list) { }

    // The change up to p since the last measured point; 0 when p holds none or none came before.
    double to(const TrackPoint& p)
    {
        if (!measured(list_, p))
            return 0;
        const double change = last_ == kNoElevation ? 0 : p.ele - last_;
        last_ = p.ele;
        return change;
    }

private:
    const PointList& list_;
    // The last measured elevation; none (the value no measured point holds) before the first.
    double last_ = kNoElevation;
};

// A lap's gain and loss as the event carries them: none for a track without elevations, where a
// level one gains 0; and its times: none for a track without times, where a lap that took no
// time has 0.
void fireLapOf(const PointList& list, double dist, int64_t duration, double climb, double loss, int64_t transition,
    int64_t stopped, int32_t trackNumber, const SensorSums& sums)
{
    if (!anyPointMeasured(list))
        climb = loss = kNoElevation;
    if (!listGivesTimes(list))
        duration = transition = stopped = kNoLapTime;
    fireLap(dist, duration, climb, loss, transition, stopped, trackNumber, sums.values(list));
}

// A figure of the export file: empty where nothing was measured.
std::string measuredField(double value, bool known) { return known ? port::cformat("%f", value) : std::string(); }

// A time of the export file: empty on a track without times, where a lap that took no time
// writes 0:00:00.
std::string timeField(int64_t seconds, bool timed) { return timed ? lapDuration(seconds) : std::string(); }

int64_t stepDuration(const TrackPoint& a, const TrackPoint& b) { return b.time - a.time; }

// Points every interval / 2 metres along every step longer than interval, so that no step holds
// two boundaries.
std::vector<TrackPoint> densified(const PointList& list, double interval)
{
    const auto& pts = list.points;
    std::vector<TrackPoint> out;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const TrackPoint& a = pts[i];
        TrackPoint b = pts[i + 1];
        out.push_back(a);
        double length = pointDistance(a, b);
        if (length <= interval)
            continue;
        if (b.zone != a.zone) {
            double lat = 0, lon = 0;
            UTMToLatLong(23, b.northing, b.easting, b.zone, lat, lon);
            b.easting = eastingInZone(lat, lon, b.zone, a.zone);
        }
        for (double x = interval / 2; x < length; x += interval / 2) {
            double f = x / length;
            TrackPoint p = a;
            p.easting = a.easting + (b.easting - a.easting) * f;
            p.northing = a.northing + (b.northing - a.northing) * f;
            p.ele = measured(list, a) && measured(list, b) ? a.ele + (b.ele - a.ele) * f : kNoElevation;
            p.time = a.time + static_cast<int64_t>(static_cast<double>(b.time - a.time) * f);
            out.push_back(p);
        }
    }
    if (!pts.empty())
        out.push_back(pts.back());
    return out;
}

// The most laps a file's points tell apart: one for each point. Beyond it the boundaries fall
// between the same two recorded positions again and again, and the densified copy and the rows
// grow with nothing in the data to bound them (an interval of a millionth of a metre asks for
// billions of points).
double mostLapsApart(const std::vector<PointList>& tracks)
{
    size_t points = 0;
    for (const PointList& list : tracks)
        points += list.points.size();
    return std::max(static_cast<double>(points), kLapsAnyFileMayGive);
}

// Whether cutting the tracks every `interval` metres gives no more laps than they tell apart.
bool intervalTellsLapsApart(std::vector<PointList>& tracks, double interval)
{
    double laps = 0;
    for (PointList& list : tracks)
        if (list.points.size() >= 2)
            laps += computeTrackLength(list) / interval;
    return laps <= mostLapsApart(tracks);
}

struct Boundaries {
    std::vector<uint8_t> flag;
    std::vector<double> fraction;
    explicit Boundaries(size_t n) : flag(n), fraction(n) { }
};

void markFixedIntervals(const std::vector<TrackPoint>& pts, double interval, Boundaries& b)
{
    double c = 0;
    int k = 1;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        double length = pointDistance(pts[i], pts[i + 1]);
        if (length > 0 && std::floor((c + length) / interval) >= k) {
            b.flag[i] = 1;
            b.fraction[i] = 1 - ((c + length) - k * interval) / length;
            ++k;
        }
        c += length;
    }
    b.flag[pts.size() - 2] = 1;
    b.fraction[pts.size() - 2] = 1;
}

void markStops(const std::vector<TrackPoint>& pts, double interval, Boundaries& b)
{
    bool stopped = false;
    int64_t stopStart = 0;
    for (size_t i = 0; i + 2 < pts.size(); ++i) {
        if (!isMoving(pts[i], pts[i + 1])) {
            if (!stopped)
                stopStart = pts[i].time;
            stopped = true;
            continue;
        }
        // A short move between two stops is part of the stop.
        if (static_cast<double>(stepDuration(pts[i], pts[i + 1])) < 2 * interval && !isMoving(pts[i + 1], pts[i + 2]))
            continue;
        if (stopped && static_cast<double>(pts[i].time - stopStart) > interval)
            b.flag[i] = 1;
        stopped = false;
    }
}

// A turn whose run exceeded the interval confirms the extreme sought so far and starts seeking
// the opposite one at this very turn: the turn itself is the first candidate, otherwise a peak
// reached in one climb with no smaller turn after it would never be marked. The extremes start
// from the lowest and the highest double rather than from zero or the smallest positive number,
// so the first significant turn of a track is a candidate whichever way it goes, and a peak below
// sea level still counts.
// Points without an elevation take no part: each measured point is compared with the next.
void markPeaksAndValleys(const PointList& list, double interval, Boundaries& b)
{
    const auto& pts = list.points;
    std::vector<size_t> held;
    for (size_t i = 0; i < pts.size(); ++i)
        if (measured(list, pts[i]))
            held.push_back(i);
    enum { None, Up, Down } direction = None;
    enum { Neither, SeekPeak, SeekValley } state = Neither;
    double up = 0, down = 0, extreme = 0;
    size_t candidate = 0;
    for (size_t h = 0; h + 1 < held.size(); ++h) {
        const size_t i = held[h];
        double a = pts[i].ele, bEle = pts[held[h + 1]].ele;
        if (bEle <= a) {
            if (direction == Down) {
                down += a - bEle;
                continue;
            }
            if (up > interval) {
                if (state != SeekPeak) {
                    if (state == SeekValley)
                        b.flag[candidate] = 1;
                    extreme = std::numeric_limits<double>::lowest();
                }
                state = SeekPeak;
                if (extreme < a) {
                    extreme = a;
                    candidate = i;
                }
            }
            down = a - bEle;
            direction = Down;
        } else {
            if (direction == Up) {
                up += bEle - a;
                continue;
            }
            if (down > interval) {
                if (state != SeekValley) {
                    if (state == SeekPeak)
                        b.flag[candidate] = 1;
                    extreme = std::numeric_limits<double>::max();
                }
                state = SeekValley;
                if (extreme > a) {
                    extreme = a;
                    candidate = i;
                }
            }
            up = bEle - a;
            direction = Up;
        }
    }
}

// The export, written whole beside its file and put in its place only once every lap is in it: a
// kill or a full disk leaves the earlier export as it was.
struct LapContext {
    const std::string& path;
    const LapRequest& r;
    port::SafeFileWriter* csv;
    bool feet;
};

double lapDistanceUnit(double metres, bool statute) { return metres / 1000 * (statute ? kMilesPerKm : 1); }

void reportBoundaryRows(const LapContext& ctx, const PointList& list, const Boundaries& b, int32_t trackNumber)
{
    const auto& pts = list.points;
    bool moving = ctx.r.command == kLapMoving || ctx.r.command == kLapMovingMarked;
    bool marked = ctx.r.command == kLapFixedMarked || ctx.r.command == kLapMovingMarked || ctx.r.command == kLapPeaks;
    double unit = ctx.feet ? kFeetPerMetreLap : 1;
    double dist = 0, climb = 0, loss = 0;
    int64_t stopped = 0;
    // Laps start and end at whole seconds, each where the one before ended, so their durations
    // add up to the track's.
    int64_t lapStart = pts[0].time;
    int lap = 1;
    SensorSums sums;
    const bool anyElevation = anyPointMeasured(list);
    const bool timed = listGivesTimes(list);
    MeasuredChanges changes(list);
    changes.to(pts[0]);
    if (ctx.csv)
        ctx.csv->write("Lap,Distance,Moving Time,Climb,Loss,Stopped Time,Elevation\n");
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const TrackPoint& a = pts[i];
        const TrackPoint& c = pts[i + 1];
        double length = pointDistance(a, c);
        // A step with an end without elevation is not split: its change goes to the lap of its end.
        const bool knownStep = measured(list, a) && measured(list, c);
        const double dE = changes.to(c);
        if (!b.flag[i]) {
            if (!isMoving(a, c))
                stopped += stepDuration(a, c);
            else if (moving)
                stopped = 0;
            addElevationStep(dE, climb, loss);
            sums.add(a);
            dist += length;
            continue;
        }
        double f = b.fraction[i];
        const double before = knownStep ? f * dE : 0;
        addElevationStep(before, climb, loss);
        const TrackPoint boundary = placeAlongStep(a, a, c, f);
        double ele = knownStep ? a.ele + dE * f : kNoElevation;
        const auto when =
            static_cast<int64_t>(std::floor(static_cast<double>(a.time) + static_cast<double>(c.time - a.time) * f));
        dist += f * length;
        sums.add(a);
        const int64_t duration = when - lapStart;
        fireLapOf(list, dist, duration, climb, loss, 0, stopped, trackNumber, sums);
        if (marked) {
            std::string name =
                ctx.r.command == kLapMovingMarked ? lapDuration(stopped) : printDistance(lap * ctx.r.interval);
            std::string comment = lapDuration(when - pts[0].time);
            std::string desc = lapDuration(duration);
            insertWaypoint(boundary.easting, boundary.northing, ele, boundary.zone, name.c_str(), comment.c_str(),
                desc.c_str(), "Waypoint", "", "", "Waypoint", ctx.path, -1, false);
        }
        // The lap ends at its boundary, as the event gives it, so the exported laps add up to the
        // track's time.
        if (ctx.csv)
            ctx.csv->write(port::cformat("%d,%f,%s,%s,%s,%s,%s\n", lap, lapDistanceUnit(dist, ctx.feet),
                timeField(duration - stopped, timed).c_str(), measuredField(climb * unit, anyElevation).c_str(),
                measuredField(loss * unit, anyElevation).c_str(), timeField(stopped, timed).c_str(),
                measuredField(ele * unit, knownStep).c_str()));
        lapStart = when;
        sums = SensorSums{};
        stopped = 0;
        climb = loss = 0;
        addElevationStep(dE - before, climb, loss);
        dist += (1 - f) * length;
        ++lap;
    }
}

void reportReturns(const LapContext& ctx, const PointList& list, int32_t trackNumber)
{
    const auto& pts = list.points;
    size_t n = pts.size();
    const TrackPoint& s = pts[0];
    double unit = ctx.feet ? kFeetPerMetreLap : 1;
    int64_t previousEnd = s.time;
    double total = 0;
    size_t i = 0;
    // Where the last lap ended: the next starts no earlier, or a track that comes back near the
    // start and turns away again would give the same short lap for ever.
    size_t lastEnd = 0;
    int lap = 1;
    const bool anyElevation = anyPointMeasured(list);
    const bool timed = listGivesTimes(list);
    while (true) {
        while (i < n && pointDistance(pts[i], s) < kLapStartRadius)
            ++i;
        if (i >= n)
            return;
        while (i > 1 && i > lastEnd && pointDistance(pts[i - 1], s) < pointDistance(pts[i], s))
            --i;
        int64_t lapStart = pts[i].time;
        int64_t transition = lapStart - previousEnd;
        double lapDist = 0, climb = 0, loss = 0;
        int64_t stopped = 0;
        SensorSums sums;
        size_t j = i;
        MeasuredChanges changes(list);
        changes.to(pts[i]);
        auto addStep = [&](size_t k) {
            if (!isMoving(pts[k], pts[k + 1]))
                stopped += stepDuration(pts[k], pts[k + 1]);
            lapDist += pointDistance(pts[k], pts[k + 1]);
            addElevationStep(changes.to(pts[k + 1]), climb, loss);
            sums.add(pts[k]);
        };
        while (j + 1 < n) {
            if (pointDistance(pts[j + 1], s) <= kLapStartRadius && lapDist >= ctx.r.mindist)
                break;
            addStep(j);
            ++j;
        }
        while (j + 1 < n && pointDistance(pts[j + 1], s) < pointDistance(pts[j], s)) {
            addStep(j);
            ++j;
        }
        int64_t lapEnd = pts[j].time;
        if (ctx.csv)
            ctx.csv->write(port::cformat("%d,%f,%s,%s,%s,%s,%s\n", lap, lapDistanceUnit(lapDist, ctx.feet),
                timeField(lapEnd - lapStart - stopped, timed).c_str(),
                measuredField(climb * unit, anyElevation).c_str(), measuredField(loss * unit, anyElevation).c_str(),
                timeField(stopped, timed).c_str(), timeField(transition, timed).c_str()));
        total += lapDist;
        fireLapOf(list, total, lapEnd - lapStart, climb, loss, transition, stopped, trackNumber, sums);
        previousEnd = lapEnd;
        ++lap;
        // A lap that ended where the last one did (a lap of no distance) would be the next one too.
        if (j + 1 >= n || lapDist <= ctx.r.mindist || j == lastEnd)
            return;
        i = lastEnd = j;
    }
}

} // namespace

int analyzeLaps(const std::string& path, const LapRequest& r)
{
    std::vector<PointList> tracks;
    {
        EngineGuard lock(sceneLock);
        if (findLayerByPath(path.c_str()) < 0)
            return 0;
        purgeDeleted();
        for (const Track& t : layers[static_cast<size_t>(findLayerByPath(path.c_str()))].tracks)
            tracks.push_back(t.list);
    }
    const bool fixed = r.command == kLapFixed || r.command == kLapFixedMarked;
    if (fixed && r.interval > 0 && !intervalTellsLapsApart(tracks, r.interval))
        return kLapIntervalTooShort;
    fireLap(-1, -1, -1, -1, -1, -1, -1, {-1, -1, -1, -1, -1, -1});
    // No distance between boundaries would give a boundary on every step for ever.
    if (r.command < kLapFixed || r.command > kLapPeaks || r.command == kLapMarkOnly || (fixed && !(r.interval > 0)))
        return 0;
    port::SafeFileWriter csv;
    if (r.exportCsv && !csv.open(r.exportPath))
        return -1;
    LapContext ctx{path, r, r.exportCsv ? &csv : nullptr, displaySettings.unitSystem == UnitsStatute};
    int32_t trackNumber = 0;
    for (PointList& list : tracks) {
        ++trackNumber;
        if (list.points.size() < 2)
            continue;
        if (r.command == kLapReturns) {
            reportReturns(ctx, list, trackNumber);
            continue;
        }
        if (fixed)
            list.points = densified(list, r.interval);
        Boundaries b(list.points.size());
        if (r.command == kLapPeaks)
            markPeaksAndValleys(list, r.interval, b);
        else if (fixed)
            markFixedIntervals(list.points, r.interval, b);
        else
            markStops(list.points, r.interval, b);
        reportBoundaryRows(ctx, list, b, trackNumber);
    }
    return r.exportCsv && !csv.commit() ? -1 : 0;
}

} // namespace terrakit
