#pragma once
// The dialog that offers to send a crash report when the control reports an exception. The
// report (the log, the sender's address and comments) goes through the control's
// sendCrashReport; the program opens no connection of its own.
#include "platform/forms/forms.h"

namespace mapwright {

// Where a report that could not be sent is to be mailed; a configuration value.
inline constexpr const char* kBugReportAddress = "bugs@mapwright.example";

class frmCrashReportForm : public forms::Form {
public:
    frmCrashReportForm();

    forms::PictureBox Picture1{this, "Picture1"};
    forms::Label lblException{this, "lblException"};
    forms::Label Label3{this, "Label3"};
    forms::Label Label4{this, "Label4"};
    forms::Label Label5{this, "Label5"};
    forms::TextBox txtEmail{this, "txtEmail"};
    forms::Label Label6{this, "Label6"};
    forms::TextBox txtComments{this, "txtComments", -1, forms::TextBox::MultiLine};
    forms::CommandButton cmdSend{this, "cmdSend"};
    forms::CommandButton cmdClose{this, "cmdClose"};

protected:
    void Form_Load() override;

private:
    void cmdSend_Click();
};

inline forms::DefaultInstance<frmCrashReportForm> frmCrashReport;

// Shows the exception's text in the dialog, and the dialog modally over the main window unless
// it is already showing.
void ShowCrashReport(const std::string& exceptionText);

} // namespace mapwright
