/*
 * Checks the reading and writing of Garmin waypoint records and the parsing of a unit's protocol
 * list. The helpers build records byte by byte at explicit offsets, so the decoder is tested
 * against bytes that do not come from the encoder. A second test sends one set of fields through
 * encoder and decoder for each layout in the supported range, and a third compares encoded bytes
 * with captured ones. The last test works on the shared garminLink state, which it saves first and
 * puts back at the end.
 */
#include "terrakit/devices/garmin_waypoints.h"

#include <cstring>
#include <gtest/gtest.h>

#include "terrakit/devices/garmin_link.h"
#include "terrakit/devices/garmin_records.h"

namespace terrakit {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low width bytes of value, lowest byte first, whatever the byte order of the host. The
// record grows with zeros if it is too short and never shrinks. For example, 8246 (0x2036) with
// width 2 is stored as 36 20, and with width 1 as 36 alone.
void putAt(Bytes& record, size_t at, uint32_t value, int width)
{
    if (record.size() < at + static_cast<size_t>(width))
        record.resize(at + static_cast<size_t>(width), 0);
    for (int i = 0; i < width; ++i)
        record[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void putFloatAt(Bytes& record, size_t at, float value)
{
    // Copying the bits keeps the float's own representation, where a cast would convert it to an
    // integer. 812.5 becomes 0x444B2000 and is stored as 00 20 4B 44.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    putAt(record, at, bits, 4);
}

// Fills exactly width bytes: shorter text is padded, longer text is cut, and no terminator is
// added.
void putTextAt(Bytes& record, size_t at, const std::string& text, size_t width, char pad)
{
    if (record.size() < at + width)
        record.resize(at + width, 0);
    for (size_t i = 0; i < width; ++i)
        record[at + i] = static_cast<uint8_t>(i < text.size() ? text[i] : pad);
}

void appendText(Bytes& record, const std::string& text)
{
    // The zero byte is the only thing that marks where one text ends and the next begins, so an
    // empty text still takes one byte.
    record.insert(record.end(), text.begin(), text.end());
    record.push_back(0);
}

// One negative and one positive coordinate, so a lost sign would show in the results.
constexpr double kLat = -33.9, kLon = 151.2;

void putPositionAt(Bytes& record, size_t at)
{
    // The cast to unsigned keeps the two's complement bits of a negative latitude. Longitude
    // follows directly, making the position 8 bytes.
    putAt(record, at, static_cast<uint32_t>(degreesToSemicircles(kLat)), 4);
    putAt(record, at + 4, static_cast<uint32_t>(degreesToSemicircles(kLon)), 4);
}

// The layouts that start with a 6-character name, as units send them: texts padded with spaces.
Bytes fixedRecord(size_t size, const std::string& name, const std::string& comment, int symbolAt, int symbolWidth)
{
    // Name, position and comment end at byte 58 (18 + 40), so 58 is the smallest size that holds
    // them. Bytes 14 to 17 stay zero.
    Bytes record(size, 0);
    putTextAt(record, 0, name, 6, ' ');
    putPositionAt(record, 6);
    putTextAt(record, 18, comment, 40, ' ');
    // A negative offset means the layout carries no symbol, as in the D100 case.
    if (symbolAt >= 0)
        putAt(record, static_cast<size_t>(symbolAt), 8246, symbolWidth);
    return record;
}

// D108, D109 and D110: the fixed part, then the six texts.
Bytes newerRecord(int layout, const std::string& name, const std::string& comment, float altitude, uint32_t time)
{
    // The fixed part's size decides where the name starts, so a wrong size here would shift all
    // the texts.
    const size_t fixed = layout == 108 ? 48 : layout == 109 ? 52 : 62;
    Bytes record(fixed, 0);
    putAt(record, 4, 8246, 2);
    putPositionAt(record, 24);
    putFloatAt(record, 32, altitude);
    if (layout == 110)
        putAt(record, 56, time, 4);
    appendText(record, name);
    appendText(record, comment);
    for (const char* more : {"facility", "city", "address", "crossing"})
        appendText(record, more);
    return record;
}

TEST(GarminWaypointLayouts, EveryLayoutIsReadByItsFields)
{
    struct Case {
        const char* what;
        int layout;
        Bytes record;
        std::string name, comment, symbol;
        double ele;
        int64_t time;
    };
    // No fixed-width name here: the position comes first, the symbol is at 8, and the
    // zero-terminated name starts at 10.
    Bytes d105(10, 0);
    putPositionAt(d105, 0);
    putAt(d105, 8, 8246, 2);
    appendText(d105, "~TILDE");
    // The position sits at 14 and the symbol at 22, followed by two texts from byte 24. The second
    // text must not end up in the comment.
    Bytes d106(24, 0);
    d106[0] = 0x40;
    putPositionAt(d106, 14);
    putAt(d106, 22, 8246, 2);
    appendText(d106, "-DASH");
    appendText(d106, "LINKED");
    const uint32_t garminTime = 1'000'000'000;
    // An altitude of this size stands for no altitude, and the cases using it expect an elevation
    // of -1.
    const float unknown = 1.0e25f;
    // Each row gives the record and the values expected from it. Layouts with a one-byte symbol
    // keep only 54 of 8246, which is expected to read as "Waypoint", while two-byte ones give
    // "Summit". The dated D110 row expects kGarminEpoch added to the stored seconds; 0xFFFFFFFF
    // there means no time.
    const Case cases[] = {
        {"D100 without a symbol", 100, fixedRecord(58, "HUT", "dry place", -1, 0), "HUT", "dry place", "Waypoint", -1,
            kNoTime},
        {"D101", 101, fixedRecord(63, "-PEAK", "on top", 62, 1), "-PEAK", "on top", "Waypoint", -1, kNoTime},
        {"D102", 102, fixedRecord(64, "~LAKE", "cold", 62, 2), "~LAKE", "cold", "Summit", -1, kNoTime},
        {"D103", 103, fixedRecord(60, "SADDLE", "between", 58, 1), "SADDLE", "between", "Waypoint", -1, kNoTime},
        {"D104", 104, fixedRecord(65, "", "no name here", 62, 2), "", "no name here", "Summit", -1, kNoTime},
        {"D105", 105, d105, "~TILDE", "", "Summit", -1, kNoTime},
        {"D106: the link name is no comment", 106, d106, "-DASH", "", "Summit", -1, kNoTime},
        {"D107", 107, fixedRecord(65, "CAIRN", "stones", 58, 1), "CAIRN", "stones", "Waypoint", -1, kNoTime},
        {"D108", 108, newerRecord(108, "-SUMMIT", "top of the hill", 812.5f, 0), "-SUMMIT", "top of the hill", "Summit",
            812.5, kNoTime},
        {"D108 without a name", 108, newerRecord(108, "", "only a comment", unknown, 0), "", "only a comment", "Summit",
            -1, kNoTime},
        {"D109", 109, newerRecord(109, "~LAKE", "cold water", 1200.0f, 0), "~LAKE", "cold water", "Summit", 1200.0,
            kNoTime},
        {"D110 with a creation time", 110, newerRecord(110, "SUMMIT", "top", 812.5f, garminTime), "SUMMIT", "top",
            "Summit", 812.5, garminTime + kGarminEpoch},
        {"D110 without time or altitude", 110, newerRecord(110, "LAKE", "", unknown, 0xFFFFFFFF), "LAKE", "", "Summit",
            -1, kNoTime},
    };
    for (const Case& c : cases) {
        Waypoint w;
        // Each case starts from a freshly initialised waypoint, so nothing carries over from the
        // layout before.
        initWaypoint(w);
        ASSERT_TRUE(decodeWaypointRecord(c.record.data(), static_cast<int>(c.record.size()), c.layout, w)) << c.what;
        EXPECT_EQ(w.name.str(), c.name) << c.what;
        EXPECT_EQ(w.cmt.str(), c.comment) << c.what;
        EXPECT_EQ(w.symbol.str(), c.symbol) << c.what;
        EXPECT_DOUBLE_EQ(w.position.ele, c.ele) << c.what;
        EXPECT_EQ(w.position.time, c.time) << c.what;
        // A semicircle step is 180 / 2^31 degrees, about 8.4e-8, so rounding to whole steps stays
        // well inside this tolerance.
        EXPECT_NEAR(w.position.lat, kLat, 1e-6) << c.what;
        EXPECT_NEAR(w.position.lon, kLon, 1e-6) << c.what;
    }
    Waypoint none;
    // One byte less than the 58 that D100 needs, though the buffer itself is complete, so the
    // length argument alone must cause the refusal.
    EXPECT_FALSE(decodeWaypointRecord(cases[0].record.data(), 57, 100, none)) << "shorter than its layout";
    EXPECT_FALSE(decodeWaypointRecord(cases[0].record.data(), 58, 150, none)) << "a layout not read here";
}

TEST(GarminWaypointLayouts, EveryLayoutWrittenReadsBack)
{
    WaypointRecordFields fields;
    fields.name = "-CAMP";
    fields.comment = "by the lake";
    fields.lat = kLat;
    fields.lon = kLon;
    // 1500.25 has an exact float representation, so the trip through a 4-byte altitude can be
    // compared without a tolerance.
    fields.ele = 1500.25;
    fields.symbol = 8246;
    fields.time = 1'700'000'000;
    for (int layout = kFirstWaypointLayout; layout <= kLastWaypointLayout; ++layout) {
        SCOPED_TRACE(layout);
        const Bytes record = encodeWaypointRecord(fields, layout);
        Waypoint back;
        initWaypoint(back);
        ASSERT_TRUE(decodeWaypointRecord(record.data(), static_cast<int>(record.size()), layout, back));
        EXPECT_EQ(back.name.str(), "-CAMP");
        // Layouts 105 and 106 have no place for a comment, so it is lost on writing and reads back
        // empty.
        EXPECT_EQ(back.cmt.str(), layout == 105 || layout == 106 ? "" : "by the lake");
        EXPECT_NEAR(back.position.lat, kLat, 1e-6);
        EXPECT_NEAR(back.position.lon, kLon, 1e-6);
        // Altitude survives from layout 108 on and time only in 110; elsewhere the reader must
        // report -1 and kNoTime.
        const bool hasAltitude = layout >= 108;
        EXPECT_DOUBLE_EQ(back.position.ele, hasAltitude ? 1500.25 : -1.0);
        EXPECT_EQ(back.position.time, layout == 110 ? fields.time : kNoTime);
    }
}

// What a unit of each newer layout is sent for a waypoint without elevation: the record
// GPSBabel 1.8.0 sends for the same waypoint (captured from it, "gpsbabel -i gpx -f t.gpx -o
// garmin -F /dev/pts/N" against a unit naming A100 and the layout), but for the display and
// colour bytes (1 and 2), which are the user's choice.
TEST(GarminWaypointLayouts, NewerRecordsMatchWhatGpsBabelSends)
{
    // Turns each pair of hex digits into one byte, so "36" gives 54.
    auto hex = [](const std::string& text) {
        Bytes bytes;
        for (size_t i = 0; i + 1 < text.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        return bytes;
    };
    struct Case {
        int layout;
        std::string gpsbabel;
    };
    const Case cases[] = {
        {108,
            "00ffff603620000000000000ffffffffffffffffffffffffb0055b20398ee3b0515904695159046900000000000000005355"
            "4d4d495400746f70206f66207468652068696c6c0000000000"},
        {109,
            "01007f703620000000000000ffffffffffffffffffffffffb0055b20398ee3b0515904695159046900000000000000"
            "00ffffffff53554d4d495400746f70206f66207468652068696c6c0000000000"},
        {110,
            "01007f803620000000000000ffffffffffffffffffffffffb0055b20398ee3b0515904695159046900000000000000"
            "00ffffffff51590469ffffffff000053554d4d495400746f70206f66207468652068696c6c0000000000"},
    };
    WaypointRecordFields fields;
    fields.name = "SUMMIT";
    fields.comment = "top of the hill";
    fields.lat = 45.5;
    fields.lon = -111.25;
    fields.symbol = GarminSymbolNumber("Summit");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        Bytes ours = encodeWaypointRecord(fields, c.layout);
        Bytes theirs = hex(c.gpsbabel);
        // A size mismatch ends the test here, before the bytes are indexed and compared.
        ASSERT_EQ(ours.size(), theirs.size());
        // Clearing the two bytes on both sides lets a single comparison cover the rest of the
        // record.
        ours[1] = ours[2] = theirs[1] = theirs[2] = 0;
        EXPECT_EQ(ours, theirs);
    }
}

TEST(GarminDataTypes, TheTypesThatFollowAProtocol)
{
    // Set through the link's stored array, as a product query leaves it.
    const std::string array = "P000L001A010A100D110A201D202D110D210A301D312D302A400";
    // This is a reference to the link's own array, so edits below are seen by garminDataTypes at
    // once. The copy in saved is what allows the state to be restored.
    std::vector<uint8_t>& entries = garminLink.capabilities;
    const std::vector<uint8_t> saved = entries;
    entries.clear();
    // Each four-character group becomes three bytes: the letter, then the number with its low byte
    // first. A301 gives 'A', 45, 1, since 301 = 256 + 45. The digits are read as decimal despite
    // leading zeros, so 010 is ten.
    for (size_t i = 0; i + 4 <= array.size(); i += 4) {
        const int number = std::stoi(array.substr(i + 1, 3));
        entries.push_back(static_cast<uint8_t>(array[i]));
        entries.push_back(static_cast<uint8_t>(number));
        entries.push_back(static_cast<uint8_t>(number >> 8));
    }
    EXPECT_EQ(garminDataTypes(100), (std::vector<int>{110}));
    // The types are the D entries directly after the protocol's A entry, in order, up to the next
    // entry of another kind.
    EXPECT_EQ(garminDataTypes(201), (std::vector<int>{202, 110, 210}));
    EXPECT_EQ(garminDataTypes(301), (std::vector<int>{312, 302}));
    // A400 is listed last with no types after it, and A200 is not listed; both give an empty
    // result.
    EXPECT_TRUE(garminDataTypes(400).empty());
    EXPECT_TRUE(garminDataTypes(200).empty());
    // The index counts from zero in {202, 110, 210}: 1 finds waypoint layout 110, while 0 finds
    // 202, which is not a waypoint layout and gives 0.
    EXPECT_EQ(namedWaypointLayout(garminDataTypes(201), 1), 110);
    EXPECT_EQ(namedWaypointLayout(garminDataTypes(201), 0), 0);
    // Without this, later tests in the same process would see the made-up protocol list.
    entries = saved;
}

} // namespace
} // namespace terrakit
