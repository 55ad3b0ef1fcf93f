#pragma once
// The records of the Garmin application protocol: track points in each layout the units report,
// the two waypoint layouts, the live position report, and the names and numbers that go with
// them. Pure byte work, without the link.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terrakit/devices/garmin_waypoints.h"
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

// The data types the unit names for one of its protocols ("A100" gives the waypoint layout): the
// 'D' entries that follow the protocol's 'A' entry in the stored protocol array, in order; empty
// when the unit does not name the protocol.
std::vector<int> garminDataTypes(int protocol);

// One track point as read. Returns false for a record too short to hold a position.
struct GarminTrackPoint {
    double lat = 0, lon = 0;
    int64_t time = kNoTime; // seconds since 1970
    double ele = kNoElevation;
    bool newTrack = false;
    uint8_t hr = 255, cad = 255;
};
bool decodeTrackPoint(const uint8_t* data, int size, const TrackLayout& layout, GarminTrackPoint& out);
// Altitudes and other floats above this are the units' "unknown" (they write 1.0e25).
inline constexpr float kGarminUnsetAbove = 1.0e24f;
inline constexpr float kGarminUnknownFloat = 1.0e25f;

// The track header's name: the text from offset 2 when the header is longer than 4 bytes, read
// from the unit's code page.
std::string trackHeaderName(const uint8_t* data, int size);

// The sensor values of a track point as a unit's layout holds them: 0 no heart rate, 255 no
// cadence.
struct TrackPointSamples {
    uint8_t heartRate = 0;
    uint8_t cadence = 255;
};
// A track point record in the layout a unit names (300 to 304): the new-track flag set on a
// track's first point and on each segment's first point where the layout has one (303 and 304
// tell tracks apart by their headers), heart rate (303, 304) and cadence (304), an unknown or
// implausible altitude as the unknown value. time in seconds since 1970, kNoTime for none.
std::vector<uint8_t> encodeTrackPoint(
    double lat, double lon, int64_t time, double ele, bool newTrack, int layout, const TrackPointSamples& samples = {});
// A track header (D310, D312): display, colour, name (in the unit's code page).
std::vector<uint8_t> encodeTrackHeader(std::string_view name, uint8_t colourCode);
// A route header in the layout a unit names: D200 the route number, D201 the number and a
// 20-character comment, D202 the name.
std::vector<uint8_t> encodeRouteHeader(int number, std::string_view name, int layout);
// The link between two route points (D210): a straight line, no subclass, no name.
inline constexpr int kRouteLinkSize = 21;
std::vector<uint8_t> encodeRouteLink();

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

// The name a track gets on the unit (at most kTransferNameLength characters, in its code page);
// returns its length. It is unitTrackName of transferNameText.
inline constexpr size_t kTransferNameLength = 45;
int GarminTransferName(const Layer& layer, int trackIndex, std::string& out);
// What the name is made from: the track's own name, or the layer's name (the file's name, from
// its path, when it has none) after a letter for every track but the first.
std::string transferNameText(const Layer& layer, int trackIndex);
// The name of the layer's file, its path's last part ('/' or '\\' before it).
std::string_view layerFileName(const Layer& layer);
// That text as the unit gets it: in its code page ('?' for a character it lacks), digits,
// letters, space, '-', '(' and ')' kept and a space for anything else, "ACTIVE LOG" as "From
// active", cut to kTransferNameLength.
std::string unitTrackName(std::string_view text);

} // namespace terrakit
