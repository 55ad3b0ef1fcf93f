/*
 * Checks the Garmin record encoders and decoders in memory, with no link involved. A test fills a
 * buffer by hand or calls an encoder, then compares sizes, fixed byte offsets and the values read
 * back. Where an encoder is followed by its decoder, the sizes, offsets or literals checked beside
 * them catch an error the two would share. Most cases sit in tables walked by one loop, so a new
 * case is usually a new row.
 */
#include "terrakit/devices/garmin_records.h"

#include <cstring>
#include <gtest/gtest.h>

#include "terrakit/devices/garmin_link.h"

namespace terrakit {
namespace {

// Lays the record out by hand instead of calling encodeNewerWaypoint, so decoding is tested on its
// own: symbol at 4, low byte first, latitude at 24, longitude at 28, altitude at 32, texts from
// 48. The altitude is copied unchecked and must be four bytes; more than 16 would run past the
// buffer.
std::vector<uint8_t> newerWaypointBytes(
    int16_t symbol, const std::vector<uint8_t>& altitude, const std::vector<uint8_t>& tail)
{
    std::vector<uint8_t> record(48, 0);
    record[4] = static_cast<uint8_t>(symbol);
    record[5] = static_cast<uint8_t>(symbol >> 8);
    const int32_t lat = degreesToSemicircles(45.0), lon = degreesToSemicircles(-111.0);
    std::memcpy(&record[24], &lat, 4);
    std::memcpy(&record[28], &lon, 4);
    std::copy(altitude.begin(), altitude.end(), record.begin() + 32);
    record.insert(record.end(), tail.begin(), tail.end());
    return record;
}

std::vector<uint8_t> textBytes(const std::string& text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Two names can share a number, so going there and back may change the name: Restroom gives 152,
// and 152 gives Rest Area. Matching heeds case, so "hotel" misses and gets the fallback 178, which
// reads as Waypoint.
TEST(GarminSymbols, NamesAndNumbersTakeTheFirstMatchingRow)
{
    struct Case {
        const char* name;
        int number;
    };
    const Case byName[] = {
        {"Hotel", 173}, {"Restroom", 152}, {"Radio Tower", 0}, {"hotel", 178}, {"No Such Symbol", 178}, {"", 178}};
    for (const Case& c : byName)
        EXPECT_EQ(GarminSymbolNumber(c.name), c.number) << c.name;
    const Case byNumber[] = {
        {"Rest Area", 152}, {"Waypoint", 178}, {"Anchor", 0}, {"Waypoint", 4242}, {"Short Tower", 16392}};
    for (const Case& c : byNumber)
        EXPECT_STREQ(GarminSymbolName(c.number), c.name) << c.number;
}

TEST(GarminTransferName, NamesATrackGetsOnTheUnit)
{
    struct Case {
        const char* what;
        std::string layerName, layerPath, trackName;
        int index;
        std::string expected;
    };
    const std::string longName(60, 'x');
    // A path loses what stands before its last separator, while in a name the separator becomes a
    // space. A layer's name gets a letter from the track index: none at 0, B at 1, C at 2. The
    // literals break after \xFC because a hex escape would also swallow the "be" of "über".
    const Case cases[] = {
        {"track's own name", "Layer", "/t/a.gpx", "Morning ride", 0, "Morning ride"},
        {"forbidden characters become spaces", "", "", "A_b.c+d", 0, "A b c d"},
        {"a track's own name keeps what stands before a slash", "", "", "Out/back", 1, "Out back"},
        {"and before a backslash", "", "", "dir\\Ride 1", 1, "dir Ride 1"},
        {"a layer's own name too", "Up/down", "/t/a.gpx", "", 0, "Up down"},
        {"a path is cut after its last separator", "", "d:\\tracks\\day.gpx", "", 0, "day gpx"},
        {"active log named after the layer, first", "Hike", "/t/h.gpx", "ACTIVE LOG", 0, "Hike"},
        {"active log named after the layer, lettered", "Hike", "/t/h.gpx", "ACTIVE LOG", 2, "CHike"},
        {"unnamed track from the path", "", "/tracks/day-one.gpx", "", 0, "day-one gpx"},
        {"layer named ACTIVE LOG", "ACTIVE LOG", "/t/x.gpx", "", 0, "From active"},
        {"cut at 45", "", "", longName, 0, std::string(45, 'x')},
        {"letters beyond ASCII in the unit's code page", "", "", "Weg über Brücke", 0,
            "Weg \xFC"
            "ber Br\xFC"
            "cke"},
        {"a letter the code page lacks is its '?'", "Łódź", "/t/x.gpx", "", 1,
            "B?\xF3"
            "d?"},
        {"signs beyond ASCII become spaces", "", "", "5 € × 2", 0, "5" + std::string(5, ' ') + "2"},
        {"cut at 45 characters of the code page", "", "", std::string(30, 'a') + "ääääääääääääääää", 0,
            std::string(30, 'a') + std::string(15, '\xE4')},
    };
    for (const Case& c : cases) {
        Layer layer;
        layer.name = c.layerName;
        layer.path = c.layerPath;
        layer.tracks.resize(static_cast<size_t>(c.index) + 1);
        layer.tracks[static_cast<size_t>(c.index)].name = c.trackName;
        std::string out;
        // The return value counts code page bytes, not UTF-8: "Weg über Brücke" is 17 bytes in the
        // layer and 15 here.
        EXPECT_EQ(GarminTransferName(layer, c.index, out), static_cast<int>(c.expected.size())) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(GarminColourCode, WindowsColoursToHeaderCodes)
{
    // Red is in the low byte, as in a Windows COLORREF, so 0x0000FF gets 9 and the blue 0xFF0000
    // gets 12. The mixed colour 0x123456 ends at 9 too.
    const std::pair<int32_t, int> cases[] = {{0x0000FF, 9}, {0x00FF00, 10}, {0xFF0000, 12}, {0xFFFF00, 14},
        {0xFFFFFF, 15}, {0x000000, 0}, {0x00FFFF, 11}, {0xFF00FF, 13}, {0x123456, 9}};
    for (const auto& [colour, code] : cases)
        EXPECT_EQ(garminColourCode(colour), code) << std::hex << colour;
}

TEST(GarminWaypointRecord, NewerRecordsRead)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        double ele;
        std::string name, comment, symbol;
    };
    std::vector<uint8_t> nameAndComment = textBytes("HOME");
    for (uint8_t b : textBytes("front door"))
        nameAndComment.push_back(b);
    const float altitude = 1234.5f;
    std::vector<uint8_t> altitudeBytes(4);
    std::memcpy(altitudeBytes.data(), &altitude, 4);
    // The bytes 51 59 04 69 are 0x69045951, the float 1.0e25 for an unknown altitude, and must
    // read as -1. The last record has no zero byte, so its name has to stop at the record's
    // length; its symbol -1 reads as the fallback Waypoint.
    const Case cases[] = {
        {"unknown altitude", newerWaypointBytes(152, {0x51, 0x59, 0x04, 0x69}, textBytes("REST")), -1, "REST", "",
            "Rest Area"},
        {"name and comment", newerWaypointBytes(10, altitudeBytes, nameAndComment), 1234.5, "HOME", "front door",
            "House"},
        {"a name starting with '-'", newerWaypointBytes(8255, altitudeBytes, textBytes("-CAMP")), 1234.5, "-CAMP", "",
            "Geocache"},
        {"no terminator before the end", newerWaypointBytes(-1, altitudeBytes, {'A', 'B'}), 1234.5, "AB", "",
            "Waypoint"},
    };
    for (const Case& c : cases) {
        Waypoint w;
        ASSERT_TRUE(decodeWaypoint(c.record.data(), static_cast<int>(c.record.size()), false, w)) << c.what;
        EXPECT_DOUBLE_EQ(w.position.ele, c.ele) << c.what;
        EXPECT_EQ(w.name.str(), c.name) << c.what;
        EXPECT_EQ(w.cmt.str(), c.comment) << c.what;
        EXPECT_EQ(w.symbol.str(), c.symbol) << c.what;
        EXPECT_NEAR(w.position.lat, 45.0, 1e-7) << c.what;
        EXPECT_NEAR(w.position.lon, -111.0, 1e-7) << c.what;
    }
    Waypoint tooShort;
    // One byte less than the fixed part must be refused. The buffer itself is longer, so the
    // length passed in is what decides.
    EXPECT_FALSE(decodeWaypoint(cases[0].record.data(), 47, false, tooShort));
}

TEST(GarminWaypointRecord, NewerRecordsStayWithinOnePacket)
{
    struct Case {
        const char* what;
        size_t nameLength, commentLength, recordSize;
    };
    // 54 is the 48 fixed bytes plus the zero bytes of six texts. A limit of 255 leaves 201 bytes
    // for the texts: with a 20-letter name kept whole, 181 letters of comment still fit.
    const Case cases[] = {
        {"short texts", 4, 10, 54 + 4 + 10},
        {"longest texts the fields hold", 254, 254, 255},
        {"long comment cut", 20, 254, 255},
        {"no texts", 0, 0, 54},
    };
    for (const Case& c : cases) {
        const std::string name(c.nameLength, 'N'), comment(c.commentLength, 'c');
        std::vector<uint8_t> record = encodeNewerWaypoint(name, comment, 1, 2, kNoElevation, 18);
        EXPECT_EQ(record.size(), c.recordSize) << c.what;
        EXPECT_EQ(record[32], 0x51) << c.what << ": the unknown altitude, 1.0e25";
        EXPECT_EQ(record[35], 0x69) << c.what;
        Waypoint back;
        ASSERT_TRUE(decodeWaypoint(record.data(), static_cast<int>(record.size()), false, back)) << c.what;
        EXPECT_EQ(back.name.size() + back.cmt.size(), record.size() - 54) << c.what;
        EXPECT_DOUBLE_EQ(back.position.ele, kNoElevation) << c.what;
        EXPECT_EQ(back.name.str(), name.substr(0, back.name.size())) << c.what;
    }
}

TEST(GarminWaypointRecord, OlderRecordsRoundTrip)
{
    // Both texts are longer than their fields, six bytes for the name and 40 for the comment. The
    // comment field ends right where the symbol byte sits, at 58, so reading Hotel back also shows
    // that the comment did not spill over.
    std::vector<uint8_t> record = encodeOlderWaypoint("SUMMIT PEAK", std::string(50, 'k'), -33.9, 151.2, 173);
    ASSERT_EQ(record.size(), 62u);
    Waypoint w;
    ASSERT_TRUE(decodeWaypoint(record.data(), 62, true, w));
    EXPECT_EQ(w.name.str(), "SUMMIT");
    EXPECT_EQ(w.cmt.str(), std::string(40, 'k'));
    EXPECT_EQ(w.symbol.str(), "Hotel");
    EXPECT_NEAR(w.position.lat, -33.9, 1e-6);
    EXPECT_NEAR(w.position.lon, 151.2, 1e-6);
}

TEST(GarminSemicircles, DegreesBothWays)
{
    // 180 degrees would be 2^31, one more than an int32_t holds, so it is clamped to INT32_MAX,
    // while -180 fits exactly. 1e-7 degrees is about 1.19 semicircles and gives 1.
    const std::pair<double, int32_t> cases[] = {
        {0.0, 0}, {90.0, 1073741824}, {-90.0, -1073741824}, {180.0, INT32_MAX}, {-180.0, INT32_MIN}, {1e-7, 1}};
    for (const auto& [degrees, semicircles] : cases)
        EXPECT_EQ(degreesToSemicircles(degrees), semicircles) << degrees;
    EXPECT_DOUBLE_EQ(semicirclesToDegrees(1073741824), 90.0);
}

TEST(GarminTrackRecords, PointsInEachLayoutWithTheNewTrackFlagAndUnknownAltitude)
{
    struct Case {
        const char* what;
        int layout;
        double ele;
        bool newTrack;
        size_t size, flagAt;
        uint32_t altitudeBits; // 0: the layout has no altitude
    };
    // 0x44BB8000 is 1500.0f and 0x69045951 is the unknown altitude, 1.0e25. An elevation of 40000
    // is sent as unknown too, so it must read back as kNoElevation. In these layouts the flag is
    // the record's last byte.
    const Case cases[] = {
        {"D300", 300, 1500, true, 13, 12, 0},
        {"D301 with an altitude", 301, 1500, false, 21, 20, 0x44BB8000},
        {"D301 without one", 301, kNoElevation, true, 21, 20, 0x69045951},
        {"D301 with an implausible one", 301, 40000, false, 21, 20, 0x69045951},
        {"D302", 302, kNoElevation, true, 25, 24, 0x69045951},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> record = encodeTrackPoint(45.0, -111.0, 1'000'000'000, c.ele, c.newTrack, c.layout);
        ASSERT_EQ(record.size(), c.size) << c.what;
        EXPECT_EQ(record[c.flagAt], c.newTrack ? 1 : 0) << c.what;
        uint32_t time = 0, altitude = 0;
        std::memcpy(&time, &record[8], 4);
        EXPECT_EQ(time, 1'000'000'000u - kGarminEpoch) << c.what;
        if (c.altitudeBits != 0) {
            std::memcpy(&altitude, &record[12], 4);
            EXPECT_EQ(altitude, c.altitudeBits) << c.what;
        }
        // Read back as the unit lays it out: the point kept, an unknown altitude as none.
        TrackLayout layout;
        layout.trackFlagOffset = static_cast<int>(c.flagAt);
        layout.hasAltitude = c.layout != 300;
        GarminTrackPoint back;
        ASSERT_TRUE(decodeTrackPoint(record.data(), static_cast<int>(record.size()), layout, back)) << c.what;
        EXPECT_EQ(back.newTrack, c.newTrack) << c.what;
        if (c.layout != 300) {
            EXPECT_DOUBLE_EQ(back.ele, c.altitudeBits == 0x69045951 ? kNoElevation : c.ele) << c.what;
        }
    }
}

TEST(GarminRouteRecords, HeadersInEachLayoutAndTheLink)
{
    // Layout 200 carries the number alone, 201 the number and 20 name bytes, 202 the name alone
    // with a zero byte. The long name fills bytes 1 to 20 of the 201 header, which leaves no room
    // for a terminator.
    EXPECT_EQ(encodeRouteHeader(3, "TO LAKE", 200), (std::vector<uint8_t>{3}));
    std::vector<uint8_t> d201(21, 0);
    d201[0] = 3;
    std::memcpy(&d201[1], "A NAME LONGER THAN T", 20);
    EXPECT_EQ(encodeRouteHeader(3, "A NAME LONGER THAN TWENTY", 201), d201);
    EXPECT_EQ(encodeRouteHeader(3, "TO LAKE", 202), (std::vector<uint8_t>{'T', 'O', ' ', 'L', 'A', 'K', 'E', 0}));
    EXPECT_EQ(encodeRouteLink(), std::vector<uint8_t>(21, 0));
}

TEST(GarminPositionReport, OnlyWholeReportsDecode)
{
    // Offsets 26 and 34 are not aligned for a double, so the fields go in by memcpy. A report of
    // 63 bytes, one short, must be refused.
    std::vector<uint8_t> report(64, 0);
    const double lat = -0.5, lon = 1.0; // radians
    std::memcpy(&report[26], &lat, 8);
    std::memcpy(&report[34], &lon, 8);
    const float alt = 100.0f, msl = -20.0f;
    std::memcpy(&report[0], &alt, 4);
    std::memcpy(&report[54], &msl, 4);
    report[16] = 3;
    PositionReport out;
    EXPECT_FALSE(decodePositionReport(report.data(), 63, out));
    ASSERT_TRUE(decodePositionReport(report.data(), 64, out));
    EXPECT_NEAR(out.lat, -0.5 * 180 / 3.1415926535, 1e-12);
    EXPECT_NEAR(out.lon, 180 / 3.1415926535, 1e-12);
    EXPECT_EQ(out.fix, 3);
    EXPECT_FLOAT_EQ(out.alt + out.mslHeight, 80.0f);
}

} // namespace
} // namespace terrakit
