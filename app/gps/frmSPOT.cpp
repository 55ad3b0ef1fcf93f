/*
 * Runs the window that lists the service's events, loads one race and plays it back on the map.
 * Requests go to the control as "spotReplay" commands, and the answers come back as text rows
 * handed to addEvent and addRacer. Choosing an event sets prefix_, loading sends that prefix, and
 * the "done" row that ends the riders enables playback. While playing, Timer1 turns the clock time
 * since the last tick into track time at the speed typed in speedBox. Form_Load restores the
 * label, zoom and follow choices from the shared settings, and Form_Unload writes them back.
 */
#include "app/gps/frmSPOT.h"

#include <QImage>
#include <QPainter>

#include "platform/win/sync.h"

#include "app/gps/gps_choices.h"
#include "app/gps/gps_shared.h"
#include "app/main/frmMain.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/shell/web_pages.h"
#include "app/text/playback_speed.h"

namespace mapwright {
namespace {

// Sets how often a step is due, not how long it is: playbackStep measures the real time between
// ticks, so late ticks don't slow the replay.
constexpr int kStepMs = 10;
constexpr int kHudCount = 9;
constexpr double kMillisecondsPerSecond = 1000;

// The number goes to the control as it stands, so the values can't be changed on this side alone.
// The text sent with it depends on the command: a list's file name for kEventList, the event
// prefix for kLoadRace, the rider's key for kGotoRider and kToggleRider, "initials" or "names" for
// kRiderLabels, and nothing for the others.
enum SpotCommand : int {
    kEndReplay = -1,
    kEventList = 0,
    kLoadRace = 1,
    kTogglePositions = 2,
    kGotoRider = 3,
    kToggleRider = 4,
    kToggleCheckpoints = 5,
    kRiderLabels = 6,
};

// Drops the call's result. Loading a race needs that result, so cmd_RefreshEvent_Click makes the
// call itself.
void spotCommand(int command, const std::string& text) { CallControl("spotReplay", {I2Arg(command), TextArg(text)}); }

// The label boxes' settings, in the order of hud(0) to hud(8).
int16_t* const kHudSettings[kHudCount] = {&ToggleSpeed, &ToggleElev, &ToggleHR, &ToggleCad, &TogglePower,
    &ToggleFilename, &ToggleDate, &ToggleGrade, &ToggleDogDist};
// Index i means the same label here, in kHudSettings and in hud, and sendLabels sends the flags in
// this order too. A change of order has to be made in all of them.
const char* const kHudCaptions[kHudCount] = {
    "Show Speed", "Elevation", "Heart Rate", "Cadence", "Power", "Filename", "Date", "Grade", "Man/dog dist"};

// Paints the banner at 180 by 48 pixels, the shape of Picture1: 2700 by 720 units at 15 units to
// the pixel.
QImage servicePicture()
{
    QImage picture(180, 48, QImage::Format_RGB32);
    picture.fill(QColor(24, 64, 120));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, "Pathmark SPOT");
    return picture;
}

} // namespace

