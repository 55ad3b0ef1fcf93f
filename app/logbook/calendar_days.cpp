// The log book window's day presses and the entry panel: selecting a day's entries one after
// another, the double press that centres the map, the shown entry's statistics and notes, and the
// actions on it.
#include "platform/forms/msgbox.h"

#include "app/logbook/frmCalander.h"
#include "app/logbook/frmCalendarEdit.h"
#include "app/logbook/log_entries.h"
#include "app/main/frmMain.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

// Opens the entry's file; of the results only an unreadable file is said.
void loadLogFile(const std::string& path, bool paint)
{
    const double result = AddTrack(path, {.repaint = paint});
    ShowAddTrackResult(result, path, false, AddTrackMessages::UnreadableOnly);
}

void fitMapToLogFile(const std::string& path) { FitMapToFile(path); }

std::string gradeText(const LayerRecord& e, double grade)
{
    return GivesElevations(e) ? FormatPercent(grade) : std::string(kNoData);
}

std::string logStatisticsOf(const LayerRecord& e)
{
    const std::string end = "\r\n";
    std::string text = FormatDistance(e.Length) + " (" + FormatDistance(e.UpDist) + " uphill, " +
        FormatDistance(e.DownDist) + " downhill, " + FormatDistance(e.FlatDist) + " flat)" + end;
    text += FormatElevation(e.Climb) + " total ascent (" + FormatElevation(e.Descend) + " descent) - " +
        gradeText(e, e.UpGrade) + " uphill grade, " + gradeText(e, e.DownGrade) + " downhill grade " + end;
    text += e.TotalTime + " total time (" + e.MovingTime + " moving, " + e.StoppedTime + " stopped)" + end;
    text += e.Pace + " pace (" + FormatSpeed(e.AvgSpeed, UsePace) + " average speed, " +
        FormatSpeed(e.MaxSpeed, UsePace) + " max speed)" + end;
    text += FormatAbsNumber(e.Toughness) + " difficulty, " + FormatAbsNumber(e.Effort) + " effort " + end;
    if (!e.Path.empty())
        text += "Full pathname: " + e.Path + end;
    return text;
}

} // namespace

// CurrentLogEntry is -1 with nothing selected and LogCount while a new entry is being added; both
// count as not selected.
bool frmCalanderForm::isSelected() const { return CurrentLogEntry >= 0 && CurrentLogEntry < LogCount; }

// Writes the notes box into the selected entry and marks the log changed, but only if the text
// differs. An empty box leaves stored notes alone unless evenWhenEmpty is set, as it is when a day
// is pressed.
void frmCalanderForm::storeNotes(bool evenWhenEmpty)
{
    LayerRecord* entry = LogEntryAt(CurrentLogEntry);
    const std::string notes = dbox.Text();
    if (!entry || (notes.empty() && !evenWhenEmpty) || entry->Notes == notes)
        return;
    entry->Notes = notes;
    LogChanged = true;
}

void frmCalanderForm::dbox_Change() { storeNotes(false); }

// The caller sets CurrentLogEntry first: if filling dbox runs dbox_Change, that stores the box's
// text into whatever entry is current.
void frmCalanderForm::showEntryStats(const LayerRecord& entry)
{
    std::string title = entry.ActivityType.empty() ? std::string() : entry.ActivityType + ": ";
    title += entry.Name + " - " + entry.Date + " (" + std::to_string(entry.NumPoints) + " points)";
    Frame1.Caption(title);
    LayerStats.Text(logStatisticsOf(entry));
    dbox.Text(entry.Notes);
}

void frmCalanderForm::Command1_MouseDown(int Index, int Button)
{
    if (Button != forms::vbLeftButton)
        return;
    const uint64_t now = LogBookPressClock()();
    // A second press counts only on the same button and in under kDoublePressMs. It centres the
    // map on the entry selected by then.
    if (Index == lastPressIndex_ && now - lastPressTime_ < kDoublePressMs) {
        centercmd_Click();
        // No button has index -1, so a third quick press starts a new pair rather than a second
        // double press.
        lastPressIndex_ = -1;
        return;
    }
    lastPressTime_ = now;
    lastPressIndex_ = Index;
}

// The tooltip doubles as the day's date: drawLogEntries writes it for days of the shown month, and
// fillOtherMonthDays empties it for the rest.
std::string frmCalanderForm::pressedDayDate(int index) const { return Command1(index).ToolTipText(); }

