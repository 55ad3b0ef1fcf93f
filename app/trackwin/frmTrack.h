#pragma once
// The properties window of one loaded file, with four tab pages: the file's name, path, summary,
// colour and whole-file tools; its tracks and the points of one track; its waypoints; and its
// information texts. The window never reads the file: every action is a call of the control,
// and rows come back as the control's events, which the room's handlers write into the window
// that asked (frmTrack_filling.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/forms.h"

#include "app/trackwin/fill_pace.h"
#include "app/trackwin/flagged_rows.h"
#include "app/trackwin/point_rows.h"
#include "app/trackwin/track_windows.h"

namespace mapwright {

// How the coordinate columns of the point and waypoint lists read.
enum class CoordinateLayout { Utm, LatLong };
// The layout the control's positions come in under a coordinate setting (0 is UTM).
CoordinateLayout LayoutOfCoordinateType(int coordinateType);

// The large-table question of fills that may be slow.
inline constexpr const char* kLargeTableQuestion = "Warning, large file, may be slow to fill table.  Proceed?";
// Tracks of this many points or more are filled only after the large-table question, and their
// fills pause for the user.
inline constexpr int32_t kLargeTrackPoints = 8000;
inline constexpr const char* kShowPointsCaption = "Show Points (Fill Table)";
inline constexpr const char* kRefreshCaption = "Refresh";

class frmTrackForm : public TrackWindowBase {
public:
    frmTrackForm();

    // Written by whoever opens the window: the file it was opened for.
    std::string StaticRightClick_Layer;
    // The user said Yes to the large-table question of this window (-1), or not (0).
    int16_t warned = 0;
    // Sub-item positions of the point list's columns, and of the waypoint list's.
    int16_t TPeleIndex = 0, TPtimeIndex = 0;
    int16_t WPeleIndex = 0, WPcmtIndex = 0, WPdescIndex = 0, WPtypeIndex = 0, WPurlIndex = 0, WPurlnameIndex = 0,
            WPsymbolIndex = 0, WPtimeIndex = 0;

    forms::TabStrip TabStrip1{this, "TabStrip1"};
    // One borderless container per tab, declared after the tab strip so that they lie on it.
    forms::PictureBox PicFrame0{this, "PicFrame0"};
    forms::PictureBox PicFrame1{this, "PicFrame1"};
    forms::PictureBox PicFrame2{this, "PicFrame2"};
    forms::PictureBox PicFrame3{this, "PicFrame3"};

    // Properties.
    forms::Label lblNameCaption{&PicFrame0, "Label1"};
    forms::Label lblName{&PicFrame0, "lblName"};
    forms::Label lblPathCaption{&PicFrame0, "Label2"};
    forms::Label lblPath{&PicFrame0, "lblPath"};
    forms::Label lblStatsCaption{&PicFrame0, "Label3"};
    forms::Label lblStats{&PicFrame0, "lblStats"};
    forms::Label lblColorCaption{&PicFrame0, "Label4"};
    forms::PictureBox picColor{&PicFrame0, "picColor"};
    forms::Label lblAllTracks{&PicFrame0, "Label5"};
    forms::CommandButton cmd_strip{&PicFrame0, "cmd_strip"};
    forms::CommandButton Command1{&PicFrame0, "Command1"};
    forms::CommandButton cmd_addelevation{&PicFrame0, "cmd_addelevation"};
    forms::CommandButton cmdSmooth{&PicFrame0, "cmdSmooth"};

    // Track Points.
    forms::ListView tracks{&PicFrame1, "tracks"};
    forms::Label tracknamelbl{&PicFrame1, "tracknamelbl"};
    forms::ListView points{&PicFrame1, "points"};

    // WayPoints.
    forms::ListView wpoints{&PicFrame2, "wpoints"};

