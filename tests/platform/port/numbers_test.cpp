#include "platform/port/numbers.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Switches the process to a comma-decimal locale for one test, as Qt does for German users.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "de_DE.UTF-8 is not installed";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5") << "the locale should really write a decimal comma";
    }
    void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

private:
    std::string previous_;
};

TEST_F(CommaLocale, FormattingWritesAPoint)
{
    struct Row {
        std::string got, expected;
    };
    const Row rows[] = {
        {port::cformat("%.6f", 51.123456), "51.123456"},
        {port::cformat("%.3f Log", 5.8), "5.800 Log"},
        {port::cformat("%g", -0.25), "-0.25"},
        {port::formatFixed(1234.5, 2), "1234.50"},
        {port::formatShortest(0.1), "0.1"},
        {port::formatShortest(-32767), "-32767"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.got, row.expected);
}

TEST_F(CommaLocale, ParsingReadsAPoint)
{
    EXPECT_DOUBLE_EQ(port::catof("  12.75abc"), 12.75);
    EXPECT_DOUBLE_EQ(port::cstrtod("-0.5", nullptr), -0.5);
    EXPECT_EQ(port::parseDouble("3.25"), 3.25);
    EXPECT_EQ(port::parseDouble("3,25"), std::nullopt);
}

TEST(Numbers, StrictParsersRejectTrailingText)
{
    struct Row {
        const char* text;
        std::optional<double> real;
        std::optional<long long> integer;
    };
    const Row rows[] = {
        {"42", 42.0, 42}, {" +7 ", 7.0, 7}, {"-1e3", -1000.0, std::nullopt}, {"12abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"0x10", 16.0, std::nullopt}, // strtod reads hex floats; integers stay decimal
    };
    for (const Row& row : rows) {
        EXPECT_EQ(port::parseDouble(row.text), row.real) << row.text;
        EXPECT_EQ(port::parseInteger(row.text), row.integer) << row.text;
    }
}

TEST_F(CommaLocale, ShortestFixedWritesAPoint) { EXPECT_EQ(port::formatShortestFixed(1411.8f), "1411.8"); }

TEST(Numbers, ShortestFixedKeepsTheTextAFloatWasReadFrom)
{
    struct Row {
        double value;
        const char* expected;
    };
    const Row rows[] = {
        {1411.8f, "1411.8"},
        {-0.1f, "-0.1"},
        {400.0, "400"},
        {0.0, "0"},
        {8848.86f, "8848.86"},
        {1e-7f, "0.0000001"}, // no exponent: readers of plain decimals take it
        {412.3, "412.3"},     // a double no float holds keeps all it needs
        {1411.812345678, "1411.812345678"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(port::formatShortestFixed(row.value), row.expected) << row.expected;
}

// Read back as the readers read elevations (a double, then kept as a float), every float of a
// sample across the range of heights comes back the same, and every double back to itself.
TEST(Numbers, ShortestFixedReadsBackToTheSameValue)
{
    for (uint32_t bits = 0x3c000000u; bits < 0x47000000u; bits += 997) { // 2^-7 to 32768
        float height = 0;
        std::memcpy(&height, &bits, sizeof height);
        for (const float value : {height, -height}) {
            const std::string text = port::formatShortestFixed(value);
            ASSERT_EQ(static_cast<float>(port::catof(text)), value) << text;
        }
    }
    for (const double value : {412.34567891234567, -0.1, 1e-300, 5e-324, 1.7976931348623157e308, 2.0 / 3})
        EXPECT_EQ(port::catof(port::formatShortestFixed(value)), value) << value;
}

TEST(Numbers, ShortestFixedOfWhatIsNoNumber)
{
    EXPECT_EQ(port::formatShortestFixed(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(port::formatShortestFixed(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(port::formatShortestFixed(std::nan("")), "nan");
}

TEST(Numbers, LongOutputIsNotCut)
{
    std::string wide = port::cformat("%0300d", 7);
    EXPECT_EQ(wide.size(), 300u);
    EXPECT_EQ(wide.back(), '7');
}

} // namespace
