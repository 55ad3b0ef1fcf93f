#pragma once
// The go-to dialog: centres the map on a typed position, UTM or latitude/longitude, whatever
// coordinate form the program shows, or hands it to the waypoint dialog to place a waypoint.
#include "platform/forms/forms.h"

namespace mapwright {

class frmGotoForm : public forms::Form {
public:
    frmGotoForm();

    forms::OptionButton optUTM{this, "optUTM"};
    forms::OptionButton optLL{this, "optLL"};
    forms::Frame Frame1{this, "Frame1"};
    forms::Label Label1{&Frame1, "Label1"};
    forms::TextBox txtY{&Frame1, "txtY"};
    forms::Label Label5{&Frame1, "Label5"};
    forms::Label Label2{&Frame1, "Label2"};
    forms::TextBox txtX{&Frame1, "txtX"};
    forms::Label Label6{&Frame1, "Label6"};
    forms::Label Label3{&Frame1, "Label3"};
    forms::TextBox txtZone{&Frame1, "txtZone"};
    forms::Label Label7{this, "Label7"};
    forms::Label Label4{this, "Label4"};
    forms::CommandButton OKButton{this, "OKButton"};
    forms::CommandButton CancelButton{this, "CancelButton"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::CommandButton placecmd{this, "placecmd"};

    void OKButton_Click();
    void placecmd_Click();

protected:
    void Form_Load() override;

private:
    void layOut();
    void showUtmLayout(bool utm);
    void txtX_Change();
    void cmdHelp_Click();
};

inline forms::DefaultInstance<frmGotoForm> frmGoto;

} // namespace mapwright
