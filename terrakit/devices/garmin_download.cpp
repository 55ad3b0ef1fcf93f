#include <algorithm>
#include <cstring>

#include "terrakit/core/control_messages.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/gps_job_state.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/garmin_drive.h"
#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_records.h"
#include "terrakit/devices/garmin_transfers.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/devices/short_transfer.h"
#include "terrakit/devices/unit_names.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/point_editing.h"

namespace terrakit {
namespace {

constexpr int kWgs84Ellipsoid = 23;
// Packets of other kinds a unit may slip between the records of a transfer before the transfer
// is given up as garbled.
constexpr int kMostStrayPackets = 16;
// Room made ahead for the records of a transfer; more as they arrive, so that a count the unit
// announces reserves nothing it does not send.
constexpr size_t kFirstRecordRoom = 256;
// Units send these for heart-rate or cadence samples that carry no position.
constexpr double kBogusCoordinate = 179.5;
constexpr double kHighestElevation = 50000.0;
// Records of this size and longer carry a cadence.
constexpr int kGarminCadenceRecord = 24;

void failDownload(int16_t status)
{
    CloseGpsPort();
    gpsJob.gpsTransferActive = false;
    setXferStatus(status);
}

void setPointPosition(TrackPoint& point, double lat, double lon)
{
    double northing = 0, easting = 0;
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, lat, lon, northing, easting, zone);
    point.lat = lat;
    point.lon = lon;
    point.easting = easting;
    point.northing = northing;
    point.zone = static_cast<uint8_t>(zone);
}

// Takes the unit's word that the transfer is done. Every record it announced has arrived by now,
// so a unit that says something else, or nothing, loses no data: that is only logged.
void receiveTransferEnd()
{
    GarminBuffer data{};
    int size = 0;
    for (int stray = 0; stray <= kMostStrayPackets; ++stray) {
        const int id = GarminReceivePacket(data.data(), size, true);
        if (id == kPidXferComplete) {
            logPrintf("Transfer complete!\n");
            return;
        }
        if (id < 0)
            break;
    }
    logPrintf("No word from the unit that the transfer is done; every record it announced arrived\n");
}

void finishDownload()
{
    CloseGpsPort();
    setXferStatus(100);
}

// The waypoint layout of the unit: the one its protocol array names, else the receiver kind's.
int unitWaypointLayout(bool olderUnit)
{
    const std::vector<int> types = garminDataTypes(100);
    if (const int named = namedWaypointLayout(types, 0))
        return named;
    if (!types.empty())
        logPrintf("Waypoint layout D%d is not read here; reading D%d\n", types.front(), olderUnit ? kD103 : kD108);
    return olderUnit ? kD103 : kD108;
}

// Sends the transfer command and takes the unit's record count; -1 (the link closed, the status
// set) when either fails.
int requestRecords(uint16_t command)
{
    if (garminSendCommand(command) < 0) {
        failDownload(kXferSendFailed);
        return -1;
    }
    GarminBuffer data{};
    int size = 0;
    if (GarminReceivePacket(data.data(), size, true) < 0 || size < 2) {
        failDownload(kXferNoReply);
        return -1;
    }
    return garminLe16(data.data());
}

// When the link cannot be opened: a Garmin volume, if one is mounted, serves instead.
int downloadFromVolume(int16_t port, const GarminLayerTarget& target)
{
    CloseGpsPort();
    logVolumeInsteadOfPort(port);
    Layer imported;
    if (FindGarminDrive(imported) != 0) {
        failDownload(kXferNoLink);
        return -1;
    }
    {
        EngineGuard guard(sceneLock);
        if (Layer* layer = target()) {
            for (Track& track : imported.tracks)
                layer->tracks.push_back(std::move(track));
            for (Waypoint& waypoint : imported.waypoints)
                layer->waypoints.push_back(std::move(waypoint));
        }
    }
    setXferStatus(100);
    return 0;
}

// The tracks of one download as they are finished.
struct TrackDownload {
    std::vector<Track> finished;
    Track current;
    bool started = false;
    std::vector<TrackPoint> points; // of the current track
    bool anyAltitude = false, anyHr = false, anyCad = false;
    uint8_t activeLog = 0;

