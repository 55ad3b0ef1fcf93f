/*
 * Follows a receiver's position and passes each usable fix on to the map, the live track and the
 * host. GarminLivePosition opens the link, starts the reports and loops until an abort or too many
 * failures; takeReport stores what arrives, and takeLivePosition derives the map coordinates from
 * it. reportLivePosition serves the host from the stored state. liveTrackLock guards the fix and
 * sceneLock the track; where both are needed, liveTrackLock is taken first.
 */
#include "terrakit/devices/garmin_live.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_records.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/model/geodesy.h"

namespace terrakit {
namespace {

constexpr int kLiveWgs84Ellipsoid = 23;
// Counts failures in a row: the fifth is still tolerated, the sixth ends the job.
constexpr int kMostUnusableReports = 5;
constexpr int32_t kLiveTrackFirstCapacity = 1024;
// Reports this close to latitude 0, longitude 0 (degrees) are a unit without a fix.
constexpr double kNullPosition = 0.00005;

int failLive(int16_t status)
{
    gpsJob.livePositionActive = false;
    gpsJob.gpsTransferActive = false;
    CloseGpsPort();
    setXferStatus(status);
    return -1;
}

// Takes liveTrackLock for the whole update, as takeLivePosition requires. The stored altitude is
// the sum of the report's alt and mslHeight.
void takeReport(const PositionReport& report, bool record)
{
    EngineGuard live(liveTrackLock);
    LiveFix& fix = liveState.liveFix;
    fix.alt = report.alt + report.mslHeight;
    fix.epe = report.epe;
    fix.eph = report.eph;
    fix.epv = report.epv;
    fix.fix = report.fix;
    fix.ve = report.ve;
    fix.vn = report.vn;
    fix.vu = report.vu;
    TrackPoint& position = liveState.livePosition;
    position.lat = report.lat;
    position.lon = report.lon;
    // Both must be near 0, so a real position on the equator at longitude 30 passes. A report
    // without a fix still updates liveFix but moves no map and records nothing.
    if (std::fabs(report.lat) < kNullPosition && std::fabs(report.lon) < kNullPosition)
        return;
    requestRepaint(takeLivePosition(record) ? 1 : 0);
}

} // namespace

void appendLiveFix(const TrackPoint& fix)
{
    EngineGuard scene(sceneLock);
    PointList& list = liveTrack.list;
    // Capacity 0 marks a live track that has not been set up yet; clearing the recording flag
    // sends the first fix through the branch below.
    if (liveState.liveTrackCapacity == 0) {
        initTrack(liveTrack);
        liveState.liveTrackCapacity = kLiveTrackFirstCapacity;
        liveState.liveTrackRecording = 0;
    }
    // A new recording drops the points of the one before, which stay available until its first fix
    // arrives.
    if (!liveState.liveTrackRecording) {
        liveState.liveTrackCount = 0;
        list.points.clear();
        list.hasEle = 0;
        list.hasTime = 0;
        liveState.liveTrackRecording = 1;
    }
    // Grows before the list is full. Example: at 1024 the capacity doubles once 1020 points are
    // held, as 1020 > 1019.
    if (liveState.liveTrackCount > liveState.liveTrackCapacity - 5)
        liveState.liveTrackCapacity *= 2;
    list.points.reserve(static_cast<size_t>(liveState.liveTrackCapacity));
    list.points.push_back(fix);
    // Every fix is stamped when it arrives: the saved track keeps the times the user saw.
    if (fix.time != kNoTime)
        list.hasTime = 1;
    liveState.liveTrackCount = list.count();
}

void setLastLiveFixElevation(float metres)
{
    EngineGuard scene(sceneLock);
    if (liveState.liveTrackRecording && !liveTrack.list.points.empty())
        liveTrack.list.points.back().ele = metres;
}

bool takeLivePosition(bool record)
{
    TrackPoint& position = liveState.livePosition;
    double northing = 0, easting = 0;
    int zone = 0;
    // Comes before centring and recording, since both work on the completed position.
    latLongToUTM(kLiveWgs84Ellipsoid, position.lat, position.lon, northing, easting, zone);
    position.easting = easting;
    position.northing = northing;
    position.zone = static_cast<uint8_t>(zone);
    position.ele = liveState.liveFix.alt;
    const bool follow = gpsAutoFollow();
    if (follow)
        centreMapOn(position);
    if (record)
        appendLiveFix(position);
    liveState.liveDisplayPosition = wgs84todisplay(position);
    // Set with the first usable position, not when the loop starts, so reportLivePosition can tell
    // the two apart.
    gpsJob.livePositionActive = true;
    return follow;
}

int GarminLivePosition(int16_t port, bool record)
{
    {
        EngineGuard live(liveTrackLock);
        // This loop does not count satellites. With -1 here, reportLivePosition answers -1 while
        // livePositionActive is false; a 0 would let it fire.
        liveState.liveNumSats = -1;
    }
    if (OpenGpsPort(port, 9600) != 0)
        return failLive(kXferNoLink);
    if (garminSendCommand(kCmdStartPvt) < 0)
        return failLive(kXferSendFailed);
    int failures = 0;
    GarminBuffer data{};
    while (!jobFlags.gpsAbort) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The receive runs outside liveTrackLock: it may wait for the time-outs, and the host's
        // save and clear of the live track must not wait with it.
        int size = 0;
        const int id = GarminReceivePacket(data.data(), size, true);
        // Only a failed receive and the satellite record count against the unit; any other
        // packet is its report, whatever id it came with. One too short to be a report holds
        // no position to take.
        if (id <= 0 || id == kPidSatellites) {
            if (jobFlags.gpsAbort)
                break;
            if (++failures > kMostUnusableReports)
                return failLive(kXferNoRecords);
            continue;
        }
        failures = 0;
        PositionReport report;
        if (decodePositionReport(data.data(), size, report))
            takeReport(report, record);
    }
    // With gpsAbort set, the serial send gives up after one copy and answers -1 even if the unit
    // acknowledges it, so the result is not used.
    garminSendCommand(kCmdStopPvt);
    requestRepaint(0);
    CloseGpsPort();
    setXferStatus(100);
    return 0;
}

// Copies the state under the lock and raises the event after releasing it, so the host's handler
// does not run with liveTrackLock held.
void fireReturnLive(double northing, double easting, int16_t zone)
{
    LiveFix fix;
    int16_t satellites = 0;
    {
        EngineGuard live(liveTrackLock);
        fix = liveState.liveFix;
        satellites = liveState.liveNumSats;
    }
    raise(EventId::ReturnLive, northing, easting, zone, fix.alt, static_cast<int16_t>(fix.fix), fix.epe, fix.eph,
        fix.epv, fix.ve, fix.vn, fix.vu, std::string(), satellites);
}

int16_t reportLivePosition()
{
    TrackPoint shown{};
    {
        EngineGuard live(liveTrackLock);
        if (!gpsJob.livePositionActive && liveState.liveNumSats != 0)
            return -1;
        shown = liveState.liveDisplayPosition;
    }
    // Called after the lock is released, because fireReturnLive takes it itself.
    fireReturnLive(shown.northing, shown.easting, static_cast<int16_t>(shown.zone));
    return 0;
}

} // namespace terrakit
