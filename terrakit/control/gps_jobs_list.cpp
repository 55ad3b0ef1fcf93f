/*
 * Carries out the host's commands on the tracks in gpsLayer. listDownloadedTracks handles the fill
 * and the freeing itself and passes the other commands to changeDownloadedTrack, which works under
 * sceneLock and only notes the painting it wants in a ListRepaint. Zooming, painting and raising
 * events happen after the lock is let go. Deleted and merged tracks stay in the list as empty ones
 * until the next fill drops them, and dlMergeTarget carries the choice of command 2 over to a
 * later command 3.
 */
#include <ctime>
#include <string>
#include <vector>

#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/gps_jobs.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/track_append.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

// The receiver's "no time" (0xFFFFFFFF) once moved to the 1970 epoch.
constexpr int64_t kGarminNoTime = 4'926'032'895;
constexpr int kWgs84Row = 23;

// An index into gpsLayer.tracks, read and written under sceneLock. It starts at 0, so a merge
// without an earlier choice goes onto the first track. The list may have shrunk since the choice,
// so command 3 checks the range again.
int32_t dlMergeTarget = 0;

// Both markers have to be tested: kGarminNoTime is an ordinary number to the date functions and
// would be shown as a day in 2126.
bool downloadedTrackHasTime(int64_t t) { return t != kNoTime && t != kGarminNoTime; }

std::string downloadedLocalText(int64_t seconds, const char* format)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // localtime_r fills the caller's own structure, so threads do not share a result. It returns
    // null for a time whose year does not fit, and the text is then empty; strftime's 0 for a text
    // too long for the buffer also ends as an empty string.
    if (!localtime_r(&t, &local))
        return {};
    char text[64];
    size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

void reportDownloadedTrack(int16_t number, Track& track)
{
    const std::vector<TrackPoint>& points = track.list.points;
    const int64_t first = points.empty() ? kNoTime : points.front().time;
    const bool timed = downloadedTrackHasTime(first);
    std::string start, duration = kNoTimeData;
    if (!timed) {
        // An untimed track shows its name where the start time would stand, cut to 179 characters.
        start = track.name.empty() ? kNoTimeData : track.name.substr(0, 179);
    } else {
        // ctime's form, without its line end.
        start = downloadedLocalText(first, "%a %b %e %H:%M:%S %Y");
        // A timed track has at least one point, because an empty list was given kNoTime above.
        // With a single point, first and last are the same and the duration reads "0:00:00".
        const int64_t last = points.back().time;
        duration = last == first ? "0:00:00" : printDuration(last - first);
    }
    const std::string date = points.empty() ? std::string() : downloadedLocalText(first, "%Y-%m-%d");
    const double length = computeTrackLength(track.list);
    std::string source = track.list.activeLog ? "Active Log" : "Saved Tracks";
    if (!track.sourceFile.empty())
        source = track.sourceFile;
    // The argument types have to follow row 25 of the event table: I2, two BSTR, R8, I4, two BSTR.
    // The duration travels in the parameter named endstr.
    raise(EventId::returnDLTrack, number, start, duration, length, track.list.count(), source, date);
}

// The download layer is read under sceneLock, as the GPS thread puts a finished download in its
// place; the rows are sent from copies (which share the points) after the lock is let go.
void fillDownloadedTrackList()
{
    std::vector<Track> listed;
    {
        EngineGuard guard(sceneLock);
        logPrintf("Checking for deleted (zero point) tracks, numtracks = %d\n", gpsLayer.numTracks());
        gpsJob.gpsTransferActive = true;
        // The numbers sent to the host are positions after this removal, so numbers from an
        // earlier fill may no longer fit.
        std::erase_if(gpsLayer.tracks, [](const Track& t) { return t.list.points.empty(); });
        listed = gpsLayer.tracks;
    }
    Paint(0);
    for (size_t i = 0; i < listed.size(); ++i) {
        Track& t = listed[i];
        // A track with heart rate or cadence is preceded by a row numbered -3 with empty fields;
        // only the order ties it to the track that follows.
        if (t.list.hasHr || t.list.hasCad)
            raise(EventId::returnDLTrack, int16_t{-3}, std::string(), std::string(), 0.0, int32_t{0}, std::string(),
                std::string());
        reportDownloadedTrack(static_cast<int16_t>(i), t);
    }
}

// What a command other than the fill asks of a painting once the lock is let go.
struct ListRepaint {
    int mode = -1; // -1: none
    PointArray zoomTo;
};

// Commands 1 to 7 on track tracknum, under sceneLock.
int32_t changeDownloadedTrack(int16_t op, int32_t tracknum, ListRepaint& repaint)
{
    EngineGuard guard(sceneLock);
    // Runs before the index check, so the highlights are cleared even when tracknum is outside the
    // list and the call returns -1.
    if (op == 5)
        for (Track& t : gpsLayer.tracks)
            t.list.selected = 0;
    if (tracknum < 0 || tracknum >= gpsLayer.numTracks())
        return -1;
    Track& track = gpsLayer.tracks[static_cast<size_t>(tracknum)];
    switch (op) {
    // Only the points go. The track keeps its place, so the numbers the host holds for the other
    // tracks stay right until the next fill.
    case 1: track.list.points.clear(); break;
    case 2: dlMergeTarget = tracknum; break;
    case 3: {
        // A track merged onto itself would be emptied: refused like an invalid target.
        if (dlMergeTarget < 0 || dlMergeTarget >= gpsLayer.numTracks() || dlMergeTarget == tracknum)
            return -1;
        PointList& into = gpsLayer.tracks[static_cast<size_t>(dlMergeTarget)].list;
        appendTrackPoints(into, track.list, AppendedPoints::StartSegment);
        track.list.points.clear();
        break;
    }
    // Other highlights are left alone, so several tracks can be selected at once.
    case 4:
        track.list.selected = 1;
        repaint.zoomTo = track.list.points;
        repaint.mode = 0;
        break;
    case 7:
        if (!track.list.points.empty()) {
            const TrackPoint& last = track.list.points.back();
            view.centerLat = last.lat;
            view.centerLon = last.lon;
            // Keeps the view's UTM position in step with the centre just set in degrees.
            latLongToUTM(kWgs84Row, last.lat, last.lon, view.UTMposY, view.UTMposX, view.UTMzone);
            repaint.mode = 1;
        }
        break;
    default: break;
    }
    return 0;
}

} // namespace

int32_t listDownloadedTracks(int16_t op, int32_t tracknum)
{
    // The fill does not return here: tracknum is still checked against the shortened list. If
    // three tracks become two, tracknum 2 gives -1 although the rows were sent.
    if (op == 0)
        fillDownloadedTrackList();
    if (op == 6) {
        gpsJob.gpsTransferActive = false;
        EngineGuard guard(sceneLock);
        freeLayer(gpsLayer);
        gpsLayer.tracks.clear();
        gpsLayer.waypoints.clear();
        return 0;
    }
    ListRepaint repaint;
    const int32_t result = changeDownloadedTrack(op, tracknum, repaint);
    // The zoom comes before the painting so that the frame already shows the new view.
    if (!repaint.zoomTo.empty())
        zoomToPoints(static_cast<int>(repaint.zoomTo.size()), repaint.zoomTo.data());
    if (repaint.mode >= 0)
        Paint(repaint.mode);
    return result;
}

int32_t CTerrakitCtrl::requestDLTracks(int16_t command, int32_t tracknum)
{
    return listDownloadedTracks(command, tracknum);
}

} // namespace terrakit
