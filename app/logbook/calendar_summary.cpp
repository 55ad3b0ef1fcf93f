// The log book window's summary: the two dates typed or picked on the calendar, and the totals
// shown in the entry panel.
#include "app/logbook/frmCalander.h"
#include "app/logbook/log_entries.h"
#include "app/logbook/log_summary.h"

namespace mapwright {
namespace {

// A plain day number: the day shows no entry.
constexpr size_t kPlainDayNumberChars = 2;

} // namespace

void frmCalanderForm::cmdSum_Click()
{
    summaryStep_ = 1;
    LayerStats.Text("Select starting date for summary");
}

void frmCalanderForm::cmdTotal_Click() { computeSummary(); }

void frmCalanderForm::takeSummaryDate(int index)
{
    std::string date = pressedDayDate(index);
    if (Command1(index).Caption().size() <= kPlainDayNumberChars) {
        const YearMonth shown = shownMonth();
        date = LogDateText(std::stoi(Comboyear.Text()), shown.month, grid_.day[index]);
    }
    if (summaryStep_ == 1) {
        starttext.Text(date);
        summaryStep_ = 2;
        LayerStats.Text("Select ending date for summary");
        return;
    }
    endtext.Text(date);
    computeSummary();
    summaryStep_ = 0;
}

void frmCalanderForm::computeSummary()
{
    CurrentLogEntry = -1;
    showEntryStats(SummaryOfLog(starttext.Text(), endtext.Text()));
}

} // namespace mapwright
