/*
 * Checks the functions that take single NMEA sentences apart and put them together, without any
 * log file or layer. The tests go from the whole sentence, with its checksum, framing and
 * splitting, to the meaning of one field: type, number, coordinate, time and date. Mostly they are
 * tables of a field and its expected value, where an empty optional stands for a field that has to
 * be refused rather than read as zero.
 */
#include "terrakit/formats/nmea_sentence.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

#include "platform/port/numbers.h"

using namespace terrakit;

namespace {

TEST(NmeaSentence, ChecksumAndFraming)
{
    // The checksum of a receiver's own sentence, as it sent it.
    EXPECT_EQ(nmeaChecksum("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 0x47);
    // The sum stops at the star, so a sentence gives the same value with or without its checksum.
    EXPECT_EQ(nmeaChecksum("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"), 0x47);
    EXPECT_EQ(nmeaFramed("$PMGNCMD,END"), "$PMGNCMD,END*3D\r\n");
}

// The last row counts the cut exactly: "$A," takes three characters, which leaves kMaxNmeaSentence
// - 3 for the second field.
TEST(NmeaSentence, FieldsAreSplitWithinTheSentence)
{
    struct Row {
        const char* name;
        std::string sentence;
        std::vector<std::string> fields;
    };
    const Row rows[] = {
        {"empty fields stay", "$GPGGA,,1,,", {"$GPGGA", "", "1", "", ""}},
        {"checksum ends the last field", "$A,b*12\r\n", {"$A", "b"}},
        {"line end without checksum", "$A,b\r\n", {"$A", "b"}},
        {"longer than a sentence is cut", "$A," + std::string(300, 'x'),
            {"$A", std::string(kMaxNmeaSentence - 3, 'x')}},
    };
    for (const Row& row : rows) {
        const auto fields = nmeaFields(row.sentence);
        ASSERT_EQ(fields.size(), row.fields.size()) << row.name;
        for (size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(fields[i], row.fields[i]) << row.name << " field " << i;
    }
}

// A type matches only after a dollar sign and a two-letter talker, and has to end the field: $GGA
// lacks the talker, and $GPGGAX has a letter too many.
TEST(NmeaSentence, AnyTalkerNamesTheType)
{
    struct Row {
        const char* field;
        const char* type;
        bool matches;
    };
    const Row rows[] = {
        {"$GPGGA", "GGA", true},
        {"$GNGGA", "GGA", true},
        {"$GLRMC", "RMC", true},
        {"$GPRMC", "GGA", false},
        {"$GPGGAX", "GGA", false},
        {"GPGGA", "GGA", false},
        {"$GGA", "GGA", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(nmeaHasType(row.field, row.type), row.matches) << row.field << " " << row.type;
}

TEST(NmeaSentence, NumbersCoordinatesAndTimes)
{
    EXPECT_EQ(nmeaNumber("12.5"), 12.5);
    EXPECT_EQ(nmeaNumber("-3"), -3.0);
    // The whole field must be a plain number; "nan" and "inf" are listed because C's own number
    // parsing accepts them.
    for (const char* bad : {"", "1.2.3", "12x", "nan", "inf"})
        EXPECT_FALSE(nmeaNumber(bad).has_value()) << bad;

    // Degrees and minutes are packed into one number: 4807.038 is 48 degrees and 7.038 minutes, 48
    // + 7.038 / 60 = 48.1173.
    EXPECT_NEAR(nmeaDegrees(4807.038), 48.1173, 1e-9);
    EXPECT_NEAR(nmeaDegrees(1131.0), 11.516666666, 1e-8);
    struct Row {
        double degrees;
        bool latitude;
        double value;
        char hemisphere;
    };
    const Row rows[] = {{48.1173, true, 4807.038, 'N'}, {-33.5, true, 3330.0, 'S'}, {-122.25, false, 12215.0, 'W'},
        {11.5, false, 1130.0, 'E'}, {0, true, 0, 'N'}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.degrees);
        // The value carries no sign; the hemisphere letter does, and the latitude flag chooses
        // between N or S and E or W. Zero counts as N.
        const NmeaCoordinate c = nmeaCoordinate(row.degrees, row.latitude);
        EXPECT_NEAR(c.value, row.value, 1e-6) << row.degrees;
        EXPECT_EQ(c.hemisphere, row.hemisphere) << row.degrees;
        EXPECT_NEAR(nmeaDegrees(c.value), std::fabs(row.degrees), 1e-9) << row.degrees;
    }
    // Minutes that round to 60 at the thousandth the sentences keep carry into the degrees.
    const std::pair<double, const char*> written[] = {{19.99999999999, "2000.000"}, {-19.99999999999, "2000.000"},
        {52.9999995, "5300.000"}, {52.99999, "5259.999"}, {0.9999999, "100.000"}, {48.1173, "4807.038"}};
    // For 52.9999995 the minutes are 59.99997, which would print as 5260.000 without the carry;
    // for 52.99999 they are 59.9994 and stay at 59.999.
    for (const auto& [degrees, text] : written)
        EXPECT_EQ(port::cformat("%.3f", nmeaCoordinate(degrees, false).value), text) << degrees;
    EXPECT_DOUBLE_EQ(nmeaSecondsOfDay(123519.5), 12 * 3600 + 35 * 60 + 19.5);
    EXPECT_DOUBLE_EQ(nmeaSecondsOfDay(0), 0);
    // A foot is taken as 1 / 3.2808 m, which makes this exactly 1000.
    EXPECT_NEAR(nmeaAltitudeMetres(3280.8, 'F'), 1000, 1e-9);
    EXPECT_EQ(nmeaAltitudeMetres(12, 'M'), 12);
}

// Years 80 to 99 belong to the 1900s and 00 to 79 to the 2000s. A month or day that is too large
// falls back to the first, while a month of zero or a field that is not six digits gives no date.
TEST(NmeaSentence, DatesWithTwoDigitYears)
{
    struct Row {
        const char* field;
        std::optional<int64_t> seconds;
    };
    const Row rows[] = {
        {"010100", 946684800},    // 1 January 2000
        {"150726", 1784073600},   // 15 July 2026 stays in 2026
        {"311299", 946598400},    // 31 December 1999
        {"010180", 315532800},    // 1980 is the first year taken as 19yy
        {"311279", 3471206400},   // 2079 the last as 20yy
        {"011306", 1136073600},   // month 13 becomes January
        {"320106", 1136073600},   // day 32 becomes the 1st
        {"000000", std::nullopt}, // no fix yet
        {"150026", std::nullopt},
        {"1507261", std::nullopt},
        {"15072a", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(nmeaDateSeconds(row.field), row.seconds) << row.field;
}

TEST(NmeaSentence, FieldTextsCannotBreakTheSentence)
{
    // Commas, stars and line ends each become one space, so the text keeps its length; the second
    // argument limits it in bytes.
    EXPECT_EQ(nmeaFieldText("Camp, north*2\r\n", 40), "Camp  north 2  ");
    EXPECT_EQ(nmeaFieldText("abcdefghijklmnopqrstuvwxyz", 20), "abcdefghijklmnopqrst");
    // A cut never splits a character: "é" is two bytes.
    EXPECT_EQ(nmeaFieldText("abcdefghijklmnopqrs\xc3\xa9", 20), "abcdefghijklmnopqrs");
}

// The answer has three values: true, false, and none when the sentence carries no checksum. A star
// with fewer than two digits counts as false, not as none.
TEST(NmeaSentence, OwnChecksumIsVerified)
{
    const std::string body = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    const std::string sent = nmeaFramed(body);
    EXPECT_EQ(nmeaChecksumMatches(sent), true);
    EXPECT_EQ(nmeaChecksumMatches(sent.substr(0, sent.size() - 2)), true) << "without the line end";
    // Skipping the body and the star leaves the two digits, put back here without a line end.
    EXPECT_EQ(nmeaChecksumMatches(body + "*" + sent.substr(body.size() + 1, 2)), true);
    EXPECT_EQ(nmeaChecksumMatches(body), std::nullopt) << "none given";
    // The expected value is computed, so the line holds for any body; here the sum is 0x47 and the
    // answer false.
    EXPECT_EQ(nmeaChecksumMatches(body + "*00"), nmeaChecksum(body) == 0);
    EXPECT_EQ(nmeaChecksumMatches(body + "*"), false) << "cut short";
    EXPECT_EQ(nmeaChecksumMatches(body + "*4"), false) << "cut short";
    EXPECT_EQ(nmeaChecksumMatches(body + "*G0"), false);
    // Room for two digits and the terminating zero.
    char lower[3];
    std::snprintf(lower, sizeof lower, "%02x", nmeaChecksum("$GPTXT,hello"));
    EXPECT_EQ(nmeaChecksumMatches("$GPTXT,hello*" + std::string(lower)), true) << "lower-case digits";
}

TEST(NmeaSentence, TimeOfDayFields)
{
    struct Row {
        const char* field;
        std::optional<double> seconds;
    };
    // A second of 60.5 is accepted, as in a leap second, but 61 is not, nor is minute 60 or hour
    // 24. Signs and exponents are refused although they make valid numbers.
    const Row rows[] = {
        {"123519", 12 * 3600 + 35 * 60 + 19},
        {"123519.25", 12 * 3600 + 35 * 60 + 19.25},
        {"000000", 0},
        {"235960.5", 23 * 3600 + 59 * 60 + 60.5},
        {"", std::nullopt},
        {"1e109", std::nullopt},
        {"1E5", std::nullopt},
        {"-1", std::nullopt},
        {"+123519", std::nullopt},
        {"240000", std::nullopt},
        {"126000", std::nullopt},
        {"123561", std::nullopt},
        {"12:35:19", std::nullopt},
        {"1.2.3", std::nullopt},
        {"99999999999999999999999999999", std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<double> seconds = nmeaTimeOfDay(row.field);
        // Stops the test before an empty optional could be dereferenced below.
        ASSERT_EQ(seconds.has_value(), row.seconds.has_value()) << row.field;
        if (seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *row.seconds) << row.field;
        }
    }
}

} // namespace