    void start(const std::string& name)
    {
        current = Track{};
        initTrack(current);
        current.name = name;
        started = true;
        points.clear();
        EngineGuard guard(sceneLock);
        gpsDownloadPoints.points.clear();
    }
    void finish()
    {
        if (!started)
            start({});
        PointList& list = current.list;
        list.points = points;
        list.hasEle = anyAltitude;
        list.hasTime = !points.empty() && points.back().time != kNoTime;
        list.hasHr = anyHr;
        list.hasCad = anyCad;
        list.hasTemp = 0;
        list.hasPower = 0;
        list.selected = 0;
        list.activeLog = activeLog;
        finished.push_back(std::move(current));
        started = false;
        points.clear();
    }
    // The track under way at the end, the active log, when it has points.
    void finishLast()
    {
        activeLog = 1;
        if (!points.empty())
            finish();
    }
};

// Hands a track download that ended with data (complete or cut short) to its target.
void mergeTracks(const GarminLayerTarget& target, TrackDownload& download, const std::string& description)
{
    EngineGuard guard(sceneLock);
    gpsDownloadPoints.points.clear();
    Layer* layer = target();
    if (!layer) {
        logPrintf("The download's layer went away; %zu tracks dropped\n", download.finished.size());
        return;
    }
    if (!description.empty())
        layer->desc = "Downloaded from " + textFromUnit(description);
    for (Track& track : download.finished)
        layer->tracks.push_back(std::move(track));
    if (layer->tracks.size() == 1)
        layer->tracks[0].list.activeLog = 1;
}

// A download the user stopped, or one that brought nothing, leaves its target as it was: what
// arrived is dropped, the map's points of the track under way with it.
int dropDownload(int16_t status)
{
    {
        EngineGuard guard(sceneLock);
        gpsDownloadPoints.points.clear();
    }
    failDownload(status);
    return -1;
}

// A receive fails at once when the user stops the transfer: that is a stop, not a unit that
// ended early.
bool userStopped() { return jobFlags.gpsAbort.load(); }

// The waypoints of a download, complete or cut short, into their target.
void mergeWaypoints(const GarminLayerTarget& target, std::vector<Waypoint>& arrived)
{
    EngineGuard guard(sceneLock);
    Layer* layer = target();
    if (!layer) {
        logPrintf("The download's layer went away; %zu waypoints dropped\n", arrived.size());
        return;
    }
    for (Waypoint& waypoint : arrived)
        layer->waypoints.push_back(std::move(waypoint));
    removeDuplicateWaypoints(*layer);
    computeLayerBounds(*layer);
}

} // namespace

void setXferStatus(int16_t status) { xferProgress.store(status); }

int GarminProductQuery(std::string& description)
{
    garminLink.capabilities.clear();
    description.clear();
    const uint8_t request[2] = {0, 0};
    if (garminSendRecord(kPidProductRequest, request, 2, true) < 0)
        return -1;
    GarminBuffer data{};
    int size = 0;
    if (GarminReceivePacket(data.data(), size, true) >= 0 && size > 4) {
        const auto* text = reinterpret_cast<const char*>(&data[4]);
        description.assign(text, strnlen(text, static_cast<size_t>(size - 4)));
    }
    logPrintf("Unit type = %s\n", description.c_str());
    int id = GarminReceivePacket(data.data(), size, false);
    while (id == kPidExtProductData) {
        GarminSendAck(id);
        id = GarminReceivePacket(data.data(), size, false);
    }
    if (id == kPidProtocolArray) {
        GarminSendAck(id);
        logPrintf("Supported protocols/data types:\n");
        for (int at = 0; at + 3 <= size; at += 3)
            logPrintf("%c - %d\n", data[static_cast<size_t>(at)], garminLe16(&data[static_cast<size_t>(at) + 1]));
        garminLink.capabilities.assign(data.begin(), data.begin() + size);
    }
    return 0;
}

