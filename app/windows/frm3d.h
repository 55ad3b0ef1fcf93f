#pragma once
// The 3-D options: every change is stored in its setting and sent at once, with all eleven
// values, so the 3-D view follows while the user moves a slider. "Exit" only closes.
#include "platform/forms/forms.h"

namespace mapwright {

class frm3dForm : public forms::Form {
public:
    frm3dForm();

    forms::Frame Frame1{this, "Frame1"};
    forms::Label Label1{&Frame1, "Label1"};
    forms::Label lblLow{&Frame1, "lblLow"};
    forms::Label lblHigh{&Frame1, "lblHigh"};
    forms::Slider sldNumVertices{&Frame1, "sldNumVertices"};
    forms::Label Label6{&Frame1, "Label6"};
    forms::Slider textureslide{&Frame1, "textureslide"};
    forms::Label lblTexture1{&Frame1, "lblTexture1"};
    forms::Label lblTexture25{&Frame1, "lblTexture25"};
    forms::Label lblTexture4{&Frame1, "lblTexture4"};
    forms::Label lblMinSize{&Frame1, "lblMinSize"};
    forms::Slider sldUnitSize{&Frame1, "sldUnitSize"};
    forms::Label lblVerticalexag{this, "lblVerticalexag"};
    forms::Slider sldVerticalExag{this, "sldVerticalExag"};
    forms::Label Label3{this, "Label3"};
    forms::ComboBox cmbInterpolation{this, "cmbInterpolation", -1, forms::vbComboDropdownList};
    forms::Label Label5{this, "Label5"};
    forms::ComboBox cmb3dSource{this, "cmb3dSource", -1, forms::vbComboDropdownList};
    forms::CheckBox chkInvertMouse{this, "chkInvertMouse"};
    forms::CheckBox chk3dTracks{this, "chk3dTracks"};
    forms::CheckBox chk3dWaypoints{this, "chk3dWaypoints"};
    forms::CheckBox chk3dBall{this, "chk3dBall"};
    forms::CheckBox chk3dtrans{this, "chk3dtrans"};
    forms::CommandButton cmdOk{this, "cmdOk"};

    // The data source list shows the elevation source the 3-D view uses now, storing nothing.
    void showElevationSource();

protected:
    void Form_Load() override;

private:
    bool showingSource_ = false;
    void placeControls();
    void wireHandlers();
    void showUnitSize();
    void showVerticalExag();
    void verticalExagChanged();
    void textureChanged();
    void unitSizeChanged();
};

inline forms::DefaultInstance<frm3dForm> frm3d;

} // namespace mapwright
