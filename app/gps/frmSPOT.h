/*
 * Declares the replay window with its controls as members, along with the little state that lasts
 * between clicks: the chosen event and the time of the last playback step. Each control is built
 * with a pointer to its parent and its name, and members are built in the order they stand, so a
 * frame has to come before the buttons placed in it. User actions and the control's rows enter
 * through the public methods, while loading and closing are overrides of the form's own steps.
 */
#pragma once
// The race-tracking replay: the service's events, one race loaded into the control with its
// riders, and the race played back on the map at a chosen speed.
#include <cstdint>
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmSPOTForm : public forms::Form {
public:
    frmSPOTForm();

    forms::PictureBox Picture1{this, "Picture1"};
    forms::Label Label1{this, "Label1"};
    forms::TextBox timeBox{this, "timeBox"};
    forms::Label Label8{this, "Label8"};
    forms::TextBox speedBox{this, "speedBox"};
    forms::CommandButton pluscmd{this, "pluscmd"};
    forms::CommandButton minuscmd{this, "minuscmd"};
    forms::CommandButton revCMD{this, "revCMD"};
    forms::ListView eventListView{this, "eventListView"};
    forms::Frame Frame4{this, "Frame4"};
    forms::OptionButton Option5{&Frame4, "Option5"};
    forms::OptionButton Option6{&Frame4, "Option6"};
    forms::CommandButton cmdRefreshEvents{this, "cmdRefreshEvents"};
    forms::Label eventLBL{this, "eventLBL"};
    forms::Label golbl{this, "golbl"};
    forms::Label weblink{this, "weblink"};
    forms::ListView racerListView{this, "racerListView"};
    forms::CommandButton cmd_RefreshEvent{this, "cmd_RefreshEvent"};
    forms::CommandButton PlayCmd{this, "PlayCmd"};
    forms::CommandButton StopCmd{this, "StopCmd"};
    forms::CommandButton helpcmd{this, "helpcmd"};
    forms::Frame Frame2{this, "Frame2"};
    forms::CheckBox autoFollowCheck{&Frame2, "autoFollowCheck"};
    forms::CheckBox zoombox{&Frame2, "zoombox"};
    forms::CheckBox chkCurPos{this, "chkCurPos"};
    forms::CheckBox chkRouteCheck{this, "chkRouteCheck"};
    forms::Label Label2{this, "Label2"};
    forms::Frame Frame3{this, "Frame3"};
    forms::OptionButton optInitials{&Frame3, "optInitials"};
    forms::OptionButton optnames{&Frame3, "optnames"};
    // The size must equal kHudCount, which bounds the loops over the boxes.
    forms::ControlArray<forms::CheckBox> hud{this, "hud", 9};
    // The multi-track playback's start options, which never show.
    forms::OptionButton Option1{this, "Option1"};
    forms::OptionButton Option2{this, "Option2"};
    forms::Frame Frame1{this, "Frame1"};
    forms::OptionButton Option3{&Frame1, "Option3"};
    forms::OptionButton Option4{&Frame1, "Option4"};
    forms::CommandButton cmdSetStart{&Frame1, "cmdSetStart"};
    forms::Timer Timer1{this, "Timer1"};

    // The rows the control sends.
    void addEvent(const std::string& row);
    // The text "done" is no rider but the end of the list, and it enables playback.
    void addRacer(const std::string& row);

    // The window's commands, as its controls run them.
    void refreshEvents();
    void eventClicked(forms::ListItem& item);
    void cmd_RefreshEvent_Click();
    void PlayCmd_Click();
    void StopCmd_Click();
    void playbackStep();
    void weblink_Click();
    // Empty until an event has been chosen. The reference follows prefix_, so it shows a later
    // choice too.
    const std::string& selectedPrefix() const { return prefix_; }

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    void placeControls();
    void sendLabels();
    void helpcmd_Click();
    void applySpeed(const std::optional<std::string>& speed);

    // The key of the chosen event's row, sent to load the race and used to build the tracking
    // address.
    std::string prefix_;
    // Kept from the click until the load, when it becomes the heading over the riders.
    std::string eventName_;
    // The millisecond count at the last step. It has meaning only while Timer1 runs, and
    // PlayCmd_Click sets it before starting the timer.
    uint64_t lastTick_ = 0;
};

// Being inline, this is one object shared by every source file that includes the header.
inline forms::DefaultInstance<frmSPOTForm> frmSPOT;

// The Analysis menu's "&SPOT Replays".
void mnuSPOT_Click();

} // namespace mapwright
