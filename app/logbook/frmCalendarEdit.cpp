#include "app/logbook/frmCalendarEdit.h"

#include "platform/forms/msgbox.h"

#include "app/logbook/frmCalander.h"
#include "app/logbook/log_entries.h"
#include "app/logbook/log_file.h"
#include "app/text/text_split.h"
#include "app/text/text_style.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

constexpr int kEditorMetricUnits = 1;
constexpr const char* kNoNameMessage = "Entry must have a name.";
constexpr const char* kEntryGoneMessage = "This entry is no longer in the log book; the changes were not stored.";
constexpr const char* kEditorPresetDuration = "0:00:00";
constexpr int kEditorLabelLeft = 120, kEditorBoxLeft = 1800, kEditorBoxWidth = 2400, kEditorRowHeight = 400,
              kEditorFirstRow = 120;

const char* const kEditorActivityTypes[] = {"Cycling", "Running", "Hiking", "Horse Riding", "Boating", "Driving"};

// The most one outing may hold: more is a typing slip, and the log book's totals would carry it
// into every summary. A voyage of 30,000 km, a month of mountains and a flight stay within.
constexpr double kMostLoggedMetres = 100'000'000;
constexpr double kMostLoggedClimbMetres = 1'000'000;
constexpr double kMostLoggedMetresPerHour = 2'000'000;

// What the OK button says of a distance, climbing or speed box it cannot read.
std::string unreadableMessage(const char* label, const std::string& text, const char* units)
{
    return std::string(label) + " \"" + text + "\" cannot be read: type a number, with or without its unit (" + units +
        ").";
}

// What it says of one whose value no outing has: below zero, or beyond the most.
std::string outOfRangeMessage(const char* label, const std::string& text, const std::string& most)
{
    return std::string(label) + " \"" + text + "\" cannot be stored: type a number from 0 to " + TrimSpaces(most) + ".";
}

bool loggable(double value, double most) { return value >= 0 && value <= most; }

// The speed box shows a speed whatever the pace setting says.
std::string shownSpeedText(double metresPerHour) { return FormatSpeed(metresPerHour, false); }

bool sameLogEntry(const LayerRecord& a, const LayerRecord& b)
{
    return a.Path == b.Path && a.Name == b.Name && a.Date == b.Date && a.MovingTime == b.MovingTime &&
        a.TotalTime == b.TotalTime && a.Length == b.Length && a.Notes == b.Notes;
}

} // namespace

frmCalendarEditForm::frmCalendarEditForm() : Form("frmCalendarEdit")
{
    BorderStyle(forms::vbFixedDialog);
    MinButton(false);
    MaxButton(false);
    ShowInTaskbar(false);
    StartUpPosition(forms::vbStartUpScreen);
    // Enter is OK and Escape Cancel, from any box: the editor is a dialog.
    cmdOK.Default(true);
    cmdCancel.Cancel(true);
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmCalendarEditForm::placeControls()
{
    forms::Label* labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8, &Label9};
    forms::Control* boxes[] = {&Text1, &Text2, &Text3, &Text4, &Text5, &Text6, &Text7, &Text8, &typecmb};
    const char* captions[] = {"Name", "Distance", "Moving Time", "Total Time", "Total Climbing", "Date",
        "Average Speed", "Pace", "Activity Type:"};
    for (int row = 0; row < 9; ++row) {
        const float top = static_cast<float>(kEditorFirstRow + row * kEditorRowHeight);
        labels[row]->Caption(captions[row]);
        labels[row]->Move(kEditorLabelLeft, top + 30, kEditorBoxLeft - kEditorLabelLeft - 60, 255);
        boxes[row]->Move(kEditorBoxLeft, top, kEditorBoxWidth, 315);
    }
    const float buttonsTop = static_cast<float>(kEditorFirstRow + 9 * kEditorRowHeight + 120);
    cmdOK.Caption("OK");
    cmdOK.Move(kEditorBoxLeft, buttonsTop, 1095, 375);
    cmdCancel.Caption("Cancel");
    cmdCancel.Move(kEditorBoxLeft + 1305, buttonsTop, 1095, 375);
    Move(Left(), Top(), kEditorBoxLeft + kEditorBoxWidth + 360, buttonsTop + 375 + 720);
}

void frmCalendarEditForm::Form_Load()
{
    placeControls();
    isNew_ = CurrentLogEntry == LogCount;
    loadedIndex_ = CurrentLogEntry;
    loadedGeneration_ = LogGeneration;
    const LayerRecord* entry = isNew_ ? nullptr : LogEntryAt(CurrentLogEntry);
    work_ = entry ? *entry : LayerRecord{};
    original_ = work_;
    for (const char* type : kEditorActivityTypes)
        typecmb.AddItem(type);
    fillBoxes();
}

