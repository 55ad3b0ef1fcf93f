#include "terrakit/devices/garmin_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/port/text_encoding.h"

#include "terrakit/devices/garmin_link.h"
#include "terrakit/model/symbol_table.h"

namespace terrakit {
namespace {

uint32_t recordLe32(const uint8_t* data, int size, int at)
{
    if (at + 4 > size)
        return 0;
    return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
        static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

float recordFloat(const uint8_t* data, int size, int at)
{
    uint32_t bits = recordLe32(data, size, at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double recordDouble(const uint8_t* data, int at)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | data[at + i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint8_t recordByte(const uint8_t* data, int size, int at) { return at < size ? data[at] : 0; }

void putRecordLe32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void putRecordFloat(std::vector<uint8_t>& out, size_t at, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putRecordLe32(out, at, bits);
}

// Text of at most `width` bytes from a fixed field, up to its first zero.
std::string fixedField(const uint8_t* data, int size, int at, int width)
{
    std::string text;
    for (int i = at; i < at + width && i < size && data[i] != 0; ++i)
        text.push_back(static_cast<char>(data[i]));
    return text;
}

std::string zeroTerminated(const uint8_t* data, int size, int& at)
{
    std::string text;
    while (at < size && data[at] != 0)
        text.push_back(static_cast<char>(data[at++]));
    ++at; // past the terminator
    return text;
}

// The value 1.0e25, which units write for a field they do not fill.
constexpr uint8_t kUnknownFloat[4] = {0x51, 0x59, 0x04, 0x69};
// What we write for an unknown altitude.
constexpr uint8_t kUnknownAltitude[4] = {0x00, 0xCA, 0x9A, 0x85};

} // namespace

double semicirclesToDegrees(int32_t value) { return value * (180.0 / 2147483648.0); }

int32_t degreesToSemicircles(double degrees)
{
    double value = std::trunc(degrees * (2147483648.0 / 180.0));
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

TrackLayout trackLayoutFromCapabilities(bool hasCapabilities)
{
    TrackLayout layout;
    if (!hasCapabilities)
        return layout;
    layout.trackFlagOffset = 24;
    layout.hasAltitude = true;
    struct Row {
        int number, offset;
        bool altitude, hrCad;
    };
    constexpr Row rows[] = {{300, 12, false, false}, {301, 20, true, false}, {302, 24, true, false},
        {303, -1, true, true}, {304, -1, true, true}};
    for (const Row& row : rows) {
        if (GarminHasProtocol('D', row.number)) {
            layout.trackFlagOffset = row.offset;
            layout.hasAltitude = row.altitude;
            layout.hasHrCad = row.hrCad;
        }
    }
    return layout;
}

bool decodeTrackPoint(const uint8_t* data, int size, const TrackLayout& layout, GarminTrackPoint& out)
{
    if (size < 12)
        return false;
    out = GarminTrackPoint{};
    out.lat = semicirclesToDegrees(static_cast<int32_t>(recordLe32(data, size, 0)));
    out.lon = semicirclesToDegrees(static_cast<int32_t>(recordLe32(data, size, 4)));
    const uint32_t time = recordLe32(data, size, 8);
    out.time = (time == 0 || time == 0xFFFFFFFFu) ? kNoTime : static_cast<int64_t>(time) + kGarminEpoch;
    if (layout.hasAltitude)
        out.ele = recordFloat(data, size, 12);
    if (layout.trackFlagOffset >= 0)
        out.newTrack = recordByte(data, size, layout.trackFlagOffset) == 1;
    if (layout.hasHrCad) {
        if (size < 24) {
            out.hr = recordByte(data, size, 16);
            out.cad = 0;
        } else {
            out.hr = data[20];
            out.cad = data[21];
        }
    }
    return true;
}

std::string trackHeaderName(const uint8_t* data, int size)
{
    if (size <= 4)
        return {};
    int at = 2;
    return zeroTerminated(data, size, at);
}

bool decodeWaypoint(const uint8_t* data, int size, bool olderUnit, Waypoint& out)
{
    int32_t lat = 0, lon = 0;
    if (olderUnit) {
        if (size < 59)
            return false;
        out.name = fixedField(data, size, 0, 6);
        lat = static_cast<int32_t>(recordLe32(data, size, 6));
        lon = static_cast<int32_t>(recordLe32(data, size, 10));
        out.cmt = fixedField(data, size, 18, 40);
        out.symbol = GarminSymbolName(data[58]);
    } else {
        if (size < kNewerWaypointFixed)
            return false;
        out.symbol = GarminSymbolName(static_cast<int16_t>(data[4] | data[5] << 8));
        lat = static_cast<int32_t>(recordLe32(data, size, 24));
        lon = static_cast<int32_t>(recordLe32(data, size, 28));
        out.position.ele = std::memcmp(data + 32, kUnknownFloat, 4) == 0 ? kNoElevation : recordFloat(data, size, 32);
        // Some units put further optional fields (1.0e25 when unset) before the texts.
        int at = kNewerWaypointFixed;
        while (at < size) {
            if (data[at] == kUnknownFloat[0] && at + 2 < size && data[at + 2] == kUnknownFloat[2])
                at += 4;
            else if (data[at] < '0' || data[at] > 'z')
                ++at;
            else
                break;
        }
        out.name = zeroTerminated(data, size, at);
        out.cmt = at < size ? zeroTerminated(data, size, at) : std::string();
    }
    out.position.lat = semicirclesToDegrees(lat);
    out.position.lon = semicirclesToDegrees(lon);
    return true;
}

std::vector<uint8_t> encodeOlderWaypoint(
    std::string_view name, std::string_view comment, double lat, double lon, int symbol)
{
    std::vector<uint8_t> record(kOlderWaypointSize, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 6), record.begin());
    putRecordLe32(record, 6, static_cast<uint32_t>(degreesToSemicircles(lat)));
    putRecordLe32(record, 10, static_cast<uint32_t>(degreesToSemicircles(lon)));
    std::copy_n(comment.begin(), std::min<size_t>(comment.size(), 40), record.begin() + 18);
    record[58] = static_cast<uint8_t>(symbol);
    return record;
}

std::vector<uint8_t> encodeNewerWaypoint(
    std::string_view name, std::string_view comment, double lat, double lon, double ele, int symbol, bool noneAsUnknown)
{
    // The fixed part, both terminators and two zero bytes leave this much for the two texts.
    constexpr size_t kTextRoom = kMaxWaypointRecord - kNewerWaypointFixed - 4;
    name = port::utf8Prefix(name, kTextRoom);
    comment = port::utf8Prefix(comment, kTextRoom - name.size());
    std::vector<uint8_t> record(kNewerWaypointFixed + name.size() + comment.size() + 4, 0);
    record[2] = 1;
    record[3] = 0x60;
    record[4] = static_cast<uint8_t>(symbol);
    record[5] = static_cast<uint8_t>(symbol >> 8);
    putRecordLe32(record, 24, static_cast<uint32_t>(degreesToSemicircles(lat)));
    putRecordLe32(record, 28, static_cast<uint32_t>(degreesToSemicircles(lon)));
    if (ele != kNoElevation)
        putRecordFloat(record, 32, static_cast<float>(ele));
    else if (noneAsUnknown)
        std::memcpy(record.data() + 32, kUnknownAltitude, 4);
    std::copy(name.begin(), name.end(), record.begin() + kNewerWaypointFixed);
    std::copy(comment.begin(), comment.end(),
        record.begin() + kNewerWaypointFixed + static_cast<std::ptrdiff_t>(name.size()) + 1);
    return record;
}

bool decodePositionReport(const uint8_t* data, int size, PositionReport& out)
{
    if (size < kPositionReportSize)
        return false;
    // This value of pi, not the full one: positions must agree with those recorded before.
    constexpr double kDegreesPerRadian = 180.0 / 3.1415926535;
    out.alt = recordFloat(data, size, 0);
    out.epe = recordFloat(data, size, 4);
    out.eph = recordFloat(data, size, 8);
    out.epv = recordFloat(data, size, 12);
    out.fix = static_cast<uint16_t>(data[16] | data[17] << 8);
    out.lat = recordDouble(data, 26) * kDegreesPerRadian;
    out.lon = recordDouble(data, 34) * kDegreesPerRadian;
    out.ve = recordFloat(data, size, 42);
    out.vn = recordFloat(data, size, 46);
    out.vu = recordFloat(data, size, 50);
    out.mslHeight = recordFloat(data, size, 54);
    return true;
}

int GarminSymbolNumber(std::string_view symbolName)
{
    for (const SymbolRow& row : GarminSymbolTable) {
        if (symbolName == row.name)
            return row.number;
    }
    return 178;
}

const char* GarminSymbolName(int number)
{
    for (const SymbolRow& row : GarminSymbolTable) {
        if (row.number == number)
            return row.name;
    }
    return "Waypoint";
}

uint8_t garminColourCode(int32_t colour)
{
    switch (colour & 0xFFFFFF) {
    case 0x0000FF: return 9;
    case 0x00FF00: return 10;
    case 0xFF0000: return 12;
    case 0xFFFF00: return 14;
    case 0xFFFFFF: return 15;
    case 0x000000: return 0;
    case 0x00FFFF: return 11;
    case 0xFF00FF: return 13;
    default: return 9;
    }
}

int GarminTransferName(const Layer& layer, int trackIndex, std::string& out)
{
    out.clear();
    std::string_view base = layer.name.empty() ? std::string_view(layer.path) : std::string_view(layer.name);
    bool letter = true;
    if (trackIndex >= 0 && trackIndex < layer.numTracks()) {
        const std::string& trackName = layer.tracks[static_cast<size_t>(trackIndex)].name;
        if (!trackName.empty() && trackName != "ACTIVE LOG") {
            base = trackName;
            letter = false;
        }
    }
    if (letter && trackIndex > 0)
        out.push_back(static_cast<char>('A' + trackIndex));
    size_t cut = base.find_last_of("\\/");
    if (cut != std::string_view::npos)
        base.remove_prefix(cut + 1);
    for (char c : base) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool kept = (u < 0x80 && std::isalnum(u)) || c == ' ' || c == '-' || c == '(' || c == ')';
        out.push_back(kept ? c : ' ');
    }
    if (out == "ACTIVE LOG")
        out = "From active";
    if (out.size() > 45)
        out.resize(45);
    return static_cast<int>(out.size());
}

} // namespace terrakit
