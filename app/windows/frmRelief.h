#pragma once
// The elevation tile set's colours and range (upper half) and the shaded relief's light, darkness,
// detail and exaggeration (lower half). Each change is stored and sent as it is made; a newly
// picked swatch colour goes with the next application of the upper half.
#include <cstdint>
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmReliefForm : public forms::Form {
public:
    frmReliefForm();

    forms::Label lblElevHeading{this, "lblElevHeading"};
    forms::CommandButton cmdSwitch{this, "cmdSwitch"};
    forms::Label lblLow{this, "lblLow"};
    forms::ControlArray<forms::PictureBox> picColor{this, "picColor", {5, 6, 7, 8, 9}};
    forms::Label lblHigh{this, "lblHigh"};
    forms::CommandButton setcustomcmd{this, "setcustomcmd"};
    forms::Label lblPresets{this, "lblPresets"};
    forms::ComboBox ShadeCombo{this, "ShadeCombo", -1, forms::vbComboDropdownList};
    forms::CheckBox chkContour{this, "chkContour"};
    forms::CheckBox chkEleShade{this, "chkEleShade"};
    forms::Label lblRange{this, "lblRange"};
    forms::TextBox minbox{this, "minbox"};
    forms::Label lblTo{this, "lblTo"};
    forms::TextBox maxbox{this, "maxbox"};
    forms::CommandButton Command1{this, "Command1"};
    forms::CommandButton cmdApply{this, "cmdApply"};
    forms::Label errorlabel{this, "errorlabel"};
    forms::Line lineHalves{this, "lineHalves"};
    forms::Label lblReliefHeading{this, "lblReliefHeading"};
    forms::CommandButton cmdReliefOn{this, "cmdReliefOn"};
    forms::Label lblDarkness{this, "lblDarkness"};
    forms::Slider alphaSlider{this, "alphaSlider"};
    forms::Label lblLight{this, "lblLight"};
    forms::Slider lightSlider{this, "lightSlider"};
    forms::Label lblDetail{this, "lblDetail"};
    forms::Slider detailSlider{this, "detailSlider"};
    forms::Label lblExag{this, "lblExag"};
    forms::Slider exagSlider{this, "exagSlider"};
    forms::CheckBox staticcheck{this, "staticcheck"};
    forms::CommandButton cmdResetRelief{this, "cmdResetRelief"};

    // Reads the relief controls into the settings and sends them.
    void getReliefOptions();

protected:
    void Form_Load() override;

private:
    void placeControls();
    void wireHandlers();
    void applyElevTileOptions();
    void ShadeCombo_Click();
    void picColor_Click(int index);
    void setcustomcmd_Click();
    void Command1_Click();
    void cmdSwitch_Click();
    void cmdReliefOn_Click();
    void cmdResetRelief_Click();
    void showRange(double lowest, double highest, bool wholeMetres);
    // The red label under the range boxes, saying why their range was not taken.
    void showRangeError(const std::string& text);

    bool loading = false;
    bool settingSliders = false;
};

inline forms::DefaultInstance<frmReliefForm> frmRelief;

} // namespace mapwright
