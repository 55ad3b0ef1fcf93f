#pragma once
// The main window: it hosts the engine's map control GPS, starts the program in Form_Load,
// pushes the settings into the control, routes the control's events to the handlers the rooms
// connect, and writes the settings and stops in Form_Unload. Its lower pane of loaded files is
// the files room's FilesPaneForm, which it is built on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/forms.h"

#include "app/files/files_pane.h"
#include "app/main/room_handoffs.h"
#include "app/shell/control_events.h"

namespace mapwright {

class HandOffReceiver;
struct MainMenus;
enum ToggleButton : int;
enum class TileSetNaming;

// What the program hands the main window before it loads it.
struct StartOptions {
    std::string controlProgId = "TERRAKIT.TerrakitCtrl.1";
    std::string commandLine;            // the text after the program path
    std::vector<std::string> arguments; // the same, one argument each
    std::string programDir;             // a Mapwright.ini here wins over the per-user one
    std::string handOffFolder;          // where a later start reaches us; empty: no hand-off
    std::string workingDir;
};
StartOptions& startOptions();

class frmMainForm : public FilesPaneForm {
public:
    frmMainForm();
    ~frmMainForm() override;

    forms::ControlHost GPS{this, "GPS"};

    bool loading() const { return bLoading; }

    // The control's events; the rooms connect their handlers when the window loads.
    ControlEvents& events() { return events_; }
    // What the rooms hand each other (room_handoffs.h); they set it when the window loads.
    RoomHandOffs& handOffs() { return handOffs_; }
    const RoomHandOffs& handOffs() const { return handOffs_; }

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_Resize() override;

private:
    // Start-up pieces (main_startup.cpp).
    bool versionMatches();
    bool confirmReset();
    void initLayerListAndCombo();
    void openCommandLineFiles();
    void openHandedOverFiles(const std::string& text);
    // The command line's first file once loaded; the view moves onto it after the restored map
    // position.
    std::string commandLineFileShown_;
    void scheduleRestoreWindow();

    // The configuration blocks (main_configuration.cpp).
    void configureBlockA();
    void configureBlockB();
    void configureBlockC();
    void configureBlockD();
    // The control switched map downloading off after repeated failures since the user last
    // switched it on: the configuration at load does not switch it back on.
    bool downloadingFailedOff_ = false;
    void configureBlockE();

    // The control's events (main_events.cpp).
    void connectControlEvents();
    ControlEvents events_;
    RoomHandOffs handOffs_;
    // The files pane's notices of a changed file, passed on to the rooms' entries.
    void fileSummaryArrived(const std::string& path) override;
    void fileRenamed(const std::string& oldPath, const std::string& newPath) override;
    void fileFiguresArrived() override;
    void openFileProperties(const std::string& path, bool forceFill, int32_t trackNum) override;

    // ---- The bands around the lower pane, the tile-set combo and the layout (main_layout.cpp,
    // main_restore.cpp, main_tile_sets.cpp). ----
public:
    forms::Frame frametoolbar{this, "frametoolbar"};
    forms::Label toggleslabel{&frametoolbar, "toggleslabel"};
    forms::PictureBox picInfo{this, "picInfo"};
    forms::ComboBox cmbTileSet{this, "cmbTileSet", -1, forms::vbComboDropdownList};
    forms::PictureBox hsplitter{this, "hsplitter"};
    forms::Image cmdMinimize{this, "cmdMinimize"};
    forms::PictureBox v1splitter{this, "v1splitter"};
    forms::PictureBox v2splitter{this, "v2splitter"};
    forms::Image cmdMinimizeLeft{this, "cmdMinimizeLeft"};
    forms::StatusBar StatusBar1{this, "StatusBar1"};
    forms::ImageList imgIcons;

