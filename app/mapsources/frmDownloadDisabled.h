#pragma once
// The notice shown when the control has switched map downloading off after a server kept
// failing: the likely causes, and a button that switches downloading back on.
#include "platform/forms/forms.h"

namespace mapwright {

class frmDownloadDisabledForm : public forms::Form {
public:
    frmDownloadDisabledForm();

    forms::Label lblIntro{this, "lblIntro"};
    forms::Label MSRlabel{this, "MSRlabel"};
    forms::Label mapquestlabel{this, "mapquestlabel"};
    forms::Label lblHiccup{this, "lblHiccup"};
    forms::Label lblFirewall{this, "lblFirewall"};
    forms::Label lblProxy{this, "lblProxy"};
    forms::Label lblArea{this, "lblArea"};
    forms::Label lblVersion{this, "lblVersion"};
    forms::Label lblToggle{this, "lblToggle"};
    forms::Image imgToggle{this, "imgToggle"};
    forms::Label lblOr{this, "lblOr"};
    forms::CommandButton cmdenable{this, "cmdenable"};
    forms::CommandButton cmdOK{this, "cmdOK"};

    // Shows the hints the main window's tile set calls for and hides the others.
    void chooseHints();

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;

private:
    void layOut();
};

inline forms::DefaultInstance<frmDownloadDisabledForm> frmDownloadDisabled;

// Shows the notice over the main window unless one of the windows that must not be covered is up,
// or the user dismissed it this session.
void OpenDownloadDisabledNotice();
// The user switched downloading back on (or a new session began): the next failure is said again.
void RearmDownloadDisabledNotice();

} // namespace mapwright
