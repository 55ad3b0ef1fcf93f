/*
 * Collects four parameters and passes them to the control's doSnakes for the file selected in the
 * layer list. The constructor sets starting values and layout; OK parses the three text boxes and
 * sends them with the slider's value, leaving the dialog open for another run.
 */
#include "app/trackwin/snakes_dialog.h"

#include "app/files/layer_list.h"
#include "app/shell/control_call.h"

namespace mapwright {
namespace {

constexpr int kMinDelta = 2, kMaxDelta = 50, kDesignDelta = 8, kDeltaTick = 5, kDeltaPage = 5;

} // namespace

frmSnakesForm::frmSnakesForm() : Form("frmSnakes")
{
    Caption("Snakes Dialog");
    BorderStyle(forms::vbFixedDialog);
    MinButton(false);
    MaxButton(false);
    ShowInTaskbar(false);
    Label5.Caption("Correct Track using Snakes");
    Label5.FontSize(13);
    Label1.Caption("Delta");
    Slider1.Min(kMinDelta);
    Slider1.Max(kMaxDelta);
    Slider1.SmallChange(1);
    Slider1.LargeChange(kDeltaPage);
    Slider1.TickFrequency(kDeltaTick);
    // Set after Min and Max, so that 8 falls within the slider's range of 2 to 50.
    Slider1.Value(kDesignDelta);
    Label2.Caption("Beta");
    Text1.Text("3.5");
    Label3.Caption("Zeta");
    Text2.Text("10");
    Label4.Caption("Omega");
    Text3.Text("2.0");
    OKButton.Caption("OK");
    OKButton.Default(true);
    CancelButton.Caption("Cancel");
    CancelButton.Cancel(true);

    Move(Left(), Top(), 4500, 3600);
    Label5.Move(240, 120, 3960, 400);
    Label1.Move(240, 720, 900, 285);
    Slider1.Move(1200, 660, 2880, 420);
    Label2.Move(240, 1200, 900, 285);
    Text1.Move(1200, 1170, 1200, 315);
    Label3.Move(240, 1600, 900, 285);
    Text2.Move(1200, 1570, 1200, 315);
    Label4.Move(240, 2000, 900, 285);
    Text3.Move(1200, 1970, 1200, 315);
    OKButton.Move(960, 2520, 1200, 375);
    CancelButton.Move(2400, 2520, 1200, 375);

    OKButton.Click = [this] { OKButton_Click(); };
    CancelButton.Click = [this] { forms::Unload(*this); };
}

void frmSnakesForm::OKButton_Click()
{
    const std::optional<double> beta = forms::ParseUserNumber(Text1.Text());
    const std::optional<double> zeta = forms::ParseUserNumber(Text2.Text());
    const std::optional<double> omega = forms::ParseUserNumber(Text3.Text());
    // All three must parse before any is dereferenced below; one bad box stops the call. Only the
    // format is checked, not the range.
    if (!beta || !zeta || !omega) {
        forms::MsgBox("Beta, Zeta and Omega must be numbers.", forms::vbExclamation);
        return;
    }
    // SelectedLayerKey is read at each press, so a run goes to the file selected then, not when
    // the dialog opened. The arguments are positional: file, delta, beta, zeta, omega.
    CallControl(
        "doSnakes", {TextArg(SelectedLayerKey), I2Arg(Slider1.Value()), R8Arg(*beta), R8Arg(*zeta), R8Arg(*omega)});
}

} // namespace mapwright
