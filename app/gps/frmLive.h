#pragma once
// Real-time tracking: the control's live job follows a receiver on a serial port or USB, the
// window shows each fix, records the positions as the control's live track and saves it on
// request and every few minutes. The Astro mode downloads a Garmin USB receiver's tracks again
// and again instead.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmLiveForm : public forms::Form {
public:
    frmLiveForm();

    forms::Label ylabel{this, "ylabel"};
    forms::TextBox northing{this, "northing"};
    forms::Label xlabel{this, "xlabel"};
    forms::TextBox easting{this, "easting"};
    forms::Label zlabel{this, "zlabel"};
    forms::TextBox zone{this, "zone"};
    forms::Label Label1{this, "Label1"};
    forms::TextBox elev{this, "elev"};
    forms::Label Label2{this, "Label2"};
    forms::TextBox speed{this, "speed"};
    forms::Label Label3{this, "Label3"};
    forms::TextBox error{this, "error"};
    forms::Label Label9{this, "Label9"};
    forms::TextBox sats{this, "sats"};
    forms::Label Label7{this, "Label7"};
    forms::TextBox direction{this, "direction"};
    forms::Label Label4{this, "Label4"};
    forms::ComboBox GPSCombo{this, "GPSCombo", -1, forms::vbComboDropdownList};
    forms::ComboBox GPSPort{this, "GPSPort", -1, forms::vbComboDropdown};
    forms::ComboBox BaudCombo{this, "BaudCombo", -1, forms::vbComboDropdown};
    forms::CommandButton StartStop{this, "StartStop"};
    forms::CheckBox followCheck{this, "followCheck"};
    forms::CheckBox recordcheck{this, "recordcheck"};
    forms::ProgressBar astroProgress{this, "astroProgress"};
    forms::CommandButton savecmd{this, "savecmd"};
    forms::CommandButton cmdClear{this, "cmdClear"};
    forms::Label Label5{this, "Label5"};
    forms::TextBox filename{this, "filename"};
    forms::CommandButton chooseButton{this, "chooseButton"};
    forms::Label Label8{this, "Label8"};
    forms::CheckBox intervalsave{this, "intervalsave"};
    forms::TextBox interval{this, "interval"};
    forms::Label Label6{this, "Label6"};
    forms::Timer Timer1{this, "Timer1"};
    forms::Timer saveTimer{this, "saveTimer"};

    // One ReturnLive event: the fix in the boxes.
    void showFix(double north, double east, int16_t zoneNumber, float elevation, float epe, float ve, float vn,
        float vu, int16_t numSats);
    // Sets the position labels for the coordinate display in use.
    void setPositionLabels();

    // The window's commands, as its controls run them.
    void StartStop_Click();
    void Timer1_Timer();
    void saveTimer_Timer();
    void savecmd_Click();
    void cmdClear_Click();
    void chooseButton_Click();
    bool tracking() const { return tracking_; }

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;
    void Form_Unload(int& Cancel) override;

private:
    void placeControls();
    void GPSCombo_Click();
    void recordcheck_Click();
    void interval_Change();
    void start();
    void stop();
    // The controls of the stopped window: Start offered, the poll off, "Record Track" usable.
    void showStopped();
    bool astroMode() const;
    // A receiver kind that is reached over USB, whatever the port box says.
    bool usesUsb() const;
    // The message of a failed job's status, naming the port the job was given.
    void showFailure(int progress);
    // Saves the track into the named file; a failure is said with the text given, the file and
    // the save's reason. With no point recorded nothing is written, and the user who asked is told.
    void saveLiveTrack(const std::string& failureText, bool userAsked);
    // The port and baud the boxes hold, a typed one included; nothing (and a message) for text
    // that names none.
    std::optional<int> chosenPort();
    std::optional<int> chosenBaud();
    int storePortAndFollowChosenDevice(int boxPort);
    void GPSPort_Click();

    bool tracking_ = false;
    // The boxes are being set to the stored choices, which no Click of theirs is to store again.
    bool loading_ = false;
    int trackedPort_ = 0;
    int saveTicks_ = 0;
};

inline forms::DefaultInstance<frmLiveForm> frmLive;

// The GPS menu's "&Live Tracking".
void mnuTrack_Click();

} // namespace mapwright
