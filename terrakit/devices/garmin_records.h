#pragma once
// The records of the Garmin application protocol: track points in each layout the units report,
// the two waypoint layouts, the live position report, and the names and numbers that go with
// them. Pure byte work, without the link.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// Semicircles: 2^31 of them make 180 degrees.
double semicirclesToDegrees(int32_t value);
int32_t degreesToSemicircles(double degrees);

// Application packet ids and command codes.
enum GarminPacketId : uint16_t {
    kPidCommand = 10,
    kPidXferComplete = 12,
    kPidRecords = 27,
    kPidRouteHeader = 29,
    kPidRoutePoint = 30,
    kPidTrackPoint = 34,
    kPidWaypoint = 35,
    kPidPositionReport = 51,
    kPidRouteLink = 98,
    kPidTrackHeader = 99,
    kPidSatellites = 114,
    kPidExtProductData = 248,
    kPidProtocolArray = 253,
    kPidProductRequest = 254,
    kPidProductData = 255,
    kPidCourse = 1061,
    kPidCourseLap = 1062,
    kPidCourseTrackHeader = 1064,
    kPidCourseTrackPoint = 1065,
};
enum GarminCommand : uint16_t {
    kCmdTransferRoute = 4,
    kCmdTransferTracks = 6,
    kCmdTransferWaypoints = 7,
    kCmdStartPvt = 49,
    kCmdStopPvt = 50,
    kCmdTransferCourses = 561,
    kCmdTransferCourseLaps = 562,
    kCmdTransferCourseTracks = 564,
};

// How the unit lays out a track point, from its protocol array.
struct TrackLayout {
    int trackFlagOffset = 12; // -1: tracks are separated by headers only
    bool hasAltitude = false;
    bool hasHrCad = false;
};
// hasCapabilities: the unit sent a protocol array (held by the link).
TrackLayout trackLayoutFromCapabilities(bool hasCapabilities);

// One track point as read. Returns false for a record too short to hold a position.
struct GarminTrackPoint {
    double lat = 0, lon = 0;
    int64_t time = kNoTime; // seconds since 1970
    double ele = kNoElevation;
    bool newTrack = false;
    uint8_t hr = 255, cad = 255;
};
bool decodeTrackPoint(const uint8_t* data, int size, const TrackLayout& layout, GarminTrackPoint& out);
// The track header's name: the text from offset 2 when the header is longer than 4 bytes.
std::string trackHeaderName(const uint8_t* data, int size);

// Waypoints. The older layout (D103) is 62 bytes; the newer (D108) 48 fixed bytes and two texts.
inline constexpr int kOlderWaypointSize = 62;
inline constexpr int kNewerWaypointFixed = 48;
// The newer record must fit the one-byte data size of a packet.
inline constexpr int kMaxWaypointRecord = 255;
// Fills the waypoint's symbol, position (latitude and longitude; the caller adds UTM), elevation,
// name and comment. False for a record too short for its layout.
bool decodeWaypoint(const uint8_t* data, int size, bool olderUnit, Waypoint& out);
// The record of a waypoint at (lat, lon) with elevation ele (kNoElevation for none); texts that
// would not fit are cut so that the record stays within kMaxWaypointRecord bytes.
std::vector<uint8_t> encodeOlderWaypoint(
    std::string_view name, std::string_view comment, double lat, double lon, int symbol);
std::vector<uint8_t> encodeNewerWaypoint(std::string_view name, std::string_view comment, double lat, double lon,
    double ele, int symbol, bool noneAsUnknown);

// A live position report (id 51). Shorter packets are not reports.
inline constexpr int kPositionReportSize = 64;
struct PositionReport {
    float alt = 0; // above the ellipsoid
    float epe = 0, eph = 0, epv = 0;
    uint16_t fix = 0;
    double lat = 0, lon = 0; // degrees
    float ve = 0, vn = 0, vu = 0;
    float mslHeight = 0; // of the ellipsoid above mean sea level
};
bool decodePositionReport(const uint8_t* data, int size, PositionReport& out);

// The symbol table's lookups: first row whose name equals (case matters), 178 when none; first
// row with the number, "Waypoint" when none.
int GarminSymbolNumber(std::string_view symbolName);
const char* GarminSymbolName(int number);

// The colour code of a track header for a Windows colour value.
uint8_t garminColourCode(int32_t colour);

// The name a track gets on the unit (at most 45 characters); returns its length.
int GarminTransferName(const Layer& layer, int trackIndex, std::string& out);

} // namespace terrakit
