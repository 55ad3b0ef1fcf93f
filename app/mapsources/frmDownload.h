#pragma once
// The batch download window: the user draws a box on the map, ticks what to fetch, and the
// control downloads every tile of the box into the disk tile store while this window follows it.
// A running job ends with the window: closing either cancels it or is refused.
#include <cstdint>
#include <string>

#include "platform/forms/forms.h"

namespace mapwright {

class frmDownloadForm : public forms::Form {
public:
    frmDownloadForm();

    forms::Label Label1{this, "Label1"};
    forms::ListView tilesetLV{this, "tilesetLV"};
    forms::Label Label4{this, "Label4"};
    forms::ListBox status{this, "status"};
    forms::CommandButton cmdDraw{this, "cmdDraw"};
    forms::CommandButton cmdSave{this, "cmdSave"};
    forms::CommandButton cmdClear{this, "cmdClear"};
    forms::TextBox progressText{this, "progressText"};
    forms::ProgressBar ProgressBar1{this, "ProgressBar1"};
    forms::Label lblprogress{this, "lblprogress"};
    forms::CommandButton OKButton{this, "OKButton"};
    forms::CommandButton CancelButton{this, "CancelButton"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::Timer Timer1{this, "Timer1"};

    // Appends a status line and brings it into view; `replaceLast` drops the last line first.
    void addStatusText(const std::string& text, bool replaceLast);
    // The area buttons once the control has accepted a drawn box.
    void enableAreaButtons();

    void OKButton_Click();
    void Timer1_Timer();

protected:
    void Form_Load() override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;

private:
    void cmdDraw_Click();
    void cmdSave_Click();
    void cmdClear_Click();
    void cancelRunningJob();

    int32_t totalTiles = 0;
    int16_t offTicks = 0;
};

inline forms::DefaultInstance<frmDownloadForm> frmDownload;

} // namespace mapwright