    // Tile sets (main_tile_sets.cpp): the main combo names each family once. The main combo filled
    // afresh with the sets offered, and the id its entry stands for.
    void refillTileSetCombo();
    int32_t comboTileSet() const;
    void cmbTileSet_Click();
    void GPS_updateTileSet(int32_t tileset);
    void GPS_setViewMode(bool mode3d);
    // Layout (main_layout.cpp).
    void cmdMinimize_Click();
    void cmdMinimizeLeft_Click();
    void setMinimizeImages();
    void GPS_mouseMoved(double x, double y, int16_t zone);
    // The coordinate display changed its form: the coordinate the bar shows in the old one goes
    // until the pointer gives the next.
    void coordinateFormChanged();
    void GPS_updateZoom(double zoom);
    void GPS_updateStatusBar(const std::string& text);
    void GPS_setMainWindowSize(int32_t width, int32_t height);
    void picInfo_Paint();
    // The file buttons' column, wide enough for the widest caption in the window's font.
    int32_t buttonColumnWidth();
    // Restoring the previous run (main_restore.cpp); the window's state and collapsed panes once
    // it shows (main_startup.cpp).
    void GetInitState();
    static constexpr uintptr_t kRestoreWindowTimerId = 2;
    void RestoreWindowTimer();

    std::string infoCoordText1, infoCoordText2, infoZoneText, infoScaleText;
    int32_t infoCoordX1 = 500, infoCoordX2 = 2100, infoZoneX = 300;

private:
    void buildLayout();
    void fillListsFromSettings();
    void placeFixedElements();
    void layOut();
    void dockStatusBar(int32_t width, int32_t height);
    void wireFileEvents();
    void wireFileMenu();
    void showFileRowMenu(bool severalFiles) override;
    void setViewToggle(const char* key, bool pressed) override;
    // Shows the set the control reports in the combo; a built-in set presses the map toggle.
    void showTileSetInCombo(int32_t tileset);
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

protected:
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;

private:
    void applySettingsToMenus();
    void setViewSwitch(int button, bool pressed, forms::Menu* entry);
    std::unique_ptr<MainMenus> menus_;
    // ---- The view switches and track shading, the keys and the redraw timer, the map's pop-up
    // menus and the Map menu's tile sets (main_view_switches.cpp, main_keys.cpp,
    // main_map_popups.cpp, main_map_menu.cpp, main_commands.cpp). ----
public:
    // A view switch of ToolbarSelectShow as another window turns it: pressed or released, with what
    // the user's click on it runs.
    void turnViewSwitch(ToggleButton button, bool on);
    bool viewSwitchOn(ToggleButton button) const;
    // Map downloading on for this run, its toggle pressed; the Downloading setting stays as it is.
    void switchDownloadingOnForThisRun();
    void mnuShade_Click(int index);
    void ToolbarSelectShow_ButtonMenuClick(int entry);
    // The key-sending object: the keys reach the map whatever has the focus.
    void Sendkeys(const std::string& keys, bool wait);
    void toggleLandOwnership();
    // The overlay set blended over the map shown; a map already showing the blend or the overlay
    // keeps the blend's base.
    void showBlendOver(int32_t overlaySet);
    int32_t oldLandTileset = 0;
    // Lets the control show tiles, elevation and relief as they arrive.
    forms::Timer TimerReDraw{this, "TimerReDraw"};
    // What the control asked a map pop-up menu for, until the pop-up timer shows it (the file,
    // track and segment are the files pane's RightClickLayer, RightClickTrack, RightClickSegment).
    int16_t PopupMenuKind = 0;
    std::string PopupMenuCaption;
    int16_t PopupChoiceCount = 0;
    static constexpr uintptr_t kPopupMenuTimerId = 1;
    void PopupMenuTimer();

protected:
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_KeyUp(int& KeyCode, int Shift) override;

private:
    // Button 1 to 10 of ToolbarSelectShow, after its pressed state was set; its menu entries press
    // or release the button and call this too.
    void ToolbarSelectShow_ButtonClick(int button);
    void wireViewSwitches();
    void wireMapMenu();
    void wireServerEntry(int server);
    void wireMapPopups();
    void wireMainCommands();
    void connectViewAndPopupEvents();
    // Downloading is on again: the status line no longer says that it went off.
    void forgetDownloadsSwitchedOff();
    void connectMapPopupEvents();
    void startRedrawTimer();
    void sendKeyToMap(const char* key, bool resetFirst);
    void armPopupMenuTimer();
    void mnuExportParams_Click();
};

inline forms::DefaultInstance<frmMainForm> frmMain;

// The control's current shading range (updateScale), in the shading quantity's unit.
extern double ScaleMin, ScaleMax;

// The main window once its load has begun, for every window and test that needs it; nullptr
// before that and after it unloads.
frmMainForm* MainWindow();

// The log file's path: the per-user folder's Mapwright.log.
std::string logFilePath();

} // namespace mapwright
