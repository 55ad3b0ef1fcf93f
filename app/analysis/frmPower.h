#pragma once
// Attaches a power meter's export to the track points of one loaded file: the offset between the
// two recordings is typed or found by comparing their speeds, and the control copies power,
// cadence and heart rate into the points at that offset.
#include <string>

#include "platform/forms/forms.h"

#include "app/files/tool_windows.h"

namespace mapwright {

class frmPowerForm : public ToolWindowForm {
public:
    frmPowerForm();

    forms::Label Heading{this, "Heading"};
    forms::Label Label10{this, "Label10"};
    forms::Label pathlabel{this, "pathlabel"};
    forms::Label Label1{this, "Label1"};
    forms::TextBox pfilename{this, "pfilename"};
    forms::CommandButton cmdBrowse{this, "cmdBrowse"};
    forms::Label Label11{this, "Label11"};
    forms::TextBox offsettext{this, "offsettext"};
    forms::Label Label13{this, "Label13"};
    forms::CommandButton cmdAuto{this, "cmdAuto"};
    forms::Label Label15{this, "Label15"};
    forms::Label Label14{this, "Label14"};
    forms::Label timelabel{this, "timelabel"};
    forms::CommandButton cmdInterp{this, "cmdInterp"};
    forms::CommandButton cmdAttach{this, "cmdAttach"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

    void LayerCombo_Click() override;

protected:
    void Form_Load() override;

private:
    double attachPower(int mode, double offset);
    std::optional<double> typedOffset();
    void showElapsedTimes(double offset);
    void cmdBrowse_Click();
    void cmdAttach_Click();
    void cmdAuto_Click();
};

inline forms::DefaultInstance<frmPowerForm> frmPower;

} // namespace mapwright
