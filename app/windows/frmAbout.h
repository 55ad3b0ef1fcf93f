#pragma once
// The About box. Shift, Ctrl or Alt with D reveals the main window's hidden Debug menu for the
// rest of the run.
#include "platform/forms/forms.h"

namespace mapwright {

class frmAboutForm : public forms::Form {
public:
    frmAboutForm();

    forms::Image Image1{this, "Image1"};
    forms::Label lblVersion{this, "lblVersion"};
    forms::Label Label1{this, "Label1"};
    forms::CommandButton cmdOkay{this, "cmdOkay"};

protected:
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
};

inline forms::DefaultInstance<frmAboutForm> frmAbout;

// Shows the About box modally over the main window.
void ShowAbout();

} // namespace mapwright
