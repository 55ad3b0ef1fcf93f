#pragma once
// The active-contour correction of the tracks of the file picked last in the loaded-file list,
// with four parameters; the control does the correction (doSnakes). The dialog stays open after
// OK so the correction can run again with other values.
#include "platform/forms/forms.h"

namespace mapwright {

class frmSnakesForm : public forms::Form {
public:
    frmSnakesForm();

    forms::Label Label5{this, "Label5"};
    forms::Label Label1{this, "Label1"};
    forms::Slider Slider1{this, "Slider1"};
    forms::Label Label2{this, "Label2"};
    forms::TextBox Text1{this, "Text1"};
    forms::Label Label3{this, "Label3"};
    forms::TextBox Text2{this, "Text2"};
    forms::Label Label4{this, "Label4"};
    forms::TextBox Text3{this, "Text3"};
    forms::CommandButton OKButton{this, "OKButton"};
    forms::CommandButton CancelButton{this, "CancelButton"};

    void OKButton_Click();
};

inline forms::DefaultInstance<frmSnakesForm> frmSnakes;

} // namespace mapwright
