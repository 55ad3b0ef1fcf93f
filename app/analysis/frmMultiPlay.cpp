/*
 * Plays several tracks on a timer: each tick measures the time passed, multiplies it by the typed
 * speed and hands that step to AdvancePlayback, whose returned text fills the time box. An empty
 * text ends the run. Start and pause only flip playing_ and the timer, while the alignment and
 * start-point options stay locked from the start of a run until Stop. Check boxes and option
 * buttons tell the control about changes through their click handlers. Loading fills them from the
 * settings variables, and unloading writes them back.
 */
#include "app/analysis/frmMultiPlay.h"

#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <chrono>

#include "platform/forms/app_screen.h"

#include "app/analysis/analysis_common.h"
#include "app/main/frmMain.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/text/playback_speed.h"
#include "app/text/widest_text.h"

namespace mapwright {
namespace {

// This only sets how often the timer ticks. The step comes from measured time, so a late tick
// makes a longer step and not a slower playback.
constexpr int kPlaybackStepMs = 10;
// Arguments of setMultiPointClick: the two Starting Point options send the first two, the button
// that waits for a map click sends the third.
constexpr int kForgetStartPoint = 0;
constexpr int kKeepStartPoint = 1;
constexpr int kWaitForStartPoint = 2;
// Position of the stopped-time entry in kToggles. The alignment handlers grey that box by this
// index, so it has to move with the table.
constexpr int kSkipStopIndex = 9;
// Must equal the size of the hud array declared in the header, since loops over hud run up to it.
constexpr int kToggleCount = 10;
constexpr const char* kDefaultPlaybackSpeed = "32";

// Ties a check box to its settings variable, which is read when the window loads and written when
// it unloads.
struct PlaybackToggle {
    const char* caption;
    int16_t* setting;
};
// In the order of setMultiHUD's arguments.
const PlaybackToggle kToggles[kToggleCount] = {{"Speed", &ToggleSpeed}, {"Elevation", &ToggleElev},
    {"Heart Rate", &ToggleHR}, {"Cadence", &ToggleCad}, {"Power", &TogglePower}, {"Filename", &ToggleFilename},
    {"Date", &ToggleDate}, {"Grade", &ToggleGrade}, {"Man/dog dist", &ToggleDogDist},
    {"Skip stopped time in all tracks", &ToggleSkipStop}};
// Indexed like kToggles. The constructor applies these, and Form_Load then replaces them with the
// stored settings.
constexpr int kDesignStates[kToggleCount] = {1, 0, 1, 1, 1, 0, 1, 0, 0, 0};
// The order in which the load takes the stored states.
constexpr int kLoadOrder[kToggleCount] = {6, 5, 0, 1, 7, 8, 9, 2, 3, 4};

constexpr const char* kPlaybackHelp =
    "Multi-track playback is used to visualize multiple tracklogs at the same time.  You can race yourself or other "
    "people.\r\n\r\n"
    "All files that are loaded and enabled (checked) will be part of the playback.\r\n\r\n"
    "Leave the Start Together option selected to compare tracks taken on different days\r\n\r\n"
    "You can also set a starting point on the map with the Select Start Point option.\r\n\r\n"
    "This will start each track at the point closest to where you click.\r\n\r\n"
    "Or, if you have multiple tracks that overlap in time (from multiple GPS units) select Real Time Playback for a "
    "non-adjusted playback.\r\n\r\n"
    "Hint: You can display a text string with each track by filling in the \"Author\" field in File "
    "Properies->File Information.\r\n\r\n";

// The toggles' rows (twips): apart, and the room between the frame's caption line and the first.
constexpr float kToggleStep = 270, kToggleGap = 60;
// The playback clock as the control writes it.
constexpr const char* kPlaybackClockFormat = "%a %b %d %Y %I:%M:%S %p";
// The least width of the time box; Form_Load widens it when the clock text needs more.
constexpr float kTimeBoxDesignWidth = 3000;
// A text box's frame and margins beside its text (pixels).
constexpr int kTextBoxPaddingPixels = 12;

// Where a frame's inside begins below the line its caption sits on (twips from its top).
float frameInsideTop(forms::Frame& frame)
{
    // The cast gives null when the widget behind the frame is no group box, and the inside then
    // counts as starting at 0.
    auto* box = qobject_cast<QGroupBox*>(frame.widget());
    if (!box)
        return 0;
    // The style itself is asked where the contents begin, so the answer follows the font and theme
    // in use instead of a fixed caption height.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect inside = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, box);
    return static_cast<float>(inside.top() * forms::Screen.TwipsPerPixelY());
}

uint32_t systemTickCount()
{
    // A steady clock is unaffected by changes to the system time. The 32-bit count wraps after
    // about 49.7 days, which the unsigned subtraction in Timer1_Timer absorbs: from 4294967290 to
    // 4 is still 10 ms.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

frmMultiPlayForm::frmMultiPlayForm() : Form("frmMultiPlay"), tickCount(systemTickCount)
{
    Caption("Multi-Track Playback");
    BorderStyle(forms::vbFixedSingle);
    MaxButton(false);
    Label1.Caption("Current Time:");
    timeBox.Text("No Time");
    Label2.Caption("Track Playback Speed:   x");
    speedBox.Text(kDefaultPlaybackSpeed);
    pluscmd.Caption("+");
    minuscmd.Caption("-");
    revCMD.Caption("Reverse");
    FrameAlign.BorderStyle(forms::vbBSNone);
    Option2.Caption("Start Together");
    Option1.Caption("Real Time Playback");
    Option2.Value(true);
    Frame1.Caption("Starting Point");
    Option3.Caption("Start all at beginning");
    Option4.Caption("Click start point on map");
    Option3.Value(true);
    cmdSetStart.Caption("Set start point");
    autoFollowCheck.Caption("Auto Follow");
    autoFollowCheck.Value(forms::vbChecked);
    zoombox.Caption("Auto Zoom");
    zoombox.Value(forms::vbChecked);
    Frame2.Caption("Toggles");
    // The click handlers are connected further down, so setting these states sends nothing to the
    // control.
    for (int i = 0; i < kToggleCount; ++i) {
        hud(i).Caption(kToggles[i].caption);
        hud(i).Value(kDesignStates[i]);
    }
    PlayCmd.Caption("Start Playback");
    StopCmd.Caption("Stop");
    helpcmd.Caption("Help");
    Timer1.Interval(kPlaybackStepMs);
    Timer1.Enabled(false);

    hud.on(&forms::CheckBox::Click, [this](int) { hud_Click(); });
    autoFollowCheck.Click = [this] { SetAutoFollow(autoFollowCheck.Value()); };
    zoombox.Click = [this] { SetAutoZoom(zoombox.Value()); };
    Option2.Click = [this] { Option2_Click(); };
    Option1.Click = [this] { Option1_Click(); };
    // Arms the control for one map click; startPointClicked finishes the job when the click is
    // reported.
    cmdSetStart.Click = [this] {
        cmdSetStart.Caption("Click Map");
        FocusMapControl();
        CallControl("setMultiPointClick", {I2Arg(kWaitForStartPoint)});
    };
    Option3.Click = [] { CallControl("setMultiPointClick", {I2Arg(kForgetStartPoint)}); };
    // The button's caption doubles as the record that a point was set. Until it reads "Point Set",
    // choosing this option sends nothing.
    Option4.Click = [this] {
        if (cmdSetStart.Caption() == "Point Set")
            CallControl("setMultiPointClick", {I2Arg(kKeepStartPoint)});
    };
    PlayCmd.Click = [this] { PlayCmd_Click(); };
    StopCmd.Click = [this] { StopCmd_Click(); };
    pluscmd.Click = [this] { changeSpeed(FasterSpeed); };
    minuscmd.Click = [this] { changeSpeed(SlowerSpeed); };
    revCMD.Click = [this] { changeSpeed(ReversedSpeed); };
    helpcmd.Click = [] { forms::MsgBox(kPlaybackHelp, forms::vbOKOnly); };
    Timer1.Tick = [this] { Timer1_Timer(); };
}

void frmMultiPlayForm::Form_Load()
{
    Move(Left(), Top(), 7400, 6000);
    Label1.Move(240, 240, 1300, 255);
    // The box fits the widest clock text of a year, but never drops below the design width. At 15
    // twips per pixel, a text of 230 pixels gives (230 + 12) * 15 = 3630 twips, and one of 150
    // pixels gives 2430, so 3000 is used.
    timeBox.Move(1600, 200,
        std::max(kTimeBoxDesignWidth,
            static_cast<float>((WidestTextPixels(timeBox.widget()->font(), ClockTextsOfAYear(kPlaybackClockFormat)) +
                                   kTextBoxPaddingPixels) *
                forms::Screen.TwipsPerPixelX())),
        315);
    Label2.Move(240, 660, 2300, 255);
    speedBox.Move(2580, 620, 760, 315);
    pluscmd.Move(3400, 600, 400, 345);
    minuscmd.Move(3850, 600, 400, 345);
    revCMD.Move(4400, 600, 1000, 345);
    FrameAlign.Move(240, 1080, 3000, 700);
    Option2.Move(0, 0, 2800, 300);
    Option1.Move(0, 340, 2800, 300);
    Frame1.Move(240, 1860, 3400, 1500);
    Option3.Move(120, 280, 3100, 300);
    Option4.Move(120, 620, 3100, 300);
    cmdSetStart.Move(120, 980, 1800, 380);
    autoFollowCheck.Move(3800, 1100, 1600, 300);
    zoombox.Move(3800, 1440, 1600, 300);
    // The rows start below the caption as the style draws it, and the frame's height grows with
    // them. With an inside top of 240, the first row is at 300, the last at 300 + 9 * 270 = 2730,
    // and the frame is 3060 high.
    const float toggleTop = frameInsideTop(Frame2) + kToggleGap;
    Frame2.Move(3800, 1860, 3400, toggleTop + kToggleCount * kToggleStep + kToggleGap);
    for (int i = 0; i < kToggleCount; ++i)
        hud(i).Move(120, toggleTop + static_cast<float>(i) * kToggleStep, 3200, 255);
    PlayCmd.Move(240, 3600, 1800, 450);
    StopCmd.Move(2160, 3600, 1400, 450);
    helpcmd.Move(240, 4200, 1400, 450);

    // The control is told the design states outright, before the stored settings are applied, so
    // that the stored ones have the last word.
    SetAutoFollow(true);
    SetMultiOffset(true);
    for (int index : kLoadOrder)
        hud(index).Value(*kToggles[index].setting != 0 ? forms::vbChecked : forms::vbUnchecked);
    // A box only tells the control when its state changes; the control hears every tick the
    // window opens with, also those it opens with by design, or the markers carry no labels.
    hud_Click();
    // With another value, Start Together stays selected as the constructor left it.
    if (PlaybackMethod == 1)
        Option1.Value(true);
    zoombox.Value(PlaybackZoom != 0 ? forms::vbChecked : forms::vbUnchecked);
    autoFollowCheck.Value(PlaybackFollow != 0 ? forms::vbChecked : forms::vbUnchecked);
    // The box ticked by design tells the control nothing when the setting keeps it ticked, and the
    // control's playback starts without zooming.
    SetAutoZoom(zoombox.Value() == forms::vbChecked);
}

void frmMultiPlayForm::hud_Click()
{
    // The call carries the whole set at once, so a click on one box resends every toggle, in table
    // order, followed by two zeros.
    std::vector<com::Variant> args;
    for (int i = 0; i < kToggleCount; ++i)
        args.push_back(I2Arg(hud(i).Value() ? 1 : 0));
    args.push_back(I2Arg(0));
    args.push_back(I2Arg(0));
    SetMultiHud(std::move(args));
}

void frmMultiPlayForm::Option2_Click()
{
    for (forms::Control* c :
        std::initializer_list<forms::Control*>{&Frame1, &Option3, &Option4, &cmdSetStart, &hud(kSkipStopIndex)})
        c->Enabled(true);
    SetMultiOffset(true);
}

// Real time playback keeps the tracks' own times, so the start-point controls and the stopped-time
// box are greyed; Option2_Click undoes this.
void frmMultiPlayForm::Option1_Click()
{
    Frame1.Enabled(false);
    SetMultiOffset(false);
    for (forms::Control* c :
        std::initializer_list<forms::Control*>{&Option3, &Option4, &hud(kSkipStopIndex), &cmdSetStart})
        c->Enabled(false);
}

void frmMultiPlayForm::setOptionsEnabled(bool enabled)
{
    for (forms::Control* c : std::initializer_list<forms::Control*>{&Option1, &Option2})
        c->Enabled(enabled);
    // The start-point group comes back only under Start Together. After a real time run it must
    // stay grey, as Option1_Click left it.
    const bool startPoint = enabled && Option2.Value();
    for (forms::Control* c : std::initializer_list<forms::Control*>{&Option3, &Option4, &cmdSetStart, &Frame1})
        c->Enabled(startPoint);
}

void frmMultiPlayForm::PlayCmd_Click()
{
    // The same button pauses and resumes. A pause leaves the options locked, because the run is
    // not over.
    if (playing_) {
        playing_ = false;
        Timer1.Enabled(false);
        PlayCmd.Caption("Resume Playback");
        return;
    }
    setOptionsEnabled(false);
    // Restarting the measurement here keeps a pause out of the next step. Otherwise a pause of 5
    // seconds at speed 32 would jump the tracks by 160 seconds.
    lastTick_ = tickCount();
    playing_ = true;
    Timer1.Enabled(true);
    PlayCmd.Caption("Pause Playback");
}

void frmMultiPlayForm::StopCmd_Click()
{
    playing_ = false;
    Timer1.Enabled(false);
    setOptionsEnabled(true);
    PlayCmd.Caption("Begin Playback");
    StopPlayback();
}

// Reached when a step returns no text. Unlike Stop, it neither calls StopPlayback nor unlocks the
// options.
void frmMultiPlayForm::endPlayback()
{
    playing_ = false;
    Timer1.Enabled(false);
    PlayCmd.Caption("Begin Playback");
}

void frmMultiPlayForm::Timer1_Timer()
{
    // Refuses a tick that arrives inside a running step, and one that still comes after a pause or
    // stop.
    if (stepping_ || !playing_)
        return;
    const std::optional<double> speed = forms::ParseUserNumber(speedBox.Text());
    // A speed box without a number skips the tick but leaves the timer running, so playback goes
    // on once a number is typed.
    if (!speed)
        return;
    const uint32_t now = tickCount();
    // Seconds of track time: 10 ms at speed 32 gives 0.32. A negative speed gives a negative step.
    const double step = *speed * static_cast<double>(now - lastTick_) / 1000.0;
    // The control may show an error box inside the step; the clock waits meanwhile, so that it
    // cannot step (and ask) again while the box is open.
    stepping_ = true;
    Timer1.Enabled(false);
    const std::string shown = AdvancePlayback(PlaybackTracks::LoadedFiles, step);
    stepping_ = false;
    // The window may have been closed during the step, so its boxes must not be touched before
    // this check.
    if (!IsLoaded())
        return;
    timeBox.Text(shown);
    // The time was read before the step, so whatever the step itself took is counted in the next
    // one.
    lastTick_ = now;
    if (shown.empty())
        endPlayback();
    else if (playing_)
        Timer1.Enabled(true);
}

void frmMultiPlayForm::changeSpeed(SpeedRule rule)
{
    // A rule that returns nothing for the present text leaves the box as it is.
    if (const std::optional<std::string> speed = rule(speedBox.Text()))
        speedBox.Text(*speed);
}

void frmMultiPlayForm::startPointClicked()
{
    // The caption has to change first, because Option4's click handler reads it to decide whether
    // to keep the point.
    cmdSetStart.Caption("Point Set");
    Option4.Value(true);
}

void frmMultiPlayForm::Form_Unload(int& /*Cancel*/)
{
    playing_ = false;
    Timer1.Enabled(false);
    // Errors from these calls are swallowed so that the settings below are still saved.
    forms::IgnoreErrors([] { SetAutoFollow(false); });
    forms::IgnoreErrors([] { StopPlayback(); });
    for (int i = 0; i < kToggleCount; ++i)
        *kToggles[i].setting = static_cast<int16_t>(hud(i).Value() ? 1 : 0);
    PlaybackMethod = static_cast<int16_t>(Option1.Value() ? 1 : 0);
    PlaybackZoom = static_cast<int16_t>(zoombox.Value() ? 1 : 0);
    PlaybackFollow = static_cast<int16_t>(autoFollowCheck.Value() ? 1 : 0);
}

} // namespace mapwright
