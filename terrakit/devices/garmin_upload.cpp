#include <algorithm>
#include <cstring>

#include "terrakit/core/host_services.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/garmin_drive.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_records.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/point_editing.h"

namespace terrakit {
namespace {

constexpr int kRouteWarningPoints = 250;
constexpr int kTrackWarningPoints = 500;
// The first fabricated time of a course whose own times cannot be used (seconds since 1970).
constexpr int64_t kFabricatedCourseStart = 1129898688;
constexpr double kRouteWaypointReach = 1.0; // metres
constexpr int kRoutePointSymbol = 169;

int failUpload(int16_t status)
{
    CloseGpsPort();
    gpsJob.gpsTransferActive = false;
    setXferStatus(status);
    return -1;
}

// When the link cannot be opened: a Garmin volume, if one is mounted, takes a GPX file instead.
int uploadToVolume(const Layer& layer, bool asRoute)
{
    CloseGpsPort();
    if (WriteGarminDrive(layer, asRoute) != 0)
        return failUpload(kXferNoLink);
    setXferStatus(100);
    return 0;
}

void wgs84LatLon(const TrackPoint& point, double& lat, double& lon)
{
    utmToWgs84LatLon(point.northing, point.easting, point.zone, lat, lon);
}

int sendRecordCount(int32_t count)
{
    const uint8_t data[2] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    return garminSendRecord(kPidRecords, data, 2, true);
}

bool tooManyRecords(int64_t count)
{
    if (count <= kGarminMaxRecords)
        return false;
    logPrintf(
        "Too many records for one transfer: %lld (at most %d)\n", static_cast<long long>(count), kGarminMaxRecords);
    return true;
}

int16_t progressOf(int64_t done, int64_t total)
{
    return static_cast<int16_t>(total > 0 ? std::min<int64_t>(100, done * 100 / total) : 100);
}

bool askToGoOn(const char* question) { return hostMessageBox(question, MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES; }

std::vector<uint8_t> trackHeaderRecord(const std::string& name, uint8_t colourCode)
{
    std::vector<uint8_t> record(name.size() + 4, 0);
    record[0] = 1;
    record[1] = colourCode;
    std::copy(name.begin(), name.end(), record.begin() + 2);
    return record;
}

// The route point for a track point: the waypoint of the layer that lies on it, if any.
std::vector<uint8_t> routePointRecord(const Layer& layer, const TrackPoint& point, double lat, double lon)
{
    const Waypoint* onPoint = nullptr;
    for (const Waypoint& waypoint : layer.waypoints) {
        if (pointDistance(waypoint.position, point) <= kRouteWaypointReach)
            onPoint = &waypoint;
    }
    if (onPoint) {
        const double ele = onPoint->position.ele == kNoElevation ? 0.0 : onPoint->position.ele;
        return encodeNewerWaypoint(onPoint->name.view(), onPoint->cmt.view(), lat, lon, ele,
            GarminSymbolNumber(onPoint->symbol.view()), false);
    }
    std::string_view fileName = layer.path;
    size_t cut = fileName.find_last_of("\\/");
    if (cut != std::string_view::npos)
        fileName.remove_prefix(cut + 1);
    fileName = fileName.substr(0, 45);
    std::vector<uint8_t> record = encodeNewerWaypoint(
        fileName, {}, lat, lon, point.ele == kNoElevation ? 0.0 : point.ele, kRoutePointSymbol, false);
    record.resize(static_cast<size_t>(kNewerWaypointFixed) + fileName.size() + 2);
    return record;
}

struct TrackPointFields {
    bool firstOfTrack = false;
    bool course = false;
    int64_t time = kNoTime; // seconds since 1970
};

// A track point record: 21 bytes on a serial link, 25 on USB (the D302 flag byte too), 22 for
// a course point.
std::vector<uint8_t> trackPointRecord(const TrackPoint& point, double lat, double lon, const TrackPointFields& fields)
{
    std::vector<uint8_t> record(25, 0);
    auto put32 = [&record](size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i)
            record[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put32(0, static_cast<uint32_t>(degreesToSemicircles(lat)));
    put32(4, static_cast<uint32_t>(degreesToSemicircles(lon)));
    if (fields.time != kNoTime)
        put32(8, static_cast<uint32_t>(fields.time - kGarminEpoch));
    if (point.ele != kNoElevation && point.ele > -1000.0 && point.ele < 30000.0) {
        float ele = static_cast<float>(point.ele);
        uint32_t bits = 0;
        std::memcpy(&bits, &ele, sizeof bits);
        put32(12, bits);
    }
    if (fields.firstOfTrack) {
        record[20] = 1;
        record[24] = 1;
    }
    record.resize(fields.course ? 22 : (garminLink.garminUsbMode ? 25 : 21));
    return record;
}

int sendCourseIntro(const Layer& layer, bool timesValid)
{
    const int32_t tracks = layer.numTracks();
    if (sendRecordCount(tracks) < 0)
        return -1;
    for (int32_t i = 0; i < tracks; ++i) {
        std::vector<uint8_t> course(22, 0);
        std::string name;
        GarminTransferName(layer, i, name);
        course[0] = course[20] = static_cast<uint8_t>(i);
        course[1] = course[21] = static_cast<uint8_t>(i >> 8);
        std::copy_n(name.begin(), std::min<size_t>(name.size(), 16), course.begin() + 4);
        if (garminSendRecord(kPidCourse, course.data(), 22, true) < 0)
            return -1;
    }
    const uint8_t coursesDone[2] = {kCmdTransferCourses & 0xFF, kCmdTransferCourses >> 8};
    if (garminSendRecord(kPidXferComplete, coursesDone, 2, true) < 0 || sendRecordCount(tracks) < 0)
        return -1;
    for (int32_t i = 0; i < tracks; ++i) {
        const PointList& list = layer.tracks[static_cast<size_t>(i)].list;
        std::vector<uint8_t> lap(30, 0);
        lap[0] = static_cast<uint8_t>(i);
        lap[1] = static_cast<uint8_t>(i >> 8);
        const int64_t hundredths = (timesValid ? layer.stats.totalTime : list.count()) * 100;
        for (size_t b = 0; b < 4; ++b)
            lap[4 + b] = static_cast<uint8_t>(static_cast<uint64_t>(hundredths) >> (8 * b));
        const float length = static_cast<float>(list.length);
        std::memcpy(lap.data() + 8, &length, sizeof length);
        if (garminSendRecord(kPidCourseLap, lap.data(), 30, true) < 0)
            return -1;
    }
    const uint8_t lapsDone[2] = {kCmdTransferCourseLaps & 0xFF, kCmdTransferCourseLaps >> 8};
    return garminSendRecord(kPidXferComplete, lapsDone, 2, true);
}

} // namespace

int GarminUploadWaypoints(int16_t port, const Layer& layer, bool olderUnit)
{
    gpsJob.dataKind = 0;
    if (OpenGpsPort(port, 9600) != 0)
        return uploadToVolume(layer, false);
    const int32_t count = layer.numWaypoints();
    if (tooManyRecords(count) || sendRecordCount(count) < 0)
        return failUpload(kXferSendFailed);
    for (int32_t i = 0; i < count; ++i) {
        if (jobFlags.gpsAbort)
            return failUpload(kXferCancelled);
        setXferStatus(progressOf(i + 1, count));
        const Waypoint& waypoint = layer.waypoints[static_cast<size_t>(i)];
        double lat = 0, lon = 0;
        wgs84LatLon(waypoint.position, lat, lon);
        const int symbol = GarminSymbolNumber(waypoint.symbol.view());
        std::vector<uint8_t> record = olderUnit
            ? encodeOlderWaypoint(waypoint.name.view(), waypoint.cmt.view(), lat, lon, symbol)
            : encodeNewerWaypoint(
                  waypoint.name.view(), waypoint.cmt.view(), lat, lon, waypoint.position.ele, symbol, true);
        if (garminSendRecord(kPidWaypoint, record.data(), static_cast<int>(record.size()), true) < 0)
            return failUpload(kXferSendFailed);
    }
    const uint8_t done = kCmdTransferWaypoints;
    garminSendRecord(kPidXferComplete, &done, 1, true);
    CloseGpsPort();
    setXferStatus(100);
    return 0;
}

int GarminUploadTracks(int16_t port, const Layer& layer, bool toActiveLog, bool asRoute)
{
    gpsJob.dataKind = 1;
    if (OpenGpsPort(port, 9600) != 0)
        return uploadToVolume(layer, asRoute);
    std::string description;
    if (GarminProductQuery(description) != 0)
        return failUpload(kXferSendFailed);
    const bool courses = !asRoute && GarminHasProtocol('A', 1006);

    int32_t longest = 0;
    int64_t totalPoints = 0;
    for (const Track& track : layer.tracks) {
        longest = std::max(longest, track.list.count());
        totalPoints += track.list.count();
    }
    if (asRoute && longest > kRouteWarningPoints &&
        !askToGoOn("This function converts all track points into waypoints along a route.  Most units have a "
                   "maximum of 250 waypoints per route, so it is best to simplify the track to 250 points first.  "
                   "Proceed?"))
        return failUpload(kXferCancelled);
    if (!asRoute && !toActiveLog && !courses && longest > kTrackWarningPoints &&
        !askToGoOn("Warning, one or more tracks have more than 500 points.  Track is likely to be truncated.  Use "
                   "the Simplify/Split function to reduce or split.  Upload anyway?"))
        return failUpload(kXferCancelled);

    const int64_t records = layer.numTracks() + totalPoints;
    if (tooManyRecords(records))
        return failUpload(kXferSendFailed);
    bool timesValid = true;
    if (courses) {
        timesValid = layerTimesValid(layer);
        if (!timesValid)
            hostMessageBox("Warning, time values are not valid or not increasing--using fabricated time stamps.",
                MB_OK | MB_ICONWARNING);
        if (sendCourseIntro(layer, timesValid) < 0)
            return failUpload(kXferSendFailed);
    }
    if (sendRecordCount(static_cast<int32_t>(records)) < 0)
        return failUpload(kXferSendFailed);
    const uint16_t headerId = courses ? kPidCourseTrackHeader : (asRoute ? kPidRouteHeader : kPidTrackHeader);
    if (toActiveLog) {
        std::vector<uint8_t> header = trackHeaderRecord("ACTIVE LOG", 9);
        if (garminSendRecord(courses ? kPidCourseTrackHeader : kPidTrackHeader, header.data(),
                static_cast<int>(header.size()), true) < 0)
            return failUpload(kXferSendFailed);
    }
    int64_t sent = 0;
    int64_t fabricatedTime = kFabricatedCourseStart;
    for (int32_t t = 0; t < layer.numTracks(); ++t) {
        const Track& track = layer.tracks[static_cast<size_t>(t)];
        if (!toActiveLog) {
            std::vector<uint8_t> header;
            if (courses) {
                header = {static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8)};
            } else {
                std::string name;
                GarminTransferName(layer, t, name);
                header = trackHeaderRecord(name, garminColourCode(track.list.color));
            }
            if (garminSendRecord(headerId, header.data(), static_cast<int>(header.size()), true) < 0)
                return failUpload(kXferSendFailed);
        }
        for (int32_t p = 0; p < track.list.count(); ++p) {
            if (jobFlags.gpsAbort)
                return failUpload(kXferCancelled);
            ++sent;
            setXferStatus(progressOf(sent + 1, records));
            const TrackPoint& point = track.list.points[static_cast<size_t>(p)];
            double lat = 0, lon = 0;
            wgs84LatLon(point, lat, lon);
            if (asRoute) {
                std::vector<uint8_t> record = routePointRecord(layer, point, lat, lon);
                const int size = static_cast<int>(record.size());
                if (garminSendRecord(kPidRoutePoint, record.data(), size, true) < 0 ||
                    garminSendRecord(kPidRouteLink, record.data(), size, true) < 0)
                    return failUpload(kXferSendFailed);
                continue;
            }
            TrackPointFields fields;
            fields.firstOfTrack = p == 0;
            fields.course = courses;
            fields.time = (courses && !timesValid) ? fabricatedTime++ : point.time;
            std::vector<uint8_t> record = trackPointRecord(point, lat, lon, fields);
            if (garminSendRecord(courses ? kPidCourseTrackPoint : kPidTrackPoint, record.data(),
                    static_cast<int>(record.size()), true) < 0)
                return failUpload(kXferSendFailed);
        }
    }
    const uint16_t closing = asRoute ? kCmdTransferRoute : (courses ? kCmdTransferCourseTracks : kCmdTransferTracks);
    const uint8_t done[2] = {static_cast<uint8_t>(closing), static_cast<uint8_t>(closing >> 8)};
    garminSendRecord(kPidXferComplete, done, 2, true);
    CloseGpsPort();
    setXferStatus(100);
    return 0;
}

} // namespace terrakit
