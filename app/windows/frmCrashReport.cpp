/*
 * Turns the control's reportCrash event into a modal dialog, and a press of Send into one
 * sendCrashReport call with the address and comments. If that call fails, the user is told where
 * to mail the log instead. The dialog keeps no state beyond its controls, and closing it without
 * sending does nothing further.
 */
#include "app/windows/frmCrashReport.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "app/main/frmMain.h"
#include "app/main/main_rooms.h"
#include "app/shell/control_call.h"

namespace mapwright {
namespace {

const RoomConnection kCrashReportRoom{[](frmMainForm& main) {
    main.events().on(ControlEvent::reportCrash, [](const EventArgs& a) { ShowCrashReport(a.text(0)); });
    main.handOffs().noticeHolders.add("frmCrashReport", []() -> forms::Form* { return frmCrashReport.loaded(); });
}};

} // namespace

frmCrashReportForm::frmCrashReportForm() : Form("frmCrashReport")
{
    Caption("Exception");
    StartUpPosition(forms::vbStartUpOwner);
    lblException.Caption("Unknown Exception");
    lblException.WordWrap(true);
    Label3.WordWrap(true);
    Label3.Caption(std::string("We would be grateful if you would submit a bug report.  Press Send below, or e-mail ") +
        kBugReportAddress + "; the automatic reporter sends the file Mapwright.log.");
    Label4.WordWrap(true);
    Label4.Caption("If you would like to send us an automatic bug report please list your email address (for further "
                   "followup) and any comments you have regarding the crash.");
    Label5.Caption("Email address:");
    Label6.Caption("Comments");
    cmdSend.Caption("Send");
    cmdClose.Caption("Don't Send");
    cmdSend.Click = [this] { cmdSend_Click(); };
    cmdClose.Click = [this] { forms::Unload(*this); };
}

void frmCrashReportForm::Form_Load()
{
    Move(Left(), Top(), 6300, 5250);
    Picture1.Move(240, 240, 480, 480);
    lblException.Move(960, 240, 5040, 720);
    Label3.Move(240, 1080, 5760, 720);
    Label4.Move(240, 1860, 5760, 800);
    Label5.Move(240, 2740, 1500, 285);
    txtEmail.Move(1800, 2700, 4200, 315);
    Label6.Move(240, 3120, 1500, 285);
    txtComments.Move(240, 3420, 5760, 840);
    cmdSend.Move(3240, 4360, 1320, 375);
    cmdClose.Move(4680, 4360, 1320, 375);

    // The system's error icon at the icon's own size, kept across repaints.
    const int size = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    Picture1.AutoRedraw(true);
    // Converts the icon's pixels to twips: at 15 twips a pixel, a 32-pixel icon needs 480, the
    // size laid out above.
    Picture1.Move(Picture1.Left(), Picture1.Top(), static_cast<float>(size * forms::Screen.TwipsPerPixelX()),
        static_cast<float>(size * forms::Screen.TwipsPerPixelY()));
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it is cleared before the icon is painted with
    // transparency.
    icon.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is handed to Picture1.
        QPainter painter(&icon);
        QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical).paint(&painter, 0, 0, size, size);
    }
    Picture1.Picture(icon);
    Picture1.Visible(true);
}

void frmCrashReportForm::cmdSend_Click()
{
    // An address is required, but only an @ is looked for. The dialog stays open with everything
    // typed still in it.
    if (txtEmail.Text().find('@') == std::string::npos) {
        forms::MsgBox("Please enter your email address for further correspondence", forms::vbExclamation);
        return;
    }
    // Starts as a failure, so a call that raises an error counts as not sent; only an answer of 0
    // means success.
    double sent = -1;
    forms::IgnoreErrors([&] {
        sent = CallControl("sendCrashReport", {TextArg(txtEmail.Text()), TextArg(txtComments.Text())});
    });
    if (sent != 0)
        forms::MsgBox(
            std::string("Error sending report, please email ") + kBugReportAddress + " and attach Mapwright.log",
            forms::vbCritical);
    // Closes after a failure too, once the message has been read.
    forms::Unload(*this);
}

// The text is set before Show, because a modal Show returns only when the dialog closes. A report
// arriving meanwhile finds the form visible and must not show it a second time.
void ShowCrashReport(const std::string& exceptionText)
{
    // While the dialog is open a further report only replaces its text.
    frmCrashReport->lblException.Caption(exceptionText);
    if (!frmCrashReport->Visible())
        frmCrashReport->Show(forms::vbModal, MainWindow());
}

} // namespace mapwright
