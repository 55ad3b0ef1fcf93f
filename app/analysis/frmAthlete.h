#pragma once
// The athlete's data (name, age, sex, height, weight and the threshold power or the test it is
// estimated from), sent to the control, and the training score of one loaded running file; the
// file's elevations can be corrected before scoring and the file saved for a race-day planner.
#include <optional>
#include <string>

#include "platform/forms/forms.h"

#include "app/files/tool_windows.h"

namespace mapwright {

class frmAthleteForm : public ToolWindowForm {
public:
    frmAthleteForm();

    forms::Label Label1{this, "Label1"};
    forms::TextBox namebox{this, "namebox"};
    forms::Label Label2{this, "Label2"};
    forms::TextBox agebox{this, "agebox"};
    forms::Label Label3{this, "Label3"};
    forms::ComboBox sexcombo{this, "sexcombo", -1, forms::vbComboDropdownList};
    forms::Label Label4{this, "Label4"};
    forms::TextBox heightbox{this, "heightbox"};
    forms::Label Label5{this, "Label5"};
    forms::TextBox weightbox{this, "weightbox"};
    forms::Frame Frame1{this, "Frame1"};
    forms::OptionButton Option1{&Frame1, "Option1"};
    forms::OptionButton Option2{&Frame1, "Option2"};
    forms::Label Label6{&Frame1, "Label6"};
    forms::TextBox distbox{&Frame1, "distbox"};
    forms::Label Label7{&Frame1, "Label7"};
    forms::TextBox slopebox{&Frame1, "slopebox"};
    forms::Label Label8{&Frame1, "Label8"};
    forms::TextBox timebox{&Frame1, "timebox"};
    forms::Label Label9{&Frame1, "Label9"};
    forms::TextBox calcbox{&Frame1, "calcbox"};
    forms::Label Label10{this, "Label10"};
    forms::Label pathlabel{this, "pathlabel"};
    forms::TextBox results{this, "results", -1, forms::TextBox::MultiLine};
    forms::CommandButton cmdCompute{this, "cmdCompute"};
    forms::CommandButton assigncmd{this, "assigncmd"};
    forms::CommandButton cmdExport{this, "cmdExport"};
    forms::CommandButton cmdwhatgovss{this, "cmdwhatgovss"};

    void LayerCombo_Click() override;

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    void UpdateThresholdMode();
    std::string firstRefusal() const;
    bool SendAthleteStats();
    void cmdCompute_Click();
    void cmdExport_Click();
};

inline forms::DefaultInstance<frmAthleteForm> frmAthlete;

// Seconds of an elapsed-time text ("m:ss", "h:mm:ss", an optional day count before a space);
// minutes and seconds after a larger unit are two digits below 60.
std::optional<double> ElapsedTextSeconds(const std::string& text);

} // namespace mapwright