frmSPOTForm::frmSPOTForm() : Form("frmSPOT")
{
    // Runs before the handlers are attached, so the starting values it sets can't send commands to
    // the control.
    placeControls();
    Picture1.Click = [] { ShowWebPage(RaceHomePage); };
    Label2.Click = [] { ShowWebPage(MakerHomePage); };
    weblink.Click = [this] { weblink_Click(); };
    pluscmd.Click = [this] { applySpeed(FasterSpeed(speedBox.Text())); };
    minuscmd.Click = [this] { applySpeed(SlowerSpeed(speedBox.Text())); };
    revCMD.Click = [this] { applySpeed(ReversedSpeed(speedBox.Text())); };
    cmdRefreshEvents.Click = [this] { refreshEvents(); };
    // Either choice asks for the list again, because active and all events are two different files
    // and not a filter on the rows shown.
    Option5.Click = [this] { refreshEvents(); };
    Option6.Click = [this] { refreshEvents(); };
    eventListView.ItemClick = [this](forms::ListItem& item) { eventClicked(item); };
    // Loads the selected event just as the button does. With no row selected the pointer is null
    // and nothing happens.
    eventListView.DblClick = [this] {
        if (forms::ListItem* item = eventListView.SelectedItem()) {
            prefix_ = item->Key();
            cmd_RefreshEvent_Click();
        }
    };
    cmd_RefreshEvent.Click = [this] { cmd_RefreshEvent_Click(); };
    // Sends the rider's key without the new check state: the command flips the rider, so one
    // change of the box must send it once.
    racerListView.ItemCheck = [](forms::ListItem& item) { spotCommand(kToggleRider, item.Key()); };
    racerListView.DblClick = [this] {
        if (forms::ListItem* item = racerListView.SelectedItem())
            spotCommand(kGotoRider, item->Key());
    };
    chkCurPos.Click = [] { spotCommand(kTogglePositions, ""); };
    chkRouteCheck.Click = [] { spotCommand(kToggleCheckpoints, ""); };
    // Both buttons ask optInitials for its value, so the text sent fits the choice whichever of
    // the two was clicked.
    optInitials.Click = [this] { spotCommand(kRiderLabels, optInitials.Value() ? "initials" : "names"); };
    optnames.Click = [this] { spotCommand(kRiderLabels, optInitials.Value() ? "initials" : "names"); };
    autoFollowCheck.Click = [this] { SetAutoFollow(autoFollowCheck.Value() == forms::vbChecked); };
    zoombox.Click = [this] { SetAutoZoom(zoombox.Value() == forms::vbChecked); };
    hud.on(&forms::CheckBox::Click, [this](int) { sendLabels(); });
    // The starting point has no meaning for tracks played at their real times, so its controls are
    // disabled along with the offset.
    Option1.Click = [this] {
        for (forms::Control* c : {static_cast<forms::Control*>(&Frame1), static_cast<forms::Control*>(&Option3),
                 static_cast<forms::Control*>(&Option4), static_cast<forms::Control*>(&cmdSetStart)})
            c->Enabled(false);
        SetMultiOffset(false);
    };
    PlayCmd.Click = [this] { PlayCmd_Click(); };
    StopCmd.Click = [this] { StopCmd_Click(); };
    helpcmd.Click = [this] { helpcmd_Click(); };
    Timer1.Tick = [this] { playbackStep(); };
}

