#pragma once
// Lap and interval analysis of one loaded file: the control divides its tracks into laps, fixed
// intervals or moving intervals and sends one row per lap; a chosen row is highlighted on the map,
// and the table can be written to a CSV file or turned into waypoints at the lap ends.
#include <string>

#include "platform/forms/forms.h"

#include "app/files/tool_windows.h"

namespace mapwright {

struct EventArgs;

class frmLapForm : public ToolWindowForm {
public:
    frmLapForm();

    forms::Label Label3{this, "Label3"};
    forms::Label pathlabel{this, "pathlabel"};
    forms::ListView laps{this, "laps"};
    forms::Frame Frame1{this, "Frame1"};
    forms::Label Label1{&Frame1, "Label1"};
    forms::ComboBox typecombo{&Frame1, "typecombo", -1, forms::vbComboDropdownList};
    forms::Label Label2{&Frame1, "Label2"};
    forms::TextBox distbox{&Frame1, "distbox"};
    forms::ComboBox unitcombo{&Frame1, "unitcombo", -1, forms::vbComboDropdownList};
    forms::TextBox secondsbox{&Frame1, "secondsbox"};
    forms::CommandButton ExportCMD{&Frame1, "ExportCMD"};
    forms::CommandButton wpcmd{&Frame1, "wpcmd"};
    // Under the value row: why the control refused the interval typed.
    forms::Label errorlabel{&Frame1, "errorlabel"};

    void LayerCombo_Click() override;

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;

private:
    std::string chosenPath();
    void RunLapAnalysis(bool exportFlag, const std::string& exportPath, bool waypoints);
    void placeValueRow();
    void typecombo_Click();
    void ExportCMD_Click();
    void ShowSelectedLaps(bool centre);
    void laps_ColumnClick(forms::ColumnHeader& column);
};

inline forms::DefaultInstance<frmLapForm> frmLap;

// The control's lap rows (the returnLap event): a start event empties the table, each further
// one adds a numbered row.
void AddLapRow(const EventArgs& e);

} // namespace mapwright
