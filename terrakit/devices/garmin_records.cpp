/*
 * Translates between the byte records of the receiver and the program's own values: track points,
 * headers, position reports, symbols, colours and names. Decoders read little-endian fields at
 * fixed offsets, and encoders fill a zeroed record of the chosen size. Which layout applies comes
 * from the capability entries in garminLink, so these must be loaded before
 * trackLayoutFromCapabilities or garminDataTypes is asked. Names pass through transferNameText,
 * which picks the text, and unitTrackName, which fits it to the unit.
 */
#include "terrakit/devices/garmin_records.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/unit_names.h"
#include "terrakit/model/symbol_table.h"

namespace terrakit {
namespace {

// A field that would run past the record reads as 0. Example: at offset 20 of a 21-byte record, 24
// > 21 gives 0.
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

// Has no size check: the caller must know that eight bytes follow at. Going from byte 7 down to 0
// puts the little-endian value together.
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

// Does not check bounds; at + 4 must lie within the record already allocated.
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

// Moves at past the terminator, or one past size when there is none, so test at against size
// before reading on.
std::string zeroTerminated(const uint8_t* data, int size, int& at)
{
    std::string text;
    while (at < size && data[at] != 0)
        text.push_back(static_cast<char>(data[at++]));
    ++at; // past the terminator
    return text;
}

// The letters of windows-1252 beyond ASCII: Š Œ Ž š œ ž Ÿ ƒ ª µ º and 0xC0 to 0xFF but for the
// two signs × and ÷.
bool isWindows1252Letter(unsigned char c)
{
    switch (c) {
    case 0x83:
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F:
    case 0xAA:
    case 0xB5:
    case 0xBA: return true;
    case 0xD7:
    case 0xF7: return false;
    default: return c >= 0xC0;
    }
}

// What a track's name on the unit keeps: digits, letters, space, '-', '(' and ')'.
bool keptInTrackName(unsigned char c)
{
    // The upper half is decided by the table above, because the answer of std::isalnum for those
    // bytes depends on the locale.
    if (c >= 0x80)
        return isWindows1252Letter(c);
    return std::isalnum(c) || c == ' ' || c == '-' || c == '(' || c == ')';
}

} // namespace

// 2^31 semicircles make 180 degrees, so the signed range covers a full circle. Example: 1073741824
// is 90 degrees.
double semicirclesToDegrees(int32_t value) { return value * (180.0 / 2147483648.0); }

int32_t degreesToSemicircles(double degrees)
{
    double value = std::trunc(degrees * (2147483648.0 / 180.0));
    // Exactly 180 degrees would be 2147483648, one more than int32_t holds, so it becomes
    // INT32_MAX; -180 fits as INT32_MIN. Fractions are cut towards zero.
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
    // These values stay when capabilities exist but name none of the rows below.
    layout.trackFlagOffset = 24;
    layout.hasAltitude = true;
    struct Row {
        int number, offset;
        bool altitude, hrCad;
    };
    constexpr Row rows[] = {{300, 12, false, false}, {301, 20, true, false}, {302, 24, true, false},
        {303, -1, true, true}, {304, -1, true, true}};
    // There is no break, so the last match wins: a unit that lists both 301 and 302 gets the
    // layout of 302. An offset of -1 means the points carry no new-track flag.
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
    // Latitude, longitude and time take the first 12 bytes; a record without them is no point.
    // Later fields are optional and depend on the layout.
    if (size < 12)
        return false;
    out = GarminTrackPoint{};
    out.lat = semicirclesToDegrees(static_cast<int32_t>(recordLe32(data, size, 0)));
    out.lon = semicirclesToDegrees(static_cast<int32_t>(recordLe32(data, size, 4)));
    const uint32_t time = recordLe32(data, size, 8);
    // 0 and all ones both stand for no time. Other values count seconds from kGarminEpoch and are
    // widened before the addition, so the sum cannot wrap at 32 bits.
    out.time = (time == 0 || time == 0xFFFFFFFFu) ? kNoTime : static_cast<int64_t>(time) + kGarminEpoch;
    if (layout.hasAltitude) {
        const float altitude = recordFloat(data, size, 12);
        // A point the unit could not place in height is still a point of the track.
        out.ele = (std::isnan(altitude) || altitude > kGarminUnsetAbove) ? kNoElevation : altitude;
    }
    if (layout.trackFlagOffset >= 0)
        out.newTrack = recordByte(data, size, layout.trackFlagOffset) == 1;
    if (layout.hasHrCad) {
        // The size tells the two layouts apart: the 17-byte record (303) has its heart rate at 16
        // and no cadence, while the 24-byte one (304) has them at 20 and 21.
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

// Lists the 'D' numbers that directly follow the entry 'A' with this protocol number, in the
// unit's order. Example: for A301 D310 D301 A302 D501, asking for 301 gives 310 and 301. The
// result is empty when the protocol is not listed.
std::vector<int> garminDataTypes(int protocol)
{
    const std::vector<uint8_t>& entries = garminLink.capabilities;
    std::vector<int> types;
    bool inProtocol = false;
    for (size_t at = 0; at + 3 <= entries.size(); at += 3) {
        const int number = entries[at + 1] | entries[at + 2] << 8;
        if (entries[at] == 'D') {
            if (inProtocol)
                types.push_back(number);
            continue;
        }
        if (inProtocol)
            break;
        inProtocol = entries[at] == 'A' && number == protocol;
    }
    return types;
}

std::vector<uint8_t> encodeTrackPoint(
    double lat, double lon, int64_t time, double ele, bool newTrack, int layout, const TrackPointSamples& samples)
{
    // Heights beyond these (metres) are taken for errors and sent as unknown.
    constexpr double kLowestUpload = -1000.0, kHighestUpload = 30000.0;
    constexpr int kNoFlag = -1;
    struct PointLayout {
        int number;
        size_t size;
        int flagAt; // kNoFlag: tracks are told apart by their headers only
        bool altitude;
        bool temperature;
        int heartRateAt, cadenceAt, distanceAt; // -1: not in the layout
    };
    constexpr PointLayout kLayouts[] = {{300, 13, 12, false, false, -1, -1, -1}, {301, 21, 20, true, false, -1, -1, -1},
        {302, 25, 24, true, true, -1, -1, -1}, {303, 17, kNoFlag, true, false, 16, -1, -1},
        {304, 24, kNoFlag, true, false, 20, 21, 16}};
    // A layout number missing from the table falls back to 301.
    const PointLayout* chosen = &kLayouts[1];
    for (const PointLayout& row : kLayouts) {
        if (row.number == layout)
            chosen = &row;
    }
    // Starts as zeros, so a point without a time keeps 0 in that field, which decodeTrackPoint
    // reads as no time.
    std::vector<uint8_t> record(chosen->size, 0);
    putRecordLe32(record, 0, static_cast<uint32_t>(degreesToSemicircles(lat)));
    putRecordLe32(record, 4, static_cast<uint32_t>(degreesToSemicircles(lon)));
    if (time != kNoTime)
        putRecordLe32(record, 8, static_cast<uint32_t>(time - kGarminEpoch));
    if (chosen->altitude) {
        // The bounds themselves are excluded: 30000.0 is sent as unknown, 29999.0 as it is.
        const bool known = ele != kNoElevation && ele > kLowestUpload && ele < kHighestUpload;
        putRecordFloat(record, 12, known ? static_cast<float>(ele) : kGarminUnknownFloat);
    }
    if (chosen->temperature)
        putRecordFloat(record, 20, kGarminUnknownFloat);
    if (chosen->distanceAt >= 0)
        putRecordFloat(record, static_cast<size_t>(chosen->distanceAt), kGarminUnknownFloat);
    if (chosen->heartRateAt >= 0)
        record[static_cast<size_t>(chosen->heartRateAt)] = samples.heartRate;
    if (chosen->cadenceAt >= 0)
        record[static_cast<size_t>(chosen->cadenceAt)] = samples.cadence;
    if (chosen->flagAt != kNoFlag)
        record[static_cast<size_t>(chosen->flagAt)] = newTrack ? 1 : 0;
    return record;
}

// Example: the name "AB" with colour 9 gives the bytes 1, 9, 'A', 'B', 0, 0. trackHeaderName reads
// the name back from offset 2.
std::vector<uint8_t> encodeTrackHeader(std::string_view name, uint8_t colourCode)
{
    // Display, colour, the name with its terminator, and one zero byte more.
    std::vector<uint8_t> record(name.size() + 4, 0);
    record[0] = 1;
    record[1] = colourCode;
    std::copy(name.begin(), name.end(), record.begin() + 2);
    return record;
}

// Layout 200 carries the number alone; 201 adds a fixed field of 20 bytes, padded with zeros and
// without a terminator when the name fills it. Other layouts carry the name with its terminator
// and no number.
std::vector<uint8_t> encodeRouteHeader(int number, std::string_view name, int layout)
{
    constexpr size_t kD201Comment = 20;
    if (layout == 200)
        return {static_cast<uint8_t>(number)};
    if (layout == 201) {
        std::vector<uint8_t> record(1 + kD201Comment, 0);
        record[0] = static_cast<uint8_t>(number);
        std::copy_n(name.begin(), std::min(name.size(), kD201Comment), record.begin() + 1);
        return record;
    }
    std::vector<uint8_t> record(name.begin(), name.end());
    record.push_back(0);
    return record;
}

std::vector<uint8_t> encodeRouteLink() { return std::vector<uint8_t>(kRouteLinkSize, 0); }

std::string trackHeaderName(const uint8_t* data, int size)
{
    // encodeTrackHeader makes exactly 4 bytes for an empty name, so up to that size there is no
    // name to read.
    if (size <= 4)
        return {};
    int at = 2;
    return textFromUnit(zeroTerminated(data, size, at));
}

bool decodePositionReport(const uint8_t* data, int size, PositionReport& out)
{
    // This test must come first: the reads of fix, latitude and longitude below do not check the
    // size themselves.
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

// The match is exact, upper and lower case included. A name not in the table gets 178, so callers
// receive no sign that it was unknown.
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
    // The top byte is masked off, so 0x01FF0000 counts as 0xFF0000 and gives 12. Only exact
    // matches are mapped; a near shade such as 0xFE0000 falls to the default.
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

// Returns a view into layer.path, so it must not outlive the layer or a change of its path. Both
// separators count: "maps\a.gpx" gives "a.gpx", and a path without one is returned whole.
std::string_view layerFileName(const Layer& layer)
{
    std::string_view fileName = layer.path;
    if (const size_t cut = fileName.find_last_of("\\/"); cut != std::string_view::npos)
        fileName.remove_prefix(cut + 1);
    return fileName;
}

std::string transferNameText(const Layer& layer, int trackIndex)
{
    // Only a path stands for its file's name; a name of the user's own keeps its '/'.
    std::string_view base = layer.name.empty() ? layerFileName(layer) : std::string_view(layer.name);
    // Tracks that share the layer's name are told apart by a leading letter, from the second track
    // on: index 0 of "Trip" stays "Trip", index 1 becomes "BTrip". A track with a name of its own
    // gets no letter.
    bool letter = true;
    if (trackIndex >= 0 && trackIndex < layer.numTracks()) {
        const std::string& trackName = layer.tracks[static_cast<size_t>(trackIndex)].name;
        // "ACTIVE LOG" is treated like an empty name, so such a track takes the layer's name.
        if (!trackName.empty() && trackName != "ACTIVE LOG") {
            base = trackName;
            letter = false;
        }
    }
    std::string text;
    if (letter && trackIndex > 0)
        text.push_back(static_cast<char>('A' + trackIndex));
    text.append(base);
    return text;
}

std::string unitTrackName(std::string_view text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t length = 1;
        // Gathers the UTF-8 continuation bytes (10xxxxxx in binary), so that a character of
        // several bytes is converted as a whole. Example: C3 A9 (hex) is passed on as one
        // character of length 2.
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
            ++length;
        const std::string_view character = text.substr(at, length);
        at += length;
        const std::string bytes = unitText(character);
        // A character the code page lacks is the unit's '?', as in waypoint names.
        if (character.size() > 1 && bytes == "?") {
            out.push_back('?');
            continue;
        }
        for (char c : bytes)
            out.push_back(keptInTrackName(static_cast<unsigned char>(c)) ? c : ' ');
    }
    // Compared after the conversion, so a name that turns into "ACTIVE LOG" only by replaced
    // characters is caught as well.
    if (out == "ACTIVE LOG")
        out = "From active";
    // Cut last, so the limit counts bytes in the unit's code page and not those of the UTF-8 text.
    if (out.size() > kTransferNameLength)
        out.resize(kTransferNameLength);
    return out;
}

// Replaces whatever out held and returns its new length, which is 0 when track, layer and path
// give no text.
int GarminTransferName(const Layer& layer, int trackIndex, std::string& out)
{
    out = unitTrackName(transferNameText(layer, trackIndex));
    return static_cast<int>(out.size());
}

} // namespace terrakit