// Lays out the window and sets the values it has before the saved settings are read. Form_Load
// relies on some of them, such as Option6 being chosen when it first asks for the events.
void frmSPOTForm::placeControls()
{
    Caption("Pathmark SPOT Interface");
    BorderStyle(forms::vbFixedSingle);
    MaxButton(false);
    Move(0, 0, 11500, 6900);
    Picture1.Move(120, 120, 2700, 720);
    Picture1.Picture(servicePicture());
    Picture1.MousePointer(forms::vbHand);
    Label1.Caption("Current Time:");
    Label1.Move(3000, 160, 1300, 255);
    timeBox.Text("No Time");
    timeBox.Move(4300, 120, 2600, 315);
    Label8.Caption("Track Playback Speed:   x");
    Label8.Move(3000, 560, 2400, 255);
    // The factor between clock time and track time: at 512 one second of watching covers 512
    // seconds of the race.
    speedBox.Text("512");
    speedBox.Move(5420, 520, 900, 315);
    pluscmd.Caption("+");
    pluscmd.Move(6420, 520, 400, 315);
    minuscmd.Caption("-");
    minuscmd.Move(6870, 520, 400, 315);
    revCMD.Caption("Reverse");
    revCMD.Move(7320, 520, 1000, 315);

    eventListView.Move(120, 1000, 5200, 3000);
    eventListView.FullRowSelect(true);
    eventListView.HideSelection(false);
    eventListView.LabelEdit(forms::lvwManual);
    Frame4.Move(120, 4080, 3300, 600);
    Frame4.Caption("");
    Option5.Caption("Active Events");
    Option5.Move(120, 240, 1620, 255);
    Option6.Caption("All Events");
    Option6.Move(1800, 240, 1400, 255);
    Option6.Value(true);
    cmdRefreshEvents.Caption("Refresh Event List");
    cmdRefreshEvents.Move(3550, 4200, 1770, 420);
    golbl.Caption("Go to Tracking Page:");
    golbl.Move(120, 4800, 1800, 255);
    golbl.Visible(false);
    weblink.Move(1950, 4800, 3400, 255);
    weblink.FontUnderline(true);
    weblink.ForeColor(0x00FF0000);
    weblink.MousePointer(forms::vbHand);
    weblink.Visible(false);

    eventLBL.FontSize(13);
    eventLBL.Move(5500, 960, 5700, 380);
    racerListView.Move(5500, 1400, 5700, 2600);
    racerListView.Checkboxes(true);
    racerListView.FullRowSelect(true);
    racerListView.LabelEdit(forms::lvwManual);
    cmd_RefreshEvent.Caption("Load SPOT Data");
    // Stays disabled until eventClicked has stored a prefix to load.
    cmd_RefreshEvent.Enabled(false);
    cmd_RefreshEvent.Move(5500, 4100, 1650, 420);
    PlayCmd.Caption("Start Playback");
    // Stays disabled until addRacer receives the "done" row.
    PlayCmd.Enabled(false);
    PlayCmd.Move(7250, 4100, 1650, 420);
    StopCmd.Caption("Stop");
    StopCmd.Move(9000, 4100, 800, 420);
    helpcmd.Caption("Help");
    helpcmd.Move(9850, 4100, 750, 420);

    Frame2.Move(5500, 4700, 2100, 900);
    Frame2.Caption("");
    autoFollowCheck.Caption("Auto Follow");
    autoFollowCheck.Value(forms::vbChecked);
    autoFollowCheck.Move(120, 200, 2000, 255);
    zoombox.Caption("Auto Zoom");
    zoombox.Value(forms::vbChecked);
    zoombox.Move(120, 520, 2000, 255);
    chkCurPos.Caption("Show most recent positions in map");
    chkCurPos.Move(7750, 4760, 3600, 255);
    chkRouteCheck.Caption("Show checkpoints");
    chkRouteCheck.Value(forms::vbChecked);
    chkRouteCheck.Move(7750, 5060, 3600, 255);
    Label2.Caption("Replay with:");
    Label2.Move(5500, 5800, 1200, 255);
    Frame3.Move(6700, 5680, 3000, 500);
    Frame3.Caption("");
    optInitials.Caption("Initials");
    optInitials.Move(120, 160, 1200, 255);
    optnames.Caption("Full Names");
    optnames.Move(1400, 160, 1400, 255);
    optnames.Value(true);
    // The nine boxes lie on one spot and the first alone is visible. The hidden ones still hold
    // their settings and are still sent by sendLabels.
    for (int i = 0; i < kHudCount; ++i) {
        hud(i).Caption(kHudCaptions[i]);
        hud(i).Move(7750, 5360, 2000, 255);
        hud(i).Visible(i == 0);
    }
    // These controls are hidden but still keep state: StopCmd_Click reads Option2 and Form_Unload
    // saves Option1.
    Option1.Caption("Real Time Playback");
    Option2.Caption("Start Together");
    Frame1.Caption("Starting Point");
    Option3.Caption("Start all at beginning");
    Option4.Caption("Click start point on map");
    cmdSetStart.Caption("Set start point");
    for (forms::Control* hidden : {static_cast<forms::Control*>(&Option1), static_cast<forms::Control*>(&Option2),
             static_cast<forms::Control*>(&Frame1)})
        hidden->Visible(false);
    Timer1.Interval(kStepMs);
    Timer1.Enabled(false);
}

// Prepares the columns before it asks for the events, since addEvent fills the sub-items of those
// columns.
void frmSPOTForm::Form_Load()
{
    SetAutoFollow(autoFollowCheck.Value() == forms::vbChecked);
    SetMultiOffset(false);
    // Goes through each index from 0 to 8 once. Any setting other than zero counts as checked.
    for (int i : {6, 5, 0, 1, 7, 8, 2, 3, 4})
        hud(i).Value(*kHudSettings[i] ? forms::vbChecked : forms::vbUnchecked);
    Option1.Value(true);
    zoombox.Value(PlaybackZoom ? forms::vbChecked : forms::vbUnchecked);
    autoFollowCheck.Value(PlaybackFollow ? forms::vbChecked : forms::vbUnchecked);
    // Matches optnames, which placeControls has chosen.
    spotCommand(kRiderLabels, "names");
    eventListView.ColumnHeaders.Add(0, "", "Name", 2600);
    eventListView.ColumnHeaders.Add(0, "", "Last Update", 1500);
    eventListView.ColumnHeaders.Add(0, "", "Prefix", 1000);
    racerListView.ColumnHeaders.Add(0, "", "Name", 2800);
    racerListView.ColumnHeaders.Add(0, "", "Last Update", 2000);
    refreshEvents();
}

// Sends the state of all the boxes at each click, not just the one that changed.
void frmSPOTForm::sendLabels()
{
    std::vector<com::Variant> flags;
    for (int i = 0; i < kHudCount; ++i)
        flags.push_back(I2Arg(hud(i).Value() == forms::vbChecked));
    // Fills the list up to twelve flags: with the speed box alone checked, one set flag is
    // followed by eleven zeros.
    for (int i = 0; i < 3; ++i)
        flags.push_back(I2Arg(0));
    SetMultiHud(std::move(flags));
}

