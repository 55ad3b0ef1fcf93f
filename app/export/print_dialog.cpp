#include "app/export/print_dialog.h"

#include <QString>
#include <string>
#include <vector>

#include "platform/forms/common_dialog.h"
#include "platform/forms/errors.h"
#include "platform/forms/form.h"
#include "platform/forms/printer.h"
#include "platform/forms/runtime.h"

namespace mapwright {
namespace {

std::string printerNameInCapitals(const std::string& name)
{
    return QString::fromStdString(name).toUpper().toStdString();
}

// The chosen printer becomes the current one when its name differs from the current one's in
// more than letter case.
void takeChosenPrinter(const std::string& chosen)
{
    const std::string wanted = printerNameInCapitals(chosen);
    if (chosen.empty() || wanted == printerNameInCapitals(forms::Printer.DeviceName()))
        return;
    for (const std::string& known : forms::Printers())
        if (printerNameInCapitals(known) == wanted) {
            forms::Printer.DeviceName(known);
            return;
        }
}

} // namespace

void cPrnDlg::Parent(forms::Form* form) { owner_ = form ? form->window() : nullptr; }

int32_t cPrnDlg::PrintFlag(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(flags_.size()))
        forms::Raise(forms::vbErrSubscript, "cPrnDlg");
    return flags_[static_cast<size_t>(index)];
}

void cPrnDlg::PrintFlag(int32_t index, int32_t value)
{
    if (index < 0 || index >= static_cast<int32_t>(flags_.size()))
        forms::Raise(forms::vbErrSubscript, "cPrnDlg");
    flags_[static_cast<size_t>(index)] = value;
}

bool cPrnDlg::ShowPrinterDialog()
{
    // Without an owner the dialog is modal to nothing: the program's forms are disabled instead.
    std::vector<forms::Form*> disabled;
    if (!owner_)
        for (forms::Form* form : forms::Forms())
            if (form->Visible() && form->Enabled()) {
                form->Enabled(false);
                disabled.push_back(form);
            }
    forms::PrintRequest request;
    request.setupOnly = style_ == 1;
    for (int32_t flag : flags_)
        request.flags |= flag;
    request.fromPage = fromPage_;
    request.toPage = toPage_;
    request.minPage = minPage_;
    request.maxPage = maxPage_;
    request.copies = copies_ > 0 ? copies_ : 1;
    request.owner = owner_;
    const std::optional<forms::PrintAnswer> chosen = forms::Dialogs().choosePrint(request);
    for (forms::Form* form : disabled)
        if (forms::IsFormLoaded(form))
            form->Enabled(true);
    if (!chosen)
        return false;
    takeChosenPrinter(chosen->deviceName);
    // The dialog set orientation, paper, quality, colour and bin on the printer itself; a value
    // the printer refuses leaves it as it was.
    forms::IgnoreErrors([&] { forms::Printer.Copies(chosen->copies); });
    fromPage_ = static_cast<int16_t>(chosen->fromPage);
    toPage_ = static_cast<int16_t>(chosen->toPage);
    copies_ = static_cast<int16_t>(chosen->copies);
    return true;
}

} // namespace mapwright
