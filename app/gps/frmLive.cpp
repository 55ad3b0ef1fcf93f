#include "app/gps/frmLive.h"

#include <algorithm>
#include <cmath>

#include "platform/port/safe_file.h"

#include "app/files/file_question.h"
#include "app/files/files_pane.h"
#include "app/files/save_formats.h"
#include "app/gps/chosen_port_device.h"
#include "app/gps/frmDLtrack.h"
#include "app/gps/gps_choices.h"
#include "app/gps/receiver_jobs.h"
#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/setting_ports.h"
#include "app/shell/settings_vars.h"
#include "app/text/coordinate_text.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

constexpr int kLivePollMs = 1100;
constexpr int kSaveTickMs = 60000;
constexpr const char* kNothingRecordedText = "No track has been recorded, so there is nothing to save: \"";
constexpr int kPortCount = 16;
constexpr const char* kPortPrefix = "COM";
// The list position of the Astro mode, which is no receiver kind of the control: after the kinds.
constexpr int kAstroPosition = static_cast<int>(kReceiverKinds.size());
// An estimated error this large says nothing about the position.
constexpr float kHugeError = 1000;
// Prompt before overwriting, create prompt, keep the current folder.
constexpr long kChooseFlags = 8202;

constexpr const char* kAstroCaption = "Garmin Astro (tracks)";

// The Astro's tracks come over USB whatever the list's receiver.
void downloadAstroTracks()
{
    StartReceiverJob(
        {.job = kJobDownloadTracks, .port = mapwright::GPSPort, .receiver = kGarminUsb, .baud = mapwright::GPSBaud});
}

} // namespace

frmLiveForm::frmLiveForm() : Form("frmLive")
{
    placeControls();
    GPSCombo.Click = [this] { GPSCombo_Click(); };
    GPSPort.Click = [this] { GPSPort_Click(); };
    RefreshPortListOnDropDown(GPSPort, kPortPrefix);
    recordcheck.Click = [this] { recordcheck_Click(); };
    intervalsave.Click = [this] { saveTimer.Enabled(intervalsave.Value() == forms::vbChecked); };
    interval.Change = [this] { interval_Change(); };
    followCheck.Click = [this] { SetAutoFollow(followCheck.Value() == forms::vbChecked); };
    StartStop.Click = [this] { StartStop_Click(); };
    Timer1.Tick = [this] { Timer1_Timer(); };
    saveTimer.Tick = [this] { saveTimer_Timer(); };
    savecmd.Click = [this] { savecmd_Click(); };
    cmdClear.Click = [this] { cmdClear_Click(); };
    chooseButton.Click = [this] { chooseButton_Click(); };
}

void frmLiveForm::placeControls()
{
    Caption("Real Time GPS Tracking");
    BorderStyle(forms::vbFixedSingle);
    MaxButton(false);
    Move(0, 0, 7200, 5800);
    struct Row {
        forms::Label* label;
        const char* caption;
        forms::TextBox* box;
    };
    const Row rows[] = {{&ylabel, "Northing", &northing}, {&xlabel, "Easting", &easting}, {&zlabel, "Zone", &zone},
        {&Label1, "Elevation", &elev}, {&Label2, "Speed", &speed}, {&Label3, "Est. Error (Sigma 2)", &error},
        {&Label9, "Number of Sats", &sats}, {&Label7, "Direction", &direction}};
    float y = 120;
    for (const Row& row : rows) {
        const bool large = row.box == &elev || row.box == &speed;
        row.label->Caption(row.caption);
        row.label->Move(120, y + 40, 1900, 255);
        row.box->Move(2100, y, 2400, large ? 420 : 315);
        if (large)
            row.box->FontSize(13);
        if (row.box != &sats)
            row.box->Locked(true);
        y += large ? 500 : 390;
    }
    Label4.Caption("GPS Type:");
    Label4.Move(4700, 160, 2200, 255);
    GPSCombo.Move(4700, 420, 2300, 315);
    GPSPort.Move(4700, 820, 1200, 315);
    BaudCombo.Move(4700, 1220, 1200, 315);
    StartStop.Caption("Start Tracking");
    StartStop.Move(4700, 1680, 2300, 450);
    followCheck.Caption("Center Map on Position");
    followCheck.Value(forms::vbChecked);
    followCheck.Move(4560, 2230, 2560, 255);
    recordcheck.Caption("Record Track");
    recordcheck.Value(forms::vbChecked);
    recordcheck.Move(4700, 2510, 2400, 255);
    astroProgress.Min(0);
    astroProgress.Max(100);
    astroProgress.Move(4700, 2820, 2300, 255);
    astroProgress.Visible(false);
    savecmd.Caption("Save Track");
    savecmd.Move(4700, 3160, 1100, 400);
    cmdClear.Caption("Clear Track");
    cmdClear.Move(5900, 3160, 1100, 400);
    Label5.Caption("File to save to:");
    Label5.Move(120, 3900, 1900, 255);
    filename.Enabled(false);
    filename.Move(120, 4160, 6300, 315);
    chooseButton.Caption("...");
    chooseButton.Move(6500, 4160, 500, 315);
    Label8.Caption("Warning: will be overwritten.");
    Label8.FontBold(true);
    Label8.Move(120, 4540, 4000, 255);
    intervalsave.Caption("Write to disk every:");
    intervalsave.Move(120, 4920, 2200, 285);
    interval.Text("2");
    interval.Move(2400, 4900, 600, 315);
    Label6.Caption("Minutes");
    Label6.Move(3100, 4940, 1200, 255);
    Timer1.Interval(kLivePollMs);
    Timer1.Enabled(false);
    saveTimer.Interval(kSaveTickMs);
    saveTimer.Enabled(false);
}

