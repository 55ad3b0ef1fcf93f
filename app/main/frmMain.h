#pragma once
// The main window: it hosts the engine's map control GPS, starts the program in Form_Load,
// pushes the settings into the control, routes the control's events to its GPS_ handlers, and
// writes the settings and stops in Form_Unload.
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/forms.h"

namespace mapwright {

class HandOffReceiver;
struct MainMenus;

// What the program hands the main window before it loads it.
struct StartOptions {
    std::string controlProgId = "TERRAKIT.TerrakitCtrl.1";
    std::string commandLine;   // the text after the program path
    std::string programDir;    // a Mapwright.ini here wins over the per-user one
    std::string handOffFolder; // where a later start reaches us; empty: no hand-off
    std::string workingDir;
};
StartOptions& startOptions();

class frmMainForm : public forms::Form {
public:
    frmMainForm();
    ~frmMainForm() override;

    forms::ControlHost GPS{this, "GPS"};

    // The lower pane is collapsed.
    bool bMinimized = false;
    bool bLeftMinimized = false;
    bool loading() const { return bLoading; }

    // Calls a member of the control; the numeric result (0 for none or on failure).
    double callGPS(const std::string& member, std::vector<com::Variant> args = {});

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_Resize() override;

private:
    // Start-up pieces (main_startup.cpp).
    bool versionMatches();
    bool confirmReset();
    void initLayerListAndCombo();
    void openCommandLineFile();
    void openHandedOverFile(const std::string& text);
    void scheduleRestoreWindow();

    // The configuration blocks (main_configuration.cpp).
    void configureBlockA();
    void configureBlockB();
    void configureBlockC();
    void configureBlockD();
    void configureBlockE();

    // The control's events (main_events.cpp).
    void connectControlEvents();

    // ---- The lower pane, the loaded files, the file commands, the tile-set combo and the layout
    // (main_layout.cpp, main_restore.cpp, app/files). ----
public:
    forms::Frame frametoolbar{this, "frametoolbar"};
    forms::Label toggleslabel{&frametoolbar, "toggleslabel"};
    forms::PictureBox picInfo{this, "picInfo"};
    forms::ComboBox cmbTileSet{this, "cmbTileSet", -1, forms::vbComboDropdownList};
    forms::PictureBox hsplitter{this, "hsplitter"};
    forms::Image cmdMinimize{this, "cmdMinimize"};
    forms::DriveListBox Drive1{this, "Drive1"};
    forms::DirListBox Dir1{this, "Dir1"};
    forms::FileListBox File1{this, "File1"};
    forms::PictureBox v1splitter{this, "v1splitter"};
    forms::ListView fileView{this, "fileView"};
    forms::PictureBox picAddRemove{this, "picAddRemove"};
    forms::CommandButton cmdAddTrack{&picAddRemove, "cmdAddTrack"};
    forms::CommandButton cmdAddDir{&picAddRemove, "cmdAddDir"};
    forms::CommandButton cmdRemoveTrack{&picAddRemove, "cmdRemoveTrack"};
    forms::PictureBox v2splitter{this, "v2splitter"};
    forms::Image cmdMinimizeLeft{this, "cmdMinimizeLeft"};
    forms::ListView activeTracks{this, "activeTracks"};
    forms::StatusBar StatusBar1{this, "StatusBar1"};
    forms::CommonDialog comDlg{this, "comDlg"};
    forms::ImageList imgIcons;

