/*
 * Starts, pauses and stops a simulation that runs inside the control, and shows its progress. The
 * buttons send startSimulation with a command number and the total time; starting also turns on
 * Timer1. Each tick fetches the raw figures with getSimStatus, has FormatSimulationTotals turn
 * them into texts and puts those into the labels. The animation check box and speed slider go to
 * the control separately through sendAnimation, on every change and before each start.
 */
#include "app/analysis/frmAgent.h"

#include <cmath>
#include <limits>

#include "app/analysis/analysis_common.h"
#include "app/shell/control_call.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

constexpr int kSimPollMs = 250;
// The first argument of startSimulation, by which one control call serves all three buttons.
constexpr int kStartOrResume = 0;
constexpr int kTogglePause = 1;
constexpr int kStopSimulation = 2;
// The simulated time the control reports when it has no usable trail network.
constexpr double kNoNetwork = -1.0;
constexpr const char* kDefaultTotalTime = "400000000";
constexpr int kDefaultSpeed = 10;

void resultFont(forms::Label& label, float size, bool bold = false)
{
    label.FontSize(size);
    label.FontBold(bold);
}

} // namespace

// Here t is the simulated time, e the encounters, n the finished trips, f the agents that met
// nobody and T the summed trip time. With e = 4, n = 8, f = 6 and T = 7200 the average is the
// duration of 900 seconds, the free agents read 6 with 75% and the encounters 4 with 00.50 per
// trip.
SimulationTotals FormatSimulationTotals(double t, int32_t e, int32_t n, int32_t f, double T)
{
    SimulationTotals totals;
    totals.time = FormatDuration(t);
    totals.trips = std::to_string(n);
    // Before the first finished trip there is nothing to divide by, so the share and the average
    // are fixed texts and the encounters stand without a rate.
    if (n == 0) {
        totals.freeAgents = std::to_string(f) + "  (0%)";
        totals.average = "0";
        totals.encounters = std::to_string(e);
    } else {
        totals.average = FormatDuration(T / n);
        // The cast comes before the division; in whole numbers 6 / 8 would give 0.
        totals.freeAgents = std::to_string(f) + "  (" + forms::Format(static_cast<double>(f) / n * 100, "00") + "%)";
        totals.encounters = std::to_string(e) + "  (" + forms::Format(static_cast<double>(e) / n, "00.00") + " / trip)";
    }
    return totals;
}

frmAgentForm::frmAgentForm() : Form("frmAgent")
{
    Caption("Simulation");
    BorderStyle(forms::vbFixedSingle);
    MinButton(false);
    MaxButton(false);
    Heading.Caption("Agent Based Simulation");
    resultFont(Heading, 12, true);
    Label2.Caption("Total time to run simulation:");
    TotalTime.Text(kDefaultTotalTime);
    Label3.Caption("Seconds");
    Label4.Caption("Animation Speed:");
    speedslide.Min(1);
    speedslide.Max(150);
    speedslide.SmallChange(5);
    speedslide.LargeChange(5);
    speedslide.TickFrequency(10);
    speedslide.Value(kDefaultSpeed);
    Label5.Caption("Slow");
    Label6.Caption("Fast");
    ChkAnim.Caption("Show Animation");
    ChkAnim.Value(forms::vbChecked);
    const std::pair<forms::Label*, const char*> lines[] = {{&Label7, "Elapsed Time:"},
        {&Label8, "Number of encounters:"}, {&Label9, "Total number of Trips:"}, {&Label10, "Number of Free Agents:"},
        {&Label11, "Average Trip Length:"}};
    for (const auto& [label, caption] : lines) {
        label->Caption(caption);
        resultFont(*label, 12);
    }
    for (forms::Label* result : {&TimeLabel, &CountLabel, &TripLabel, &FreeLabel, &AvgLabel}) {
        result->Caption("0");
        resultFont(*result, 12);
    }
    Label1.Caption(std::string("NOTE: You must have a trail network loaded (in GPX format).  See ") +
        ProductPage(kSimulationHelpPage) + " for running simulations.");
    Label1.WordWrap(true);
    errorlabel.Caption("Error in Network setup, please see web page for help!");
    resultFont(errorlabel, 10);
    errorlabel.ForeColor(0x0000C0);
    errorlabel.Visible(false);
    CmdStart.Caption("Start Simulation");
    CmdPause.Caption("Pause");
    CmdStop.Caption("Stop Simulation");
    Timer1.Interval(kSimPollMs);
    Timer1.Enabled(false);

    // The handlers are attached after the starting values are set, so building the form sends
    // nothing to the control.
    ChkAnim.Click = [this] { sendAnimation(); };
    speedslide.Change = [this] { sendAnimation(); };
    CmdStart.Click = [this] { CmdStart_Click(); };
    CmdPause.Click = [this] {
        // Pausing and stopping have to work whatever stands in the time box, so an unreadable
        // total goes out as 0 instead of being refused. The timer keeps polling during a pause.
        CallControl("startSimulation", {I2Arg(kTogglePause), I4Arg(totalSeconds().value_or(0))});
    };
    CmdStop.Click = [this] {
        CallControl("startSimulation", {I2Arg(kStopSimulation), I4Arg(totalSeconds().value_or(0))});
        // Polling ends here, and the labels keep the totals of the last poll.
        Timer1.Enabled(false);
    };
    Timer1.Tick = [this] { Timer1_Timer(); };
}

