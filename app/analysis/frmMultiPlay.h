#pragma once
// Plays every loaded, enabled file with times back at once on the map, so that tracks can be raced
// against each other. The control does the playback; this window aligns the tracks, chooses their
// start, what the markers show and whether the map follows, and drives the playback clock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmMultiPlayForm : public forms::Form {
public:
    frmMultiPlayForm();

    forms::Label Label1{this, "Label1"};
    forms::TextBox timeBox{this, "timeBox"};
    forms::Label Label2{this, "Label2"};
    forms::TextBox speedBox{this, "speedBox"};
    forms::CommandButton pluscmd{this, "pluscmd"};
    forms::CommandButton minuscmd{this, "minuscmd"};
    forms::CommandButton revCMD{this, "revCMD"};
    forms::Frame FrameAlign{this, "FrameAlign"};
    forms::OptionButton Option2{&FrameAlign, "Option2"};
    forms::OptionButton Option1{&FrameAlign, "Option1"};
    forms::Frame Frame1{this, "Frame1"};
    forms::OptionButton Option3{&Frame1, "Option3"};
    forms::OptionButton Option4{&Frame1, "Option4"};
    forms::CommandButton cmdSetStart{&Frame1, "cmdSetStart"};
    forms::CheckBox autoFollowCheck{this, "autoFollowCheck"};
    forms::CheckBox zoombox{this, "zoombox"};
    forms::Frame Frame2{this, "Frame2"};
    forms::ControlArray<forms::CheckBox> hud{&Frame2, "hud", 10};
    forms::CommandButton PlayCmd{this, "PlayCmd"};
    forms::CommandButton StopCmd{this, "StopCmd"};
    forms::CommandButton helpcmd{this, "helpcmd"};
    forms::Timer Timer1{this, "Timer1"};

    // The milliseconds-since-start counter the playback clock reads; tests give their own.
    std::function<uint32_t()> tickCount;

    // The user clicked the start point on the map (the multiPointClicked event).
    void startPointClicked();
    bool playing() const { return playing_; }

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    void hud_Click();
    void Option2_Click();
    void Option1_Click();
    void PlayCmd_Click();
    void StopCmd_Click();
    void Timer1_Timer();
    using SpeedRule = std::optional<std::string> (*)(const std::string& text);
    void changeSpeed(SpeedRule rule);
    void setOptionsEnabled(bool enabled);
    void endPlayback();

    uint32_t lastTick_ = 0;
    bool playing_ = false;
    bool stepping_ = false;
};

inline forms::DefaultInstance<frmMultiPlayForm> frmMultiPlay;

} // namespace mapwright
