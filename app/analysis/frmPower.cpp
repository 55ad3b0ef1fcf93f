/*
 * Matches power readings from a CSV file to the chosen track through one control call,
 * attachPower, whose mode decides both the work done and the meaning of the number returned: a
 * duration, an error or an offset. Every call sends the track path from hiddenfilenames and the
 * CSV path from pfilename. Attaching uses the typed offset as it stands, while the automatic way
 * searches in two passes, writes the offset it found into the box and then attaches with it.
 */
#include "app/analysis/frmPower.h"

#include "app/analysis/analysis_common.h"
#include "app/files/file_question.h"
#include "app/main/frmMain.h"
#include "app/shell/control_call.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

// The numbers are sent to the control, so the order must not change. kBestOffset is asked right
// after a search, to fetch the offset that search settled on.
enum PowerMode { kGpsElapsed = 0, kPowerElapsed, kResample, kAttach, kCoarseSearch, kBestOffset, kFineSearch };
constexpr double kPowerFailed = -1;
constexpr long kPowerOpenFlags = 530444;

// Keeps up to ten decimals without padding zeros, so 2.5 stays "2.5" and an offset written to the
// box can be read back.
std::string plainNumberText(double value) { return forms::Format(value, "0.##########"); }

} // namespace

frmPowerForm::frmPowerForm() : ToolWindowForm("frmPower")
{
    Caption("Power Analysis");
    BorderStyle(forms::vbFixedSingle);
    MinButton(false);
    MaxButton(false);
    Heading.Caption("Attach PowerTap Data");
    Heading.FontSize(12);
    Heading.FontBold(true);
    Label10.Caption("GPS File");
    pathlabel.FontName("Tahoma");
    pathlabel.FontSize(7);
    Label1.Caption("PowerTap .CSV File");
    // The box cannot be typed in, so the CSV path comes only from the browse button.
    pfilename.Enabled(false);
    cmdBrowse.Caption("...");
    cmdBrowse.FontBold(true);
    Label11.Caption("Power Data Offset:");
    offsettext.Text("0");
    Label13.Caption("seconds");
    cmdAuto.Caption("Auto Offset");
    Label15.Caption("Mean error (km/h):");
    cmdInterp.Caption("Interpolate GPS to 1 sec intervals");
    cmdAttach.Caption("Attach Power Values");
    cmdHelp.Caption("Help");

    cmdBrowse.Click = [this] { cmdBrowse_Click(); };
    cmdAttach.Click = [this] { cmdAttach_Click(); };
    offsettext.KeyDown = [this](int& KeyCode, int Shift) {
        if (forms::IsEnterPressedAlone(KeyCode, Shift))
            cmdAttach_Click();
    };
    cmdAuto.Click = [this] { cmdAuto_Click(); };
    // The offset plays no part in the interpolation: a box that holds no number sends 0.
    cmdInterp.Click = [this] { attachPower(kResample, typedOffset().value_or(0)); };
    cmdHelp.Click = [] { ShowWebPage(ProductPage(kPowerHelpPage)); };
}

void frmPowerForm::Form_Load()
{
    Move(Left(), Top(), 7400, 4800);
    Heading.Move(240, 120, 6000, 375);
    Label10.Move(240, 600, 1200, 255);
    LayerCombo.Move(1500, 560, 4700, 315);
    pathlabel.Move(240, 920, 6000, 200);
    Label1.Move(240, 1260, 2000, 255);
    pfilename.Move(240, 1540, 5500, 315);
    cmdBrowse.Move(5800, 1520, 420, 345);
    Label11.Move(240, 2020, 1700, 255);
    offsettext.Move(2000, 1980, 900, 315);
    Label13.Move(3000, 2020, 800, 255);
    cmdAuto.Move(4200, 1960, 1500, 375);
    Label15.Move(240, 2480, 1700, 255);
    Label14.Move(2000, 2480, 1500, 255);
    timelabel.Move(240, 2820, 5800, 500);
    cmdInterp.Move(240, 3480, 3500, 420);
    cmdAttach.Move(3900, 3480, 2200, 420);
    cmdHelp.Move(6200, 3480, 900, 420);
}

void frmPowerForm::LayerCombo_Click()
{
    // The combo may report a click while the window is not loaded; there is nothing to update
    // then.
    if (!IsLoaded())
        return;
    const int index = FollowChosenLayer(*this);
    pathlabel.Caption(index < 0 ? "" : "Path: " + hiddenfilenames.Text());
}

double frmPowerForm::attachPower(int mode, double offset)
{
    return CallControl(
        "attachPower", {I2Arg(mode), TextArg(hiddenfilenames.Text()), TextArg(pfilename.Text()), R8Arg(offset)});
}

// Empty when the box holds no number. Attaching and searching then refuse with a message.
std::optional<double> frmPowerForm::typedOffset() { return forms::ParseUserNumber(offsettext.Text()); }

void frmPowerForm::showElapsedTimes(double offset)
{
    const double gps = attachPower(kGpsElapsed, offset);
    const double power = attachPower(kPowerElapsed, offset);
    timelabel.Caption(
        "GPS elapsed time = " + FormatDuration(gps) + "\r\nPower elapsed time = " + FormatDuration(power));
}

void frmPowerForm::cmdBrowse_Click()
{
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Open,
        .filter = "Powertap Export (*.csv)|*.csv",
        .flags = kPowerOpenFlags,
        .initDir = ""});
    if (chosen)
        pfilename.Text(*chosen);
}

void frmPowerForm::cmdAttach_Click()
{
    const std::optional<double> offset = typedOffset();
    if (!offset) {
        forms::MsgBox("Offset must be numeric!", forms::vbCritical);
        return;
    }
    const double error = attachPower(kAttach, *offset);
    // The result is shown before it is checked, so a failure appears as -1.00 while the elapsed
    // times keep their earlier text.
    Label14.Caption(forms::Format(error, "0.00"));
    if (error == kPowerFailed)
        return;
    showElapsedTimes(*offset);
}

void frmPowerForm::cmdAuto_Click()
{
    const std::optional<double> offset = typedOffset();
    if (!offset) {
        forms::MsgBox("Offset must be numeric!", forms::vbCritical);
        return;
    }
    // The coarse pass searches from the typed offset and returns its error, which is shown at
    // once.
    const double coarse = attachPower(kCoarseSearch, *offset);
    Label14.Caption(plainNumberText(coarse));
    // Failure is recognised by the label's text. Leaving here keeps the typed offset in the box.
    if (Label14.Caption() == "-1")
        return;
    // The coarse result becomes the centre of the fine pass. If 0 was typed and the coarse pass
    // finds 12.5, the box shows 12.5 and the fine search runs around it; should that find 13.5,
    // the values are attached at 13.5.
    offsettext.Text(plainNumberText(attachPower(kBestOffset, *offset)));
    const double around = typedOffset().value_or(0);
    Label14.Caption(plainNumberText(attachPower(kFineSearch, around)));
    showElapsedTimes(around);
    // Has to follow the fine search, because the same mode returned the coarse offset before it.
    const double best = attachPower(kBestOffset, around);
    offsettext.Text(plainNumberText(best));
    // Replaces the search error with the error of the attachment actually made.
    Label14.Caption(forms::Format(attachPower(kAttach, best), "0.00"));
}

} // namespace mapwright
