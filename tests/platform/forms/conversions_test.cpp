// The runtime's helpers as tables: IsNumeric (strict), CInt/CLng (half to even, overflow), Int,
// Val, InStr, and Format's number masks and date patterns, in the C locale and in a locale with
// a decimal comma.
#include <QLocale>
#include <cmath>

#include "tests/platform/forms/forms_fixture.h"

namespace forms_test {
namespace {

using namespace forms;

// Checks the runtime's conversion and formatting helpers, largely by looping over tables of inputs
// and expected results and naming the input when a row fails. Several helpers follow Qt's default
// locale, which is shared by the whole process. The fixture therefore sets the C locale before
// each test and restores the earlier default afterwards. Tests of the decimal comma switch to
// German in their own body and rely on TearDown to undo it.
class Conversions : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        // A default-constructed QLocale is a copy of the current default, so it has to be taken
        // before the default is replaced.
        saved_ = QLocale();
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

TEST_F(Conversions, IsNumericIsStrict)
{
    struct Row {
        const char* text;
        bool numeric;
    };
    // Outer spaces, a sign, a missing digit on one side of the point and a complete exponent are
    // accepted. Group separators, currency signs and hexadecimal are not, nor is "1e999", which is
    // well formed but too large for a double.
    const Row rows[] = {
        {"12", true},
        {"-12", true},
        {"+3.5", true},
        {"  7  ", true},
        {".5", true},
        {"5.", true},
        {"1e3", true},
        {"1.5E-2", true},
        {"", false},
        {" ", false},
        {"-", false},
        {".", false},
        {"1.2.3", false},
        {"12a", false},
        {"a12", false},
        {"1,000", false},
        {"$5", false},
        {"&H10", false},
        {"1e", false},
        {"1 2", false},
        {"nan", false},
        {"inf", false},
        {"0x10", false},
        {"1e999", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsNumeric(r.text), r.numeric) << '"' << r.text << '"';
}

TEST_F(Conversions, IsNumericFollowsTheUsersDecimalSeparator)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(IsNumeric("1,5"));
    EXPECT_FALSE(IsNumeric("1.5")) << "a group separator is not a decimal point";
    EXPECT_EQ(*ParseUserNumber("-2,25"), -2.25);
    // The text is read with the decimal comma and then rounded like any number: 2.5 is a tie and
    // goes to the even 2.
    EXPECT_EQ(CInt("2,5"), 2);
}

TEST_F(Conversions, CIntAndCLngRoundHalfToEven)
{
    struct Row {
        double value;
        int expected;
    };
    // A tie goes to the even neighbour, so 1.5 and 2.5 both give 2. Rounding comes before the
    // range check, which is why 32767.4 still fits.
    const Row rows[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.49, 2}, {2.51, 3},
        {32767, 32767}, {-32768, -32768}, {32767.4, 32767}};
    for (const Row& r : rows) {
        EXPECT_EQ(CInt(r.value), r.expected) << r.value;
        EXPECT_EQ(CLng(r.value), r.expected) << r.value;
    }
    EXPECT_EQ(CLng(2147483647.0), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negative cannot be a
    // plain int literal.
    EXPECT_EQ(CLng(-2147483648.0), -2147483647 - 1);
    EXPECT_EQ(CLng("  42 "), 42);
}

TEST_F(Conversions, OverflowAndTypeMismatchRaiseTheRuntimesErrors)
{
    // Returns the number of the error raised, or 0 when nothing was, so a missing error fails the
    // comparison with 6 or 13.
    auto numberOf = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const RuntimeError& e) {
            return e.Number();
        }
        return 0;
    };
    EXPECT_EQ(numberOf([] { CInt(32767.5); }), 6) << "rounds to 32768";
    // This rounds to -32769, one below the range; -32768.5 would be a tie going to the even
    // -32768, and would fit.
    EXPECT_EQ(numberOf([] { CInt(-32768.6); }), 6);
    EXPECT_EQ(numberOf([] { CLng(2147483647.5); }), 6);
    EXPECT_EQ(numberOf([] { CLng(std::nan("")); }), 6);
    EXPECT_EQ(numberOf([] { CInt("abc"); }), 13);
    EXPECT_EQ(numberOf([] { CLng(""); }), 13);
    EXPECT_EQ(numberOf([] { CInt(40000.0); }), 6);
}

TEST_F(Conversions, IntIsFloor)
{
    EXPECT_EQ(Int(2.7), 2.0);
    // Rounds down, not towards zero, so a negative fraction moves away from zero.
    EXPECT_EQ(Int(-2.5), -3.0);
    EXPECT_EQ(Int(-2.0), -2.0);
    EXPECT_EQ(Int(0.0), 0.0);
}

