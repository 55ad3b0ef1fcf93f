/*
 * Runs four transfers with a receiver that talks in text sentences: tracks and waypoints, each
 * down and up. A download sends a command, then reads sentences until the unit sends END,
 * splitting each into fields and collecting the results locally before they move to the layer. An
 * upload builds one sentence per point and sends them in turn. Once the port is open, each way out
 * goes through failMagellan, endCutShort or finishMagellan, which close it and set the final
 * status. The stop flag is checked after each sentence of these loops.
 */
#include "terrakit/devices/magellan.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/port/numbers.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/devices/short_transfer.h"
#include "terrakit/devices/unit_names.h"
#include "terrakit/devices/upload_losses.h"
#include "terrakit/formats/nmea_log.h"
#include "terrakit/formats/nmea_sentence.h"
#include "terrakit/model/geodesy.h"

namespace terrakit {
namespace {

constexpr int kMagellanWgs84 = 23;
// The point and waypoint counts the unit's progress is measured against.
constexpr int kMagellanTrackProgressSpan = 2020;
constexpr int kMagellanWaypointProgressSpan = 505;

// Returns -1 so that callers can end with it in one statement. The status is set last, when the
// transfer flag is down and the port closed. With no line given, nothing is logged.
int failMagellan(int16_t status, const char* line = nullptr)
{
    if (line)
        logPrintf("%s", line);
    gpsJob.gpsTransferActive = false;
    MagellanClosePort();
    setXferStatus(status);
    return -1;
}

// Stops at 99 because 100 is set only by the functions that end a transfer. With a span of 2020,
// 1010 points give 50, and a longer track stays at 99.
void setMagellanProgress(int done, int span) { setXferStatus(static_cast<int16_t>(std::min(99, done * 100 / span))); }

// A read that failed without the user's stop (a stop ends the port's wait at once, and gpsAbort
// is looked at first).
constexpr const char* kUnreadLine = "Error reading string from unit\n";

// The unit stopped answering after `arrived` records: the caller keeps them, and the user is told
// once. No HANDOFF: the unit is gone.
int endCutShort(int arrived, const char* what)
{
    logPrintf("%s", kUnreadLine);
    reportShortTransfer(arrived, what);
    gpsJob.gpsTransferActive = false;
    MagellanClosePort();
    // Ends with the same status and result as a complete transfer, since the records that arrived
    // are kept.
    setXferStatus(100);
    return 0;
}

// The exchange ends with HANDOFF; a unit that does not acknowledge it has its data already.
int finishMagellan()
{
    gpsJob.gpsTransferActive = false;
    // A failure here is logged and nothing more: the transfer still counts as done.
    if (MagellanSendSentence("$PMGNCMD,HANDOFF", true) < 0)
        logPrintf("Error writing handoff command\n");
    MagellanClosePort();
    setXferStatus(100);
    return 0;
}

double magellanNumber(const std::vector<std::string_view>& f, size_t i)
{
    // A field that is absent or unreadable counts as 0, so a short sentence still gives a
    // position.
    return i < f.size() ? nmeaNumber(f[i]).value_or(0.0) : 0.0;
}

char magellanLetter(const std::vector<std::string_view>& f, size_t i)
{
    // The zero character stands for an absent or empty field. magellanCoordinate then leaves the
    // value positive, and no letter is read past the end.
    return i < f.size() && !f[i].empty() ? f[i].front() : '\0';
}

// Fields value and value + 1: ddmm.mmm and its hemisphere letter.
double magellanCoordinate(const std::vector<std::string_view>& f, size_t value)
{
    // For 4530.000 and S the degrees are 45 + 30/60 = 45.5, and the letter makes them -45.5.
    const double degrees = nmeaDegrees(magellanNumber(f, value));
    const char h = magellanLetter(f, value + 1);
    return h == 'S' || h == 'W' ? -degrees : degrees;
}

// Position fields 1 to 6 (latitude, longitude, altitude and its unit) of a PMGNTRK or PMGNWPL.
TrackPoint magellanPosition(const std::vector<std::string_view>& f)
{
    TrackPoint p{};
    p.lat = magellanCoordinate(f, 1);
    p.lon = magellanCoordinate(f, 3);
    p.ele = nmeaAltitudeMetres(magellanNumber(f, 5), magellanLetter(f, 6));
    double northing = 0, easting = 0;
    int zone = 0;
    // The sentence gives only latitude and longitude. The grid position is worked out here because
    // the map is centred by it and magellanPositionText starts from it.
    latLongToUTM(kMagellanWgs84, p.lat, p.lon, northing, easting, zone);
    p.northing = northing;
    p.easting = easting;
    p.zone = static_cast<uint8_t>(zone);
    return p;
}

// Latitude, longitude and the absolute elevation as a PMGNTRK or PMGNWPL writes them.
std::string magellanPositionText(const TrackPoint& p)
{
    double lat = 0, lon = 0;
    // The stored latitude and longitude are not used: easting, northing and zone must be filled in
    // before an upload.
    utmToWgs84LatLon(p.northing, p.easting, p.zone, lat, lon);
    const NmeaCoordinate la = nmeaCoordinate(lat, true), lo = nmeaCoordinate(lon, false);
    // An unknown or non-finite elevation goes out as 0. The format pads to five digits, so 123.4
    // becomes 00123.
    const double ele = p.ele == kNoElevation || !std::isfinite(p.ele) ? 0.0 : std::fabs(p.ele);
    return port::cformat("%.3f,%c,%.3f,%c,%05.0f,M", la.value, la.hemisphere, lo.value, lo.hemisphere, ele);
}

// A track point sentence: time of day in field 7, then the validity, then an optional track name
// and the date ddmmyy as the last six characters. The name goes to layerName when there is one.
TrackPoint magellanTrackPoint(const std::vector<std::string_view>& f, std::string& layerName)
{
    TrackPoint p = magellanPosition(f);
    std::string rest;
    // A track name may contain commas, which the field split has taken apart, so the fields from 9
    // on are joined again.
    for (size_t i = 9; i < f.size(); ++i) {
        if (i > 9)
            rest += ',';
        rest += f[i];
    }
    // Seven characters are the comma and the six of the date. "RIDGE,150624" has 12, so the name
    // is the first 5; a bare date or one with only a comma before it leaves layerName as it was.
    if (rest.size() > 7)
        layerName = textFromUnit(rest.substr(0, rest.size() - 7));
    int64_t date = 0;
    if (rest.size() >= 6)
        date = nmeaDateSeconds(std::string_view(rest).substr(rest.size() - 6)).value_or(0);
    // A point whose time of day cannot be read has no time, rather than midnight of its date.
    const std::optional<double> secondsOfDay = f.size() > 7 ? nmeaTimeOfDay(f[7]) : std::nullopt;
    // The fraction of a second is dropped: 12:34:56.7 adds 45296 to the date's seconds.
    p.time = secondsOfDay ? date + static_cast<int64_t>(*secondsOfDay) : -1;
    return p;
}

// A text for a sentence field in the unit's code page, whole: the caller cuts it.
std::string magellanUnitField(std::string_view text) { return unitText(nmeaFieldText(text, text.size())); }

void showArrivingPoint(const TrackPoint& p)
{
    {
        // The lock covers the append alone. The view's functions and the repaint request come
        // after its release, so they do not run with sceneLock held by this call.
        EngineGuard guard(sceneLock);
        gpsDownloadPoints.points.push_back(p);
    }
    if (gpsAutoFollow()) {
        centreMapOn(p);
        requestRepaint(1);
    }
}

// Called before a track download starts to read and on each way out of its loop, so a finished
// track is not left here beside its copy in the layer.
void clearArrivingPoints()
{
    EngineGuard guard(sceneLock);
    gpsDownloadPoints.points.clear();
}

} // namespace

// The points are gathered in a local list and also shown through gpsDownloadPoints. The layer
// receives them as one track at END or when the line goes quiet; after a stop or an unexpected
// sentence they are discarded.
int MagellanDownloadTracks(int port, int baudRate, Layer& layer)
{
    logPrintf("Downloading Tracks, Magellan\n");
    if (MagellanOpen(port, baudRate) < 0)
        return -1;
    setXferStatus(0);
    if (MagellanSendSentence("$PMGNCMD,TRACK,2", true) < 0)
        return failMagellan(kXferSendFailed, "Error writing get track command\n");

    Track track;
    initTrack(track);
    std::vector<TrackPoint> points;
    points.reserve(kMagellanMaxTrackPoints);
    // Emptied before the flag goes up, because the map draws this list while the flag is set and
    // would show the points of an earlier transfer.
    clearArrivingPoints();
    gpsJob.gpsTransferActive = true;
    bool dropping = false;
    // Moves points and track away, so it may run once only, as the last step before the transfer
    // ends.
    auto keepTrack = [&] {
        clearArrivingPoints();
        track.list.points = std::move(points);
        track.list.hasEle = 1;
        track.list.hasTime = 1;
        layer.tracks.push_back(std::move(track));
    };
    // The line went quiet or was cut: every point that arrived is kept; with none there is
    // nothing to keep.
    auto endEarly = [&] {
        if (points.empty()) {
            clearArrivingPoints();
            return failMagellan(kXferNoReply, kUnreadLine);
        }
        // Counted before keepTrack, which empties the list.
        const int arrived = static_cast<int>(points.size());
        keepTrack();
        return endCutShort(arrived, "track points");
    };
    for (;;) {
        setMagellanProgress(static_cast<int>(points.size()), kMagellanTrackProgressSpan);
        std::string sentence;
        const bool read = MagellanReadSentence(sentence, true) >= 0;
        // Comes before the test of read because a stop also makes the read fail. The other way
        // round, a cancelled transfer would be taken for a cut line and its points kept.
        if (jobFlags.gpsAbort) {
            clearArrivingPoints();
            return failMagellan(kXferCancelled, "Transfer aborted by user\n");
        }
        if (!read)
            return endEarly();
        // The fields are views into sentence, so it must not change while they are in use.
        const std::vector<std::string_view> f = nmeaFields(sentence);
        if (f[0] == "$PMGNCMD") {
            const std::string_view command = f.size() > 1 ? f[1] : std::string_view{};
            logPrintf("cmd = %.*s\n", static_cast<int>(command.size()), command.data());
            // A command sentence without a second field leaves command empty and so ends here as
            // well.
            if (command != "END") {
                clearArrivingPoints();
                return failMagellan(kXferNoReply, "Error:got unable, or bad message from unit\n");
            }
            logPrintf("Transfer completed succesfully\n");
            keepTrack();
            return finishMagellan();
        }
        if (f[0] != "$PMGNTRK") {
            clearArrivingPoints();
            return failMagellan(kXferNoReply, "got bad message from unit\n");
        }
        // Reading goes on past the limit so that the unit can reach END and the exchange can close
        // with HANDOFF. The flag keeps the log to one line.
        if (static_cast<int>(points.size()) >= kMagellanMaxTrackPoints) {
            if (!dropping)
                logPrintf("Track log longer than %d points: the rest is dropped\n", kMagellanMaxTrackPoints);
            dropping = true;
            continue;
        }
        std::string name;
        const TrackPoint p = magellanTrackPoint(f, name);
        // A sentence without a name leaves the layer's name alone; among several names the last
        // one stays.
        if (!name.empty())
            layer.name = name;
        points.push_back(p);
        showArrivingPoint(p);
    }
}

int MagellanDownloadWaypoints(int port, int baudRate, Layer& layer)
{
    logPrintf("Downloading Waypoints\n");
    if (MagellanOpen(port, baudRate) < 0)
        return -1;
    setXferStatus(0);
    logPrintf("sending get waypoints command\n");
    if (MagellanSendSentence("$PMGNCMD,WAYPOINT", true) < 0)
        return failMagellan(kXferNoLink, "Error writing get waypoint command\n");

    // Collected apart from the layer, so a stop or an unexpected sentence leaves the layer's
    // waypoints as they were.
    std::vector<Waypoint> arrived;
    bool dropping = false;
    auto keepWaypoints = [&] {
        // Appends, so waypoints already in the layer stay in front.
        layer.waypoints.insert(
            layer.waypoints.end(), std::make_move_iterator(arrived.begin()), std::make_move_iterator(arrived.end()));
    };
    // The line went quiet or was cut: every waypoint that arrived is kept; with none there is
    // nothing to keep.
    auto endEarly = [&] {
        if (arrived.empty())
            return failMagellan(kXferNoReply, kUnreadLine);
        const int count = static_cast<int>(arrived.size());
        keepWaypoints();
        return endCutShort(count, "waypoints");
    };
    for (;;) {
        const int count = static_cast<int>(arrived.size());
        logPrintf("Point %d\n", count);
        setMagellanProgress(count, kMagellanWaypointProgressSpan);
        std::string sentence;
        const bool read = MagellanReadSentence(sentence, true) >= 0;
        if (jobFlags.gpsAbort)
            return failMagellan(kXferCancelled, "Transfer aborted by user\n");
        if (!read)
            return endEarly();
        const std::vector<std::string_view> f = nmeaFields(sentence);
        logPrintf("msg = %.*s\n", static_cast<int>(f[0].size()), f[0].data());
        if (f[0] == "$PMGNCMD") {
            if (f.size() < 2 || f[1] != "END")
                return failMagellan(kXferNoReply, "Error:got unable, or bad message from unit\n");
            logPrintf("Transfer completed succesfully\n");
            keepWaypoints();
            return finishMagellan();
        }
        if (f[0] != "$PMGNWPL")
            return failMagellan(kXferNoReply, "got bad message from unit\n");
        // As with tracks, the surplus is read and dropped until END. The count no longer grows, so
        // the progress stands still meanwhile.
        if (count >= kMagellanMaxWaypoints) {
            if (!dropping)
                logPrintf("More than %d waypoints: the rest is dropped\n", kMagellanMaxWaypoints);
            dropping = true;
            continue;
        }
        Waypoint w;
        initWaypoint(w);
        // A missing name or comment field gives an empty text and does not end the transfer.
        w.name = textFromUnit(f.size() > 7 ? f[7] : std::string_view{});
        w.cmt = textFromUnit(f.size() > 8 ? f[8] : std::string_view{});
        logPrintf("name = %s, comment = %s\n", w.name.c_str(), w.cmt.c_str());
        w.position = magellanPosition(f);
        // Set after magellanPosition, which replaces the whole position. The sentence brings no
        // time, so the waypoint is marked as having none.
        w.position.time = kNoTime;
        logPrintf("lat = %f,lon = %f\n", w.position.lat, w.position.lon);
        arrived.push_back(std::move(w));
    }
}

int MagellanUploadTracks(int port, int baudRate, const Layer& layer)
{
    logPrintf("Uploading Track\n");
    // Asked before the port is opened, so a refusal has nothing to close and only sets the status.
    if (!userAcceptsUploadLosses(layer, port::kHoldsTracks)) {
        setXferStatus(kXferCancelled);
        return -1;
    }
    if (MagellanOpen(port, baudRate) < 0)
        return -1;
    // Every track, each point with its time, its date and its track's name.
    std::vector<std::string> sentences;
    // All sentences are built before the first is sent, because the progress needs their total.
    // Points for which isWalked is false are left out.
    for (const Track& track : layer.tracks)
        for (const TrackPoint& p : track.list.points)
            if (p.isWalked())
                sentences.push_back(magellanTrackSentence(layer, track, p));
    const int count = static_cast<int>(sentences.size());
    for (int i = 0; i < count; ++i) {
        logPrintf("Point %d\n", i);
        // With nothing to send the loop does not run, so there is no division by zero. The value
        // stays below 100: the last of four points shows 75.
        setXferStatus(static_cast<int16_t>(i * 100 / count));
        // A stop can also make the send fail, so the flag decides whether the end is reported as
        // cancelled or as an error.
        if (MagellanSendSentence(sentences[static_cast<size_t>(i)], true) < 0)
            return jobFlags.gpsAbort ? failMagellan(kXferCancelled, "Transfer aborted by user\n")
                                     : failMagellan(kXferNoReply, "Error reading string from unit\n");
        if (jobFlags.gpsAbort)
            return failMagellan(kXferCancelled, "Transfer aborted by user\n");
    }
    return finishMagellan();
}

int MagellanUploadWaypoints(int port, int baudRate, const Layer& layer)
{
    logPrintf("Uploading Waypoints\n");
    if (MagellanOpen(port, baudRate) < 0)
        return -1;
    const int count = layer.numWaypoints();
    // One object serves the whole upload, so naming a later waypoint can take the earlier names
    // into account.
    UnitNames names(kMagellanTextLength);
    for (int i = 0; i < count; ++i) {
        logPrintf("Point %d\n", i);
        setXferStatus(static_cast<int16_t>(i * 100 / count));
        const Waypoint& w = layer.waypoints[static_cast<size_t>(i)];
        // The converted name is passed at full length. The comment below is converted first and
        // cut afterwards, so its limit counts bytes of the unit's code page.
        const std::string name = names.nameForRecord(w.name.view(), magellanUnitField(w.name.view()));
        const std::string body = "$PMGNWPL," + magellanPositionText(w.position) + "," + name + "," +
            magellanUnitField(w.cmt.view()).substr(0, kMagellanTextLength) + ",e";
        if (MagellanSendSentence(body, true) < 0)
            return jobFlags.gpsAbort ? failMagellan(kXferCancelled, "Transfer aborted by user\n")
                                     : failMagellan(kXferSendFailed, "Error writing string to unit\n");
        // Catches a stop that came while the send still succeeded, before the next waypoint goes
        // out.
        if (jobFlags.gpsAbort)
            return failMagellan(kXferCancelled, "Transfer aborted by user\n");
    }
    return finishMagellan();
}

} // namespace terrakit