    // The loaded-file table's handlers (app/files/layer_table.cpp).
    void GPS_updateLayer(const std::string& filename, double length, int32_t numPoints, int32_t color,
        const std::string& time, double climb, double descend, double avgspeed, const std::string& date,
        int16_t enabled, int16_t highlighted, int16_t modified);
    void GPS_updateLayerP2(int16_t isGraph, const std::string& movingtime, const std::string& stoppedtime,
        const std::string& uptime, const std::string& downtime, const std::string& flattime, const std::string& pace,
        double maxspeed, double updist, double downdist, double flatdist, double upgrade, double downgrade,
        double toughness, double effort);
    // The loaded-file list (app/files/layer_list.cpp); updateRow refreshes the row of Layers(index).
    void updateRow(int16_t index);
    void activeTracks_ColumnClick(forms::ColumnHeader& column);
    void enableSelectedFiles();
    void disableSelectedFiles();
    void centerOnSelectedFiles();
    // The map menus' "Highlight File in Active List": selects only the right-clicked file's row.
    void highlightInActiveList();
    // Opens or raises the property window of a loaded file (app/files/layer_properties.cpp).
    void layerProperties(const std::string& path, bool forceFill, int32_t trackNum);
    // Adding and removing files, the file browser (app/files/file_browser.cpp).
    void dropFiles(const std::vector<std::string>& paths);
    void cmdAddTrack_Click();
    void cmdAddDir_Click();
    void cmdRemoveTrack_Click();
    void Dir1_Change();
    void Drive1_Change();
    void RefreshFileView();
    // Opening and saving (app/files/file_open.cpp, file_save.cpp).
    void mnuOpen_Click();
    void mnuNew_Click();
    void mnuReloadSingle_Click();
    void mnuExplore_Click();
    void mnuSaveSel_Click();
    void mnuSaveAsSingle_Click();
    void mnuSaveAll_Click();
    void mnuMergeFiles_Click();
    void mnuSaveSegAs_Click();
    // Printing (app/export/print_command.cpp).
    void mnuPrint_Click();
    // Tile sets (app/files/tile_sets.cpp).
    int16_t getTileSetIndex(const std::string& tileset);
    int16_t getTileSetLVIndex(const std::string& tileset, forms::ComboBox& cmbTile);
    int32_t getCurrentTileset(forms::ComboBox& cmbTile, int simple);
    void setcmbTileSet(forms::Form& frm, forms::ComboBox& cmbTile, int simple, bool doCombo);
    void setTileSetIndex(forms::ComboBox& cmbTile, int32_t& tileset, int simple);
    void cmbTileSet_Click();
    void GPS_updateTileSet(int32_t tileset);
    void GPS_setViewMode(bool mode3d);
    // Layout (main_layout.cpp).
    void cmdMinimize_Click();
    void cmdMinimizeLeft_Click();
    void setMinimizeImages();
    void GPS_mouseMoved(double x, double y, int16_t zone);
    void GPS_updateZoom(double zoom);
    void GPS_updateStatusBar(const std::string& text);
    void GPS_setMainWindowSize(int32_t width, int32_t height);
    void picInfo_Paint();
    // Restoring the previous run (main_restore.cpp); the window's state and collapsed panes once
    // it shows (main_startup.cpp).
    void GetInitState();
    static constexpr uintptr_t kRestoreWindowTimerId = 2;
    void RestoreWindowTimer();

    int16_t LastUpdatedLayer = 0;
    bool ListHasFocus = false;
    std::string infoCoordText1, infoCoordText2, infoZoneText, infoScaleText;
    int32_t infoCoordX1 = 500, infoCoordX2 = 2100, infoZoneX = 300;

private:
    void buildLayout();
    void fillListsFromSettings();
    void placeFixedElements();
    void layOut();
    void wireFileEvents();
    void activeTracks_AfterLabelEdit(int& Cancel, std::string& NewString);
    void activeTracks_MouseDown(int Button, int Shift, float X, float Y);
    void activeTracks_KeyDown(int& KeyCode, int Shift);
    void renameRow(forms::ListItem& row, const std::string& newText, int& Cancel, bool& stop);
    void showAddTrackResult(double result, const std::string& path, bool critical, const std::string& shownName);
    void refillFileView(bool reread);
    void Form_OLEDragDrop(const std::vector<std::string>& files) override;
    void sortByColumn(int column, int order);
    bool threeDPressed() const;
    void wireSplitters();
    void dropHSplitter();
    void dropV1Splitter();
    void wireLeftPaneSplitter();
    void dropV2Splitter();
    float v2SplitterStartLeft_ = 0;
    bool v2SplitterDragging_ = false;
    float hSplitterStartTop_ = 0;
    float v1SplitterStartLeft_ = 0;
    bool hSplitterDragging_ = false;
    bool v1SplitterDragging_ = false;
    // The map area's top and height (twips).
    int32_t mapTop_ = 420;
    int32_t mapHeight_ = 0;
    // ---- end of the lower pane's block ----

    bool bLoading = false;
    bool bFocusMap = false;
    bool bCtrlDown = false;
    bool bSettingTileCombo = false;
    int twipsPerPixelX = 15;
    int twipsPerPixelY = 15;
    int32_t activeListHeight = 0;
    int32_t infoScaleX = 3960;
    std::unique_ptr<HandOffReceiver> handOff_;

    // Menus and toolbar ticks, colours, the closing questions (main_menus.*, main_configuration.cpp,
    // main_query_unload.cpp).
public:
    MainMenus& menus() { return *menus_; }
    // Hands the 26 colours of Colors to the control.
    void SendDefaultColors();

protected:
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;

private:
    void applySettingsToMenus();
    void setViewSwitch(int button, bool pressed, forms::Menu* entry);
    std::unique_ptr<MainMenus> menus_;
};

inline forms::DefaultInstance<frmMainForm> frmMain;

// The log file's path: the per-user folder's Mapwright.log.
std::string logFilePath();

} // namespace mapwright
