/*
 * Checks the helpers behind the calendar that need no window: the grid of days for a month, steps
 * between months, date texts and keys, the caption of a day button, elapsed times and the activity
 * of an icon code. The expected values are written out by hand or, for the grid, taken from
 * Python's calendar module, so they do not depend on the code under test. The tests share no data;
 * the one on date order changes Qt's default locale and sets it back.
 */
#include "app/logbook/log_calendar.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <sstream>

#include "app/logbook/log_entries.h"

using namespace mapwright;

namespace {

// Day numbers of the shown month by button, 0 for the neighbours' days; made with
//   python3 -c 'import calendar; c=calendar.Calendar(firstweekday=6); ...monthdayscalendar(y, m)...'
// flattened and padded to 42.
struct PythonMonth {
    int year, month;
    // One number for each button, separated by blanks and read in button order, row by row.
    const char* days;
};
// The months cover the shapes a grid can go wrong on: 28 days starting on a Sunday (2009, 2015),
// 31 days starting on a Saturday and so reaching a sixth row (2004, 2011), and century years,
// where February 2000 has 29 days and February 2100 has 28.
const PythonMonth kPythonMonths[] = {
    {2005, 12,
        "0 0 0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 0 0 0 0 0 0 0"},
    {2006, 1,
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 0 0 0 0 0 0 0 0 0 0 0"},
    {2009, 2, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {2015, 2, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {2016, 2,
        "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 0 0 0 0 0 0 0 0 0 0 0 0"},
    {2000, 2,
        "0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 0 0 0 0 0 0 0 0 0 0 0"},
    {2004, 5,
        "0 0 0 0 0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 0 0 0 0 0"},
    {2010, 7,
        "0 0 0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 0 0 0 0 0 0 0"},
    {2011, 10,
        "0 0 0 0 0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 0 0 0 0 0"},
    {2012, 9,
        "0 0 0 0 0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 0 0 0 0 0 0"},
    {2020, 3,
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 0 0 0 0 0 0 0 0 0 0 0"},
    {2026, 12,
        "0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 0 0 0 0 0 0 0 0 0"},
    {2100, 2, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {1989, 1,
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 0 0 0 0 0 0 0 0 0 0 0"},
};

TEST(LogCalendar, TheGridMatchesPythonsCalendar)
{
    for (const PythonMonth& m : kPythonMonths) {
        const MonthGrid grid = MonthGridOf(m.year, m.month);
        std::istringstream expected(m.days);
        for (int i = 0; i < kCalendarDays; ++i) {
            int day = 0;
            expected >> day;
            // The neighbours' days count as 0 here, so this compares the month's own days and
            // their places; which numbers the neighbours show is tested separately.
            EXPECT_EQ(grid.inMonth[i] ? grid.day[i] : 0, day) << m.year << "-" << m.month << " button " << i;
        }
    }
}

TEST(LogCalendar, TheNeighboursDaysFillTheRest)
{
    // February 2009 starts on a Sunday: four rows, then March 1 to 14.
    const MonthGrid feb = MonthGridOf(2009, 2);
    // With 28 days in buttons 0 to 27, March 1 has to be at 28 and March 14 at 41.
    EXPECT_EQ(feb.firstIndex, 0);
    EXPECT_EQ(feb.day[28], 1);
    EXPECT_EQ(feb.day[41], 14);
    // May 2004: 31 days from a Saturday end in button 36; then June 1 to 5; before it April 25 to 30.
    const MonthGrid may = MonthGridOf(2004, 5);
    EXPECT_EQ(may.firstIndex, 6);
    EXPECT_TRUE(may.inMonth[36]);
    EXPECT_EQ(may.day[37], 1);
    EXPECT_EQ(may.day[41], 5);
    // Six buttons precede May 1, so they hold the last six days of April, from 30 - 5 = 25 to 30.
    EXPECT_EQ(may.day[0], 25);
    EXPECT_EQ(may.day[5], 30);
}

TEST(LogCalendar, MonthsStepAcrossYearEnds)
{
    const YearMonth next = NextMonth({2005, 12});
    EXPECT_EQ(next.year, 2006);
    EXPECT_EQ(next.month, 1);
    const YearMonth previous = PreviousMonth({2006, 1});
    EXPECT_EQ(previous.year, 2005);
    EXPECT_EQ(previous.month, 12);
}

TEST(LogCalendar, DateTextsAndKeys)
{
    EXPECT_EQ(LogDateText(2004, 5, 7), "05-07-2004");
    int y = 0, m = 0, d = 0;
    EXPECT_TRUE(SplitLogDate("05-17-2004", y, m, d));
    // Packs the three parts into one number, 2004 * 10000 + 5 * 100 + 17, so a swap of month and
    // day would show.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20040517);
    // The month and day need two digits each; the empty text below is refused as well.
    EXPECT_FALSE(SplitLogDate("5-17-2004", y, m, d));
    EXPECT_FALSE(SplitLogDate("", y, m, d));
    // The key moves the last four characters to the front, so that keys compare by year first:
    // "05-17-" and "2004" become "200405-17-". A text shorter than that is returned as it is.
    EXPECT_EQ(DateKey("05-17-2004"), "200405-17-");
    EXPECT_EQ(DateKey("1-1-2000"), "20001-1-");
    EXPECT_EQ(DateKey("abc"), "abc");
}

TEST(LogCalendar, FormatDateFollowsTheShortDateOrder)
{
    // The letter names the part that comes first in the short date; '\0' falls back to month
    // first.
    EXPECT_EQ(Format_Date("2024/03/01", 'd'), "01-03-2024");
    EXPECT_EQ(Format_Date("2024/03/01", 'M'), "03-01-2024");
    EXPECT_EQ(Format_Date("2024/03/01", 'y'), "2024-03-01");
    EXPECT_EQ(Format_Date("2024/03/01", '\0'), "03-01-2024");
    // February 30 does not exist, and the result is an empty text, not a date moved into March.
    EXPECT_EQ(Format_Date("2023/02/30", 'M'), "");
    // A default-constructed QLocale copies the current default, which is set back at the end
    // because it applies to the whole process. Without a letter, the order is taken from that
    // default.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(Format_Date("2024/03/01"), "01-03-2024");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(Format_Date("2024/03/01"), "03-01-2024");
    QLocale::setDefault(saved);
}

TEST(LogCalendar, ADayCaptionCutsTheNameToTheButtonOnTwoLines)
{
    // Every character 100 twips wide: 1300 - 200 leaves room for 11 characters with one more.
    const auto widthOf = [](const std::string& text) { return static_cast<int>(text.size()) * 100; };
    EXPECT_EQ(MakeDayCaption(widthOf, 1300, "Short", "5.0 km", "0:45:00"), "Short\r\n5.0 km\r\n0:45:00");
    // A line has room for 1300 - 200 = 1100 twips, or 11 characters, one of which is kept free, so
    // the name is cut after 10. What does not fit on the second line, "uvwxyz", is dropped.
    EXPECT_EQ(MakeDayCaption(widthOf, 1300, "abcdefghijKLMNOPQRSTuvwxyz", "1 mi", "1:00:00"),
        "abcdefghij\r\nKLMNOPQRST\r\n1 mi\r\n1:00:00");
    // The last argument limits the lines used for the name; with 1, the second part is left out
    // too.
    EXPECT_EQ(MakeDayCaption(widthOf, 1300, "abcdefghijKLMNOPQRSTuvwxyz", "1 mi", "1:00:00", 1),
        "abcdefghij\r\n1 mi\r\n1:00:00");
}

TEST(LogEntries, ConvElapsedToSeconds)
{
    // Days count 86400 seconds, so "1 day 2:03:04" is 86400 + 7384 = 93784. Two parts are minutes
    // and seconds: "45:00" is 2700. Texts that do not fit the pattern give 0, among them "1:2:3",
    // whose minutes and seconds lack their second digit.
    const std::pair<const char*, double> cases[] = {
        {"0:08:30", 510},
        {"2:03:04", 7384},
        {"1 day 2:03:04", 93784},
        {"3 days 0:00:01", 259201},
        {"45:00", 2700},
        {"8:30", 510},
        {"12:03:04", 43384},
        {"No Time Data", 0},
        {"No time data", 0}, // as older log books hold it
        {"", 0},
        {"abc", 0},
        {"1:2:3", 0},
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_DOUBLE_EQ(convElapsedToSeconds(text), seconds) << text;
}

TEST(LogEntries, ActivityOfIconCode)
{
    EXPECT_EQ(ActivityOfIconCode(1), "Hiking");
    EXPECT_EQ(ActivityOfIconCode(2), "Cycling");
    EXPECT_EQ(ActivityOfIconCode(3), "Horse Riding");
    EXPECT_EQ(ActivityOfIconCode(9), "Running");
    EXPECT_EQ(ActivityOfIconCode(10), "Driving");
    EXPECT_EQ(ActivityOfIconCode(11), "Boating");
    // A code without an activity gives an empty text.
    EXPECT_EQ(ActivityOfIconCode(4), "");
}

} // namespace
