#pragma once
// The waypoint dialog: adds one waypoint to a loaded file or to a new one, or changes the texts
// and position of an existing waypoint. The waypoints live in the control; the dialog collects
// the texts, reads the typed position and elevation and hands them to addWayPoint. It never opens
// itself: OpenWaypointDialog (the control's requestWPDialog event, the go-to dialog) fills it and
// shows it. It unloads whenever it closes, so every opening starts from the designed state.
#include <cstdint>
#include <string>

#include "platform/forms/forms.h"

#include "app/files/tool_windows.h"

namespace mapwright {

// True while the dialog adds a new waypoint, false while it edits one.
extern bool AddingWaypoint;
// The file the last confirmed waypoint went to; preselected by the next opening.
extern std::string LastWaypointFile;

// The symbol names in list order: 0 the default, 2 the statistics label.
inline constexpr int kWaypointSymbolCount = 84;
extern const char* const kWaypointSymbols[kWaypointSymbolCount];

// No waypoint named: an edit with it replaces nothing.
inline constexpr int32_t kNoWaypointTarget = -1;

class WPDialogForm : public ToolWindowForm {
public:
    WPDialogForm();

    forms::Label Label1{this, "Label1"};
    forms::Label Label2{this, "Label2"};
    forms::Label pathlabel{this, "pathlabel"};
    forms::Label Label3{this, "Label3"};
    forms::TextBox NameBox{this, "NameBox"};
    forms::Label Label4{this, "Label4"};
    forms::TextBox CommentBox{this, "CommentBox", -1, forms::TextBox::MultiLine};
    forms::CommandButton cmdSetStats{this, "cmdSetStats"};
    forms::Label Label5{this, "Label5"};
    forms::TextBox DescBox{this, "DescBox", -1, forms::TextBox::MultiLine};
    forms::Label Label6{this, "Label6"};
    forms::TextBox TypeBox{this, "TypeBox"};
    forms::Label Label7{this, "Label7"};
    forms::TextBox URLBox{this, "URLBox"};
    forms::CommandButton cmdGotoURL{this, "cmdGotoURL"};
    forms::Label label13{this, "label13"};
    forms::CommandButton cmdChoosePic{this, "cmdChoosePic"};
    forms::Label Label9{this, "Label9"};
    forms::TextBox URLNameBox{this, "URLNameBox"};
    forms::Label Label10{this, "Label10"};
    forms::ComboBox symbolCombo{this, "symbolCombo", -1, forms::vbComboDropdown};
    forms::Label Label12{this, "Label12"};
    forms::TextBox TimeBox{this, "TimeBox"};
    forms::Label ylabel{this, "ylabel"};
    forms::TextBox YBox{this, "YBox"};
    forms::Label xlabel{this, "xlabel"};
    forms::TextBox XBox{this, "XBox"};
    forms::Label zlabel{this, "zlabel"};
    forms::TextBox ZoneBox{this, "ZoneBox"};
    forms::Label Label8{this, "Label8"};
    forms::TextBox EleBox{this, "EleBox"};
    forms::Label Label11{this, "Label11"};
    forms::CommandButton OKButton{this, "OKButton"};
    forms::CommandButton CancelButton{this, "CancelButton"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

    // The waypoint opened for editing: its file and its number (from 0) in that file, or
    // kNoWaypointTarget when the control opened the edit on its own.
    std::string StaticRightClick_Layer;
    int32_t StaticRightClick_track = kNoWaypointTarget;
    // The delivered position (degrees) and its texts, in the latitude/longitude form only.
    double origX = 0;
    double origY = 0;
    std::string origXbox;
    std::string origYbox;

    // True when the coordinate box holds easting and northing (with a zone).
    bool utmForm();
    void LayerCombo_Click() override;

protected:
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_KeyPress(int& KeyAscii) override;
    void Form_Unload(int& Cancel) override;

private:
    void layOut();
    void symbolCombo_Click();
    void openLink();
    void cmdChoosePic_Click();
    void cmdSetStats_Click();
    void cmdHelp_Click();
    void OKButton_Click();
    bool newFileChosen();
    bool addToLoadedFile();
    bool addToNewFile();
};

inline forms::DefaultInstance<WPDialogForm> WPDialog;

// What the control's requestWPDialog event (and the go-to dialog) hands the dialog.
struct WaypointRequest {
    double easting = 0;
    double northing = 0;
    double ele = -1;
    int16_t zone = 0;
    std::string name, comment, desc, waytype, url, urlname, symbol, time, filename;
};

// Fills the dialog from a request (add mode for an empty name, else edit mode) and shows it
// modeless. A request the host did not start through RequestWaypointEdit names no waypoint.
void OpenWaypointDialog(const WaypointRequest& request);
// Opens a waypoint of a loaded file for editing: the dialog learns its number, then the control
// is asked for the edit event that fills it. Answers the control's result.
double RequestWaypointEdit(const std::string& path, int32_t number);
// Sends the coordinate form and the other display settings to the control.
void SendCoordinateType();
// Shows coordinates in `form` until the waypoint dialog closes (which puts the saved form back).
void SwitchCoordinateFormForWaypoint(int16_t form);

} // namespace mapwright
