#include "app/logbook/log_summary.h"

#include <gtest/gtest.h>

#include "tests/app/logbook/log_book_fixture.h"

#include "app/text/unit_text.h"

using namespace mapwright;

namespace {

class LogSummary : public logbooktest::LogBookTest { };

TEST_F(LogSummary, TheYearsTotalsOfTheFixture)
{
    logbooktest::writeFile(logPath(), logbooktest::fixture("log-five-entries.csv"));
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    const LayerRecord year = SummaryOfLog("01-01-2010", "12-31-2010");
    // The three entries of 2010, both end days included.
    EXPECT_DOUBLE_EQ(year.Length, 12345.6 + 8000 + 5000);
    EXPECT_DOUBLE_EQ(year.Climb, 410 + 60 + 0);
    EXPECT_EQ(year.NumPoints, 120 + 300 + 0);
    EXPECT_DOUBLE_EQ(year.AvgSpeed, (10000.0 + 20000 + 12000) / 3);
    EXPECT_DOUBLE_EQ(year.MaxSpeed, 40000);
    EXPECT_DOUBLE_EQ(year.UpGrade, 0.05);
    EXPECT_DOUBLE_EQ(year.Effort, 7.5);
    // 2:03:04 + 0:45:00 + 1 day 2:03:04; "No Time Data" adds nothing to the total time.
    EXPECT_EQ(year.MovingTime, FormatDuration(7384 + 2700 + 93784));
    EXPECT_EQ(year.TotalTime, FormatDuration(9000 + 0 + 0));
    EXPECT_EQ(year.Pace, FormatDuration(360));
    EXPECT_EQ(year.Name, "Summary Data - 01-01-2010 to 12-31-2010");
    EXPECT_EQ(year.Date, "");
    EXPECT_EQ(year.Path, "");
    EXPECT_EQ(year.ActivityType, "");
}

TEST_F(LogSummary, ARangeWithoutEntriesHasZeroTotalsAndNoTimes)
{
    logbooktest::writeFile(logPath(), logbooktest::fixture("log-five-entries.csv"));
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    const LayerRecord none = SummaryOfLog("01-01-2001", "12-31-2001");
    EXPECT_EQ(none.Length, 0);
    EXPECT_EQ(none.NumPoints, 0);
    EXPECT_EQ(none.MovingTime, "");
    EXPECT_EQ(none.Name, "Summary Data - 01-01-2001 to 12-31-2001");
}

// The average speed and pace are means over the entries with times: an entry from a file without
// any has neither to give, as an entry without elevations has no grade.
TEST_F(LogSummary, SpeedAndPaceAreMeansOverTheTimedEntries)
{
    logbooktest::writeFile(logPath(), logbooktest::fixture("log-timed-and-untimed.csv"));
    ASSERT_EQ(ReadLogFile(), LogReadResult::Read);
    struct Row {
        const char *name, *from, *to;
        double speed;
        std::string pace, speedText;
    };
    const Row rows[] = {
        {"the ride and the two walks", "06-01-2012", "06-03-2012", 16093.44, FormatDuration(224), "10.0 mph"},
        {"the walks alone", "06-02-2012", "06-03-2012", kMissingValue, kNoTimeData, kNoData},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const LayerRecord sum = SummaryOfLog(row.from, row.to);
        EXPECT_DOUBLE_EQ(sum.AvgSpeed, row.speed);
        EXPECT_EQ(sum.Pace, row.pace);
        EXPECT_EQ(FormatSpeedIn(sum.AvgSpeed, false, 0), row.speedText);
    }
}

} // namespace
