/*
 * Checks the texts shown for distances, speeds, temperatures, percentages, coordinates, times and
 * durations. The printing functions take only the value and read the unit system and coordinate
 * type from the global display settings, so each case sets those first and the fixture puts them
 * back afterwards. Most tests run a table of inputs and exact expected texts, chosen around unit
 * changes, rounding carries and changes of summer time.
 */
#include "terrakit/model/unit_texts.h"

#include <gtest/gtest.h>

#include "terrakit/core/display_settings.h"

#include "tests/support/locale_zone.h"

using namespace terrakit;

namespace {

class UnitTexts : public testing_support::CommaLocaleAndZone {
protected:
    // The settings are global, so they go back to statute units and UTM here; otherwise later
    // tests would depend on the order they run in.
    void TearDown() override
    {
        displaySettings.unitSystem = UnitsStatute;
        displaySettings.coordType = CoordUTM;
        CommaLocaleAndZone::TearDown();
    }
    void units(int16_t u) { displaySettings.unitSystem = u; }
};

// The degree sign as its two UTF-8 bytes. It is a string of its own because digits written
// directly after the escape, as in 12°30, would be read as part of the hex number.
const std::string kDeg = "\xC2\xB0";

TEST_F(UnitTexts, DistancesSpeedsTemperaturesPercentages)
{
    struct Case {
        int16_t units;
        std::string (*print)(double);
        double value;
        std::string text;
    };
    // Statute distances change from feet to miles between 402 and 403 m, as a quarter mile is
    // about 402.3 m. Speeds come in metres per hour, so 36000 gives 36.0 kph. An unknown unit
    // system such as 7 prints as metric, and a temperature of -500 counts as none.
    const Case cases[] = {
        {UnitsStatute, printDistance, 402, "1318.6 ft"},
        {UnitsStatute, printDistance, 403, "0.25 mi"},
        {UnitsStatute, printDistanceFine, 10000, "6.2137 mi"},
        {UnitsStatute, printDistanceFine, 100, "328.0 ft"},
        {UnitsMetric, printDistance, 1500, "1.50 km"},
        {UnitsNautical, printDistance, 1500, "0.81 nm"},
        {UnitsMetric, printDistanceFine, 1500, "1.5000 km"},
        {UnitsNautical, printDistanceFine, 1500, "0.8099 nm"},
        {7, printDistance, 1500, "1.50 km"},
        {UnitsMetric, printSpeed, 36000, "36.0 kph"},
        {UnitsStatute, printSpeed, 36000, "22.4 mph"},
        {UnitsNautical, printSpeed, 36000, "19.4 nts"},
        {UnitsMetric, printTemperature, 20, "20.0" + kDeg + " C"},
        {UnitsStatute, printTemperature, 20, "68.0" + kDeg + " F"},
        {UnitsStatute, printTemperature, -500, "No temp"},
        {UnitsMetric, printPercent, 0.5, "50.0 %"},
    };
    for (const Case& c : cases) {
        units(c.units);
        EXPECT_EQ(c.print(c.value), c.text) << c.value << " in units " << c.units;
    }
}

TEST_F(UnitTexts, CoordinatesRoundBeforeSplitting)
{
    struct Case {
        int16_t type;
        double value;
        std::string text;
    };
    // Rounding comes first so that no part can show 60: 12.9999999 has 59.99964 seconds left after
    // 59 minutes, which carries to 13 degrees 0'0". The sign is dropped, UTM prints plain degrees,
    // and an unknown type gives an empty text.
    const Case cases[] = {
        {CoordUTM, 12.5, "12.500" + kDeg},
        {CoordDegrees, -12.5, "12.500" + kDeg},
        {CoordDegMin, 12.5, "12" + kDeg + "30.00'"},
        {CoordDegMinSec, 12.5, "12" + kDeg + "30'0\""},
        {CoordDegMinSec, -12.5, "12" + kDeg + "30'0\""},
        {CoordRawDegrees, 12.5, "12.5000"},
        {CoordDegMinSec, 12.9999999, "13" + kDeg + "0'0\""},
        {CoordDegMinSec, 47.99999, "48" + kDeg + "0'0\""},
        {CoordDegMinSec, 8.541666, "8" + kDeg + "32'30\""},
        {CoordDegMin, 12.99999999, "13" + kDeg + "0.00'"},
        {CoordDegMin, 12.0999999, "12" + kDeg + "6.00'"},
        {9, 12.5, ""},
    };
    for (const Case& c : cases) {
        displaySettings.coordType = c.type;
        EXPECT_EQ(printCoordinate(c.value), c.text) << c.value << " as type " << c.type;
    }
}

TEST_F(UnitTexts, TimesAndDurations)
{
    EXPECT_EQ(timeToText(-1), "");
    EXPECT_EQ(timeToText(1275395445), "Tue Jun  1 14:30:45 2010") << "local summer time, English names";
    EXPECT_EQ(timeToText(1262304000), "Fri Jan  1 01:00:00 2010");
    EXPECT_EQ(pointTimeToText(1275395445, 0), timeToText(1275395445));
    EXPECT_EQ(pointTimeToText(1275395445, 0.123f), "Tue Jun  1 14:30:45.123 2010");
    // At three decimals 0.9999 becomes 1.000, which must raise the second from 45 to 46. A
    // fraction of exactly 1.0, checked next, is ignored and not carried.
    EXPECT_EQ(pointTimeToText(1275395445, 0.9999f), "Tue Jun  1 14:30:46.000 2010") << "carried";
    EXPECT_EQ(pointTimeToText(1275395445, 1.0f), timeToText(1275395445));

    // Python's time.ctime in the test's zone, across both changes of summer time of 2024:
    //   TZ="CET-1CEST,M3.5.0,M10.5.0/3" python3 -c 'import time; print(time.ctime(t))'
    const struct {
        // The March pair is one second apart but jumps from 01:59:59 to 03:00:00; the October pair
        // falls back from 02:59:59 to 02:00:00. The last time lies beyond the signed 32-bit range.
        int64_t time;
        const char* text;
    } asCtime[] = {{0, "Thu Jan  1 01:00:00 1970"}, {951782400, "Tue Feb 29 01:00:00 2000"},
        {1711846799, "Sun Mar 31 01:59:59 2024"}, {1711846800, "Sun Mar 31 03:00:00 2024"},
        {1729990799, "Sun Oct 27 02:59:59 2024"}, {1729990800, "Sun Oct 27 02:00:00 2024"},
        {2147483647, "Tue Jan 19 04:14:07 2038"}, {4102444799, "Fri Jan  1 00:59:59 2100"}};
    for (const auto& c : asCtime)
        EXPECT_EQ(timeToText(c.time), c.text) << c.time;
    EXPECT_EQ(pointTimeToText(4102444799, 0.5f), "Fri Jan  1 00:59:59.500 2100");

    struct Case {
        int64_t seconds;
        const char* text;
    };
    // Zero and negative durations print as no data. Days are split off first: 200000 s is 2 days
    // (172800 s) and 27200 s, which is 7:33:20. The last case needs more than 32 bits.
    const Case cases[] = {
        {0, "No Time Data"},
        {-5, "No Time Data"},
        {59, "0:00:59"},
        {3600, "1:00:00"},
        {86399, "23:59:59"},
        {86400, "1 day 0:00:00"},
        {200000, "2 days 7:33:20"},
        {int64_t{3000000000}, "34722 days 5:20:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printDuration(c.seconds), c.text) << c.seconds;
}

} // namespace