void frmLiveForm::setPositionLabels()
{
    const bool utm = CoordinateType == 0;
    ylabel.Caption(utm ? "Northing" : "Latitude");
    xlabel.Caption(utm ? "Easting" : "Longitude");
    zlabel.Visible(utm);
    zone.Visible(utm);
}

void frmLiveForm::Form_Load()
{
    tracking_ = false;
    loading_ = true;
    SetAutoFollow(true);
    for (const ReceiverKind& kind : kReceiverKinds)
        GPSCombo.AddItem(kind.liveCaption);
    GPSCombo.AddItem(kAstroCaption);
    FillPortList(GPSPort, kPortCount, kPortPrefix);
    for (const char* rate : kBaudRateTexts)
        BaudCombo.AddItem(rate);
    filename.Text(DefaultTrackDirectory + "/UntitledLiveTrack.gpx");
    // The window opens on the receiver kind the transfer window last used.
    const int kind = LiveWindowKindOf(mapwright::GPSType);
    GPSCombo.ListIndex(kind);
    GPSCombo_Click();
    if (!IsUsbKind(kind)) {
        const int port = mapwright::GPSPort;
        if (port >= 1 && port <= kPortCount)
            GPSPort.ListIndex(port - 1);
        else if (port > kPortCount)
            GPSPort.Text(std::to_string(port));
        else
            GPSPort.ListIndex(-1);
    }
    if (mapwright::GPSBaud >= 0 && mapwright::GPSBaud < BaudCombo.ListCount())
        BaudCombo.ListIndex(mapwright::GPSBaud);
    loading_ = false;
}

// A receiver plugged in or out while the window stood behind another shows at once.
void frmLiveForm::Form_Activate() { RefreshPortList(GPSPort, kPortPrefix); }

bool frmLiveForm::astroMode() const { return GPSCombo.ListIndex() == kAstroPosition; }

void frmLiveForm::GPSCombo_Click()
{
    const int kind = GPSCombo.ListIndex();
    const bool usb = usesUsb();
    GPSPort.Enabled(!usb);
    if (usb)
        GPSPort.Text("USB");
    else
        GPSPort.ListIndex(0);
    BaudCombo.Enabled(TakesBaudRate(kind));
    BaudCombo.ListIndex(TakesBaudRate(kind) ? kBaud4800 : kBaud9600);
    const bool records = kind != kAstroPosition;
    recordcheck.Enabled(records);
    savecmd.Enabled(records);
    recordcheck.Value(records ? forms::vbChecked : forms::vbUnchecked);
}

// A row picked from the list names the device its number stands for now: that device is the one
// chosen, as in the transfer window. The stored port the window opened on keeps its own.
void frmLiveForm::GPSPort_Click()
{
    ShowChosenPortNumber(GPSPort, kPortPrefix);
    if (loading_ || usesUsb())
        return;
    if (const std::optional<int> port = ParsePortText(GPSPort.Text()))
        ChooseGpsPortAsListed(static_cast<int16_t>(*port));
}

void frmLiveForm::recordcheck_Click()
{
    if (recordcheck.Value() == forms::vbChecked) {
        intervalsave.Enabled(true);
    } else {
        intervalsave.Value(forms::vbUnchecked);
        intervalsave.Enabled(false);
    }
}

