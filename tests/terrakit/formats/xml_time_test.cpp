/*
 * Checks time conversion from calendar fields to seconds since 1970 in UTC, from seconds to ISO
 * text, and from text back to seconds. A result of -1 means failure for the first and the last,
 * and the formatters turn a negative time into an empty text. The final test chains formatter and
 * parser to show that they agree.
 */
#include "terrakit/formats/xml_time.h"

#include <gtest/gtest.h>

#include "tests/support/locale_zone.h"

using namespace terrakit;

namespace {

class XmlTime : public testing_support::CommaLocaleAndZone { };

// Reference seconds from Python: calendar.timegm((y, m, d, H, M, S)).
TEST_F(XmlTime, MakeTimeUtcCountsLeapYearsAndRejectsBadMonthsAndYears)
{
    // The arguments run from seconds up to years, with months from 0 and years from 1900 as in
    // struct tm, so 1, 2, 100 is 1 March 2000.
    EXPECT_EQ(makeTimeUtc(0, 0, 0, 1, 2, 100), 951868800);     // 2000-03-01, 2000 is a leap year
    EXPECT_EQ(makeTimeUtc(45, 30, 12, 1, 5, 110), 1275395445); // 2010-06-01T12:30:45
    EXPECT_EQ(makeTimeUtc(0, 0, 0, 1, 2, 200), 4107542400);    // 2100-03-01, 2100 is not
    EXPECT_EQ(makeTimeUtc(0, 0, 0, 1, 0, 70), 0);
    EXPECT_EQ(makeTimeUtc(0, 0, 0, 1, 12, 110), -1);
    EXPECT_EQ(makeTimeUtc(0, 0, 0, 1, -1, 110), -1);
    // The true count for this day would be -86400, so -1 is a refusal and not a time.
    EXPECT_EQ(makeTimeUtc(0, 0, 0, 31, 11, 69), -1);
    EXPECT_EQ(makeTimeUtc(60, 59, 23, 31, 11, 99), 946684800) << "out-of-range fields simply add";
    EXPECT_EQ(makeTimeUtc(0, 0, 0, 1, 0, 1100), 32503680000) << "beyond 2038 needs 64 bits";
}

TEST_F(XmlTime, FormatsWholeAndFractionalTimesWithZoneLetter)
{
    struct Case {
        int64_t time;
        float fraction;
        const char* text;
    };
    // A fraction of zero or less writes no decimals; any other writes exactly three.
    const Case cases[] = {
        {1275395445, 0.0f, "2010-06-01T12:30:45Z"},
        {1275395445, 0.5f, "2010-06-01T12:30:45.500Z"},
        {1275395409, 0.25f, "2010-06-01T12:30:09.250Z"},
        {1275395445, 0.0001f, "2010-06-01T12:30:45.000Z"}, // a fraction, however small, keeps its decimals
        {1275395459, 0.9996f, "2010-06-01T12:31:00.000Z"}, // rounds to a whole second: carried
        {1293839999, 0.9999f, "2011-01-01T00:00:00.000Z"}, // and across the year
        {1275395445, -0.5f, "2010-06-01T12:30:45Z"},
        {951782400, 0.0f, "2000-02-29T00:00:00Z"},
        {4102444800, 0.0f, "2100-01-01T00:00:00Z"},
        {0, 0.0f, "1970-01-01T00:00:00Z"},
        {-1, 0.0f, ""},
        {-100, 0.5f, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatPointTime(c.time, c.fraction), c.text) << c.time << " " << c.fraction;
    EXPECT_EQ(formatIsoTime(1275395445), "2010-06-01T12:30:45Z");
    EXPECT_EQ(formatIsoTime(-1), "");
    EXPECT_EQ(formatIsoTime(0), "1970-01-01T00:00:00Z");
    // The last second with a four-digit year; after it the text grows by one character.
    EXPECT_EQ(formatIsoTime(253402300799), "9999-12-31T23:59:59Z");
    EXPECT_EQ(formatIsoTime(253402300800), "10000-01-01T00:00:00Z");
}

TEST_F(XmlTime, ParsesZonesFractionsAndSeparators)
{
    struct Case {
        const char* text;
        bool anySeparator;
        int64_t time;
        float fraction;
    };
    // A zone's offset is taken off the written time, so "-05:30" adds 19800 seconds. In the last
    // row the fraction rounds to 1 as a float and is carried into the seconds.
    const Case cases[] = {
        {"2010-06-01T12:30:45Z", false, 1275395445, 0},
        {"2010-06-01T12:30:45.25Z", false, 1275395445, 0.25f},
        {"2010-06-01T12:30:45+02:00", false, 1275395445 - 7200, 0},
        {"2010-06-01T12:30:45-05:30", false, 1275395445 + 19800, 0},
        {"2010-06-01T12:30:45+0200", false, 1275395445 - 7200, 0},
        {"2010-06-01T12:30:45.5+01", false, 1275395445 - 3600, 0.5f},
        {"2010-06-01T12:30:45", false, 1275395445, 0},
        {"  2010-06-01T12:30:45Z", false, 1275395445, 0},
        {"2010-06-01 12:30:45", false, -1, 0},
        {"2010-06-01 12:30:45", true, 1275395445, 0},
        {"2010-06-01 12:30:45.75Z", true, 1275395445, 0.75f},
        {"2010-06-01T12:30Z", false, -1, 0},
        {"2010-13-01T12:30:45Z", false, -1, 0},
        {"1969-12-31T23:59:59Z", false, -1, 0},
        {"-2147483647-01-01T00:00:00Z", false, -1, 0},
        {"", false, -1, 0},
        {"2010-06-01T12:30:45.9999999999Z", false, 1275395446, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that the fraction is set to 0 even when the text is refused.
        float fraction = -1;
        EXPECT_EQ(parseIsoTime(c.text, fraction, c.anySeparator), c.time) << c.text;
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.text;
    }
}

TEST_F(XmlTime, WrittenTimesReadBack)
{
    for (int64_t t : {int64_t{0}, int64_t{951868799}, int64_t{1275395445}, int64_t{4107542400}}) {
        // These fractions are exact in binary and fit three decimals, so nothing is lost on the
        // way; 0.0001 would come back as 0.
        for (float f : {0.0f, 0.125f, 0.5f}) {
            float fraction = 0;
            EXPECT_EQ(parseIsoTime(formatPointTime(t, f), fraction), t);
            EXPECT_FLOAT_EQ(fraction, f);
        }
    }
}

} // namespace