void frmAgentForm::Form_Load()
{
    Move(Left(), Top(), 7800, 6800);
    Heading.Move(240, 120, 6600, 375);
    Label2.Move(240, 660, 2600, 255);
    TotalTime.Move(2900, 620, 1800, 315);
    Label3.Move(4800, 660, 1000, 255);
    Label4.Move(240, 1140, 1600, 255);
    speedslide.Move(1900, 1080, 3400, 450);
    Label5.Move(1900, 1540, 600, 255);
    Label6.Move(4800, 1540, 600, 255);
    ChkAnim.Move(5500, 1140, 2000, 255);
    // Five result rows 420 apart, from 1980 to 3660; the last ends at 4020, just above the note at
    // 4180.
    int y = 1980;
    for (auto [label, result] : {std::pair{&Label7, &TimeLabel}, std::pair{&Label8, &CountLabel},
             std::pair{&Label9, &TripLabel}, std::pair{&Label10, &FreeLabel}, std::pair{&Label11, &AvgLabel}}) {
        label->Move(240, static_cast<float>(y), 3300, 360);
        result->Move(3600, static_cast<float>(y), 3300, 360);
        y += 420;
    }
    Label1.Move(240, 4180, 7200, 750);
    errorlabel.Move(240, 4980, 7200, 300);
    CmdStart.Move(240, 5420, 2000, 450);
    CmdPause.Move(2500, 5420, 1800, 450);
    CmdStop.Move(4560, 5420, 2000, 450);
}

// Gives the typed total as the 32-bit number the control takes, or nothing when the text is no
// number or does not fit. Fractions are rounded, halves to the even neighbour in the default
// rounding mode: 2.5 becomes 2 and 3.5 becomes 4.
std::optional<int32_t> frmAgentForm::totalSeconds()
{
    const std::optional<double> typed = forms::ParseUserNumber(TotalTime.Text());
    if (!typed)
        return std::nullopt;
    const double rounded = std::nearbyint(*typed);
    // Tested before the cast, because converting a double outside the target's range is undefined.
    if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(rounded);
}

void frmAgentForm::sendAnimation()
{
    CallControl("setSimAnimation", {I4Arg(ChkAnim.Value() == forms::vbChecked ? 1 : 0), I4Arg(speedslide.Value())});
}

void frmAgentForm::CmdStart_Click()
{
    // A total the control cannot take starts nothing, so there is nothing to poll for.
    const std::optional<int32_t> total = totalSeconds();
    if (!total) {
        forms::MsgBox("Total time must be a whole number of seconds.", forms::vbExclamation);
        return;
    }
    // Sent first, so that the run begins with the speed and animation choice now on the form.
    sendAnimation();
    CallControl("startSimulation", {I2Arg(kStartOrResume), I4Arg(*total)});
    Timer1.Enabled(true);
}

void frmAgentForm::Timer1_Timer()
{
    double t = 0, T = 0;
    int32_t e = 0, n = 0, f = 0;
    // The control writes its figures into these variables, so their order and types have to match
    // the call.
    CallControl("getSimStatus", {RefArg(&t), RefArg(&e), RefArg(&n), RefArg(&f), RefArg(&T)});
    // The exact comparison works because -1 has an exact double form. Returning here keeps the
    // marker from being formatted as a time.
    if (t == kNoNetwork) {
        errorlabel.Visible(true);
        return;
    }
    const SimulationTotals totals = FormatSimulationTotals(t, e, n, f, T);
    TimeLabel.Caption(totals.time);
    TripLabel.Caption(totals.trips);
    FreeLabel.Caption(totals.freeAgents);
    AvgLabel.Caption(totals.average);
    CountLabel.Caption(totals.encounters);
}

} // namespace mapwright