void frmLiveForm::interval_Change()
{
    if (!forms::IsNumeric(interval.Text()))
        forms::MsgBox("Interval must be a number!", forms::vbCritical);
}

bool frmLiveForm::usesUsb() const
{
    const int kind = GPSCombo.ListIndex();
    return IsUsbKind(kind) || kind == kAstroPosition;
}

// The boxes' texts are what counts: a text typed over a chosen entry leaves the list's selection
// where it was, and the entries' own texts read as their numbers.
std::optional<int> frmLiveForm::chosenPort()
{
    if (usesUsb())
        return kUsbPort;
    const std::optional<int> typed = ParsePortText(GPSPort.Text());
    if (!typed)
        forms::MsgBox(GpsPortRefusedMessage(), forms::vbExclamation);
    return typed;
}

std::optional<int> frmLiveForm::chosenBaud()
{
    const std::optional<int> typed = ParseBaudText(BaudCombo.Text());
    if (!typed)
        forms::MsgBox(BaudRefusedMessage(), forms::vbExclamation);
    return typed;
}

// The box's number is the receiver's port from here on, with the device it stood for when it was
// chosen: a serial adapter plugged in since may have moved that device to another number.
int frmLiveForm::storePortAndFollowChosenDevice(int boxPort)
{
    ChooseGpsPort(static_cast<int16_t>(boxPort));
    return FollowChosenDeviceToItsPort(GPSPort, kPortPrefix);
}

void frmLiveForm::StartStop_Click()
{
    if (tracking_)
        stop();
    else
        start();
}

void frmLiveForm::start()
{
    if (astroMode()) {
        astroProgress.Value(0);
        astroProgress.Visible(true);
        tracking_ = true;
        Timer1.Enabled(true);
        StartStop.Caption("Stop Tracking");
        recordcheck.Enabled(false);
        downloadAstroTracks();
        return;
    }
    const std::optional<int> port = chosenPort();
    if (!port)
        return;
    const std::optional<int> baud = chosenBaud();
    if (!baud)
        return;
    const int tracked = *port == kUsbPort ? kUsbPort : storePortAndFollowChosenDevice(*port);
    // Nothing to open: said before any job starts.
    if (tracked != kUsbPort)
        if (const std::string noDevice = NoDeviceMessage(tracked); !noDevice.empty()) {
            forms::MsgBox(noDevice, forms::vbCritical);
            return;
        }
    trackedPort_ = tracked;
    StartReceiverJob({.job = kJobLive,
        .port = tracked,
        .receiver = GPSCombo.ListIndex(),
        .baud = *baud,
        .mergeActive = recordcheck.Value() == forms::vbChecked});
    if (const int progress = ReceiverJobProgress(); progress < 0) {
        showFailure(progress);
        return;
    }
    Timer1.Enabled(true);
    tracking_ = true;
    StartStop.Caption("Stop Tracking");
    recordcheck.Enabled(false);
}

void frmLiveForm::showStopped()
{
    Timer1.Interval(kLivePollMs);
    Timer1.Enabled(false);
    StartStop.Caption("Start Tracking");
    recordcheck.Enabled(true);
    tracking_ = false;
}

void frmLiveForm::showFailure(int progress)
{
    const std::string message = LiveFailureMessage(progress, astroMode() ? kUsbPort : trackedPort_);
    if (!message.empty())
        forms::MsgBox(message, forms::vbCritical);
}

void frmLiveForm::stop()
{
    showStopped();
    AbortReceiverJob();
    // Only the Astro mode fills the download layer here; while the merge dialog shows that layer
    // it stays, and the dialog discards it when it closes.
    if (astroMode() && !forms::IsFormLoaded(frmDLtrack))
        SendDownloadedTracksCommand(DownloadedTracks::Discard);
}

void frmLiveForm::Timer1_Timer()
{
    const int progress = ReceiverJobProgress();
    if (progress < 0) {
        // The job has ended: the window is back where Stop leaves it.
        showStopped();
        showFailure(progress);
        return;
    }
    CallControl("requestLivePos");
    if (!astroMode())
        return;
    if (progress >= 1 && progress <= kTransferDone)
        astroProgress.Value(static_cast<float>(progress));
    if (progress == kTransferDone) {
        if (followCheck.Value() == forms::vbChecked)
            SendDownloadedTracksCommand(DownloadedTracks::CentreOnLastPoint);
        else
            RepaintMap();
        downloadAstroTracks();
    }
}

