#pragma once
// The log book window: a month calendar of 42 day buttons (six weeks from Sunday) on which a day
// with an entry shows its name, distance, moving time and activity picture; below it a panel
// showing one entry with the actions on it, and the buttons that add entries and total a range
// of dates. The table and its file are log_entries and log_file.
#include <QPixmap>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/forms/forms.h"

#include "app/logbook/log_calendar.h"
#include "app/shell/app_records.h"

namespace mapwright {

class frmCalanderForm : public forms::Form {
public:
    frmCalanderForm();

    forms::Label lmonthname{this, "lmonthname"};
    forms::CommandButton cmdMinus{this, "cmdMinus"};
    forms::CommandButton cmdPlus{this, "cmdPlus"};
    forms::ComboBox ComboMonth{this, "ComboMonth", -1, forms::vbComboDropdownList};
    forms::ComboBox Comboyear{this, "Comboyear", -1, forms::vbComboDropdownList};
    forms::ControlArray<forms::CommandButton> csun{this, "csun", kDaysPerWeek};
    forms::ControlArray<forms::CommandButton> Command1{this, "Command1", kCalendarDays};
    forms::Frame Frame1{this, "Frame1"};
    forms::TextBox LayerStats{&Frame1, "LayerStats", -1, forms::TextBox::MultiLine};
    forms::Label Label3{&Frame1, "Label3"};
    forms::TextBox dbox{&Frame1, "dbox", -1, forms::TextBox::MultiLine};
    forms::CommandButton cmdEdit{&Frame1, "cmdEdit"};
    forms::CommandButton loadcmd{&Frame1, "loadcmd"};
    forms::CommandButton centercmd{&Frame1, "centercmd"};
    forms::CommandButton cmdProp{&Frame1, "cmdProp"};
    forms::CommandButton cmdRemove{&Frame1, "cmdRemove"};
    forms::CommandButton cmdnext{&Frame1, "cmdnext"};
    forms::CommandButton cmdNew{this, "cmdNew"};
    forms::CommandButton cmdAddActive{this, "cmdAddActive"};
    forms::CommandButton cmdSum{this, "cmdSum"};
    forms::Label Label1{this, "Label1"};
    forms::TextBox starttext{this, "starttext"};
    forms::Label Label2{this, "Label2"};
    forms::TextBox endtext{this, "endtext"};
    forms::CommandButton cmdTotal{this, "cmdTotal"};

    // Redraws the shown month, then shows the selected entry again.
    void ComboMonth_Click();
    void Comboyear_Click();
    void cmdPlus_Click();
    void cmdMinus_Click();
    // Reads the file into the table; an empty log says so in the statistics box.
    void readLogfile();
    void showEntryStats(const LayerRecord& entry);
    void addLayerToLog(int16_t layerIndex);
    void addLastLayerToLog();
    void cmdAddActive_Click();
    void cmdRemove_Click();

    // The day buttons' presses (calendar_days.cpp).
    void Command1_MouseDown(int Index, int Button);
    void Command1_Click(int Index);
    void cmdnext_Click();
    void cmdEdit_Click();
    void cmdNew_Click();
    void loadcmd_Click();
    void centercmd_Click();
    void cmdProp_Click();
    // Stores the notes box into the selected entry (an emptied box too when asked).
    void storeNotes(bool evenWhenEmpty);

    // The summary (calendar_summary.cpp).
    void cmdSum_Click();
    void cmdTotal_Click();
    void computeSummary();

    YearMonth shownMonth() const;
    void showMonth(YearMonth month);
    // The entry key of a day button: the path of the first entry drawn on it.
    const std::string& entryKey(int index) const { return entryKeys_[static_cast<size_t>(index)]; }
    // The day shows the picture of several entries.
    bool showsSeveralEntries(int index) const { return severalEntries_[static_cast<size_t>(index)]; }
    const std::string& lastDayDate() const { return lastDayDate_; }
    int summaryStep() const { return summaryStep_; }
    int todayIndex() const { return todayIndex_; }

protected:
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_Deactivate() override;
    void Form_Unload(int& Cancel) override;

private:
    void placeControls();
    void connectHandlers();
    void fillLists();
    void drawMonth();
    void fillOtherMonthDays();
    void drawLogEntries();
    void drawEntryOnDay(int index, const LayerRecord& entry);
    void showDayCaption(int index, const LayerRecord& entry);
    std::string pressedDayDate(int index) const;
    bool isSelected() const;
    void stepToDayEntry(int index, const std::string& date);
    void takeSummaryDate(int index);
    void dbox_Change();
    void flushAndRead();

    std::array<std::string, kCalendarDays> entryKeys_;
    std::array<bool, kCalendarDays> severalEntries_{};
    MonthGrid grid_;
    int rememberedYear_ = 0;
    int todayIndex_ = 0;
    std::string lastDayDate_;
    uint64_t lastPressTime_ = 0;
    int lastPressIndex_ = -1;
    int summaryStep_ = 0;
};

inline forms::DefaultInstance<frmCalanderForm> frmCalander;

// The clock of the day buttons' double press, in milliseconds; tests set their own.
std::function<uint64_t()>& LogBookPressClock();
// Presses on the same day closer than this are a double press.
inline constexpr uint64_t kDoublePressMs = 300;

} // namespace mapwright
