/*
 * Turns waypoint records into Waypoint values and back, driven by two tables. A layout number
 * picks a row in one of them: in the first kind the texts sit at set places, in the second they
 * follow a fixed part. Decoding checks the size against the row, then reads the fields at the
 * row's offsets. Encoding starts from a zero-filled record and writes only what it has, so gaps
 * and terminators need no code of their own. No state is kept between calls.
 */
#include "terrakit/devices/garmin_waypoints.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "terrakit/devices/garmin_records.h"
#include "terrakit/devices/unit_names.h"

namespace terrakit {
namespace {

// Units mark a float field they do not fill with 1.0e25 and read anything above 1.0e24 as unset.
constexpr float kWaypointUnknownFloat = 1.0e25f;
// The limit lies below the marker itself, so a value that differs from 1.0e25 by rounding still
// counts as unset.
constexpr float kWaypointUnsetAbove = 1.0e24f;
// Written for a missing time and for a missing time en route. On reading, a time of zero counts as
// missing too.
constexpr uint32_t kWaypointNoTime = 0xFFFFFFFFu;

// The layouts that start with a 6-character name, the position and a 40-character comment.
constexpr int kFixedNameWidth = 6;
constexpr int kFixedPositionAt = 6;
constexpr int kFixedCommentAt = 18;
constexpr int kFixedCommentWidth = 40;
constexpr int kFixedPartSize = 58;

// The size is the least a record may have when it is read and exactly what is written.
struct FixedWaypointLayout {
    int number;
    int size;
    int symbolAt; // -1: the layout has no symbol
    int symbolWidth;
};
// Bytes between the comment's end at 58 and the symbol are not read and go out as zero: 102 leaves
// 58 to 61 and puts its symbol in 62 and 63.
constexpr FixedWaypointLayout kFixedLayouts[] = {
    {100, 58, -1, 0},
    {101, 63, 62, 1},
    {102, 64, 62, 2},
    {103, 60, 58, 1},
    {104, 65, 62, 2},
    {107, 65, 58, 1},
};

// The pointer leads into the static table, so it stays valid. Null means the number belongs to the
// other table or to none.
const FixedWaypointLayout* fixedLayout(int layout)
{
    for (const FixedWaypointLayout& row : kFixedLayouts) {
        if (row.number == layout)
            return &row;
    }
    return nullptr;
}

// The layouts whose texts follow a fixed part, zero-terminated one after another.
struct TextWaypointLayout {
    int number;
    int fixedSize;
    int positionAt;
    int symbolAt;
    int altitudeAt; // -1: none
    int timeAt;     // -1: none
    int texts;      // how many texts the record ends with
};
// Even an empty text takes its zero byte, so the shortest record written is fixedSize plus texts:
// 48 + 6 = 54 bytes for 108.
constexpr TextWaypointLayout kTextLayouts[] = {
    {105, 10, 0, 8, -1, -1, 1},
    {106, 24, 14, 22, -1, -1, 2},
    {108, 48, 24, 4, 32, -1, 6},
    {109, 52, 24, 4, 32, -1, 6},
    {110, 62, 24, 4, 32, 56, 6},
};

const TextWaypointLayout* textLayout(int layout)
{
    for (const TextWaypointLayout& row : kTextLayouts) {
        if (row.number == layout)
            return &row;
    }
    return nullptr;
}

// Built from single bytes, so neither the host's byte order nor the pointer's alignment matters.
// Four bytes must be readable.
uint32_t wptLe32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
        static_cast<uint32_t>(at[3]) << 24;
}

// Writes the low `width` bytes, lowest first, into a record that must already be long enough. A
// negative symbol cast to unsigned keeps its low bytes: -1 at width 2 goes out as FF FF, which
// wptSymbol reads back as -1.
void wptPutLe(std::vector<uint8_t>& out, size_t at, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void wptPutFloat(std::vector<uint8_t>& out, size_t at, float value)
{
    uint32_t bits = 0;
    // The bits are copied, not the value converted; wptAltitude does the reverse.
    std::memcpy(&bits, &value, sizeof bits);
    wptPutLe(out, at, bits, 4);
}

double wptAltitude(const uint8_t* at)
{
    const uint32_t bits = wptLe32(at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    // NaN compares false with every number, so it needs its own test. Only the upper side is
    // limited: negative altitudes pass.
    if (std::isnan(value) || value > kWaypointUnsetAbove)
        return kNoElevation;
    return value;
}

// A fixed-width text: up to its first zero, without the spaces units pad it with.
std::string wptFixedText(const uint8_t* data, int at, int width)
{
    std::string text;
    // A text that fills its whole field has no zero, so the width must end the loop as well.
    for (int i = at; i < at + width && data[i] != 0; ++i)
        text.push_back(static_cast<char>(data[i]));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return textFromUnit(text);
}

// The zero-terminated text at `at`; moves at past its terminator. A text the record ends
// without a terminator ends with the record.
std::string wptText(const uint8_t* data, int size, int& at)
{
    std::string text;
    while (at < size && data[at] != 0)
        text.push_back(static_cast<char>(data[at++]));
    // Runs even when no terminator was found, which leaves at one past size. Callers must
    // therefore test at < size, not at != size.
    ++at;
    return textFromUnit(text);
}

void wptSetPosition(const uint8_t* data, int at, Waypoint& out)
{
    // The cast to a signed type comes before the conversion, so southern and western positions
    // stay negative.
    out.position.lat = semicirclesToDegrees(static_cast<int32_t>(wptLe32(data + at)));
    out.position.lon = semicirclesToDegrees(static_cast<int32_t>(wptLe32(data + at + 4)));
}

int wptSymbol(const uint8_t* data, int at, int width)
{
    if (width == 1)
        return data[at];
    // A two-byte symbol is signed, while a one-byte symbol runs from 0 to 255.
    return static_cast<int16_t>(data[at] | data[at + 1] << 8);
}

bool wptDecodeFixed(const uint8_t* data, int size, const FixedWaypointLayout& layout, Waypoint& out)
{
    // Tested before the first write, so a short record leaves out untouched. A longer one is
    // accepted, such as the 62 bytes of encodeOlderWaypoint read as D103, which needs 60.
    if (size < layout.size)
        return false;
    out.name = wptFixedText(data, 0, kFixedNameWidth);
    out.cmt = wptFixedText(data, kFixedCommentAt, kFixedCommentWidth);
    wptSetPosition(data, kFixedPositionAt, out);
    // Without a symbol in the layout the waypoint gets 178, the same default as in
    // WaypointRecordFields.
    out.symbol = GarminSymbolName(layout.symbolAt < 0 ? 178 : wptSymbol(data, layout.symbolAt, layout.symbolWidth));
    return true;
}

bool wptDecodeTexts(const uint8_t* data, int size, const TextWaypointLayout& layout, Waypoint& out)
{
    if (size < layout.fixedSize)
        return false;
    wptSetPosition(data, layout.positionAt, out);
    out.symbol = GarminSymbolName(wptSymbol(data, layout.symbolAt, 2));
    // A layout without an altitude or a time leaves those members as the caller set them.
    if (layout.altitudeAt >= 0)
        out.position.ele = wptAltitude(data + layout.altitudeAt);
    if (layout.timeAt >= 0) {
        const uint32_t time = wptLe32(data + layout.timeAt);
        if (time != kWaypointNoTime && time != 0)
            out.position.time = static_cast<int64_t>(time) + kGarminEpoch;
    }
    int at = layout.fixedSize;
    // Each wptText call moves at on to the next text, so the order of reading is the order in the
    // record. If the name runs to the record's end, the comment stays empty.
    out.name = wptText(data, size, at);
    // D106 follows the name with a link name, not a comment.
    out.cmt = (layout.number != 106 && at < size) ? wptText(data, size, at) : std::string();
    return true;
}

void wptPutText(std::vector<uint8_t>& record, size_t at, std::string_view text, size_t width)
{
    // Cuts a text that is too long. After a shorter one the zeros already in the record remain and
    // end it.
    std::copy_n(text.begin(), std::min(text.size(), width), record.begin() + static_cast<std::ptrdiff_t>(at));
}

void wptPutPosition(std::vector<uint8_t>& record, size_t at, const WaypointRecordFields& f)
{
    wptPutLe(record, at, static_cast<uint32_t>(degreesToSemicircles(f.lat)), 4);
    wptPutLe(record, at + 4, static_cast<uint32_t>(degreesToSemicircles(f.lon)), 4);
}

std::vector<uint8_t> wptEncodeFixed(const WaypointRecordFields& f, const FixedWaypointLayout& layout)
{
    std::vector<uint8_t> record(static_cast<size_t>(layout.size), 0);
    wptPutText(record, 0, f.name, kFixedNameWidth);
    wptPutPosition(record, kFixedPositionAt, f);
    wptPutText(record, kFixedCommentAt, f.comment, kFixedCommentWidth);
    if (layout.symbolAt >= 0)
        wptPutLe(record, static_cast<size_t>(layout.symbolAt), static_cast<uint32_t>(f.symbol), layout.symbolWidth);
    return record;
}

// The fixed part of D108, D109 and D110 past the symbol: subclass, position, altitude, depth,
// distance, state and country.
void wptPutNewerFixedPart(std::vector<uint8_t>& record, const WaypointRecordFields& f)
{
    // An unset subclass: six zero bytes, then twelve of 0xFF.
    constexpr size_t kSubclassAt = 6, kSubclassZeros = 6, kSubclassSize = 18;
    // Covers bytes 12 to 23, right up to the position at 24.
    std::fill_n(record.begin() + kSubclassAt + kSubclassZeros, kSubclassSize - kSubclassZeros, 0xFF);
    wptPutPosition(record, 24, f);
    // Distance, state and country, bytes 40 to 47, keep the zeros the record was created with.
    wptPutFloat(record, 32, f.ele == kNoElevation ? kWaypointUnknownFloat : static_cast<float>(f.ele));
    wptPutFloat(record, 36, kWaypointUnknownFloat); // depth
}

std::vector<uint8_t> wptEncodeTexts(const WaypointRecordFields& f, const TextWaypointLayout& layout)
{
    // What is left for the characters once the fixed part and one terminator per text are taken
    // off: 255 - 48 - 6 = 201 for 108.
    const size_t room = static_cast<size_t>(kMaxWaypointRecord - layout.fixedSize - layout.texts);
    const std::string_view name = f.name.substr(0, room);
    // 105 has one text and the second of 106 is a link name, so neither takes the comment.
    // Elsewhere the name has first claim: of 201 bytes a name of 190 leaves the comment 11.
    const std::string_view comment =
        layout.number == 105 || layout.number == 106 ? std::string_view() : f.comment.substr(0, room - name.size());
    const size_t fixed = static_cast<size_t>(layout.fixedSize);
    // The zeros serve as terminators. For 108 with "CAMP" and "Water" the record has 48 + 4 + 5 +
    // 6 = 63 bytes: the name at 48, its zero at 52, the comment at 53, then its own zero and those
    // of four empty texts.
    std::vector<uint8_t> record(fixed + name.size() + comment.size() + static_cast<size_t>(layout.texts), 0);
    wptPutText(record, fixed, name, name.size());
    if (!comment.empty())
        wptPutText(record, fixed + name.size() + 1, comment, comment.size());
    wptPutPosition(record, static_cast<size_t>(layout.positionAt), f);
    wptPutLe(record, static_cast<size_t>(layout.symbolAt), static_cast<uint32_t>(f.symbol), 2);
    if (layout.number < kD108)
        return record;
    wptPutNewerFixedPart(record, f);
    // Display and colour: the symbol alone, in the unit's own colour where the layout has one.
    constexpr uint8_t kDisplaySymbol = 1, kDefaultColour = 0x1F, kDisplayShift = 5;
    constexpr uint8_t kAttributesD108 = 0x60, kAttributesD109 = 0x70, kAttributesD110 = 0x80;
    if (layout.number == kD108) {
        record[2] = kDisplaySymbol;
        record[3] = kAttributesD108;
        return record;
    }
    record[0] = 1; // data type
    // The shift binds before the or: 0x1F | 0x20 gives 0x3F, colour and display in one byte.
    record[2] = kDefaultColour | kDisplaySymbol << kDisplayShift;
    record[3] = layout.number == kD109 ? kAttributesD109 : kAttributesD110;
    wptPutLe(record, 48, kWaypointNoTime, 4); // estimated time en route: none
    if (layout.number == kD110) {
        wptPutFloat(record, 52, kWaypointUnknownFloat); // temperature
        // A time equal to the epoch would go out as 0, which decoding takes for no time, so the
        // comparison is strict.
        const bool timed = f.time != kNoTime && f.time > kGarminEpoch;
        wptPutLe(record, 56, timed ? static_cast<uint32_t>(f.time - kGarminEpoch) : kWaypointNoTime, 4);
    }
    return record;
}

} // namespace

bool isWaypointLayout(int layout) { return fixedLayout(layout) || textLayout(layout); }

size_t waypointNameRoom(int layout)
{
    if (fixedLayout(layout))
        return kFixedNameWidth;
    const TextWaypointLayout* texts = textLayout(layout);
    // An unknown layout is measured as D108 because encodeUnitWaypointRecord writes it as D108;
    // the two fallbacks must stay the same.
    if (!texts)
        texts = textLayout(kD108);
    return static_cast<size_t>(kMaxWaypointRecord - texts->fixedSize - texts->texts);
}

size_t waypointNameWidth(int layout, size_t longest) { return std::min(longest, waypointNameRoom(layout)); }

int namedWaypointLayout(const std::vector<int>& dataTypes, size_t index)
{
    return index < dataTypes.size() && isWaypointLayout(dataTypes[index]) ? dataTypes[index] : 0;
}

// No number stands in both tables, so the order of the two lookups does not matter.
bool decodeWaypointRecord(const uint8_t* data, int size, int layout, Waypoint& out)
{
    if (const FixedWaypointLayout* fixed = fixedLayout(layout))
        return wptDecodeFixed(data, size, *fixed, out);
    if (const TextWaypointLayout* texts = textLayout(layout))
        return wptDecodeTexts(data, size, *texts, out);
    return false;
}

std::vector<uint8_t> encodeWaypointRecord(const WaypointRecordFields& fields, int layout)
{
    // Converted before anything is cut, so the field limits count bytes in the unit's code page.
    const std::string name = unitText(fields.name);
    const std::string comment = unitText(fields.comment);
    WaypointRecordFields unitFields = fields;
    // The fields only view these two strings, which must therefore live until the encoding call
    // returns.
    unitFields.name = name;
    unitFields.comment = comment;
    return encodeUnitWaypointRecord(unitFields, layout);
}

std::vector<uint8_t> encodeUnitWaypointRecord(const WaypointRecordFields& fields, int layout)
{
    if (const FixedWaypointLayout* fixed = fixedLayout(layout))
        return wptEncodeFixed(fields, *fixed);
    if (const TextWaypointLayout* texts = textLayout(layout))
        return wptEncodeTexts(fields, *texts);
    // Unlike decoding, which refuses an unknown layout, writing falls back to D108.
    return wptEncodeTexts(fields, *textLayout(kD108));
}

bool decodeWaypoint(const uint8_t* data, int size, bool olderUnit, Waypoint& out)
{
    return decodeWaypointRecord(data, size, olderUnit ? kD103 : kD108, out);
}

std::vector<uint8_t> encodeOlderWaypoint(
    std::string_view name, std::string_view comment, double lat, double lon, int symbol)
{
    WaypointRecordFields fields;
    fields.name = name;
    fields.comment = comment;
    fields.lat = lat;
    fields.lon = lon;
    fields.symbol = symbol;
    std::vector<uint8_t> record = encodeWaypointRecord(fields, kD103);
    // Lengthens the 60 bytes of D103 to 62.
    record.resize(kOlderWaypointSize, 0);
    return record;
}

std::vector<uint8_t> encodeNewerWaypoint(
    std::string_view name, std::string_view comment, double lat, double lon, double ele, int symbol)
{
    WaypointRecordFields fields;
    fields.name = name;
    fields.comment = comment;
    fields.lat = lat;
    fields.lon = lon;
    fields.ele = ele;
    fields.symbol = symbol;
    return encodeWaypointRecord(fields, kD108);
}

} // namespace terrakit