    // File Information.
    forms::Label lblText1{&PicFrame3, "lblText1"};
    forms::Label lblText2{&PicFrame3, "lblText2"};
    forms::Label lblText3{&PicFrame3, "lblText3"};
    forms::Label lblText4{&PicFrame3, "lblText4"};
    forms::Label lblText5{&PicFrame3, "lblText5"};
    forms::Label lblText6{&PicFrame3, "lblText6"};
    forms::Label lblText7{&PicFrame3, "lblText7"};
    forms::Label lblText8{&PicFrame3, "lblText8"};
    forms::TextBox Text1{&PicFrame3, "Text1"};
    forms::TextBox Text2{&PicFrame3, "Text2", -1, forms::TextBox::MultiLine};
    forms::TextBox Text3{&PicFrame3, "Text3", -1, forms::TextBox::MultiLine};
    forms::TextBox Text4{&PicFrame3, "Text4"};
    forms::TextBox Text5{&PicFrame3, "Text5"};
    forms::CommandButton cmdGotoURL{&PicFrame3, "cmdGotoURL"};
    forms::TextBox Text6{&PicFrame3, "Text6"};
    forms::TextBox Text7{&PicFrame3, "Text7"};
    forms::TextBox Text8{&PicFrame3, "Text8"};

    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdRefresh{this, "cmdRefresh"};
    forms::CommonDialog ComDlg{this, "ComDlg"};

    forms::Menu mnuRightClick{this, "mnuRightClick", "mnuRightClick"};
    forms::Menu mnuDelPoints{&mnuRightClick, "mnuDelPoints", "Delete Point(s)"};
    forms::Menu mnuConvWaypoint{&mnuRightClick, "mnuConvWaypoint", "Convert to waypoint"};
    forms::Menu mnutRightClick{this, "mnutRightClick", "mnutRightClick"};
    forms::Menu mnuShowPoints{&mnutRightClick, "mnuShowPoints", "Show Points (Fill table)"};
    forms::Menu mnuDeleteTrack{&mnutRightClick, "mnuDeleteTrack", "Delete Track"};
    forms::Menu mnuTrackProps{&mnutRightClick, "mnuTrackProps", "Track Properties"};
    forms::Menu mnuwRightClick{this, "mnuwRightClick", "mnuwRightClick"};
    forms::Menu mnuEdWp{&mnuwRightClick, "mnuEdWp", "Edit Waypoint"};
    forms::Menu mnuGotoURL{&mnuwRightClick, "mnuGotoURL", "Open Waypoint URL"};
    forms::Menu mnuDelWp{&mnuwRightClick, "mnuDelWp", "Delete Point(s)"};

    forms::Label& pathLabel() override { return lblPath; }
    forms::Label& nameLabel() override { return lblName; }
    forms::CommandButton& refreshButton() override { return cmdRefresh; }

    // The file's colour as it was given to the window; OK sends a colour only when it differs.
    void showFileColor(uint32_t color);
    bool colorChanged() const;

    // Rows written from the control's events (frmTrack_rows.cpp).
    void addTrackRow(const std::string& name, double length, int32_t numPoints, int16_t trackNum);
    void pointFillStarts();
    void pointFillEnds();
    void addPointRow(int32_t trackNum, int32_t pointNum, double x, double y, double ele, int16_t zone,
        const std::string& time, double hr, double cad, double power, double temp);
    void addWaypointRow(int32_t number, double easting, double northing, double ele, int16_t zone,
        const std::string& name, const std::vector<std::string>& texts);
    void showFileInformation(const std::vector<std::string>& texts);
    // Selects the row of one point (0-based track and point) alone and shows the Track Points tab.
    void selectPointRow(int32_t track, int32_t point);
    // Fills the point list with the points of one track (0-based), asked of the control. A long
    // track's fill pauses for the user (FillPace); one asked for during such a pause replaces it
    // once the running call returns.
    void refillShownPoints(int32_t track);
    CoordinateLayout pointLayout() const { return pointLayout_; }
    CoordinateLayout waypointLayout() const { return waypointLayout_; }

