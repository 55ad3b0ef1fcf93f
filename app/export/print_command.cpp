// File > Print: the 2-D view on one page of the printer the user chooses.
#include "app/export/print_command.h"

#include "platform/forms/errors.h"
#include "platform/forms/printer.h"

#include "app/export/print_dialog.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"

namespace mapwright {
namespace {

// The runtime's "Printer error".
constexpr int kPrinterError = 482;

const RoomConnection kPrintRoom{
    [](frmMainForm& main) { main.menus().wire(MenuId::mnuPrint, [] { mnuPrint_Click(); }); }};

} // namespace

void mnuPrint_Click()
{
    try {
        cPrnDlg dialog;
        dialog.Parent(MainWindow());
        if (!dialog.ShowPrinterDialog())
            return;
        // An empty line opens the document, and with it the page the control draws on.
        forms::Printer.PrintText(0, 0, "");
        const intptr_t page = forms::Printer.hDC();
        if (page == 0)
            forms::Raise(kPrinterError, "Printer", "Printer error");
        CallControl("startprint", {I4Arg(static_cast<int32_t>(page))});
        if (!forms::Printer.EndDoc())
            forms::Raise(kPrinterError, "Printer", "Printer error");
    } catch (...) {
        forms::IgnoreErrors([] { forms::Printer.KillDoc(); });
        forms::ReportError("frmMain", "GPS_mnuPrint_Click", forms::CurrentExceptionAsError());
    }
    forms::IgnoreErrors([] { FocusMapControl(); });
    forms::IgnoreErrors([] { ResetKeys(); });
}

} // namespace mapwright