int GarminDownloadTracks(int16_t port, Layer& layer, bool mergeActive, bool downloadSaved, bool mergeSaved)
{
    return GarminDownloadTracks(
        port, [&layer] { return &layer; }, mergeActive, downloadSaved, mergeSaved);
}

int GarminDownloadTracks(
    int16_t port, const GarminLayerTarget& target, bool mergeActive, bool downloadSaved, bool mergeSaved)
{
    gpsJob.dataKind = 1;
    if (OpenGpsPort(port, 9600) != 0)
        return downloadFromVolume(port, target);
    std::string description;
    if (GarminProductQuery(description) != 0) {
        failDownload(kXferSendFailed);
        return -1;
    }
    const TrackLayout layout = trackLayoutFromCapabilities(!garminLink.capabilities.empty());
    logPrintf("newTrackLoc = %d\n", layout.trackFlagOffset);

    const int count = requestRecords(kCmdTransferTracks);
    if (count < 0)
        return -1;
    logPrintf("Number of Records = %d\n", count);
    GarminBuffer data{};
    int size = 0;
    if (count == 0) {
        failDownload(kXferNoRecords);
        return -1;
    }

    int existingTracks = 0;
    {
        EngineGuard guard(sceneLock);
        gpsDownloadPoints.points.clear();
        if (Layer* layer = target())
            existingTracks = layer->numTracks();
    }
    gpsJob.gpsTransferActive = true;
    const bool serialLink = !garminLink.garminUsbMode;
    TrackDownload download;
    bool mergedHeaderSeen = false;
    int arrived = 0, stray = 0;
    // The unit stopped short of its count: every record that arrived is kept and handed on, once
    // the user was told how many of how many that is. With none there is nothing to keep.
    auto cutShort = [&]() {
        download.finishLast();
        if (download.finished.empty())
            return dropDownload(kXferNoReply);
        reportShortTransfer(arrived, count, "track records");
        mergeTracks(target, download, description);
        finishDownload();
        return 0;
    };
    while (arrived < count) {
        if (userStopped())
            return dropDownload(kXferCancelled);
        setXferStatus(static_cast<int16_t>(std::min(99, (arrived + 1) * 100 / count)));
        const int id = GarminReceivePacket(data.data(), size, true);
        if (id < 0 && userStopped())
            return dropDownload(kXferCancelled);
        if (id < 0 || id == kPidXferComplete) {
            if (id == kPidXferComplete)
                logPrintf("Got transfer complete prematurely. (%d/%d)\n", arrived, count);
            return cutShort();
        }
        if (id != kPidTrackHeader && id != kPidTrackPoint) {
            if (++stray > kMostStrayPackets)
                return cutShort();
            continue;
        }
        ++arrived;
        if (id == kPidTrackHeader) {
            if (downloadSaved && mergeSaved) {
                if (!mergedHeaderSeen) {
                    logPrintf("First header received\n");
                    download.start(trackHeaderName(data.data(), size));
                    mergedHeaderSeen = true;
                }
                continue;
            }
            if (download.started)
                download.finish();
            download.start(trackHeaderName(data.data(), size));
            logPrintf("Starting new track - header received, curTrack = %d\n",
                existingTracks + static_cast<int>(download.finished.size()));
            continue;
        }
        GarminTrackPoint record;
        if (!decodeTrackPoint(data.data(), size, layout, record))
            continue;
        if (record.lat >= kBogusCoordinate || record.lon >= kBogusCoordinate) {
            logPrintf("Bogus Cadence or HR point? Lat = %f\n", record.lat);
            continue;
        }
        TrackPoint point{};
        if (record.newTrack && mergeActive) {
            logPrintf("new track at curPoint = %d\n", static_cast<int>(download.points.size()));
            point.newSegment = 1;
        } else if (record.newTrack && !download.points.empty()) {
            download.activeLog = 1;
            download.finish();
        }
        if (!download.started)
            download.start({});
        setPointPosition(point, record.lat, record.lon);
        point.time = record.time;
        point.ele = record.ele;
        point.hr = record.hr;
        point.cad = record.cad;
        point.temp = kNoTemperature;
        point.power = kNoPower;
        if (point.ele > kHighestElevation)
            continue;
        download.anyAltitude = download.anyAltitude || layout.hasAltitude;
        // Layouts without the fields fill them with the "none" values, which are no samples.
        download.anyHr = download.anyHr || hasHeartRate(point);
        download.anyCad = download.anyCad || (layout.hasHrCad && size >= kGarminCadenceRecord && hasCadence(point));
        const size_t index = download.points.size();
        download.points.push_back(point);
        {
            EngineGuard guard(sceneLock);
            gpsDownloadPoints.points.push_back(point);
        }
        if (serialLink) {
            if (gpsAutoFollow()) {
                if (index % 2 == 0) {
                    centreMapOn(point);
                    postToControl(WM_REDRAW, 0, 1);
                }
            } else {
                postToControl(WM_REDRAW, 0, 0);
            }
        }
    }
    logPrintf("Recieved last point. Finshing up\n");
    logPrintf("curPont = %d, curTrack = %d\n", static_cast<int>(download.points.size()),
        existingTracks + static_cast<int>(download.finished.size()) - (download.started ? 0 : 1));
    download.finishLast();
    receiveTransferEnd();
    if (userStopped())
        return dropDownload(kXferCancelled);
    mergeTracks(target, download, description);
    finishDownload();
    return 0;
}