void frmLiveForm::saveLiveTrack(const std::string& failureText, bool userAsked)
{
    const std::string path = filename.Text();
    port::forgetLastSaveFailure();
    const double result = SendMergeCommand(MergeCommand::SaveLiveTrack, path);
    // A No to the question about what the file cannot keep leaves it as it is, as the user chose.
    if (result >= 0 || result == kSaveLayerDeclined)
        return;
    // The periodic save of a run that has had no fix yet waits for one without a word.
    if (result == kLiveSaveNothingRecorded) {
        if (userAsked)
            forms::MsgBox(kNothingRecordedText + path + "\" is left as it is.", forms::vbInformation);
        return;
    }
    // The save's own reason says what to change ("No such file or directory", a full disk).
    const std::string reason = port::lastSaveFailure();
    forms::MsgBox(failureText + path + port::writeFailureLine(path, reason), forms::vbCritical);
}

void frmLiveForm::savecmd_Click() { saveLiveTrack("Error on saving live tracking, file = ", true); }

void frmLiveForm::saveTimer_Timer()
{
    ++saveTicks_;
    const std::optional<double> minutes = forms::ParseUserNumber(interval.Text());
    if (!minutes || *minutes <= 0 || saveTicks_ < *minutes || !tracking_)
        return;
    Timer1.Enabled(false);
    saveTicks_ = 0;
    saveLiveTrack("Error on periodic live tracking save, file = ", false);
    Timer1.Enabled(true);
}

void frmLiveForm::cmdClear_Click()
{
    if (forms::MsgBox("Are you sure you want to clear the tracklog?", forms::vbYesNo) == forms::vbYes)
        SendMergeCommand(MergeCommand::StopLiveTrack);
}

void frmLiveForm::chooseButton_Click()
{
    const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Save,
        .filter = SaveFilterOf({".gpx", ".tcx"}),
        .flags = kChooseFlags,
        .initDir = DefaultTrackDirectory,
        .title = "Choose file for live track...",
        .refuses = [](const std::string& name) { return RefusedAsLoaded(name); }});
    if (chosen)
        filename.Text(*chosen);
}

void frmLiveForm::showFix(double north, double east, int16_t zoneNumber, float elevation, float epe, float ve, float vn,
    float vu, int16_t numSats)
{
    if (north == -1 && east == -1 && zoneNumber == -1) {
        forms::MsgBox("Unable to read from GPS for 5 readings, check connection.", forms::vbCritical);
        return;
    }
    if (CoordinateType == 0) {
        northing.Text(FormatStoredNumber(north));
        easting.Text(FormatStoredNumber(east));
        zone.Text(std::to_string(zoneNumber));
    } else {
        northing.Text(FormatCoordinate(north, true));
        easting.Text(FormatCoordinate(east, false));
    }
    elev.Text(FormatElevation(elevation));
    const float squares = ve * ve + vn * vn + vu * vu;
    speed.Text(FormatSpeed(std::sqrt(squares) * 3600.0, false));
    sats.Text(numSats < 0 ? std::string("N/A") : std::to_string(numSats));
    if (numSats == 0) {
        northing.Text("No fix");
        easting.Text("No fix");
    }
    if (epe >= kHugeError)
        error.Text("Huge");
    else if (epe > 0)
        error.Text(FormatElevation(epe));
    direction.Text(CompassWord(ve, vn));
}

void frmLiveForm::Form_QueryUnload(int& Cancel, int UnloadMode)
{
    if (UnloadMode == forms::vbFormControlMenu && tracking_ &&
        forms::MsgBox("Really close Live Tracking dialog?  (Tracking will be stopped)", forms::vbYesNo) == forms::vbNo)
        Cancel = 1;
}

void frmLiveForm::Form_Unload(int& /*Cancel*/)
{
    // What the boxes name is kept; a text that names no port or rate keeps the stored one.
    if (!usesUsb())
        if (const std::optional<int> typed = ParsePortText(GPSPort.Text()))
            ChooseGpsPort(static_cast<int16_t>(*typed));
    if (const std::optional<int> typed = ParseBaudText(BaudCombo.Text()))
        mapwright::GPSBaud = static_cast<int16_t>(*typed);
    if (tracking_)
        stop();
    Timer1.Enabled(false);
    saveTimer.Enabled(false);
    forms::IgnoreErrors([] { SetAutoFollow(false); });
}

void mnuTrack_Click()
{
    frmLiveForm& live = *frmLive;
    live.setPositionLabels();
    live.Show(forms::vbModeless, MainWindow());
}

} // namespace mapwright
