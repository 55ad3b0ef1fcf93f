#pragma once
// How much one loaded file climbs: the control's fixed methods and one custom method whose
// parameters this window sets (directly or from a preset), the source of elevation-model data and
// its interpolation, and the file's elevations replaced by the model's or smoothed.
#include <string>

#include "platform/forms/forms.h"

#include "app/files/tool_windows.h"

namespace mapwright {

struct EventArgs;

class frmClimbForm : public ToolWindowForm {
public:
    frmClimbForm();

    forms::Label Label4{this, "Label4"};
    forms::Label pathlabel{this, "pathlabel"};
    forms::TextBox statstext{this, "statstext", -1, forms::TextBox::MultiLine};
    forms::Frame Frame1{this, "Frame1"};
    forms::Label Label1{&Frame1, "Label1"};
    forms::ComboBox sourceCombo{&Frame1, "sourceCombo", -1, forms::vbComboDropdownList};
    forms::Label Label2{&Frame1, "Label2"};
    forms::Slider mingainslider{&Frame1, "mingainslider"};
    forms::TextBox mingain{&Frame1, "mingain"};
    forms::CheckBox distcheck{&Frame1, "distcheck"};
    forms::Slider distslider{&Frame1, "distslider"};
    forms::TextBox dist{&Frame1, "dist"};
    forms::CheckBox movingcheck{&Frame1, "movingcheck"};
    forms::Label Label3{&Frame1, "Label3"};
    forms::Slider filterslider{&Frame1, "filterslider"};
    forms::TextBox filtertext{&Frame1, "filtertext"};
    forms::Label Label5{&Frame1, "Label5"};
    forms::ComboBox presetCombo{&Frame1, "presetCombo", -1, forms::vbComboDropdownList};
    forms::Label Label6{this, "Label6"};
    forms::ComboBox cmbEleSource{this, "cmbEleSource", -1, forms::vbComboDropdownList};
    forms::Label Label7{this, "Label7"};
    forms::ComboBox InterpCombo{this, "InterpCombo", -1, forms::vbComboDropdownList};
    forms::CommandButton demButton{this, "demButton"};
    forms::CommandButton cmdSmooth{this, "cmdSmooth"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::Timer Timer1{this, "Timer1"};

    void LayerCombo_Click() override;
    // The control's answer (the returnClimbingStats event).
    void showAnswer(const std::string& text, bool demComplete);

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    std::string chosenPath();
    void updateStats();
    void sourceCombo_Click();
    void distcheck_Click();
    void filterslider_Change();
    void presetCombo_Click();
    void cmbEleSource_Click();
    void demButton_Click();
    void cmdSmooth_Click();
};

inline forms::DefaultInstance<frmClimbForm> frmClimb;

void ReturnClimbingStats(const EventArgs& e);

} // namespace mapwright
