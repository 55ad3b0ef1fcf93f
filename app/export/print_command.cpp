// File > Print: the 2-D view on one page of the printer the user chooses.
#include "platform/forms/errors.h"
#include "platform/forms/printer.h"

#include "app/export/print_dialog.h"
#include "app/main/frmMain.h"

namespace mapwright {
namespace {

// The runtime's "Printer error".
constexpr int kPrinterError = 482;

} // namespace

void frmMainForm::mnuPrint_Click()
{
    try {
        cPrnDlg dialog;
        dialog.Parent(this);
        if (!dialog.ShowPrinterDialog())
            return;
        // An empty line opens the document, and with it the page the control draws on.
        forms::Printer.PrintText(0, 0, "");
        const intptr_t page = forms::Printer.hDC();
        if (page == 0)
            forms::Raise(kPrinterError, "Printer", "Printer error");
        callGPS("startprint", {com::Variant::fromI4(static_cast<int32_t>(page))});
        if (!forms::Printer.EndDoc())
            forms::Raise(kPrinterError, "Printer", "Printer error");
    } catch (...) {
        forms::IgnoreErrors([] { forms::Printer.KillDoc(); });
        forms::ReportError("frmMain", "GPS_mnuPrint_Click", forms::CurrentExceptionAsError());
    }
    forms::IgnoreErrors([&] { GPS.SetFocus(); });
    forms::IgnoreErrors([&] { callGPS("resetKeys"); });
}

} // namespace mapwright
