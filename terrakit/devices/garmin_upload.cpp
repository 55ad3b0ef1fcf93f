#include <algorithm>
#include <cstring>

#include "platform/port/numbers.h"

#include "terrakit/core/host_services.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/garmin_drive.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_records.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/devices/unit_names.h"
#include "terrakit/devices/upload_losses.h"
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
// Names made for route points stay within this many characters.
constexpr size_t kRouteNameLength = 45;
// A course's name on the unit.
constexpr size_t kCourseNameLength = 16;

int failUpload(int16_t status)
{
    CloseGpsPort();
    gpsJob.gpsTransferActive = false;
    setXferStatus(status);
    return -1;
}

// When the link cannot be opened: a Garmin volume, if one is mounted, takes a GPX file instead.
int uploadToVolume(int16_t port, const Layer& layer, bool asRoute)
{
    CloseGpsPort();
    logVolumeInsteadOfPort(port);
    const int written = WriteGarminDrive(layer, asRoute);
    if (written == kGarminDriveUploadDeclined)
        return failUpload(kXferCancelled);
    if (written != 0)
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

// The command a transfer's closing packet names, 16 bits wide as units read it.
int sendTransferComplete(uint16_t command)
{
    const uint8_t data[2] = {static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8)};
    return garminSendRecord(kPidXferComplete, data, 2, true);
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

// What a route upload sends, from the unit's protocol array: the header layout, the waypoint
// layout of its points and whether links go between them. A unit that names no route protocol
// gets the newer units' D202, D108 and links.
struct RouteLayout {
    int header = 202;
    int waypoint = kD108;
    bool links = true;
};

RouteLayout unitRouteLayout()
{
    RouteLayout layout;
    std::vector<int> types = garminDataTypes(201);
    const bool linked = !types.empty();
    if (!linked)
        types = garminDataTypes(200);
    if (types.empty())
        return layout;
    layout.links = linked;
    if (types[0] >= 200 && types[0] <= 202)
        layout.header = types[0];
    if (const int named = namedWaypointLayout(types, 1))
        layout.waypoint = named;
    return layout;
}

// The names the layer's waypoints get on the unit, one each in the layer's order: the same in a
// waypoint upload and a route upload of the layer, and two waypoints never one name.
std::vector<std::string> unitWaypointNames(const Layer& layer, UnitNames& names)
{
    std::vector<std::string> unitNames;
    unitNames.reserve(layer.waypoints.size());
    for (const Waypoint& waypoint : layer.waypoints)
        unitNames.push_back(names.nameForRecord(waypoint.name.view()));
    return unitNames;
}

// The names of a route upload: the layer's waypoints' first, then those made for points
// without a waypoint.
struct RoutePointNames {
    UnitNames made;
    std::vector<std::string> waypoints;

    RoutePointNames(const Layer& layer, size_t longest) : made(longest), waypoints(unitWaypointNames(layer, made)) { }
};

// The route point for a track point: the waypoint of the layer that lies on it, if any, under its
// one name however often the route passes it; else a point named after the file and numbered, as
// a unit takes points of the same name for one.
std::vector<uint8_t> routePointRecord(const Layer& layer, const TrackPoint& point, double lat, double lon, int number,
    int waypointLayout, RoutePointNames& names)
{
    const Waypoint* onPoint = nullptr;
    size_t onIndex = 0;
    for (size_t i = 0; i < layer.waypoints.size(); ++i) {
        if (pointDistance(layer.waypoints[i].position, point) <= kRouteWaypointReach) {
            onPoint = &layer.waypoints[i];
            onIndex = i;
        }
    }
    WaypointRecordFields fields;
    fields.lat = lat;
    fields.lon = lon;
    std::string name, comment;
    if (onPoint) {
        name = names.waypoints[onIndex];
        comment = unitText(onPoint->cmt.view());
        fields.ele = onPoint->position.ele;
        fields.symbol = GarminSymbolNumber(onPoint->symbol.view());
    } else {
        const std::string suffix = port::cformat(" %d", number);
        const size_t width = waypointNameWidth(waypointLayout, kRouteNameLength);
        const size_t room = width > suffix.size() ? width - suffix.size() : 0;
        const std::string_view fileName = layerFileName(layer);
        name = names.made.nameFor(std::string(fileName) + suffix, unitText(fileName).substr(0, room) + suffix);
        fields.ele = point.ele;
        fields.symbol = kRoutePointSymbol;
    }
    fields.name = name;
    fields.comment = comment;
    return encodeUnitWaypointRecord(fields, waypointLayout);
}

// The name a track gets on the unit, distinct from the other tracks' names of the transfer.
std::string uniqueTransferName(UnitNames& names, const Layer& layer, int32_t track)
{
    const std::string text = transferNameText(layer, track);
    return names.nameFor(text, unitTrackName(text));
}

// The name of a later segment's track on the unit: one more name of its track ("Ride 2").
std::string segmentTransferName(UnitNames& names, const Layer& layer, int32_t track)
{
    const std::string text = transferNameText(layer, track);
    return names.nameForRecord(text, unitTrackName(text));
}

// The track point layout the unit names (D300 to D304); without one, D301 on a serial link and
// D302 on USB.
int unitTrackPointLayout()
{
    constexpr int kFirstLayout = 300, kLastLayout = 304;
    for (int protocol : {300, 301, 302}) {
        for (int type : garminDataTypes(protocol)) {
            if (type >= kFirstLayout && type <= kLastLayout)
                return type;
        }
    }
    return garminLink.garminUsbMode ? 302 : 301;
}

// Layouts without a new-track flag: a segment becomes a track on the unit by a header of its own.
bool layoutSeparatesByHeaders(int layout) { return layout == 303 || layout == 304; }

// What a unit keeps of the tracks sent in a point layout (HeldData).
unsigned heldByPointLayout(int layout)
{
    unsigned held = port::kHoldsTracks;
    if (layout == 303 || layout == 304)
        held |= port::kHoldsHeartRate;
    if (layout == 304)
        held |= port::kHoldsCadence;
    return held;
}

TrackPointSamples samplesOf(const TrackPoint& point, const PointList& list)
{
    TrackPointSamples samples;
    if (list.hasHr && hasHeartRate(point))
        samples.heartRate = point.hr;
    if (list.hasCad && hasCadence(point))
        samples.cadence = point.cad;
    return samples;
}

// Segments after a track's first that start a track of their own on the unit.
int64_t laterSegments(const Layer& layer)
{
    int64_t count = 0;
    for (const Track& track : layer.tracks)
        for (int32_t p = 1; p < track.list.count(); ++p)
            count += track.list.points[static_cast<size_t>(p)].newSegment != 0 ? 1 : 0;
    return count;
}

bool unitNumbersTrackHeaders()
{
    for (int protocol : {301, 302}) {
        for (int type : garminDataTypes(protocol)) {
            if (type == 311)
                return true;
        }
    }
    return false;
}

// A course track point: position, time, altitude (0 when unknown), the new-track flag on a
// course's first point; 22 bytes.
std::vector<uint8_t> coursePointRecord(const TrackPoint& point, double lat, double lon, int64_t time, bool first)
{
    constexpr size_t kCoursePointSize = 22, kCourseFlagAt = 20;
    std::vector<uint8_t> record = encodeTrackPoint(lat, lon, time, point.ele, first, 302);
    if (point.ele == kNoElevation || record[12] == 0x51)
        std::fill_n(record.begin() + 12, 4, 0);
    std::fill(record.begin() + 16, record.end(), 0);
    record[kCourseFlagAt] = first ? 1 : 0;
    record.resize(kCoursePointSize);
    return record;
}

int sendCourseIntro(const Layer& layer, bool timesValid)
{
    const int32_t tracks = layer.numTracks();
    if (sendRecordCount(tracks) < 0)
        return -1;
    UnitNames courseNames(kCourseNameLength);
    for (int32_t i = 0; i < tracks; ++i) {
        std::vector<uint8_t> course(22, 0);
        const std::string name = uniqueTransferName(courseNames, layer, i);
        course[0] = course[20] = static_cast<uint8_t>(i);
        course[1] = course[21] = static_cast<uint8_t>(i >> 8);
        std::copy_n(name.begin(), std::min(name.size(), kCourseNameLength), course.begin() + 4);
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

// Every track of the layer as a route: a header, then its points, with a link between each two
// where the unit's route protocol has links; the count announced is the count sent.
int sendRoutes(const Layer& layer, int64_t totalPoints)
{
    const RouteLayout layout = unitRouteLayout();
    int64_t links = 0;
    if (layout.links) {
        for (const Track& track : layer.tracks)
            links += std::max(0, track.list.count() - 1);
    }
    const int64_t records = layer.numTracks() + totalPoints + links;
    if (tooManyRecords(records) || sendRecordCount(static_cast<int32_t>(records)) < 0)
        return failUpload(kXferSendFailed);
    const std::vector<uint8_t> link = encodeRouteLink();
    int64_t sent = 0;
    int number = 0;
    UnitNames routeNames(kTransferNameLength);
    RoutePointNames pointNames(layer, waypointNameRoom(layout.waypoint));
    for (int32_t t = 0; t < layer.numTracks(); ++t) {
        const Track& track = layer.tracks[static_cast<size_t>(t)];
        const std::string name = uniqueTransferName(routeNames, layer, t);
        const std::vector<uint8_t> header = encodeRouteHeader(t + 1, name, layout.header);
        if (garminSendRecord(kPidRouteHeader, header.data(), static_cast<int>(header.size()), true) < 0)
            return failUpload(kXferSendFailed);
        for (int32_t p = 0; p < track.list.count(); ++p) {
            if (jobFlags.gpsAbort)
                return failUpload(kXferCancelled);
            setXferStatus(progressOf(++sent + 1, records));
            if (layout.links && p > 0 &&
                garminSendRecord(kPidRouteLink, link.data(), static_cast<int>(link.size()), true) < 0)
                return failUpload(kXferSendFailed);
            const TrackPoint& point = track.list.points[static_cast<size_t>(p)];
            double lat = 0, lon = 0;
            wgs84LatLon(point, lat, lon);
            const std::vector<uint8_t> record =
                routePointRecord(layer, point, lat, lon, ++number, layout.waypoint, pointNames);
            if (garminSendRecord(kPidRoutePoint, record.data(), static_cast<int>(record.size()), true) < 0)
                return failUpload(kXferSendFailed);
        }
    }
    if (sendTransferComplete(kCmdTransferRoute) < 0)
        return failUpload(kXferSendFailed);
    CloseGpsPort();
    setXferStatus(100);
    return 0;
}

} // namespace

int GarminUploadWaypoints(int16_t port, const Layer& layer, bool olderUnit)
{
    gpsJob.dataKind = 0;
    if (OpenGpsPort(port, 9600) != 0)
        return uploadToVolume(port, layer, false);
    // The unit takes waypoints only in its own layout: ask which.
    std::string description;
    if (GarminProductQuery(description) != 0)
        return failUpload(kXferSendFailed);
    const int named = namedWaypointLayout(garminDataTypes(100), 0);
    const int layout = named != 0 ? named : olderUnit ? kD103 : kD108;
    UnitNames names(waypointNameRoom(layout));
    const std::vector<std::string> unitNames = unitWaypointNames(layer, names);
    const int32_t count = layer.numWaypoints();
    if (tooManyRecords(count) || sendRecordCount(count) < 0)
        return failUpload(kXferSendFailed);
    for (int32_t i = 0; i < count; ++i) {
        if (jobFlags.gpsAbort)
            return failUpload(kXferCancelled);
        setXferStatus(progressOf(i + 1, count));
        const Waypoint& waypoint = layer.waypoints[static_cast<size_t>(i)];
        const std::string comment = unitText(waypoint.cmt.view());
        WaypointRecordFields fields;
        wgs84LatLon(waypoint.position, fields.lat, fields.lon);
        fields.name = unitNames[static_cast<size_t>(i)];
        fields.comment = comment;
        fields.ele = waypoint.position.ele;
        fields.symbol = GarminSymbolNumber(waypoint.symbol.view());
        fields.time = waypoint.position.time;
        std::vector<uint8_t> record = encodeUnitWaypointRecord(fields, layout);
        // The older units' record as this program always sent it, where the unit names none.
        if (named == 0 && olderUnit)
            record.resize(kOlderWaypointSize, 0);
        if (garminSendRecord(kPidWaypoint, record.data(), static_cast<int>(record.size()), true) < 0)
            return failUpload(kXferSendFailed);
    }
    if (sendTransferComplete(kCmdTransferWaypoints) < 0)
        return failUpload(kXferSendFailed);
    CloseGpsPort();
    setXferStatus(100);
    return 0;
}

int GarminUploadTracks(int16_t port, const Layer& layer, bool toActiveLog, bool asRoute)
{
    gpsJob.dataKind = 1;
    if (OpenGpsPort(port, 9600) != 0)
        return uploadToVolume(port, layer, asRoute);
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

    // A route's points are positions with names: the sensor values stay behind.
    if (asRoute && !userAcceptsUploadLosses(layer, port::kHoldsTracks))
        return failUpload(kXferCancelled);
    if (asRoute)
        return sendRoutes(layer, totalPoints);
    const int pointLayout = unitTrackPointLayout();
    if (!userAcceptsUploadLosses(layer, courses ? port::kHoldsTracks : heldByPointLayout(pointLayout)))
        return failUpload(kXferCancelled);
    const bool segmentHeaders = !courses && !toActiveLog && layoutSeparatesByHeaders(pointLayout);
    const int64_t records = layer.numTracks() + totalPoints + (segmentHeaders ? laterSegments(layer) : 0);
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
    const uint16_t headerId = courses ? kPidCourseTrackHeader : kPidTrackHeader;
    if (toActiveLog) {
        std::vector<uint8_t> header = encodeTrackHeader("ACTIVE LOG", 9);
        if (garminSendRecord(headerId, header.data(), static_cast<int>(header.size()), true) < 0)
            return failUpload(kXferSendFailed);
    }
    const bool numberedHeaders = unitNumbersTrackHeaders();
    UnitNames trackNames(kTransferNameLength);
    int64_t sent = 0;
    int64_t fabricatedTime = kFabricatedCourseStart;
    int headersSent = 0;
    // A header naming the track or one of its later segments; numbered by courses and by units
    // that number their tracks.
    auto sendHeader = [&](int32_t t, const Track& track, bool laterSegment) {
        const int number = courses ? t : headersSent;
        ++headersSent;
        std::vector<uint8_t> header;
        if (courses || numberedHeaders) {
            header = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)};
        } else {
            const std::string name =
                laterSegment ? segmentTransferName(trackNames, layer, t) : uniqueTransferName(trackNames, layer, t);
            header = encodeTrackHeader(name, garminColourCode(track.list.color));
        }
        return garminSendRecord(headerId, header.data(), static_cast<int>(header.size()), true);
    };
    for (int32_t t = 0; t < layer.numTracks(); ++t) {
        const Track& track = layer.tracks[static_cast<size_t>(t)];
        if (!toActiveLog && sendHeader(t, track, false) < 0)
            return failUpload(kXferSendFailed);
        for (int32_t p = 0; p < track.list.count(); ++p) {
            if (jobFlags.gpsAbort)
                return failUpload(kXferCancelled);
            const TrackPoint& segmentStart = track.list.points[static_cast<size_t>(p)];
            if (segmentHeaders && p > 0 && segmentStart.newSegment != 0) {
                if (sendHeader(t, track, true) < 0)
                    return failUpload(kXferSendFailed);
                ++sent;
            }
            ++sent;
            setXferStatus(progressOf(sent + 1, records));
            const TrackPoint& point = track.list.points[static_cast<size_t>(p)];
            double lat = 0, lon = 0;
            wgs84LatLon(point, lat, lon);
            std::vector<uint8_t> record;
            if (courses) {
                const int64_t time = timesValid ? point.time : fabricatedTime++;
                record = coursePointRecord(point, lat, lon, time, p == 0);
            } else {
                // Each segment starts a new track on the unit, as its first point says.
                const bool newTrack = p == 0 || point.newSegment != 0;
                record = encodeTrackPoint(
                    lat, lon, point.time, point.ele, newTrack, pointLayout, samplesOf(point, track.list));
            }
            if (garminSendRecord(courses ? kPidCourseTrackPoint : kPidTrackPoint, record.data(),
                    static_cast<int>(record.size()), true) < 0)
                return failUpload(kXferSendFailed);
        }
    }
    if (sendTransferComplete(courses ? kCmdTransferCourseTracks : kCmdTransferTracks) < 0)
        return failUpload(kXferSendFailed);
    CloseGpsPort();
    setXferStatus(100);
    return 0;
}

} // namespace terrakit
