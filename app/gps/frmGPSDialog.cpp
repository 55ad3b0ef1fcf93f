/*
 * Carries out a transfer of tracks or waypoints between a GPS receiver and the program. The
 * choices of receiver, port and baud rate are written to the settings as they change, and Begin
 * starts a background job from them. Timer1 then polls the job until it fails or is done. A
 * finished download goes on to the merge window, to a save dialog, or needs nothing more when it
 * went into a loaded file. LayerCombo shows file names while hiddenfilenames holds their paths row
 * for row, so the two lists must change together.
 */
#include "app/gps/frmGPSDialog.h"

#include <algorithm>

#include "app/files/file_question.h"
#include "app/files/files_pane.h"
#include "app/files/save_formats.h"
#include "app/gps/chosen_port_device.h"
#include "app/gps/frmDLtrack.h"
#include "app/gps/gps_choices.h"
#include "app/gps/gps_shared.h"
#include "app/gps/receiver_jobs.h"
#include "app/main/frmMain.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/setting_ports.h"
#include "app/shell/settings_vars.h"
#include "app/text/path_helpers.h"

namespace mapwright {
namespace {

// The window's outer width with the configuration panel folded and unfolded (twips).
constexpr int32_t kFoldedWidth = 6090;
// The configuration controls start at 6120, just outside the folded width, so changing the width
// alone shows or hides them.
constexpr int32_t kUnfoldedWidth = 10260;
constexpr int32_t kWindowHeight = 6240;
// The row of buttons, below the progress, the completion and the volume note.
constexpr int32_t kButtonRowTop = 5220;
constexpr int kXferPollMs = 500;
// The ports the list offers; a larger number is typed.
constexpr int kListedPorts = 8;
// Prompt before overwriting, create prompt, keep the current folder.
constexpr long kXferSaveFlags = 8202;

// cmdShowConfig_Click compares the button's caption with this text to know whether the panel is
// folded.
constexpr const char* kShowConfig = ">>> GPS Config";
constexpr const char* kHideConfig = "<<< Hide Config";
constexpr const char* kDownloadLabel = "Select File for Download:";
constexpr const char* kUploadLabel = "Select File to Upload:";

} // namespace

// Connects the handlers before placing the controls, so values set in placeControls or Form_Load
// may already raise them; configReady keeps storeGPSConfig from acting until loading is done.
GPSDialogForm::GPSDialogForm() : ToolWindowForm("GPSDialog")
{
    TrackOpt.Click = [this] { TrackOpt_Click(); };
    WayPointOpt.Click = [this] { WayPointOpt_Click(); };
    UTrackOpt.Click = [this] { UTrackOpt_Click(); };
    UWayPointOpt.Click = [this] { UWayPointOpt_Click(); };
    LayerCombo.Click = [this] { LayerCombo_Click(); };
    GPSCombo.Click = [this] { GPSCombo_Click(); };
    // The number is put into the box first, because storeGPSConfig reads the box's text. It also
    // returns true when it stored nothing during loading, so configReady is tested as well before
    // a device is kept.
    PortCombo.Click = [this] {
        ShowChosenPortNumber(PortCombo);
        // The row picked named its device: that is the device chosen.
        if (storeGPSConfig() && configReady && GPSType != kGarminUsb)
            ChooseGpsPortAsListed(GPSPort);
    };
    RefreshPortListOnDropDown(PortCombo);
    // A typed port counts once the user leaves the box.
    PortCombo.LostFocus = [this] { storeGPSConfig(); };
    BaudCombo.Click = [this] { storeGPSConfig(); };
    followCheck.Click = [this] { SetAutoFollow(flagOf(followCheck) != 0); };
    cmdShowConfig.Click = [this] { cmdShowConfig_Click(); };
    OKButton.Click = [this] { OKButton_Click(); };
    CancelButton.Click = [this] { CancelButton_Click(); };
    Timer1.Tick = [this] { Timer1_Timer(); };
    placeControls();
}

void GPSDialogForm::placeControls()
{
    Caption("GPS Communication");
    BorderStyle(forms::vbFixedDialog);
    MinButton(false);
    MaxButton(false);
    StartUpPosition(forms::vbStartUpOwner);
    Move(0, 0, kFoldedWidth, kWindowHeight);

    Label1.Caption("GPS Communication");
    Label1.FontSize(18);
    Label1.Move(240, 120, 5500, 480);
    layerlabel.Caption(kDownloadLabel);
    layerlabel.Move(240, 720, 3000, 255);
    LayerCombo.Move(240, 980, 5500, 315);
    // Holds the path for each row of LayerCombo and stays out of sight.
    hiddenfilenames.Visible(false);
    pathlabel.FontName("Tahoma");
    pathlabel.FontSize(7);
    pathlabel.Move(240, 1340, 5500, 210);
    TrackOpt.Caption("Download Track(s) from GPS");
    TrackOpt.Move(240, 1620, 3600, 285);
    followCheck.Caption("Follow download in map");
    followCheck.Value(forms::vbChecked);
    followCheck.Move(600, 1910, 2700, 255);
    addlogCheck.Caption("Add track(s) to log book");
    addlogCheck.Value(forms::vbChecked);
    addlogCheck.Move(600, 2170, 2700, 255);
    // The merge choices are fixed: they keep their values and never show.
    mergeActiveBox.Value(forms::vbChecked);
    Label5.Caption("Merge Active Log to Single Track");
    Label7.Caption("Download Saved Tracks");
    Label6.Caption("Merge Saved Tracks + Active Log to Single Track");
    // The casts give the braced list a single element type; check boxes and labels would not agree
    // on one by themselves.
    for (forms::Control* hidden : {static_cast<forms::Control*>(&mergeActiveBox), static_cast<forms::Control*>(&Label5),
             static_cast<forms::Control*>(&downloadSavedBox), static_cast<forms::Control*>(&Label7),
             static_cast<forms::Control*>(&mergeSavedBox), static_cast<forms::Control*>(&Label6)})
        hidden->Visible(false);
    WayPointOpt.Caption("Download Waypoints from GPS");
    WayPointOpt.Move(240, 2470, 3600, 285);
    UTrackOpt.Caption("Upload Track(s)  (send to GPS)");
    UTrackOpt.Move(240, 2780, 3600, 285);
    Frame1.Move(600, 3060, 5140, 840);
    savedOpt.Caption("to Saved Tracks / Courses");
    savedOpt.Move(120, 200, 3000, 255);
    // The default target. startJob reads only the other two options, so "saved" is what remains
    // when both of them are off.
    savedOpt.Value(true);
    activeOpt.Caption("to ACTIVE LOG");
    activeOpt.Move(3150, 200, 1900, 255);
    routeOpt.Caption("as Route");
    routeOpt.Move(120, 500, 1900, 255);
    UWayPointOpt.Caption("Upload Waypoints  (send to GPS)");
    UWayPointOpt.Move(240, 3980, 3600, 285);
    ProgressBar1.Min(0);
    ProgressBar1.Max(100);
    ProgressBar1.Move(240, 4380, 5500, 300);
    ProgressBar1.Visible(false);
    completelabel.Caption("Transfer Complete");
    completelabel.FontSize(13);
    // Overlaps the place of the progress bar, so the two take turns: Begin hides this label and
    // shows the bar, and endOfTransfer does the reverse.
    completelabel.Move(240, 4340, 5500, 380);
    completelabel.Visible(false);
    volumeNote.WordWrap(true);
    volumeNote.Move(240, 4740, 5500, 420);
    volumeNote.Visible(false);
    OKButton.Caption("Begin");
    OKButton.Move(240, kButtonRowTop, 1700, 420);
    CancelButton.Caption("Cancel");
    // Makes the Esc key press this button.
    CancelButton.Cancel(true);
    CancelButton.Move(2080, kButtonRowTop, 1500, 420);
    cmdShowConfig.Caption(kShowConfig);
    cmdShowConfig.Move(3720, kButtonRowTop, 2020, 420);

    Label4.Caption("GPS Config");
    Label4.FontSize(13);
    Label4.Move(6120, 120, 3800, 380);
    Label2.Caption("GPS Type");
    Label2.Move(6120, 720, 2000, 255);
    GPSCombo.Move(6120, 980, 2600, 315);
    Label3.Caption("Com Port");
    Label3.Move(6120, 1400, 2000, 255);
    PortCombo.Move(6120, 1660, 1000, 315);
    // The 8 repeats kListedPorts and has to change with it.
    Label34.Caption("(Enter number if >8)");
    Label34.Move(7240, 1700, 2700, 255);
    Label8.Caption("Baud Rate");
    Label8.Move(6120, 2080, 2000, 255);
    BaudCombo.Move(6120, 2340, 1400, 315);
    Label33.Caption("Note: For Magellan USB (e.g. eXplorist) units, simply use File->Open to transfer data from the "
                    "unit in .LOG and .UPT format.");
    Label33.WordWrap(true);
    Label33.Move(6120, 2860, 3800, 1100);
    Timer1.Interval(kXferPollMs);
    Timer1.Enabled(false);
}

void GPSDialogForm::Form_Load()
{
    // Filling and selecting in the lists below can run handlers that call storeGPSConfig. With the
    // guard off, selecting the baud rate while no receiver is selected yet would overwrite the
    // stored receiver type.
    configReady = false;
    TrackOpt.Value(true);
    ProgressBar1.Visible(false);
    layerlabel.Enabled(true);
    if (IsUsbKind(GPSType)) {
        followCheck.Value(forms::vbUnchecked);
        followCheck.Enabled(false);
    }
    // The window opens on a track download, where the upload targets don't apply.
    setUploadTargets(false);
    if (!IsGarminKind(GPSType))
        setMergeBoxes(false);
    SetAutoFollow(flagOf(followCheck) != 0);
    FillPortList(PortCombo, kListedPorts);
    for (const ReceiverKind& kind : kReceiverKinds)
        GPSCombo.AddItem(kind.transferCaption);
    for (const char* rate : kBaudRateTexts)
        BaudCombo.AddItem(rate);
    PortCombo.Text(std::to_string(GPSPort));
    // A stored index outside the list is not applied, and the list stays without a selection.
    if (GPSBaud >= 0 && GPSBaud < BaudCombo.ListCount())
        BaudCombo.ListIndex(GPSBaud);
    if (GPSType >= 0 && GPSType < GPSCombo.ListCount())
        GPSCombo.ListIndex(GPSType);
    // Called directly so that the boxes fit the receiver even when no selection raised the event.
    // Nothing is stored yet, as configReady is still off.
    GPSCombo_Click();
    Width(kFoldedWidth);
    // From here on a change by the user reaches the settings.
    configReady = true;
}

// A receiver plugged in while the window was in the background is named when it comes back.
void GPSDialogForm::Form_Activate() { RefreshPortList(PortCombo); }

// Brings the other boxes in line with the receiver picked, then stores the result. The store comes
// last because it reads those boxes.
void GPSDialogForm::GPSCombo_Click()
{
    const int kind = GPSCombo.ListIndex();
    if (TakesBaudRate(kind)) {
        BaudCombo.Enabled(true);
    } else {
        BaudCombo.Enabled(false);
        // A receiver that takes no baud rate shows the 9600 entry, and the final store keeps that
        // index too.
        BaudCombo.ListIndex(kBaud9600);
    }
    if (IsUsbKind(kind)) {
        PortCombo.Enabled(false);
        // This is no port number, but storeGPSConfig returns before parsing for a USB receiver, so
        // GPSPort keeps its value.
        PortCombo.Text("USB");
        followCheck.Value(forms::vbUnchecked);
        followCheck.Enabled(false);
    } else {
        PortCombo.Enabled(true);
        followCheck.Enabled(true);
        followCheck.Value(forms::vbChecked);
        // Puts the stored number back: with port 4, choosing a USB receiver and then a serial one
        // shows 4 again. Left at "USB", the text would be refused as a port by the store below.
        if (PortCombo.Text() == "USB")
            PortCombo.Text(std::to_string(GPSPort));
    }
    storeGPSConfig();
}

// Copies the boxes to the settings. False means that the port text was refused and the user was
// told; true also covers a window still loading and a USB receiver, where no port is stored.
bool GPSDialogForm::storeGPSConfig()
{
    if (!configReady)
        return true;
    // Receiver and baud rate are stored before the port is examined, so they are kept even when
    // the port is refused.
    GPSBaud = static_cast<int16_t>(BaudCombo.ListIndex());
    GPSType = static_cast<int16_t>(GPSCombo.ListIndex());
    if (IsUsbKind(GPSType))
        return true;
    // Read in the user's own number syntax; what is not a port number keeps the old one.
    const std::optional<int> port = ParsePortText(PortCombo.Text());
    if (!port) {
        forms::MsgBox(GpsPortRefusedMessage(), forms::vbExclamation);
        return false;
    }
    ChooseGpsPort(static_cast<int16_t>(*port));
    return true;
}

void GPSDialogForm::cmdShowConfig_Click()
{
    if (cmdShowConfig.Caption() == kShowConfig) {
        Width(kUnfoldedWidth);
        cmdShowConfig.Caption(kHideConfig);
    } else {
        Width(kFoldedWidth);
        cmdShowConfig.Caption(kShowConfig);
    }
}

// The three targets are enabled just for uploading tracks to a Garmin receiver; the other choices
// switch them off.
void GPSDialogForm::setUploadTargets(bool enabled)
{
    Frame1.Enabled(enabled);
    savedOpt.Enabled(enabled);
    activeOpt.Enabled(enabled);
    routeOpt.Enabled(enabled);
}

void GPSDialogForm::setMergeBoxes(bool enabled)
{
    mergeActiveBox.Enabled(enabled);
    downloadSavedBox.Enabled(enabled);
    mergeSavedBox.Enabled(enabled);
}

void GPSDialogForm::setMergeLabels(bool enabled)
{
    Label5.Enabled(enabled);
    Label6.Enabled(enabled);
    Label7.Enabled(enabled);
}

// Row 0 of a download list is the new-file entry. It is added only when it isn't there, so
// switching between tracks and waypoints doesn't double it. Both lists get their row together.
void GPSDialogForm::showDownloadList()
{
    layerlabel.Caption(kDownloadLabel);
    if (LayerCombo.ListCount() == 0 || LayerCombo.List(0) != kNewFileEntry) {
        LayerCombo.AddItem(kNewFileEntry, 0);
        hiddenfilenames.AddItem("", 0);
        hiddenfilenames.ListIndex(0);
        LayerCombo.ListIndex(0);
    }
}

void GPSDialogForm::showUploadList()
{
    layerlabel.Caption(kUploadLabel);
    if (LayerCombo.ListCount() > 0 && LayerCombo.List(0) == kNewFileEntry) {
        // The selection moves off the new-file entry before that row goes, so a loaded file stays
        // chosen: row 1 is selected and becomes row 0 after the removal.
        if (LayerCombo.ListIndex() == 0 && LayerCombo.ListCount() > 1) {
            hiddenfilenames.ListIndex(1);
            LayerCombo.ListIndex(1);
        }
        LayerCombo.RemoveItem(0);
        hiddenfilenames.RemoveItem(0);
    }
}

void GPSDialogForm::TrackOpt_Click()
{
    addlogCheck.Enabled(true);
    setMergeLabels(true);
    if (IsGarminKind(GPSType))
        setMergeBoxes(true);
    setUploadTargets(false);
    followCheck.Enabled(true);
    showDownloadList();
}

void GPSDialogForm::WayPointOpt_Click()
{
    addlogCheck.Enabled(false);
    setMergeLabels(false);
    setMergeBoxes(false);
    setUploadTargets(false);
    followCheck.Enabled(false);
    showDownloadList();
}

// True means refused, and the caller must stop there. The choice goes back to track download,
// since an upload has nothing to send.
bool GPSDialogForm::refuseUploadWithoutFiles()
{
    if (LayerCount > 0)
        return false;
    forms::MsgBox("Please load a file before trying to upload GPS data.", forms::vbCritical);
    TrackOpt.Value(true);
    return true;
}

void GPSDialogForm::UTrackOpt_Click()
{
    if (refuseUploadWithoutFiles())
        return;
    setMergeLabels(false);
    addlogCheck.Enabled(false);
    setMergeBoxes(false);
    followCheck.Enabled(false);
    // With another receiver the targets keep the state they had from the choice before.
    if (IsGarminKind(GPSType))
        setUploadTargets(true);
    showUploadList();
}

void GPSDialogForm::UWayPointOpt_Click()
{
    if (refuseUploadWithoutFiles())
        return;
    addlogCheck.Enabled(false);
    setMergeLabels(false);
    setMergeBoxes(false);
    setUploadTargets(false);
    followCheck.Enabled(false);
    showUploadList();
}

void GPSDialogForm::LayerCombo_Click()
{
    const int index = LayerCombo.ListIndex();
    // Moves the hidden list along; the path sent to the job is read from there, not from the
    // visible name.
    if (index >= 0 && index < hiddenfilenames.ListCount())
        hiddenfilenames.ListIndex(index);
    const bool upload = UTrackOpt.Value() || UWayPointOpt.Value();
    // Row 0 has a path to show only in an upload list; for a download it is the new-file entry.
    if ((index > 0 || upload) && hiddenfilenames.ListIndex() >= 0)
        pathlabel.Caption("Path: " + hiddenfilenames.Text());
    else
        pathlabel.Caption("");
}

// Starts the job with the settings as they stand. Port and receiver must be stored and
// newFileTarget decided before, which OKButton_Click does.
void GPSDialogForm::startJob(int job)
{
    // A download for a new file gets no path here; its name is asked for once the data has
    // arrived.
    const std::string path = newFileTarget ? std::string() : hiddenfilenames.Text();
    bool mergeActive = flagOf(mergeActiveBox) != 0, downloadSaved = flagOf(downloadSavedBox);
    // For a track upload the same two fields carry the target instead: mergeActive stands for the
    // active log and downloadSaved for a route. Both false means saved tracks.
    if (job == kJobUploadTracks) {
        mergeActive = activeOpt.Value();
        downloadSaved = routeOpt.Value();
    }
    // Kept for the messages at the end, since the settings can be changed while the job runs.
    jobPort_ = IsUsbKind(GPSType) ? kUsbPort : GPSPort;
    // Has to be looked up before the job starts: a unit unplugged during the transfer would
    // otherwise look as if it had not been there.
    portWithoutDevice_ = IsGarminKind(GPSType) && jobPort_ != kUsbPort && !NoDeviceMessage(jobPort_).empty();
    Timer1.Enabled(true);
    StartReceiverJob({.job = static_cast<GpsJobKind>(job),
        .port = GPSPort,
        .receiver = GPSType,
        .baud = GPSBaud,
        .file = path,
        .mergeActive = mergeActive,
        .downloadSaved = downloadSaved,
        .mergeSaved = flagOf(mergeSavedBox) != 0});
}

void GPSDialogForm::OKButton_Click()
{
    // A port typed and not yet stored counts; one that names no port starts nothing.
    if (!storeGPSConfig())
        return;
    // Follows a device that moved to another number. This may change GPSPort, so it has to come
    // before startJob reads it.
    if (GPSType != kGarminUsb)
        FollowChosenDeviceToItsPort(PortCombo);
    completelabel.Visible(false);
    volumeNote.Visible(false);
    ProgressBar1.Value(0);
    ProgressBar1.Visible(true);
    // Emptied so that a folder found here at the end can only come from this transfer.
    RemovableDrivePath.clear();
    const std::string chosen = hiddenfilenames.ListIndex() >= 0 ? hiddenfilenames.Text() : std::string();
    // A path that is no longer among the loaded files counts as a new file too, not just the
    // new-file entry.
    newFileTarget = chosen.empty() || FindLayerIndex(chosen) < 0;
    const bool upload = UTrackOpt.Value() || UWayPointOpt.Value();
    if (upload && newFileTarget) {
        forms::MsgBox("Please load a file before attempting to upload to the GPS.", forms::vbCritical);
        forms::Unload(*this);
        return;
    }
    if (TrackOpt.Value()) {
        // An open merge window still holds the previous download. On No it is brought to the front
        // and no job starts.
        if (forms::IsFormLoaded(frmDLtrack) && frmDLtrack->Visible()) {
            if (forms::MsgBox("Warning: the Merge/Delete Tracks dialog is still active, data may be displayed on the "
                              "map that has not been saved.  Are you sure you want start a new track download?",
                    forms::vbYesNo | forms::vbQuestion) == forms::vbNo) {
                frmDLtrack->Show();
                frmDLtrack->ZOrder(0);
                return;
            }
            // Its unload discards the download layer, so it must be finished before the new job
            // begins to fill that layer.
            forms::Unload(*frmDLtrack);
        }
        startJob(kJobDownloadTracks);
    } else if (WayPointOpt.Value()) {
        startJob(kJobDownloadWaypoints);
    } else if (UTrackOpt.Value()) {
        startJob(kJobUploadTracks);
    } else if (UWayPointOpt.Value()) {
        startJob(kJobUploadWaypoints);
    }
    OKButton.Enabled(false);
    // Tells Form_Unload that a job may have to be aborted when the window closes.
    GPSTransferActive = true;
}

void GPSDialogForm::Timer1_Timer()
{
    int progress = 0;
    forms::IgnoreErrors([&] { progress = ReceiverJobProgress(); });
    // Negative values are failure codes. The timer is stopped before the message box opens, so the
    // same failure isn't reported again on a later tick, and Begin is enabled for another try.
    if (progress < 0) {
        OKButton.Enabled(true);
        Timer1.Enabled(false);
        GPSTransferActive = false;
        const std::string message = TransferFailureMessage(progress, jobPort_);
        if (!message.empty())
            forms::MsgBox(message, forms::vbCritical);
    } else if (progress >= kTransferDone) {
        endOfTransfer();
        // endOfTransfer can end in the save dialog, which unloads this window; the progress bar
        // must not be touched after that.
        if (!IsLoaded())
            return;
    }
    forms::IgnoreErrors([&] { ProgressBar1.Value(static_cast<float>(std::clamp(progress, 0, kTransferDone))); });
}

void GPSDialogForm::openMergeDialog()
{
    // Closing a merge dialog still open would discard the download just made: its rows are
    // replaced instead.
    if (forms::IsFormLoaded(frmDLtrack))
        frmDLtrack->dlTracks.ListItems.Clear();
    // Passed on before the window shows, as its save of a single track reads this flag.
    frmDLtrack->savedgsAddNextUpdateLayerToLog = addlogCheck.Value() == forms::vbChecked;
    // The rows reach the window through addTrackRow.
    SendDownloadedTracksCommand(DownloadedTracks::List);
    frmDLtrack->Show(forms::vbModeless, MainWindow());
    frmDLtrack->pathText.Text(RemovableDrivePath);
}

// Winds up a finished job and picks the next step. A track download from a Garmin receiver for a
// new file opens the merge window; waypoints, and tracks from other receivers, go to the save
// dialog. Uploads and downloads into a loaded file end here.
void GPSDialogForm::endOfTransfer()
{
    // The timer is stopped first, because the windows opened below may stay open for longer than
    // one tick.
    Timer1.Enabled(false);
    ProgressBar1.Visible(false);
    GPSTransferActive = false;
    completelabel.Visible(true);
    const bool volumeUsed = noteVolumeInsteadOfUnit();
    const bool trackDownload = TrackOpt.Value();
    if (trackDownload && newFileTarget && IsGarminKind(GPSType))
        forms::IgnoreErrors([&] { openMergeDialog(); });
    // A Magellan track download into a loaded file is already in that file: only a download
    // meant for a new file is saved.
    const bool saveNow = newFileTarget && (WayPointOpt.Value() || (!IsGarminKind(GPSType) && trackDownload));
    OKButton.Enabled(true);
    if (!saveNow)
        return;
    // The window closes after the save: the note is said before the save dialog covers it.
    if (volumeUsed)
        forms::MsgBox(VolumeUsedNote(jobPort_), forms::vbInformation);
    doGPSfiledialog();
}

// A download from a volume names its folder (RemovableDrivePath); a Garmin transfer that started on
// a port with no device can only have been served by a volume (a unit unplugged during the
// transfer was there). True when the note shows.
bool GPSDialogForm::noteVolumeInsteadOfUnit()
{
    // Either sign is enough: a folder named by the transfer, or a port found without a device
    // before it began.
    if (RemovableDrivePath.empty() && !portWithoutDevice_)
        return false;
    volumeNote.Caption(VolumeUsedNote(jobPort_));
    volumeNote.Visible(true);
    return true;
}

// Asks for a file name and starts the job that saves the whole download. The merge window's "Save
// all tracks" comes here as well, so it can't count on a transfer having just ended.
void GPSDialogForm::doGPSfiledialog()
{
    std::string file;
    // A name that is already loaded is refused and asked again: the download stays where it is.
    bool refused = true;
    while (refused) {
        // Tells a refused name from a cancelled dialog, as both return no name. A refusal sets the
        // flag and the loop asks again; a cancel leaves it false and closes the window without
        // saving.
        refused = false;
        const std::optional<std::string> chosen = AskFileName({.kind = FileQuestion::Kind::Save,
            .fileName = "Untitled.gpx",
            .filter = SaveFilterOf({".gpx"}),
            .flags = kXferSaveFlags,
            .initDir = LastDialogDir,
            .title = "Save downloaded GPS data to...",
            .refuses = [&refused](const std::string& name) { return refused = RefusedAsLoaded(name); }});
        if (chosen)
            file = *chosen;
        else if (!refused) {
            forms::Unload(*this);
            return;
        }
    }
    LastDialogDir = GetFilename(file, 1);
    // Set before the job starts, so that it already holds for the file being saved.
    LogNextLoadedFile(addlogCheck.Value() == forms::vbChecked);
    // Started without Timer1 and without setting GPSTransferActive: this window does not follow
    // the save.
    StartReceiverJob({.job = kJobSave,
        .port = GPSPort,
        .receiver = GPSType,
        .baud = GPSBaud,
        .file = file,
        .mergeActive = flagOf(mergeActiveBox) != 0,
        .downloadSaved = flagOf(downloadSavedBox) != 0,
        .mergeSaved = flagOf(mergeSavedBox) != 0});
    // After a finished transfer GPSTransferActive is already off, so this unload leaves the save
    // job alone.
    forms::Unload(*this);
}

void GPSDialogForm::CancelButton_Click()
{
    AbortReceiverJob();
    // Cleared before the unload, otherwise Form_Unload could abort a second time.
    GPSTransferActive = false;
    forms::Unload(*this);
}

void GPSDialogForm::Form_Unload(int& /*Cancel*/)
{
    Timer1.Enabled(false);
    if (GPSTransferActive) {
        // Starts as done, so when the progress can't be read, no abort is sent. A failed job's
        // negative value counts as unfinished and is aborted.
        int progress = kTransferDone;
        forms::IgnoreErrors([&] { progress = ReceiverJobProgress(); });
        if (progress < kTransferDone)
            forms::IgnoreErrors([] { AbortReceiverJob(); });
    }
    GPSTransferActive = false;
}

// Fills both lists from the loaded files and shows the window. Row 0 is the new-file entry, so the
// file at index i of Layers stands in row i + 1.
void GPSxfer_Click()
{
    GPSDialogForm& dialog = *GPSDialog;
    dialog.LayerCombo.Clear();
    dialog.hiddenfilenames.Clear();
    dialog.LayerCombo.AddItem(kNewFileEntry);
    dialog.hiddenfilenames.AddItem("");
    // Bounded by the count and by the vector's size, so a count ahead of the vector doesn't read
    // past its end.
    for (int i = 0; i < LayerCount && i < static_cast<int>(Layers.size()); ++i) {
        dialog.LayerCombo.AddItem(Layers[static_cast<size_t>(i)].Name);
        dialog.hiddenfilenames.AddItem(Layers[static_cast<size_t>(i)].Path);
    }
    dialog.LayerCombo.ListIndex(0);
    // Called directly so that the path label is right even if setting the row raised no event.
    dialog.LayerCombo_Click();
    dialog.Show(forms::vbModeless, MainWindow());
}

void mnuRSendToGPS_Click()
{
    GPSxfer_Click();
    GPSDialogForm& dialog = *GPSDialog;
    dialog.UTrackOpt.Value(true);
    // With no file loaded the upload choice is refused and falls back to track download; the
    // window then stays open as it is.
    if (!dialog.UTrackOpt.Value() || LayerCount <= 0)
        return;
    // Makes sure the new-file entry is gone before rows are chosen below: only then does a file's
    // index equal its row. A repeated call finds the entry removed and changes nothing more in the
    // list.
    dialog.UTrackOpt_Click();
    frmMainForm* main = MainWindow();
    if (!main)
        return;
    // Goes from the last row up, so the topmost selected track is set last and stays chosen: with
    // rows 2 and 5 selected, 5 is set first and 2 remains.
    for (int row = main->activeTracks.ListItems.Count(); row >= 1; --row) {
        forms::ListItem& item = main->activeTracks.ListItems(row);
        if (item.Selected())
            forms::IgnoreErrors([&] { dialog.LayerCombo.ListIndex(FindLayerIndex(item.Key())); });
    }
    // Brings the hidden path and the label in line with the row finally chosen.
    dialog.LayerCombo_Click();
}

} // namespace mapwright
