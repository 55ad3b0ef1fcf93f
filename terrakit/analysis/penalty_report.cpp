/*
 * Checks one rider's track against a race course and writes two HTML files, a detailed log and a
 * shorter status table. writePenaltyReport runs three checks over the rider's first track:
 * distance from the route, checkpoints lap by lap, and speed zones. The course comes from global
 * layers, which have to be loaded beforehand. Each check appends its rows as it finds them, and
 * the checkpoint and speed tallies feed the summary. Point numbers in the rows count from the
 * first timed point, while marker links carry the plain index into the track.
 */
#include "terrakit/analysis/penalty_report.h"

#include <cmath>
#include <memory>
#include <vector>

#include "platform/port/numbers.h"
#include "platform/port/paths.h"
#include "platform/port/safe_file.h"

#include "terrakit/analysis/network_points.h"
#include "terrakit/analysis/path_operations.h"
#include "terrakit/analysis/point_in_polygon.h"
#include "terrakit/formats/xml_output.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/unit_texts.h"

namespace terrakit {

// The order of the waypoints is the order in which riders have to reach them; their index plus one
// is the number shown in the reports.
Layer vcpLayer;
// Each track is the outline of one zone, numbered from 1 in the reports.
Layer speedZonesLayer;
// Only the first track serves as the course.
Layer penaltyRouteLayer;
// Goes directly in front of "spot/dummy/" in the log's link, with no separator added.
std::string raceServiceAddress;

namespace {

constexpr double kOffRouteMetres = 500;
constexpr double kCheckpointReachMetres = 50;
// Start value of the nearest-checkpoint search. It has to stay above kCheckpointReachMetres, so
// that a layer without checkpoints never counts as reached.
constexpr double kFarAwayMetres = 10000000;
constexpr long kShortestOffRouteStretch = 3; // points; shorter stretches are GPS noise
constexpr long kUncheckedEnds = 5;           // points at each end, where riders mill about
constexpr double kSpeedLimitKph = 60;
constexpr int kPenaltyPerKph = 10;
constexpr int kPenaltyPerMissedCheckpoint = 600;
constexpr int kFewestZonePoints = 10;
constexpr long kPointsSkippedAfterLap = 20;
// The counter starts at 1 and rises after each lap, so 4 is reached once laps 1 to 3 are done.
constexpr int kCompletedLapCounter = 4; // three full laps

const char* const kMarkerLink = "<a href='javascript:{google.maps.event.trigger(imarker%ld,\"click\");}'>";

// A report is written whole beside its file and replaces it only once it is complete, so that a kill
// or a full disk leaves the earlier report as it was.
using Report = std::unique_ptr<port::SafeFileWriter>;

Report createReport(const std::string& path) { return std::make_unique<port::SafeFileWriter>(path); }

// Nothing is reported here when writing fails; writePenaltyReport asks for errors once, at
// commit().
void put(const Report& file, const std::string& text) { file->write(text); }

std::string htmlText(std::string_view text)
{
    std::string out;
    appendEscapedText(out, text);
    return out;
}

// ctime's form without its line end; empty for a point without a time.
std::string timeText(const TrackPoint& p) { return p.time < 0 ? std::string() : timeToText(p.time); }

std::string marker(long index) { return port::cformat(kMarkerLink, index); }

struct ReportFiles {
    Report log;
    Report status;
};

// Opens a table in each file; the matching end tags are written by writePenaltyReport after all
// checks have added their rows.
void writeHeadings(const ReportFiles& out, const Layer& rider, const std::string& logName)
{
    put(out.status,
        "<div><table style=\"display:none;\" id=\"statustable\" border=\"1\" cellspacing=\"0\" "
        "cellpadding=\"0\" class=\"display\">\n");
    put(out.status, "<thead><tr><th>" + htmlText(rider.name) + "</th><th>Violation at point</th></tr></thead>\n");
    put(out.log, "<h2>" + htmlText(rider.fileName) + "</h2>\n");
    put(out.log, "<br /><br />\n");
    put(out.log,
        "<h1>Penalty Report</h1> <p style=\"float:right\"><a href=" + raceServiceAddress + "spot/dummy/" +
            htmlText(logName) +
            ">--->>> Printable Version</a></p>\n<br>\n<table border=\"1\" cellspacing=\"0\" "
            "cellpadding=\"0\" class=\"display\">\n");
}

// The first point from the checked range that has a time; it numbers the points of every row.
long firstTimedPoint(const std::vector<TrackPoint>& pts)
{
    const auto n = static_cast<long>(pts.size());
    // Tracks of ten points or fewer have no checked range and give -1; with 12 points only indexes
    // 5 and 6 are looked at.
    for (long i = kUncheckedEnds; i < n - kUncheckedEnds; ++i)
        if (pts[static_cast<size_t>(i)].time >= 0)
            return i;
    return -1;
}

void reportOffRoute(const ReportFiles& out, const std::vector<TrackPoint>& pts, long m)
{
    // An empty list with static lifetime lets the reference below bind without copying the course.
    static const std::vector<TrackPoint> noCourse;
    const std::vector<TrackPoint>& course =
        penaltyRouteLayer.tracks.empty() ? noCourse : penaltyRouteLayer.tracks.front().list.points;
    const auto n = static_cast<long>(pts.size());
    bool onCourse = true;
    long l = 0;
    for (long i = kUncheckedEnds; i < n - kUncheckedEnds; ++i) {
        const TrackPoint& p = pts[static_cast<size_t>(i)];
        if (p.time < 0)
            continue;
        const double d = pointDistance(p, nearestPointOnPolyline(p, course).point);
        // l keeps the index where the rider first exceeded the limit; onCourse makes sure that it
        // is set once per stretch.
        if (d > kOffRouteMetres && onCourse) {
            l = i;
            onCourse = false;
        } else if (d <= kOffRouteMetres && !onCourse) {
            // Leaving at index 20 and returning at 23 is dropped as too short; returning at 24 is
            // reported. The row names the point after l: with m = 5 the link goes to index 21 and
            // the number shown is 21 - 5 + 1 = 17.
            if (i > l + kShortestOffRouteStretch) {
                const std::string when = timeText(pts[static_cast<size_t>(l + 1)]);
                put(out.log,
                    port::cformat("<tr><td>Off route at %s, point %ld</td><td>", when.c_str(), l - m + 2) +
                        marker(l + 1) + "link</td></tr>");
                put(out.status,
                    "<tr><td>Off route</td><td>" + marker(l + 1) + port::cformat("%ld</td></tr>", l - m + 2));
            }
            onCourse = true;
        }
    }
}

struct CheckpointTally {
    int lap = 1;
    int missed = 0;
};

void clearedRow(const ReportFiles& out, size_t vcp, int lap, long c, long m, const TrackPoint& p)
{
    put(out.log,
        port::cformat("<tr><td>Cleared vcp#%d - Lap %d at point %ld, %s</td><td>", static_cast<int>(vcp + 1), lap,
            c + 1 - m, timeText(p).c_str()) +
            marker(c) + "link</td></tr>");
}

void missedRows(const ReportFiles& out, size_t vcp, int lap, const std::vector<TrackPoint>& pts, long m)
{
    // The search covers the whole track, not just the current lap, so a checkpoint missed on two
    // laps shows the same closest point in both rows.
    const auto o = static_cast<long>(nearestPointOnPolyline(vcpLayer.waypoints[vcp].position, pts).segment);
    const int number = static_cast<int>(vcp + 1);
    put(out.log,
        port::cformat("<tr><td><b>Missed vcp #%d - Lap %d - closest point is #%ld at %s</b></a></td><td>", number, lap,
            o - m + 1, timeText(pts[static_cast<size_t>(o)]).c_str()) +
            marker(o) + "link</td></tr>");
    put(out.status,
        port::cformat("<tr><td>Missed vcp #%d - Lap %d</td><td>", number, lap) + marker(o) +
            port::cformat("%ld</td></tr>", o - m + 1));
}

// The checkpoint nearest the segment c, c+1 and its distance.
std::pair<size_t, double> nearestCheckpoint(const std::vector<TrackPoint>& pts, size_t c)
{
    std::pair<size_t, double> best{0, kFarAwayMetres};
    const auto& vcps = vcpLayer.waypoints;
    for (size_t k = 0; k < vcps.size(); ++k) {
        // Measuring to the segment instead of its end points catches a rider who passes a
        // checkpoint between two logged points. The caller must keep c + 1 inside the track.
        const TrackPoint q = closestPointOnSegment(pts[c], pts[c + 1], vcps[k].position);
        const double d = pointDistance(q, vcps[k].position);
        if (d < best.second)
            best = {k, d};
    }
    return best;
}

CheckpointTally checkCheckpoints(const ReportFiles& out, const std::vector<TrackPoint>& pts, long m)
{
    CheckpointTally tally;
    const size_t due = vcpLayer.waypoints.size();
    const auto n = static_cast<long>(pts.size());
    // t is the index of the next checkpoint due on this lap; those below it are done with, either
    // cleared or counted as missed.
    size_t t = 0;
    for (long c = 0; c < n - kUncheckedEnds; ++c) {
        const auto [u, distance] = nearestCheckpoint(pts, static_cast<size_t>(c));
        // Reaching a checkpoint below t again changes nothing. The negated comparison also turns
        // away a NaN distance.
        if (!(distance < kCheckpointReachMetres) || u < t)
            continue;
        // Reaching a later checkpoint than the one due marks those between as missed. With t = 1
        // and u = 3, vcp #2 and #3 are missed, #4 is cleared and t becomes 4.
        for (size_t k = t; k < u; ++k)
            missedRows(out, k, tally.lap, pts, m);
        tally.missed += static_cast<int>(u - t);
        clearedRow(out, u, tally.lap, c, m, pts[static_cast<size_t>(c)]);
        t = u + 1;
        // A lap also completes when its last checkpoint came after a miss; otherwise no later
        // checkpoint could ever be due again.
        if (t == due) {
            ++tally.lap;
            t = 0;
            // The rider is still close to the last checkpoint here. Without the skip the next
            // point could match it again, now with t = 0, and all earlier checkpoints of the new
            // lap would be counted as missed. With the loop's own step the scan resumes 21 points
            // on.
            c += kPointsSkippedAfterLap;
        }
    }
    return tally;
}

struct SpeedTally {
    int violations = 0;
    long penaltySeconds = 0;
};

SpeedTally checkSpeedZones(const ReportFiles& out, const std::vector<TrackPoint>& pts, long m)
{
    SpeedTally tally;
    std::vector<int> zonePoints(speedZonesLayer.tracks.size(), 0);
    const auto n = static_cast<long>(pts.size());
    // Stopping kUncheckedEnds before the end also keeps i + 1 within the track for the speed
    // below.
    for (long i = 0; i < n - kUncheckedEnds; ++i) {
        const TrackPoint& p = pts[static_cast<size_t>(i)];
        const int zone = findSpeedZone(p, speedZonesLayer);
        if (zone < 0)
            continue;
        ++zonePoints[static_cast<size_t>(zone)];
        // s is in metres per hour, hence the division by 1000 wherever it is compared with the
        // limit in km/h.
        const double s = speedBetweenPoints(p, pts[static_cast<size_t>(i + 1)]);
        if (!(s / 1000 > kSpeedLimitKph))
            continue;
        const std::string speed = printSpeed(s);
        // Whole km/h above the limit are charged, for each offending point separately. 63.8 km/h
        // costs (63 - 60) * 10 = 30 seconds; 60.5 km/h counts as a violation but adds 0 seconds.
        tally.penaltySeconds +=
            (static_cast<long>(std::floor(s / 1000)) - static_cast<long>(kSpeedLimitKph)) * kPenaltyPerKph;
        ++tally.violations;
        put(out.log,
            port::cformat("<tr><td>Speed violation of %s at %s point %ld</td><td>", speed.c_str(), timeText(p).c_str(),
                i + 1 - m) +
                marker(i) + "link</td></tr>");
        put(out.status, "<tr><td>Speed " + speed + "</td><td>" + marker(i) + port::cformat("%ld</td></tr>", i + 1 - m));
    }
    for (size_t z = 0; z < zonePoints.size(); ++z) {
        // A zone that was never entered is listed too, with 0 points.
        if (zonePoints[z] >= kFewestZonePoints)
            continue;
        const int number = static_cast<int>(z + 1);
        put(out.log,
            port::cformat("<tr><td>Racer only logged %d points in speedzone # %d</td></tr>", zonePoints[z], number));
        put(out.status, port::cformat("<tr><td>Only %d points in zone # %d</td></tr>", zonePoints[z], number));
    }
    return tally;
}

} // namespace

double speedBetweenPoints(const TrackPoint& a, const TrackPoint& b)
{
    // Two points with the same time give 0 instead of a division by zero. 100 m in 5 s gives 100 /
    // 5 * 3600 = 72000 metres per hour.
    const int64_t seconds = b.time - a.time;
    if (seconds == 0)
        return 0;
    return pointDistance(a, b) / static_cast<double>(seconds) * 3600;
}

int findSpeedZone(const TrackPoint& p, const Layer& zones)
{
    // Where zones overlap, the one with the lowest index wins, so a point counts for one zone
    // only.
    for (size_t z = 0; z < zones.tracks.size(); ++z)
        if (pointInPolygon(p, zones.tracks[z].list.points))
            return static_cast<int>(z);
    return -1;
}

// Returns an empty text on success and also for a rider without tracks, for whom no file is
// created; otherwise the message of the first file that failed.
std::string writePenaltyReport(const Layer& rider, const std::string& folder)
{
    if (rider.tracks.empty())
        return {};
    const std::string logName = rider.fileName + "-log.html";
    ReportFiles out{createReport(port::joinPath(folder, logName)),
        createReport(port::joinPath(folder, rider.fileName + "-log-status.html"))};
    writeHeadings(out, rider, logName);

    const std::vector<TrackPoint>& pts = rider.tracks.front().list.points;
    const long m = firstTimedPoint(pts);
    reportOffRoute(out, pts, m);
    const CheckpointTally checkpoints = checkCheckpoints(out, pts, m);
    // missed counts only checkpoints passed over on the way to a later one. A rider who stops
    // early can have none missed, so the lap counter has to be tested as well.
    if (checkpoints.missed == 0 && checkpoints.lap >= kCompletedLapCounter)
        put(out.log, "<tr><td><strong>ALL VCPs cleared.  Course Completed.</strong></td></tr>");
    else
        put(out.log, "<tr><td><strong>Did not hit all vcps</strong>\n</td></tr>");
    const SpeedTally speed = checkSpeedZones(out, pts, m);

    put(out.log, "</table>\n");
    put(out.log,
        "<br /><h1>Summary / Tally</h1><table border=\"1\" cellspacing=\"0\" cellpadding=\"0\" "
        "class=\"display\"><br />");
    put(out.log,
        port::cformat("<tr><td>Missed VCPs</td><td>%d</td><td>%d Second Penalty</td></tr>\n", checkpoints.missed,
            checkpoints.missed * kPenaltyPerMissedCheckpoint));
    put(out.log,
        port::cformat("<tr><td>Total Speed Penalties</td><td>%d</td><td>%ld Second Penalty</td></tr>\n",
            speed.violations, speed.penaltySeconds));
    put(out.log, "</table></br>");
    put(out.status, "</table></div>\n");
    std::string failure;
    for (const Report* report : {&out.log, &out.status})
        if (!(*report)->commit() && failure.empty())
            failure = port::writeFailureMessage((*report)->target(), (*report)->error());
    return failure;
}

} // namespace terrakit
