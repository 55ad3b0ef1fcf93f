#pragma once
// The advanced track tools: one of seven whole-file actions on a loaded file, done by the control
// (cmdDebug, requestClimbingStats), and the file's tracks listed again afterwards. One action runs
// at a time; its Cancel (Escape) stops a long one. What an action strips or simplifies away comes
// back with the main window's Undo, and the list follows.
#include <string>

#include "platform/forms/forms.h"

#include "app/files/tool_windows.h"

namespace mapwright {

struct EventArgs;

// The actions in list order.
enum class TrackTool : int { Strip, Highlight, Simplify, Interpolate, Reorder, AddElevation, Smooth };

class frmAdvancedTrackForm : public ToolWindowForm {
public:
    frmAdvancedTrackForm();

    forms::Label Label3{this, "Label3"};
    forms::Label pathlabel{this, "pathlabel"};
    forms::ListView trackView{this, "trackView"};
    forms::Frame Frame1{this, "Frame1"};
    forms::Label Label1{&Frame1, "Label1"};
    forms::ComboBox typecombo{&Frame1, "typecombo", -1, forms::vbComboDropdownList};
    forms::Label Label2{&Frame1, "Label2"};
    forms::TextBox distbox{&Frame1, "distbox"};
    forms::CheckBox chkMaxDetail{&Frame1, "chkMaxDetail"};
    forms::CommandButton cmdProceed{&Frame1, "cmdProceed"};
    forms::CommandButton cmdCancel{&Frame1, "cmdCancel"};
    forms::Frame Frame2{this, "Frame2"};
    forms::TextBox actionDescBox{&Frame2, "actionDescBox", -1, forms::TextBox::MultiLine};

    void LayerCombo_Click() override;
    void cmdProceed_Click();
    // A row of the track list (the control's returnTracks event while no per-file window asks).
    void addTrackRow(const EventArgs& track);
    bool running() const { return running_; }
    // The main window's Undo changed a file: the list shows the file's tracks as they now are.
    void editUndone();

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;

private:
    void typecombo_Click();
    void placeActionCaptions();
    void refreshTracks();
    void stopLongActions();
    std::string chosenPath();
    bool performSelectedAction(bool& refresh);
    void trackView_DblClick();
    void trackView_ColumnClick(forms::ColumnHeader& column);

    bool running_ = false;
    int sortColumn_ = -1;
    int sortOrder_ = 0;
};

inline forms::DefaultInstance<frmAdvancedTrackForm> frmAdvancedTrack;

// Opens the window on the file picked in the loaded-file list, or asks for a file to be loaded.
// From the file row's own menu every selected row is then chosen in turn (the topmost wins).
void OpenAdvancedTrackTools(bool everySelectedRow = false);
// Adds a returnTracks row to the window's list when it is loaded.
void AddAdvancedTrackRow(const EventArgs& track);
// Lists the chosen file's tracks again after an Undo, when the window is loaded.
void FollowUndoInAdvancedTrackTools();

} // namespace mapwright
