#pragma once
// Shifts the tiles of one tile set, or of one family of sets, by whole metres to make up for a
// server's calibration error in some places. Every change takes effect at once; a typed offset
// once its typing is finished, which closing the window finishes too.
#include <optional>

#include "platform/forms/forms.h"

namespace mapwright {

class frmNudgeForm : public forms::Form {
public:
    frmNudgeForm();

    forms::CheckBox nudgeactive{this, "nudgeactive"};
    forms::Label Label4{this, "Label4"};
    forms::TextBox xoffset{this, "xoffset"};
    forms::Label lblMetersX{this, "lblMetersX"};
    forms::CommandButton Command1{this, "Command1"};
    forms::CommandButton Command2{this, "Command2"};
    forms::Label Label5{this, "Label5"};
    forms::TextBox yoffset{this, "yoffset"};
    forms::Label lblMetersY{this, "lblMetersY"};
    forms::CommandButton Command3{this, "Command3"};
    forms::CommandButton Command4{this, "Command4"};
    forms::Label Label2{this, "Label2"};
    forms::ComboBox cmbTileSet{this, "cmbTileSet", -1, forms::vbComboDropdownList};
    forms::Label Label6{this, "Label6"};
    forms::ComboBox presetcmb{this, "presetcmb", -1, forms::vbComboDropdownList};
    forms::CommandButton Command5{this, "Command5"};

    void applyNudge();
    void choosePreset(int preset);

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    void offsetChanged(const forms::TextBox& box);
    void applyTypedOffset();
    void step(forms::TextBox& box, int by);
    bool refusedOutsideTheOffsetRange(std::optional<double> x, std::optional<double> y);
    bool doInit = false;
    // An offset box holds typing not yet taken.
    bool offsetTyped = false;
};

inline forms::DefaultInstance<frmNudgeForm> frmNudge;

} // namespace mapwright
