#pragma once
// The window shown while the main window loads. Label1 carries the progress text.
#include "platform/forms/forms.h"

namespace mapwright {

class frmSplashForm : public forms::Form {
public:
    frmSplashForm();

    forms::Image imgPicture{this, "imgPicture"};
    forms::Label lblVersion{this, "lblVersion"};
    forms::Label Label1{this, "Label1"};

protected:
    void Form_Load() override;
};

inline forms::DefaultInstance<frmSplashForm> frmSplash;

} // namespace mapwright
