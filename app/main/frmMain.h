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
    // Refreshes the loaded-file list's row of Layers(index).
    void updateRow(int index);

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