// Clears the list first, because addEvent drops a row whose key is already listed and would keep
// the old text. The chosen prefix_ is left alone, so that event can still be loaded.
void frmSPOTForm::refreshEvents()
{
    eventListView.ListItems.Clear();
    spotCommand(kEventList, Option5.Value() ? "activelist.csv" : "eventlist.csv");
}

// Takes prefix, name and last update, so "ab1,Long Race,Monday" becomes a row with the key ab1,
// the text Long Race and the sub-items Monday and ab1. A row without a second field, with an empty
// prefix or with a key already listed is skipped. A missing third field leaves the update blank.
void frmSPOTForm::addEvent(const std::string& row)
{
    const std::vector<std::string> fields = SplitRaceRow(row);
    if (fields.size() < 2 || fields[0].empty() || eventListView.ListItems.Find(fields[0]))
        return;
    forms::IgnoreErrors([&] {
        forms::ListItem& item = eventListView.ListItems.Add(0, fields[0], fields[1]);
        item.SubItems(1, fields.size() > 2 ? fields[2] : std::string());
        item.SubItems(2, fields[0]);
    });
}

// Only remembers the event and shows its tracking link. The riders in the other list stay as they
// are until the load button or a double click.
void frmSPOTForm::eventClicked(forms::ListItem& item)
{
    prefix_ = item.Key();
    eventName_ = item.Text();
    cmd_RefreshEvent.Enabled(true);
    weblink.Caption(TrackingPageAddress(prefix_));
    weblink.Visible(true);
    golbl.Visible(true);
}

// The caption serves as the address itself, so it must stay the full encoded address that
// eventClicked put there.
void frmSPOTForm::weblink_Click() { forms::OpenWebAddress(weblink.Caption()); }

// Stops any running playback before the race under it is replaced, then empties the riders and
// asks for the new ones, which arrive through addRacer.
void frmSPOTForm::cmd_RefreshEvent_Click()
{
    StopCmd_Click();
    // Comes before the call, so that a "done" row arriving while the call still runs isn't undone
    // afterwards.
    PlayCmd.Enabled(false);
    eventLBL.Caption(eventName_);
    racerListView.ListItems.Clear();
    // A result other than zero means the load failed, which is shown as a row in the riders' list
    // instead of a message box.
    if (CallControl("spotReplay", {I2Arg(kLoadRace), TextArg(prefix_)}) != 0)
        forms::IgnoreErrors([this] { racerListView.ListItems.Add(0, "error", "Error Loading SPOT data"); });
    cmd_RefreshEvent.Caption("Refresh SPOT Data");
}

// Handles two kinds of row: the word "done" ends the load, and anything else is a rider's name
// with an optional last update. Blank names and names already listed are skipped.
void frmSPOTForm::addRacer(const std::string& row)
{
    if (row == "done") {
        PlayCmd.Enabled(true);
        // The commands are toggles, so one is sent just for a box that isn't checked. This takes a
        // newly loaded race to start with positions and checkpoints both shown.
        if (chkCurPos.Value() != forms::vbChecked)
            spotCommand(kTogglePositions, "");
        if (chkRouteCheck.Value() != forms::vbChecked)
            spotCommand(kToggleCheckpoints, "");
        return;
    }
    const std::vector<std::string> fields = SplitRaceRow(row);
    if (fields.empty() || fields[0].empty() || racerListView.ListItems.Find(fields[0]))
        return;
    forms::IgnoreErrors([&] {
        // The name is both key and text, so the rider commands identify a rider by name.
        forms::ListItem& item = racerListView.ListItems.Add(0, fields[0], fields[0]);
        item.SubItems(1, fields.size() > 1 ? fields[1] : std::string());
        item.Checked(true);
    });
}

// No value means the speed text gave no new speed, and the box keeps what it has. A running replay
// picks the new speed up at its next tick.
void frmSPOTForm::applySpeed(const std::optional<std::string>& speed)
{
    if (speed)
        speedBox.Text(*speed);
}