    // Handlers (the tab strip and buttons here, the lists in frmTrack_lists.cpp, the editing
    // commands in frmTrack_editing.cpp, the file's own tools in frmTrack_tools.cpp).
    void TabStrip1_Click();
    void cmdRefresh_Click();
    void cmdCancel_Click();
    void cmdOK_Click();
    void mnuShowPoints_Click();
    void tracks_ColumnClick(forms::ColumnHeader& column);
    void points_ColumnClick(forms::ColumnHeader& column);
    void wpoints_ColumnClick(forms::ColumnHeader& column);
    void tracks_DblClick();
    void points_DblClick();
    void wpoints_DblClick();
    void points_KeyDown(int& KeyCode, int Shift);
    void wpoints_KeyDown(int& KeyCode, int Shift);
    void tracks_MouseDown(int Button, int Shift, float X, float Y);
    void points_MouseDown(int Button, int Shift, float X, float Y);
    void wpoints_MouseDown(int Button, int Shift, float X, float Y);
    // What the right button offers on a waypoint row; false when no row lies under the pointer.
    bool prepareWaypointMenu(forms::ListItem* underPointer);
    void prepareTrackMenu();
    void preparePointMenu();
    void mnuDelPoints_Click();
    void mnuConvWaypoint_Click();
    void mnuEdWp_Click();
    void mnuGotoURL_Click();
    void mnuDelWp_Click();
    void mnuDeleteTrack_Click();
    void mnuTrackProps_Click();
    void wpoints_OLEDragDrop(forms::DataObject& Data);
    void picColor_Click();
    void cmd_strip_Click();
    void Command1_Click();
    void cmdSmooth_Click();
    void cmd_addelevation_Click();
    void cmdGotoURL_Click();
    // The waypoint list filled again from the control, after a waypoint was added or changed.
    void waypointsChanged() { refillWaypoints(); }
    // The user's last edit was undone: what this window deleted may be back in the file.
    void editUndone() override;

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_KeyPress(int& KeyAscii) override;
    void Form_Unload(int& Cancel) override;

private:
    struct SortState {
        int column = -1;
        int order = forms::lvwAscending;
    };
    void buildTrackColumns();
    void buildPointColumns(CoordinateLayout layout);
    void buildWaypointColumns(CoordinateLayout layout);
    void placeControls();
    void showFrame(int index);
    void sortList(forms::ListView& list, SortState& state, forms::ColumnHeader& column, int listKind);
    // The lists filled again from the control, which compacts the file first.
    void refillTracksKeepingLabel();
    void refillWaypoints();
    // Before a command names rows to the control: after a deletion the lists are filled again, in
    // the numbers the compacted file gives, the rows the user had selected selected again.
    void bringRowsInStep();
    // The track whose points the point list shows (0-based); -1 none.
    int32_t trackShown() const;
    bool askLargeTable();
    void makeCurrentTarget();
    std::string fileArgument() const { return Caption(); }

    uint32_t originalColor_ = 0;
    bool frameActive_[4] = {true, false, false, false};
    CoordinateLayout pointLayout_ = CoordinateLayout::LatLong;
    CoordinateLayout waypointLayout_ = CoordinateLayout::LatLong;
    // The track whose points the point list shows (0-based); -1 none.
    int32_t shownTrack_ = -1;
    SortState trackSort_, pointSort_, waypointSort_;
    // Deleted since the lists were last filled: only flagged in the control, so Undo brings it back.
    FlaggedRows flagged_;
    // The point list's rows, which the list reads as it shows them.
    PointRows pointRows_;
    int32_t pointRowsListed_ = 0;
    // Rows that come between the control's two markers without this window having asked for
    // them: they reach the list in one step at the end marker.
    bool pointFillOpen_ = false;
    // The fill this window asked for (refillShownPoints), while its call runs.
    struct AskedFill {
        bool running = false;
        // False once the list was emptied meanwhile: the rest of the running call's rows belong
        // to what the list showed before.
        bool rowsWelcome = false;
        // The track asked for meanwhile, filled once the running call returns.
        std::optional<int32_t> next;
        FillPace pace;
    };
    AskedFill askedFill_;
    void runPointFills(int32_t track);
    int32_t trackPointCount(int32_t track) const;
    void pauseFill();
    void emptyPointList();
    void listNewPointRows();
    void forgetPointRows();
};

// Opens the per-file window of a loaded file and fills it, or brings up the one already open.
// forceFill fills only the points of track trackNum (0-based), whatever their number.
void OpenTrackWindow(const std::string& path, bool forceFill, int32_t trackNum);

// The track, point or waypoint index a row names: the number after the key's first character.
int32_t RowKeyIndex(const forms::ListItem& row);
// Opens a link taken from a file: a web address (http or https) or an existing picture file;
// anything else opens nothing. False when nothing opened.
bool OpenFileLink(const std::string& link);

} // namespace mapwright