void frmCalendarEditForm::fillBoxes()
{
    Text1.Text(work_.Name);
    Text2.Text(FormatDistance(work_.Length));
    Text3.Text(work_.MovingTime);
    Text4.Text(work_.TotalTime);
    Text5.Text(FormatElevation(work_.Climb));
    Text6.Text(work_.Date);
    Text7.Text(shownSpeedText(work_.AvgSpeed));
    Text8.Text(work_.Pace);
    typecmb.Text(work_.ActivityType);
    shownDistance_ = Text2.Text();
    shownClimb_ = Text5.Text();
    shownSpeed_ = Text7.Text();
    if (!isNew_)
        return;
    Text2.Text(Units == kEditorMetricUnits ? "0.0 km" : "0.0 mi");
    Text3.Text(kEditorPresetDuration);
    Text4.Text(kEditorPresetDuration);
    Text8.Text(kEditorPresetDuration);
    if (IsFormLoaded(frmCalander))
        Text6.Text(frmCalander->endtext.Text());
}

// A unit box's value: the stored one exactly when the box is left as shown, else the typed text
// read with its unit; nothing, after the message naming the box, when it cannot be read or is
// no outing's value.
std::optional<double> frmCalendarEditForm::readUnitBox(const UnitBox& box) const
{
    const std::string typed = box.text.Text();
    if (typed == box.shown)
        return box.stored;
    if (box.takesNoData && IsNoDataText(typed))
        return kMissingValue;
    const std::optional<double> value = box.read(typed);
    if (!value) {
        forms::MsgBox(unreadableMessage(box.label, typed, box.units), forms::vbExclamation);
        return std::nullopt;
    }
    if (!loggable(*value, box.most)) {
        forms::MsgBox(outOfRangeMessage(box.label, typed, box.format(box.most)), forms::vbExclamation);
        return std::nullopt;
    }
    // "-0" is stored as 0.
    return *value + 0.0;
}

bool frmCalendarEditForm::readBoxes()
{
    // What cannot be read is refused, never stored as another number.
    const std::optional<double> length = readUnitBox({Text2, shownDistance_, work_.Length, ReadTypedDistance,
        kMostLoggedMetres, FormatDistance, false, "Distance", "km, mi, nm, m or ft"});
    if (!length)
        return false;
    const std::optional<double> climb = readUnitBox({Text5, shownClimb_, work_.Climb, ReadTypedClimb,
        kMostLoggedClimbMetres, FormatElevation, true, "Total Climbing", "m or ft"});
    if (!climb)
        return false;
    const std::optional<double> speed = readUnitBox({Text7, shownSpeed_, work_.AvgSpeed, ReadTypedSpeed,
        kMostLoggedMetresPerHour, shownSpeedText, false, "Average Speed", "kph, km/h, mph or knots"});
    if (!speed)
        return false;
    work_.Name = Text1.Text();
    work_.Length = *length;
    work_.MovingTime = Text3.Text();
    work_.TotalTime = Text4.Text();
    work_.Climb = *climb;
    work_.Date = Text6.Text();
    work_.AvgSpeed = *speed;
    work_.Pace = Text8.Text();
    work_.ActivityType = typecmb.Text();
    return true;
}

int32_t frmCalendarEditForm::currentPositionOfEntry() const
{
    if (loadedGeneration_ == LogGeneration)
        return loadedIndex_ < LogCount ? loadedIndex_ : -1;
    for (int32_t i = 0; i < LogCount; ++i)
        if (sameLogEntry(LogBook[static_cast<size_t>(i)], original_))
            return i;
    return -1;
}

void frmCalendarEditForm::cmdOK_Click()
{
    if (Text1.Text().empty()) {
        forms::MsgBox(kNoNameMessage, forms::vbExclamation);
        return;
    }
    if (!readBoxes())
        return;
    if (isNew_) {
        work_.Path = kHandMadePath;
        const int32_t position = AppendLogEntry(work_);
        if (CurrentLogEntry == loadedIndex_)
            CurrentLogEntry = position;
    } else if (LayerRecord* entry = LogEntryAt(currentPositionOfEntry())) {
        *entry = work_;
        LogChanged = true;
    } else {
        forms::MsgBox(kEntryGoneMessage, forms::vbExclamation);
    }
    // The entry is in the file when OK returns, whatever the calendar does next.
    if (LogChanged)
        writeLogfile();
    if (IsFormLoaded(frmCalander))
        frmCalander->ComboMonth_Click();
    forms::Unload(*this);
}

void frmCalendarEditForm::cmdCancel_Click() { forms::Unload(*this); }

void OpenLogEntryEditor(const std::string& caption, const std::string& presetDate)
{
    frmCalendarEditForm& editor = *frmCalendarEdit;
    editor.Caption(caption);
    if (editor.editsNewEntry() && !presetDate.empty())
        editor.Text6.Text(presetDate);
    editor.Show(forms::vbModeless);
}

} // namespace mapwright
