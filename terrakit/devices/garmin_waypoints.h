#pragma once
// Waypoint records in each layout a Garmin unit may name for its waypoint and route protocols
// (D100 to D110), read and written field by field. Pure byte work, without the link.
#include <cstdint>
#include <string_view>
#include <vector>

#include "terrakit/model/records.h"

namespace terrakit {

// The layout numbers this code reads and writes.
inline constexpr int kFirstWaypointLayout = 100;
inline constexpr int kLastWaypointLayout = 110;
inline constexpr int kD103 = 103;
inline constexpr int kD108 = 108;
inline constexpr int kD109 = 109;
inline constexpr int kD110 = 110;
bool isWaypointLayout(int layout);

// The older units' record as this program always wrote it: D103 with two zero bytes after it.
inline constexpr int kOlderWaypointSize = 62;
inline constexpr int kNewerWaypointFixed = 48;
// A record must fit the one-byte data size of a packet.
inline constexpr int kMaxWaypointRecord = 255;

// Fills the waypoint's symbol, position (latitude and longitude; the caller adds UTM), elevation
// (kNoElevation when the unit marks it unknown), time where the layout has one, name and
// comment (read from the unit's code page). False for a record too short for its layout or a
// layout not read here.
bool decodeWaypointRecord(const uint8_t* data, int size, int layout, Waypoint& out);

// What goes into a record.
struct WaypointRecordFields {
    std::string_view name;
    std::string_view comment;
    double lat = 0, lon = 0;
    double ele = kNoElevation; // kNoElevation goes out as the unit's "unknown" value
    int symbol = 178;
    int64_t time = kNoTime; // seconds since 1970; only D110 carries it
};
// The record in the given layout. Texts go in windows-1252, as units keep them ('?' for a
// character it does not hold); those that do not fit their field, or together would make the
// record longer than kMaxWaypointRecord bytes, are cut.
std::vector<uint8_t> encodeWaypointRecord(const WaypointRecordFields& fields, int layout);
// The same for texts in the unit's code page already (unitText, UnitNames).
std::vector<uint8_t> encodeUnitWaypointRecord(const WaypointRecordFields& fields, int layout);

// The longest name a record of the layout holds: 6 characters in the layouts that start with the
// name, else what the record's size leaves beside the other texts' terminators.
size_t waypointNameRoom(int layout);
// The smaller of that and `longest`.
size_t waypointNameWidth(int layout, size_t longest);

// The waypoint layout among a protocol's data types (garminDataTypes) at index, when the unit
// names one read here; 0 when it names none.
int namedWaypointLayout(const std::vector<int>& dataTypes, size_t index);

// The two layouts of the receiver kinds, for units that name none: the older kind's 62-byte
// record, the newer kind's D108.
bool decodeWaypoint(const uint8_t* data, int size, bool olderUnit, Waypoint& out);
std::vector<uint8_t> encodeOlderWaypoint(
    std::string_view name, std::string_view comment, double lat, double lon, int symbol);
std::vector<uint8_t> encodeNewerWaypoint(
    std::string_view name, std::string_view comment, double lat, double lon, double ele, int symbol);

} // namespace terrakit
