/*
 * Folds the log entries dated within a range into one record that can be shown like an entry.
 * SummaryOfLog makes a single pass over LogBook: plain numbers go straight into the record, while
 * durations, which entries hold as text, are summed in seconds and turned back into text at the
 * end. Entries with elevations and entries with times are counted apart, because each mean needs
 * its own divisor.
 */
#include "app/logbook/log_summary.h"

#include <algorithm>

#include "app/logbook/log_calendar.h"
#include "app/logbook/log_entries.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

// An entry whose file gave no times holds no moving time: it has no speed or pace to average.
bool givesTimes(const LayerRecord& e) { return convElapsedToSeconds(e.MovingTime) > 0; }

struct LogDurationSums {
    double moving = 0, total = 0, down = 0, up = 0, stopped = 0, flat = 0, pace = 0;

    void add(const LayerRecord& e)
    {
        moving += convElapsedToSeconds(e.MovingTime);
        total += convElapsedToSeconds(e.TotalTime);
        down += convElapsedToSeconds(e.DownTime);
        up += convElapsedToSeconds(e.UpTime);
        stopped += convElapsedToSeconds(e.StoppedTime);
        flat += convElapsedToSeconds(e.FlatTime);
        // The pace joins the sum under the same test that raises `timed` in SummaryOfLog, so the
        // sum and its divisor cover the same entries.
        if (givesTimes(e))
            pace += convElapsedToSeconds(e.Pace);
    }
};

// An entry whose file gave no elevations holds -1 for its climb, descent and distances by grade
// and 0 for its grades: no measurement, so it adds to none of them.
void addElevationFigures(LayerRecord& sum, const LayerRecord& e)
{
    sum.Climb += e.Climb;
    sum.Descend += e.Descend;
    sum.UpDist += e.UpDist;
    sum.DownDist += e.DownDist;
    sum.FlatDist += e.FlatDist;
    // The grades hold plain sums until SummaryOfLog divides them after its loop.
    sum.UpGrade += e.UpGrade;
    sum.DownGrade += e.DownGrade;
}

void addLogFigures(LayerRecord& sum, const LayerRecord& e)
{
    sum.Length += e.Length;
    if (GivesElevations(e))
        addElevationFigures(sum, e);
    if (givesTimes(e))
        sum.AvgSpeed += e.AvgSpeed;
    sum.Toughness += e.Toughness;
    sum.Effort += e.Effort;
    sum.NumPoints += e.NumPoints;
    sum.MaxSpeed = std::max(sum.MaxSpeed, e.MaxSpeed);
}

} // namespace

LayerRecord SummaryOfLog(const std::string& startDate, const std::string& endDate)
{
    // Dates are compared by key because their own text begins with the month: as text, 12-31-2009
    // would come after 01-01-2010. A start key above the end key matches no entry.
    const std::string from = DateKey(startDate), to = DateKey(endDate);
    LayerRecord sum;
    LogDurationSums durations;
    int count = 0, measured = 0, timed = 0;
    for (int32_t i = 0; i < LogCount; ++i) {
        const LayerRecord& e = LogBook[static_cast<size_t>(i)];
        const std::string key = DateKey(e.Date);
        if (key < from || key > to)
            continue;
        addLogFigures(sum, e);
        durations.add(e);
        ++count;
        measured += GivesElevations(e) ? 1 : 0;
        timed += givesTimes(e) ? 1 : 0;
    }
    // With grades 4 and 6 and a third entry without elevations, the mean is 10 / 2 = 5, not 10 /
    // 3.
    if (measured > 0) {
        sum.UpGrade /= measured;
        sum.DownGrade /= measured;
    } else if (count > 0) {
        // Entries were found but none was measured, so the sums are marked missing instead of
        // reading as a real total.
        sum.Climb = sum.Descend = sum.UpDist = sum.DownDist = sum.FlatDist = kMissingValue;
    }
    if (timed > 0) {
        sum.AvgSpeed /= timed;
        sum.Pace = FormatDuration(durations.pace / timed);
    } else if (count > 0) {
        sum.AvgSpeed = kMissingValue;
        sum.Pace = kNoTimeData;
    }
    // A range without entries skips this block and both branches above, so nothing is divided by
    // zero and the duration texts stay as a new record has them.
    if (count > 0) {
        sum.MovingTime = FormatDuration(durations.moving);
        sum.TotalTime = FormatDuration(durations.total);
        sum.DownTime = FormatDuration(durations.down);
        sum.UpTime = FormatDuration(durations.up);
        sum.StoppedTime = FormatDuration(durations.stopped);
        sum.FlatTime = FormatDuration(durations.flat);
    }
    sum.Name = "Summary Data - " + startDate + " to " + endDate;
    sum.Enabled = false;
    return sum;
}

} // namespace mapwright
