// Unit text in the three unit systems, read back, and under a comma locale.
#include "app/text/unit_text.h"

#include <QLocale>
#include <gtest/gtest.h>

#include "app/shell/settings_vars.h"

namespace {

using namespace mapwright;

// The values these tests store in Units. Being unscoped, the names convert to int16_t without a
// cast in the tables and loops below.
enum : int16_t { statute = 0, metric = 1, nautical = 2 };

// Units and the default locale are process-wide, and the tests change both. The fixture puts them
// back around each test, so the outcome does not depend on the order in which tests run.
class UnitText : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedUnits_ = Units;
        // Expected strings with a decimal point hold only under the C locale, so the machine's own
        // locale must not reach the formatters.
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override
    {
        Units = savedUnits_;
        // Runs after a failed expectation too, so the German locale set in one test cannot leak
        // into the next.
        QLocale::setDefault(QLocale::c());
    }
    int16_t savedUnits_ = 0;
};

struct FormatRow {
    const char* name;
    int16_t units;
    std::string (*format)(double);
    double value;
    const char* expected;
};

// FormatSpeed takes a second argument and so does not fit FormatRow::format; these two wrappers
// fix it to speed or pace. The value is in metres per hour: 12000 gives 12.0 kph, or 60 / 12 =
// 5:00 min/km.
std::string speed(double v) { return FormatSpeed(v, false); }
std::string pace(double v) { return FormatSpeed(v, true); }

TEST_F(UnitText, FormatsEachQuantityInEachUnitSystem)
{
    // Many rows sit on a limit. 200 m still reads as an elevation, while 200.001 m switches to the
    // long unit. Heart rate is tested before rounding: 254.6 prints as 255 BPM, yet 255 itself
    // means no data. A duration of -90000 s prints as 25:00:00, because only positive values split
    // off days.
    const FormatRow rows[] = {
        {"200 m is an elevation", statute, FormatDistance, 200, "656 ft"},
        {"200 m is an elevation", metric, FormatDistance, 200, "200 m "},
        {"200 m is an elevation", nautical, FormatDistance, 200, "656 ft"},
        {"just above 200 m", statute, FormatDistance, 200.001, "0.12 mi"},
        {"just above 200 m", metric, FormatDistance, 200.001, "0.200 km"},
        {"just above 200 m", nautical, FormatDistance, 200.001, "0.11 nm"},
        {"a ride", statute, FormatDistance, 12345.6, "7.67 mi"},
        {"a ride", metric, FormatDistance, 12345.6, "12.346 km"},
        {"a ride", nautical, FormatDistance, 12345.6, "6.67 nm"},
        {"fine", metric, FormatDistanceFine, 12345.6, "12.34560 km"},
        {"no distance", statute, FormatDistance, -1, "No Data"},
        {"zero distance", metric, FormatDistance, 0, "0 m "},
        {"no elevation", metric, FormatElevation, -1, "No Data"},
        {"elevation", statute, FormatElevation, 1000, "3281 ft"},
        {"area in m2", metric, FormatArea, 2000, "2000.000 m^2"},
        {"area in ft2", statute, FormatArea, 1500, "16146.000 ft^2"},
        {"area in km2", metric, FormatArea, 2500000, "2.500 km^2"},
        {"nautical area stays statute", nautical, FormatArea, 2500000, "0.965 miles^2, 617.500 acres"},
        {"speed", metric, speed, 12000, "12.0 kph"},
        {"speed", statute, speed, 12000, "7.5 mph"},
        {"speed", nautical, speed, 12000, "6.5 nts"},
        {"a crawl is no speed", metric, speed, 99, "0.0 kph"},
        {"pace", metric, pace, 12000, "5:00 min/km"},
        {"pace", statute, pace, 12000, "8:02 min/mi"},
        {"nautical pace stays statute", nautical, pace, 12000, "8:02 min/mi"},
        {"no pace", metric, pace, 99, "0 min/km"},
        {"under a minute", metric, FormatDuration, 59, "0:59"},
        {"a fraction is dropped", metric, FormatDuration, 59.99, "0:59"},
        {"an hour", metric, FormatDuration, 3600, "1:00:00"},
        {"a day", metric, FormatDuration, 86400, "1 day 0:00:00"},
        {"days", metric, FormatDuration, 172800 + 3 * 3600 + 4 * 60 + 5, "2 days 3:04:05"},
        {"negative: magnitude, no days", metric, FormatDuration, -90000, "25:00:00"},
        {"grade", metric, FormatPercent, -1, "-100.0 % "},
        {"no grade", metric, FormatPercent, -1.0001, "No Data"},
        {"heart rate", metric, FormatHeartRate, 254.6, "255 BPM"},
        {"no heart rate", metric, FormatHeartRate, 255, "No Data"},
        {"no cadence", metric, FormatCadence, 255, "No Data"},
        {"power", metric, FormatPower, 250.4, "250 W"},
        {"no power", metric, FormatPower, -0.5, "No Data"},
        {"cold", statute, FormatTemperature, -200, "-328.0 F"},
        {"cold", metric, FormatTemperature, -200, "-200.0 C"},
        {"no temperature", metric, FormatTemperature, -200.5, "No Data"},
        {"index", metric, FormatAbsNumber, -12.3456, "12.346"},
        {"no index", metric, FormatAbsNumber, -1, "No Data"},
    };
    for (const FormatRow& row : rows) {
        // The formatters take no unit argument; they read Units, so it must be set before the
        // call.
        Units = row.units;
        EXPECT_EQ(row.format(row.value), row.expected) << row.name << " (units " << row.units << ")";
    }
}

