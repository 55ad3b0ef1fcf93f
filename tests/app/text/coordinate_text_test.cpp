// Coordinate text: the four display styles, the reader and the validators, also under a comma
// locale.
#include "app/text/coordinate_text.h"

#include <QLocale>
#include <gtest/gtest.h>

#include "app/shell/settings_vars.h"

namespace {

using namespace mapwright;

const std::string deg = "\u00B0";

class CoordinateText : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = CoordinateType;
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override
    {
        CoordinateType = saved_;
        QLocale::setDefault(QLocale::c());
    }
    int16_t saved_ = 1;
};

TEST_F(CoordinateText, FormatsInEachStyle)
{
    const struct {
        int16_t style;
        double value;
        bool latitude;
        std::string expected;
    } rows[] = {
        {1, 5.5, true, "05.50000" + deg + " N"},
        {1, -111.25, false, "111.25000" + deg + " W"},
        {1, 0, true, "00.00000" + deg + " S"},
        {2, 45.5, true, "45" + deg + " 30.000' N"},
        {3, 45.51, true, "45" + deg + " 30' 36.00\" N"},
        {4, -111.25, false, "-111.25000"},
        {0, 45.5, true, ""},
    };
    for (const auto& row : rows) {
        CoordinateType = row.style;
        EXPECT_EQ(FormatCoordinate(row.value, row.latitude), row.expected) << "style " << row.style;
    }
}

TEST_F(CoordinateText, ReadsTypedCoordinates)
{
    const struct {
        std::string text;
        double expected;
    } rows[] = {
        {"45 30 36 N", 45.51},
        {"111 30 36 W", -111.51},
        {"-45 30", -45.5},
        {"-0 30", 0.5},
        {"45.5S", -45.5},
        {"8.5W", -8.5},
        {"8.5w", -8.5},
        {"8.5E", 8.5},
        {"45 30S", -45.5},
        {"45 30 36S", -45.51},
        {"45" + deg + "30'S", -45.5},
        {"N 45 30", 45.5 / 60},
        {"-12 S", 12},
        {"45" + deg + "30' N", 45.5},
        {"1 2 3 4", 0},
        {"1 2 3 4 5", 0},
        {"  12.25  ", 12.25},
    };
    for (const auto& row : rows)
        EXPECT_NEAR(ParseCoordinate(row.text), row.expected, 1e-9) << row.text;
    EXPECT_THROW(ParseCoordinate("   "), CoordinateTextError);
}

TEST_F(CoordinateText, ValidatesAndSplits)
{
    const struct {
        std::string text;
        bool valid;
    } rows[] = {
        {"400" + deg, true},
        {"400", false},
        {"45 30 N", true},
        {"1 2 3 4", false},
        {"1 2 3 4 5", false},
        {"", false},
        {"   ", false},
        {"x", false},
        {"45 30 36 N", true},
        {"47.5S", true},
        {"45 30S", true},
        {"45S 30", false},
        {"45 30S 36", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsCoordinateValid(row.text), row.valid) << "'" << row.text << "'";

    std::string lon = "old", lat = "old";
    EXPECT_TRUE(SplitCoordinatePair("45 30 N 111 15 W", lon, lat));
    EXPECT_EQ(lat, " 45 30 N");
    EXPECT_EQ(lon, " 111 15 W");
    EXPECT_FALSE(SplitCoordinatePair("45 30 N 111 W", lon, lat));
    EXPECT_EQ(lon, "");
    EXPECT_FALSE(SplitCoordinatePair("   ", lon, lat));
    // A hemisphere letter against its number splits as one written apart.
    EXPECT_TRUE(SplitCoordinatePair("47.5S 8.5 W", lon, lat));
    EXPECT_EQ(lat, " 47.5 S");
    EXPECT_EQ(lon, " 8.5 W");
}

TEST_F(CoordinateText, RefusesPositionsOffTheGlobeNamingTheBox)
{
    const struct {
        const char* what;
        std::string refusal;
        std::string expected;
    } rows[] = {
        {"latitude 90", LatitudeRangeRefusal("Latitude", 90), ""},
        {"latitude -90", LatitudeRangeRefusal("Latitude", -90), ""},
        {"latitude 95", LatitudeRangeRefusal("Latitude", 95), "Latitude must be a number -90 to 90."},
        {"latitude -90.000001", LatitudeRangeRefusal("Latitude", -90.000001), "Latitude must be a number -90 to 90."},
        {"longitude -180", LongitudeRangeRefusal("Longitude", -180), ""},
        {"longitude 180.5", LongitudeRangeRefusal("Longitude", 180.5), "Longitude must be a number -180 to 180."},
        {"zone 1", UtmZoneRangeRefusal("Zone", 1), ""},
        {"zone 60", UtmZoneRangeRefusal("Zone", 60), ""},
        {"zone 0", UtmZoneRangeRefusal("Zone", 0), "Zone must be a whole number 1 to 60."},
        {"zone 61", UtmZoneRangeRefusal("UTM Zone", 61), "UTM Zone must be a whole number 1 to 60."},
        {"zone -32", UtmZoneRangeRefusal("Zone", -32), "Zone must be a whole number 1 to 60."},
        {"zone 12.5", UtmZoneRangeRefusal("Zone", 12.5), "Zone must be a whole number 1 to 60."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.refusal, row.expected) << row.what;
}

TEST_F(CoordinateText, UsesTheUsersDecimalComma)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CoordinateType = 1;
    EXPECT_EQ(FormatCoordinate(5.5, true), "05,50000" + deg + " N");
    CoordinateType = 2;
    EXPECT_EQ(FormatCoordinate(45.5, false), "45" + deg + " 30,000' E");
    CoordinateType = 4;
    EXPECT_EQ(FormatCoordinate(-111.25, false), "-111,25000");
    EXPECT_NEAR(ParseCoordinate("45,5 S"), -45.5, 1e-9);
    EXPECT_TRUE(IsCoordinateValid("45,5 S"));
    EXPECT_NEAR(ParseCoordinate("45,5S"), -45.5, 1e-9);
}

} // namespace
