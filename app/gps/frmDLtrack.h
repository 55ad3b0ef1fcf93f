#pragma once
// The tracks a receiver download put into the control's download layer: highlight, merge,
// remove, save one or all, mark the days missing from the log book, and add more tracks from a
// receiver's folder. Closing the window discards the download layer.
#include <cstdint>
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmDLtrackForm : public forms::Form {
public:
    frmDLtrackForm();

    forms::Label Label1{this, "Label1"};
    forms::ListView dlTracks{this, "dlTracks"};
    forms::CommandButton Command1{this, "Command1"};
    forms::CommandButton cmdRemove{this, "cmdRemove"};
    forms::CommandButton cmdMerge{this, "cmdMerge"};
    forms::CommandButton cmdHighlight{this, "cmdHighlight"};
    forms::CommandButton cmdSave{this, "cmdSave"};
    forms::CommandButton cmdDone{this, "cmdDone"};
    forms::CommandButton cmdExit{this, "cmdExit"};
    forms::Frame Frame1{this, "Frame1"};
    forms::Label Label2{&Frame1, "Label2"};
    forms::TextBox pathText{&Frame1, "pathText"};
    forms::CommandButton browse{&Frame1, "browse"};
    forms::CommandButton cmd24{&Frame1, "cmd24"};
    forms::CommandButton cmdrecentonly{&Frame1, "cmdrecentonly"};
    forms::CommandButton cmdLoad{&Frame1, "cmdLoad"};
    forms::ProgressBar ProgressBar1{&Frame1, "ProgressBar1"};
    forms::Timer Timer1{this, "Timer1"};

    bool savedgsAddNextUpdateLayerToLog = false;
    int32_t saveMergePos = -1;
    bool saveToTCX = false;

    // One returnDLTrack event.
    void addTrackRow(int16_t number, const std::string& startstr, const std::string& endstr, double length,
        int32_t numPoints, const std::string& source, const std::string& datestr);

    // The window's commands, as its buttons run them.
    void cmdHighlight_Click();
    void cmdMerge_Click();
    void cmdRemove_Click();
    void cmdSave_Click();
    void cmdDone_Click();
    void Command1_Click();
    void browse_Click();
    void loadFolder(int16_t option);
    void Timer1_Timer();
    // Whether a folder load is running: the commands that change the download layer wait for it.
    bool loadingFolder() const { return Timer1.Enabled(); }

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;

private:
    void refill();
    void forgetMergeTarget();
    std::vector<int> selectedRows() const;
    bool refuseWhileLoading();

    // The folder the running load reads, and the rows listed before it began: a load that adds no
    // row says why.
    std::string loadingFrom_;
    int rowsBeforeLoad_ = 0;
};

inline forms::DefaultInstance<frmDLtrackForm> frmDLtrack;

} // namespace mapwright