TEST_F(UnitText, ReadsBackWhatItWrote)
{
    for (int16_t units : {statute, metric, nautical}) {
        Units = units;
        // Zero and 150 stay in the short unit, 200.001 falls just past the switch, and the rest
        // use the long one. The coarsest rounding is 0.005 nm, about 9.3 m, hence the tolerance of
        // 10.
        for (double metres : {0.0, 150.0, 200.001, 12345.6, 250000.0}) {
            // Within the rounding of the mask: 0.005 mi or nm, 0.0005 km, half a foot.
            EXPECT_NEAR(ParseDistanceText(FormatDistance(metres)), metres, 10) << units << " " << metres;
            EXPECT_NEAR(ParseElevationText(FormatElevation(metres)), metres, 0.5) << units << " " << metres;
        }
        // One decimal of a knot rounds by up to 0.05, about 93 metres per hour, which the
        // tolerance of 100 covers. In mph, 12000 prints as 7.5 and reads back as about 12070.
        EXPECT_NEAR(ParseDistanceValue(FormatSpeed(12000, false)), 12000, 100) << units;
        // -1 is also the value that FormatElevation prints as "No Data", so a missing elevation
        // survives the round trip.
        EXPECT_EQ(ParseElevationText("No Data"), -1);
        EXPECT_EQ(ParseElevationText(""), -1);
        EXPECT_EQ(ParseElevationText(" ft"), 0);
    }
    // The loop above ends with nautical, and the bare number below is read in the current unit
    // system.
    Units = metric;
    EXPECT_EQ(ParseDistanceValue("25"), 25000) << "a bare number is kilometres per hour";
    EXPECT_EQ(ParseDistanceValue("9 kph"), 0) << "five characters or fewer that are no number";
    EXPECT_THROW(ParseDistanceText("abc km"), UnitTextError);
    EXPECT_THROW(ParseElevationText("m"), UnitTextError);
}

TEST_F(UnitText, WritesAndReadsTheUsersDecimalComma)
{
    // Must come before the first format or parse call, since SetUp has just selected the C locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        int16_t units;
        double metres;
        const char* distance;
        const char* speed;
    } rows[] = {
        {statute, 12345.6, "7,67 mi", "7,5 mph"},
        {metric, 12345.6, "12,346 km", "12,0 kph"},
        {nautical, 12345.6, "6,67 nm", "6,5 nts"},
    };
    for (const auto& row : rows) {
        Units = row.units;
        EXPECT_EQ(FormatDistance(row.metres), row.distance);
        EXPECT_EQ(FormatSpeed(12000, false), row.speed);
        // Parses the literal text rather than the formatter's output, so a fault shared by both
        // directions cannot cancel out.
        EXPECT_NEAR(ParseDistanceText(row.distance), row.metres, 10);
        EXPECT_NEAR(ParseDistanceValue(row.speed), 12000, 100);
    }
    Units = metric;
    EXPECT_EQ(FormatPercent(0.125), "12,5 % ");
    // 21.25 is exact in binary, so this pins a true half rounding up to 21,3 rather than to the
    // even digit, 21,2.
    EXPECT_EQ(FormatTemperature(21.25), "21,3 C");
}

} // namespace