void frmCalanderForm::Command1_Click(int Index)
{
    // Done before anything moves the selection, so the text goes to the entry it was typed for,
    // and an emptied box clears that entry's notes.
    if (CurrentLogEntry >= 0)
        storeNotes(true);
    // Cells outside the month turn the page. With firstIndex 3 and dayCount 30, cells 0 to 2 go
    // back a month, 3 to 32 are days and 33 on go forward. This comes before the summary check, so
    // a summary date can be picked in another month.
    if (Index < grid_.firstIndex) {
        showMonth(PreviousMonth(shownMonth()));
        return;
    }
    if (Index >= grid_.firstIndex + grid_.dayCount) {
        showMonth(NextMonth(shownMonth()));
        return;
    }
    if (summaryStep_ == 1 || summaryStep_ == 2) {
        takeSummaryDate(Index);
        return;
    }
    const std::string date = pressedDayDate(Index);
    // Kept for cmdNew_Click, which offers this date for a new entry.
    lastDayDate_ = date;
    cmdnext.Enabled(showsSeveralEntries(Index));
    stepToDayEntry(Index, date);
}

// Repeated presses step through the day's entries in log order, from the one after the selected.
void frmCalanderForm::stepToDayEntry(int index, const std::string& date)
{
    const LayerRecord* selected = LogEntryAt(CurrentLogEntry);
    const int32_t s = selected && selected->Date == date ? CurrentLogEntry : 0;
    // Wraps at the table's end. With five entries and entry 3 selected on this date, 4, 0, 1, 2
    // and 3 are tried, so a day's only entry is found again.
    int32_t position = s + 1 >= LogCount ? 0 : s + 1;
    for (int32_t checked = 0; checked < LogCount; ++checked) {
        const LayerRecord& entry = LogBook[static_cast<size_t>(position)];
        if (entry.Date == date) {
            CurrentLogEntry = position;
            showDayCaption(index, entry);
            showEntryStats(entry);
            return;
        }
        position = position + 1 >= LogCount ? 0 : position + 1;
    }
    // No entry has this date: the selection is dropped before the box is emptied, so nothing is
    // written to the earlier entry.
    CurrentLogEntry = -1;
    dbox.Text("");
}

void frmCalanderForm::cmdnext_Click()
{
    const LayerRecord* selected = LogEntryAt(CurrentLogEntry);
    if (!selected)
        return;
    const std::string date = selected->Date;
    // Stops short of a full round, so the selected entry itself is not tried: with four entries
    // and entry 2 selected, 3, 0 and 1 are.
    for (int32_t step = 1; step < LogCount; ++step) {
        const int32_t position = (CurrentLogEntry + step) % LogCount;
        if (LogBook[static_cast<size_t>(position)].Date == date) {
            // Must run before CurrentLogEntry moves, or the notes would land in the next entry.
            storeNotes(false);
            CurrentLogEntry = position;
            showEntryStats(LogBook[static_cast<size_t>(position)]);
            return;
        }
    }
    for (int i = 0; i < kCalendarDays; ++i)
        if (grid_.inMonth[i] && pressedDayDate(i) == date)
            showDayCaption(i, *selected);
}

void frmCalanderForm::cmdEdit_Click()
{
    if (CurrentLogEntry < 0 || LogCount <= 0 || !isSelected())
        return;
    OpenLogEntryEditor("Edit Log Entry", {});
}

void frmCalanderForm::cmdNew_Click()
{
    // One past the last entry, so no existing entry counts as selected.
    CurrentLogEntry = LogCount;
    dbox.Text("");
    OpenLogEntryEditor("Add new entry to logbook", lastDayDate_.empty() ? endtext.Text() : lastDayDate_);
    ComboMonth_Click();
}

void frmCalanderForm::loadcmd_Click()
{
    const LayerRecord* entry = LogEntryAt(CurrentLogEntry);
    if (!entry)
        return;
    const std::string path = entry->Path;
    loadLogFile(path, true);
}

void frmCalanderForm::centercmd_Click()
{
    const LayerRecord* entry = LogEntryAt(CurrentLogEntry);
    if (!entry)
        return;
    const std::string path = entry->Path;
    bool loaded = false;
    // A file already loaded is brought into view, not loaded a second time.
    for (int i = 0; i < LayerCount; ++i) {
        if (Layers[static_cast<size_t>(i)].Path == path) {
            fitMapToLogFile(path);
            loaded = true;
        }
    }
    if (loaded)
        return;
    // Loaded without a repaint, as the fit to the file follows directly.
    loadLogFile(path, false);
    fitMapToLogFile(path);
}

void frmCalanderForm::cmdProp_Click()
{
    const LayerRecord* entry = LogEntryAt(CurrentLogEntry);
    if (!entry)
        return;
    const std::string path = entry->Path;
    loadcmd_Click();
    if (path == kHandMadePath)
        return;
    if (frmMainForm* main = MainWindow())
        main->layerProperties(path, false, 0);
}

} // namespace mapwright