int GarminDownloadWaypoints(int16_t port, Layer& layer, bool olderUnit)
{
    return GarminDownloadWaypoints(
        port, [&layer] { return &layer; }, olderUnit);
}

int GarminDownloadWaypoints(int16_t port, const GarminLayerTarget& target, bool olderUnit)
{
    gpsJob.dataKind = 0;
    if (OpenGpsPort(port, 9600) != 0)
        return downloadFromVolume(port, target);
    std::string description;
    if (GarminProductQuery(description) != 0) {
        failDownload(kXferSendFailed);
        return -1;
    }
    const int layout = unitWaypointLayout(olderUnit);
    logPrintf("Waypoint layout = D%d\n", layout);
    const int count = requestRecords(kCmdTransferWaypoints);
    if (count < 0)
        return -1;
    GarminBuffer data{};
    int size = 0;
    std::vector<Waypoint> arrived;
    arrived.reserve(std::min(static_cast<size_t>(count), kFirstRecordRoom));
    int stray = 0;
    auto cutShort = [&]() {
        if (arrived.empty())
            return dropDownload(kXferNoReply);
        reportShortTransfer(static_cast<int>(arrived.size()), count, "waypoints");
        mergeWaypoints(target, arrived);
        finishDownload();
        return 0;
    };
    while (static_cast<int>(arrived.size()) < count) {
        if (userStopped())
            return dropDownload(kXferCancelled);
        const int k = static_cast<int>(arrived.size());
        setXferStatus(static_cast<int16_t>(std::min(99, (k + 1) * 100 / count)));
        const int id = GarminReceivePacket(data.data(), size, true);
        if (id < 0 && userStopped())
            return dropDownload(kXferCancelled);
        if (id < 0 || id == kPidXferComplete) {
            if (id == kPidXferComplete)
                logPrintf("Got transfer complete prematurely. (%d/%d)\n", k, count);
            return cutShort();
        }
        Waypoint waypoint;
        initWaypoint(waypoint);
        if (id != kPidWaypoint || !decodeWaypointRecord(data.data(), size, layout, waypoint)) {
            if (++stray > kMostStrayPackets)
                return cutShort();
            continue;
        }
        setPointPosition(waypoint.position, waypoint.position.lat, waypoint.position.lon);
        arrived.push_back(std::move(waypoint));
    }
    receiveTransferEnd();
    if (userStopped())
        return dropDownload(kXferCancelled);
    mergeWaypoints(target, arrived);
    finishDownload();
    return 0;
}

} // namespace terrakit
