// Coordinate text: the four display styles, the reader and the validators, also under a comma
// locale.
#include "app/text/coordinate_text.h"

#include <QLocale>
#include <gtest/gtest.h>

#include "app/shell/settings_vars.h"

namespace {

using namespace mapwright;

// Written as an escape so that the expected texts do not depend on the encoding the source is read
// in.
const std::string deg = "\u00B0";

// The display style and Qt's default locale belong to the whole process, so each test starts from
// a known locale and hands both back. A test may therefore set either one without undoing it.
class CoordinateText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the test body runs, since the tests below overwrite the style directly.
        saved_ = CoordinateType;
        // Most expected texts have a decimal point, so the locale of the machine running the tests
        // must not decide the mark.
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override
    {
        // Tear-down also runs after a failed expectation, so a failing style does not spill into
        // the next test.
        CoordinateType = saved_;
        QLocale::setDefault(QLocale::c());
    }
    int16_t saved_ = 1;
};

TEST_F(CoordinateText, FormatsInEachStyle)
{
    // Style 3 splits 45.51 twice: 0.51 of a degree is 30.6 minutes, and 0.6 of a minute is 36.00
    // seconds. Style 4 keeps the sign in place of a hemisphere letter, a zero latitude is written
    // with S, and the unknown style 0 gives an empty text.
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
    // Minutes and seconds count away from zero, so "-45 30" is -45.5, and a closing S or W negates
    // what was read, so "-12 S" is 12. In "N 45 30" the numbers count as minutes and seconds:
    // 45/60 + 30/3600 equals 45.5/60. Four or more numbers give 0 instead of an exception.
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
    // The tolerance is needed because sums such as 45 + 30/60 + 36/3600 need not equal the literal
    // 45.51 bit for bit.
    for (const auto& row : rows)
        EXPECT_NEAR(ParseCoordinate(row.text), row.expected, 1e-9) << row.text;
    // Text of blanks alone is told apart from a zero coordinate by throwing.
    EXPECT_THROW(ParseCoordinate("   "), CoordinateTextError);
}

TEST_F(CoordinateText, ValidatesAndSplits)
{
    // A hemisphere letter is accepted after the last number, attached or not, but not between
    // numbers: "45 30S" passes while "45S 30" fails. Four numbers fail here too, where the reader
    // gives 0.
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

    // Both start with a text no split yields, so a result left unwritten would show. The longitude
    // is the first output although the latitude comes first in the text.
    std::string lon = "old", lat = "old";
    EXPECT_TRUE(SplitCoordinatePair("45 30 N 111 15 W", lon, lat));
    // Each field is returned with a space before it, hence the leading blank.
    EXPECT_EQ(lat, " 45 30 N");
    EXPECT_EQ(lon, " 111 15 W");
    // The halves differ in their fields, degrees and minutes against degrees alone, and the pair
    // is refused.
    EXPECT_FALSE(SplitCoordinatePair("45 30 N 111 W", lon, lat));
    // A refusal clears the longitude of the earlier split, so a caller cannot go on with the old
    // one.
    EXPECT_EQ(lon, "");
    EXPECT_FALSE(SplitCoordinatePair("   ", lon, lat));
    // A hemisphere letter against its number splits as one written apart.
    EXPECT_TRUE(SplitCoordinatePair("47.5S 8.5 W", lon, lat));
    EXPECT_EQ(lat, " 47.5 S");
    EXPECT_EQ(lon, " 8.5 W");
}

TEST_F(CoordinateText, RefusesPositionsOffTheGlobeNamingTheBox)
{
    // Each value travels with the name of its box, because the refusal text begins with that name.
    // An empty refusal means the position is accepted.
    auto latLon = [](double lat, double lon) { return LatLonRangeRefusal({"Latitude", lat}, {"Longitude", lon}); };
    auto utm = [](double easting, double northing, double zone) {
        return UtmRangeRefusal({"Easting", easting}, {"Northing", northing}, {"Zone", zone});
    };
    const std::string latitude = "Latitude must be a number -90 to 90.",
                      longitude = "Longitude must be a number -180 to 180.",
                      easting = "Easting must be a number 0 to 1000000.",
                      northing = "Northing must be a number -9500000 to 9500000.",
                      zone = "Zone must be a whole number 1 to 60.";
    // The refusals are worked out while the table is built; the loop only compares them. Both ends
    // of each range are allowed, and with latitude and longitude both off only the latitude is
    // named. The 1e300 rows hold numbers far beyond any integer type, so the range has to be
    // checked on the double itself. Zone 12.5 lies within 1 to 60 but is not whole.
    const struct {
        const char* what;
        std::string refusal;
        std::string expected;
    } rows[] = {
        {"the poles and the date line", latLon(90, -180), ""},
        {"the other pole", latLon(-90, 180), ""},
        {"latitude 95", latLon(95, 8.5), latitude},
        {"latitude a hair past the pole", latLon(-90.000001, 8.5), latitude},
        {"longitude 180.5", latLon(47.5, 180.5), longitude},
        {"both off: the latitude is named", latLon(95, 200), latitude},
        {"UTM at its ends", utm(0, -9500000, 1), ""},
        {"UTM at its other ends", utm(1000000, 9500000, 60), ""},
        {"easting below 0", utm(-1, 0, 13), easting},
        {"easting 1e300", utm(1e300, 0, 13), easting},
        {"northing past the pole", utm(500000, 9999999, 13), northing},
        {"northing -1e300", utm(500000, -1e300, 13), northing},
        {"zone 0", utm(500000, 0, 0), zone},
        {"zone 61", utm(500000, 0, 61), zone},
        {"zone -32", utm(500000, 0, -32), zone},
        {"zone 12.5", utm(500000, 0, 12.5), zone},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.refusal, row.expected) << row.what;
}

TEST_F(CoordinateText, UsesTheUsersDecimalComma)
{
    // The fixture's tear-down puts the C locale back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CoordinateType = 1;
    EXPECT_EQ(FormatCoordinate(5.5, true), "05,50000" + deg + " N");
    CoordinateType = 2;
    // The comma is the decimal mark here, not a thousands separator: half a degree is thirty
    // minutes.
    EXPECT_EQ(FormatCoordinate(45.5, false), "45" + deg + " 30,000' E");
    CoordinateType = 4;
    EXPECT_EQ(FormatCoordinate(-111.25, false), "-111,25000");
    // What the formatter writes under this locale must be readable again, so the reader and the
    // validator take the comma as well.
    EXPECT_NEAR(ParseCoordinate("45,5 S"), -45.5, 1e-9);
    EXPECT_TRUE(IsCoordinateValid("45,5 S"));
    EXPECT_NEAR(ParseCoordinate("45,5S"), -45.5, 1e-9);
}

} // namespace