TEST_F(Conversions, ValReadsTheLeadingNumber)
{
    struct Row {
        const char* text;
        double value;
    };
    // Spaces are skipped even between digits, and reading stops at the first character that cannot
    // continue the number, so "1e" gives 1. Up to four hexadecimal digits are read as a signed
    // 16-bit value: &HFFFF is -1, while &H10000 is 65536.
    const Row rows[] = {
        {"123abc", 123},
        {"  1 2 3", 123},
        {"-4.5 m", -4.5},
        {"abc", 0},
        {"", 0},
        {"1.5e2x", 150},
        {"2D3", 2000},
        {"&H1F", 31},
        {"&O17", 15},
        {"&HFFFF", -1},
        {"&H10000", 65536},
        {"&HFFFFFFFF", -1},
        {".5", 0.5},
        {"1,5", 1},
        {"1e", 1},
        {"+7", 7},
        {"3.2.1", 3.2},
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(Val(r.text), r.value) << '"' << r.text << '"';
}

TEST_F(Conversions, ValIgnoresTheUsersLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_DOUBLE_EQ(Val("1.5"), 1.5);
}

TEST_F(Conversions, InStrPositionsAndCompareModes)
{
    EXPECT_EQ(InStr("Request=getmap", "getmap"), 9);
    EXPECT_EQ(InStr("Request=GETMAP", "getmap"), 0);
    EXPECT_EQ(InStr("Request=GETMAP", "getmap", vbTextCompare), 9);
    EXPECT_EQ(InStr(10, "a@b@c", "@"), 0);
    // The search starts at the third character, but the result still counts from the beginning of
    // the string.
    EXPECT_EQ(InStr(3, "a@b@c", "@"), 4);
    EXPECT_EQ(InStr("abc", ""), 1);
    EXPECT_EQ(InStr("", "a"), 0);
    EXPECT_EQ(InStr("Zürich ZÜRICH", "zürich", vbTextCompare), 1);
    // Each of the two accented letters takes two bytes in UTF-8, so counting bytes would give 6.
    EXPECT_EQ(InStr("ÅÄ x", "x"), 4) << "positions count characters";
    EXPECT_THROW(InStr(0, "abc", "a"), RuntimeError);
}

TEST_F(Conversions, FormatNumberMasks)
{
    struct Row {
        double value;
        const char* mask;
        const char* expected;
    };
    // "0" forces a digit and "#" shows one only if it is needed, but places right of a "0" are
    // filled too: 494714 under "0######" becomes 0494714. A value that rounds to zero loses its
    // minus sign, and "%" is copied without multiplying by 100.
    const Row rows[] = {
        {3.14159, "0.00", "3.14"},
        {2.675, "0.00", "2.68"}, // halves away from zero on the decimal value
        {-2.675, "0.00", "-2.68"},
        {0.125, "0.00", "0.13"},
        {0.5, "0", "1"},
        {-0.5, "0", "-1"},
        {1234.5, "0", "1235"},
        {0.5, "#.00", ".50"},
        {12.34, "#.00", "12.34"},
        {3.0, "##.0", "3.0"},
        {0, "##", ""},
        {7, "##", "7"},
        {5, "00", "05"},
        {494714.44, "0######.00", "0494714.44"},
        {3560850.84, "0######.00", "3560850.84"},
        {494714.44, "0######", "0494714"},
        {123.4567, "0000000000.000", "0000000123.457"},
        {12.3456789, "000.000000000", "012.345678900"},
        {1.5, "#00.00000", "01.50000"},
        {-0.001, "0.00", "0.00"},
        {99.995, "0.00", "100.00"},
        {9.96, "0.0", "10.0"},
        {0.04, "0.0", "0.0"},
        {1e-7, "0.000", "0.000"},
        {2.5, "0.0 %", "2.5 %"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Format(r.value, r.mask), r.expected) << r.value << " \"" << r.mask << '"';
}

TEST_F(Conversions, FormatShowsTheUsersDecimalSeparator)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The mask is written with a point in every locale; the comma appears in the result alone.
    EXPECT_EQ(Format(3.14159, "0.00"), "3,14");
    EXPECT_EQ(Format(0.5, "#.00"), ",50");
}

TEST_F(Conversions, FormatDateAndTimePatterns)
{
    QDateTime when(QDate(2024, 3, 7), QTime(14, 5, 9));
    struct Row {
        const char* pattern;
        const char* expected;
    };
    // "mm" means minutes after an hour and the month in a date. "hh" counts to 24 unless AM/PM is
    // present, which turns 14 into 02. Quoted text and a character after a backslash are copied as
    // they are.
    const Row rows[] = {
        {"hhnnss", "140509"},
        {"hh:mm:ss", "14:05:09"},
        {"h:mm:ss", "14:05:09"},
        {"yyyy-mm-dd", "2024-03-07"},
        {"dd/mm/yy", "07/03/24"},
        {"m/d/yyyy", "3/7/2024"},
        {"hh:mm AM/PM", "02:05 PM"},
        {"mmm d yyyy", "Mar 7 2024"},
        {"\"at\" hh\\h", "at 14h"},
        {"dddd", "Thursday"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Format(when, r.pattern), r.expected) << r.pattern;
    // No hour stands before the "m" here, yet it must still mean minutes.
    EXPECT_EQ(Format(QTime(0, 4, 5), "m:ss"), "4:05");
    EXPECT_EQ(Format(QTime(3, 4, 5), "hhnnss"), "030405");
    EXPECT_EQ(Format(QTime(0, 4, 5), "mm:ss"), "04:05");
}

} // namespace
} // namespace forms_test
