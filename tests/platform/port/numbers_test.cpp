#include "platform/port/numbers.h"

#include <clocale>
#include <gtest/gtest.h>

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

TEST(Numbers, LongOutputIsNotCut)
{
    std::string wide = port::cformat("%0300d", 7);
    EXPECT_EQ(wide.size(), 300u);
    EXPECT_EQ(wide.back(), '7');
}

} // namespace
