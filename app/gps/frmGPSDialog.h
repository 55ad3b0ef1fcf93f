#pragma once
// The GPS transfer window: downloads tracks or waypoints from a receiver into a loaded file or a
// new one, uploads a loaded file's tracks or waypoints, and holds the receiver's configuration.
// The control runs the transfer on its GPS thread; the window polls its progress.
#include <string>

#include "platform/forms/forms.h"

#include "app/files/tool_windows.h"

namespace mapwright {

class GPSDialogForm : public ToolWindowForm {
public:
    GPSDialogForm();

    forms::Label Label1{this, "Label1"};
    forms::Label layerlabel{this, "layerlabel"};
    forms::Label pathlabel{this, "pathlabel"};
    forms::OptionButton TrackOpt{this, "TrackOpt"};
    forms::CheckBox followCheck{this, "followCheck"};
    forms::CheckBox addlogCheck{this, "addlogCheck"};
    forms::CheckBox mergeActiveBox{this, "mergeActiveBox"};
    forms::Label Label5{this, "Label5"};
    forms::CheckBox downloadSavedBox{this, "downloadSavedBox"};
    forms::Label Label7{this, "Label7"};
    forms::CheckBox mergeSavedBox{this, "mergeSavedBox"};
    forms::Label Label6{this, "Label6"};
    forms::OptionButton WayPointOpt{this, "WayPointOpt"};
    forms::OptionButton UTrackOpt{this, "UTrackOpt"};
    forms::Frame Frame1{this, "Frame1"};
    forms::OptionButton savedOpt{&Frame1, "savedOpt"};
    forms::OptionButton activeOpt{&Frame1, "activeOpt"};
    forms::OptionButton routeOpt{&Frame1, "routeOpt"};
    forms::OptionButton UWayPointOpt{this, "UWayPointOpt"};
    forms::CommandButton OKButton{this, "OKButton"};
    forms::CommandButton CancelButton{this, "CancelButton"};
    forms::CommandButton cmdShowConfig{this, "cmdShowConfig"};
    forms::ProgressBar ProgressBar1{this, "ProgressBar1"};
    forms::Label completelabel{this, "completelabel"};
    // Says when a Garmin volume served in place of a unit the port (or USB) did not reach.
    forms::Label volumeNote{this, "volumeNote"};
    forms::Label Label4{this, "Label4"};
    forms::Label Label2{this, "Label2"};
    forms::ComboBox GPSCombo{this, "GPSCombo", -1, forms::vbComboDropdownList};
    forms::Label Label3{this, "Label3"};
    forms::ComboBox PortCombo{this, "PortCombo", -1, forms::vbComboDropdown};
    forms::Label Label34{this, "Label34"};
    forms::Label Label8{this, "Label8"};
    forms::ComboBox BaudCombo{this, "BaudCombo", -1, forms::vbComboDropdownList};
    forms::Label Label33{this, "Label33"};
    forms::Timer Timer1{this, "Timer1"};

    void UTrackOpt_Click();
    // Asks where to save the download and hands the save job to the control; closes the window.
    void doGPSfiledialog();
    void LayerCombo_Click() override;

    // Set by Begin: the download is meant for a new file (no loaded file was chosen).
    bool newFileTarget = false;

    // The window's parts a test drives.
    void OKButton_Click();
    void Timer1_Timer();
    void CancelButton_Click();
    // Stores the configuration the boxes hold; false (and a message) when the port box names no
    // port, which then stays as stored.
    bool storeGPSConfig();

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(int& Cancel) override;

private:
    void placeControls();
    void GPSCombo_Click();
    void cmdShowConfig_Click();
    void TrackOpt_Click();
    void WayPointOpt_Click();
    void UWayPointOpt_Click();
    void setUploadTargets(bool enabled);
    void setMergeBoxes(bool enabled);
    void setMergeLabels(bool enabled);
    bool refuseUploadWithoutFiles();
    void showUploadList();
    void showDownloadList();
    void startJob(int job);
    void endOfTransfer();
    bool noteVolumeInsteadOfUnit();
    void openMergeDialog();
    int16_t flagOf(const forms::CheckBox& box) const { return box.Value() == forms::vbChecked; }

    bool configReady = false;
    // The port the running job was given (kUsbPort for USB), and whether a Garmin job's serial
    // port had no device when it started.
    int jobPort_ = 0;
    bool portWithoutDevice_ = false;
};

inline forms::DefaultInstance<GPSDialogForm> GPSDialog;

// The launchers: "&GPS Transfer" and the loaded-file list's "Send to &GPS...".
void GPSxfer_Click();
void mnuRSendToGPS_Click();

} // namespace mapwright