// One button starts, pauses and resumes, told apart by whether the timer runs. Pausing doesn't
// call StopPlayback, so the position is kept.
void frmSPOTForm::PlayCmd_Click()
{
    if (Timer1.Enabled()) {
        Timer1.Enabled(false);
        PlayCmd.Caption("Resume Playback");
        return;
    }
    // Locks the start options for the whole playback, pauses included. StopCmd_Click opens them
    // again.
    for (forms::Control* c : {static_cast<forms::Control*>(&Option1), static_cast<forms::Control*>(&Option2),
             static_cast<forms::Control*>(&Option3), static_cast<forms::Control*>(&Option4),
             static_cast<forms::Control*>(&cmdSetStart), static_cast<forms::Control*>(&Frame1)})
        c->Enabled(false);
    // Restarts the measure from now, so that a pause isn't played as track time: five minutes at
    // speed 512 would otherwise jump 153600 seconds ahead.
    lastTick_ = win::GetTickCount64();
    Timer1.Enabled(true);
    PlayCmd.Caption("Pause Playback");
}

void frmSPOTForm::playbackStep()
{
    // Read at each tick, so typing a speed takes effect at once. While the text is no number the
    // tick does nothing and lastTick_ stays, so the next step spans the gap.
    const std::optional<double> speed = forms::ParseUserNumber(speedBox.Text());
    if (!speed)
        return;
    const uint64_t now = win::GetTickCount64();
    // A tick of 10 ms at speed 512 moves the tracks by 512 * 10 / 1000 = 5.12 seconds. A negative
    // speed gives negative seconds.
    const double seconds = *speed * static_cast<double>(now - lastTick_) / kMillisecondsPerSecond;
    timeBox.Text(AdvancePlayback(PlaybackTracks::Race, seconds));
    lastTick_ = now;
    // An empty time marks the end of the playback. The timer stops here, while the start options
    // stay locked until StopCmd_Click.
    if (timeBox.Text().empty()) {
        Timer1.Enabled(false);
        PlayCmd.Caption("Begin Playback");
    }
}

// Also runs before each load, so it has to work when nothing is playing. The two playback choices
// are opened, and the starting point controls only when Option2 is chosen.
void frmSPOTForm::StopCmd_Click()
{
    Timer1.Enabled(false);
    Option1.Enabled(true);
    Option2.Enabled(true);
    const bool together = Option2.Value();
    for (forms::Control* c : {static_cast<forms::Control*>(&Option3), static_cast<forms::Control*>(&Option4),
             static_cast<forms::Control*>(&cmdSetStart), static_cast<forms::Control*>(&Frame1)})
        c->Enabled(together);
    PlayCmd.Caption("Begin Playback");
    forms::IgnoreErrors([] { StopPlayback(); });
}

void frmSPOTForm::helpcmd_Click()
{
    const char* const paragraphs[] = {
        "Multi-track playback is used to visualize multiple tracklogs at the same time.  You can race yourself or "
        "other people.",
        "All files that are loaded and enabled (checked) will be part of the playback.",
        "Leave the Start Together option selected to compare tracks taken on different days",
        "You can also set a starting point on the map with the Select Start Point option.",
        "This will start each track at the point closest to where you click.",
        "Or, if you have multiple tracks that overlap in time (from multiple GPS units) select Real Time Playback for "
        "a non-adjusted playback.",
        "Hint: You can display a text string with each track by filling in the \"Author\" field in File "
        "Properies->File Information.",
    };
    std::string text;
    // Puts a blank line after each paragraph, the last one too.
    for (const char* paragraph : paragraphs)
        text += std::string(paragraph) + "\n\n";
    forms::MsgBox(text, forms::vbOKOnly);
}

// Stops the timer first, so no further step is started while the replay is being closed. Cancel is
// left untouched, so this handler doesn't hold the window open.
void frmSPOTForm::Form_Unload(int& /*Cancel*/)
{
    Timer1.Enabled(false);
    // Errors from the control are ignored here and below, so that they don't keep the settings
    // from being saved.
    forms::IgnoreErrors([] { SetAutoFollow(false); });
    forms::IgnoreErrors([] { StopPlayback(); });
    // Stores 1 for a checked box and 0 otherwise. Form_Load reads them back through the same
    // table.
    for (int i = 0; i < kHudCount; ++i)
        *kHudSettings[i] = static_cast<int16_t>(hud(i).Value() == forms::vbChecked);
    PlaybackZoom = static_cast<int16_t>(zoombox.Value() == forms::vbChecked);
    PlaybackFollow = static_cast<int16_t>(autoFollowCheck.Value() == forms::vbChecked);
    PlaybackMethod = static_cast<int16_t>(Option1.Value() ? 1 : 0);
    // Ends the replay in the control last, after playback has been stopped.
    forms::IgnoreErrors([] { spotCommand(kEndReplay, ""); });
}

void mnuSPOT_Click() { frmSPOT->Show(); }

} // namespace mapwright
