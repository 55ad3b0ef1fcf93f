// The main window's load: the program's whole start-up, in its fixed order.
#include <QScreen>
#include <cmath>

#include "platform/port/numbers.h"
#include "platform/port/save_folders.h"

#include "app/files/file_question.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_mouse_tools.h"
#include "app/main/main_rooms.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/frmSplash.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"
#include "app/shell/single_instance.h"
#include "app/shell/status_line.h"
#include "app/shell/user_folders.h"

namespace mapwright {
namespace {

constexpr float kExpectedControlVersion = 5.8f;

forms::FormPtr<frmMainForm>& mainWindow()
{
    static forms::FormPtr<frmMainForm> window;
    return window;
}

} // namespace

frmMainForm* MainWindow() { return mainWindow().get(); }

StartOptions& startOptions()
{
    static StartOptions options;
    return options;
}

std::string logFilePath() { return LocalAppDataDir + "/Mapwright/Mapwright.log"; }

frmMainForm::frmMainForm() : FilesPaneForm("frmMain")
{
    menus_ = std::make_unique<MainMenus>(this);
    menus_->wire(MenuId::mnuExit, [this] { forms::Unload(*this); });
    wireFileMenu();
    wireMouseTools(*this);
    wireViewSwitches();
    wireMapMenu();
    wireMapPopups();
    wireMainCommands();
}

frmMainForm::~frmMainForm()
{
    if (MapControl() == &GPS) {
        SetMapControl(nullptr);
        SetStatusLine(nullptr);
        SetFileQuestionDialog(nullptr);
    }
}

bool frmMainForm::versionMatches()
{
    com::Variant result;
    if (com::FAILED(GPS.Invoke("getVersion", {}, &result)))
        return false;
    const float found = result.kind == com::Kind::R4 ? result.r4 : static_cast<float>(com::numericValue(result));
    if (found == kExpectedControlVersion)
        return true;
    forms::MsgBox("Wrong version of Terrakit.ocx detected, looking for 5.8, but found " + port::formatShortest(found) +
            "\r\n\r\nIf you have just updated, make sure that you overwrite Terrakit.ocx\r\n"
            "if you still have trouble, try installing a full version rather than the update",
        forms::vbCritical);
    return false;
}

bool frmMainForm::confirmReset()
{
    if (startOptions().commandLine.find("resetINI") == std::string::npos)
        return true;
    const int answer = forms::MsgBox(
        "Are you sure you wish to reset Mapwright to default settings?  (No data will be lost, just settings).  "
        "This is often a good diagnostic tool, better than re-installing the software.",
        forms::vbYesNo | forms::vbQuestion);
    if (answer != forms::vbYes)
        return false;
    ResetIniMode = true;
    return true;
}

void frmMainForm::initLayerListAndCombo() { buildLayout(); }

void frmMainForm::Form_Load()
{
    forms::ErrorTrap trap("frmMain", "Load");
    bLoading = true;
    mainWindow() = forms::FormPtr<frmMainForm>(this);
    SetMapControl(&GPS);
    SetFileQuestionDialog(&comDlg);
    SetStatusLine([this](const std::string& text) {
        StatusBar1.SimpleText(text);
        // Shown before a long load or save starts, not once it has ended.
        StatusBar1.widget()->repaint();
    });
    // Every event is routed from the first call on; one that no room handles yet is noted.
    events_.attach(GPS);
    ConnectRooms(*this);
    // A room that forgot what it hands the others stops the start here, naming the entry.
    handOffs_.entries.requireEverySet();
    InitUserFolders();
    // What saves killed on an earlier run left in any folder they wrote into goes now.
    port::rememberSaveFoldersIn(SaveFoldersListPath());
    if (GPS.object() == nullptr && com::FAILED(GPS.CreateControl(startOptions().controlProgId))) {
        forms::MsgBox("The map control " + startOptions().controlProgId + " could not be created.", forms::vbCritical);
        forms::Unload(*this);
        return;
    }
    if (!versionMatches()) {
        forms::Unload(*this);
        return;
    }
    trap([&] { CallControl("initLogFile", {TextArg(logFilePath())}); });
    DimensionApplicationTables();
    bSettingTileCombo = bCtrlDown = ResetIniMode = false;

    // From here a later start can hand its file over.
    if (!startOptions().handOffFolder.empty()) {
        handOff_ = std::make_unique<HandOffReceiver>([this](const std::string& text) { openHandedOverFiles(text); });
        handOff_->listen(startOptions().handOffFolder);
    }
    if (!confirmReset()) {
        forms::Unload(*this);
        return;
    }
    initLayerListAndCombo();
    forms::IgnoreErrors([] { frmSplash->Show(); });
    twipsPerPixelX = twipsPerPixelY = 15;
    forms::DoEvents();
    activeListHeight = 200 * twipsPerPixelY;

    trap([&] {
        SettingsStore().Init("Mapwright", 1, startOptions().programDir, LocalAppDataDir);
        GetSettings();
        applySettingsToMenus();
    });
    SendDefaultColors(trap);
    activeListHeight = ActiveListTop * twipsPerPixelY;
    ValidateSettings();
    configureBlockA();
    Move(Left(), Top(), PositionWidth, PositionHeight);

    double started = 0;
    trap([&] {
        started = CallControl("initialize",
            {I2Arg(UseDXT1 != 0 ? SystemMemoryUsage : -SystemMemoryUsage), TextArg(MapDataDirectory),
                TextArg(logFilePath()), TextArg(DEMDirectory + "/"), I4Arg(DEMCacheSize)});
    });
    if (started == -1) {
        forms::Unload(*this);
        return;
    }
    // Nothing is fetched while the window loads: the frames drawn meanwhile (the engine's own first
    // place, a reopened file's fit) are not the view the user will see. The user's choice of
    // downloading comes back with the restored view.
    trap([] { SendDownloading(false); });
    ValidateSettings();
    fillListsFromSettings();
    GetInitState();
    configureBlockB();
    trap([&] { openCommandLineFiles(); });
    configureBlockC();
    ValidateSettings();
    Height(PositionHeight);
    Width(PositionWidth);
    configureBlockD();
    // The restored view is the last run's; a file named at this start is what the user asked to see.
    if (!commandLineFileShown_.empty())
        trap([&] { bringFileIntoView(commandLineFileShown_); });
    bMinimized = false;
    KeyPreview(true);
    configureBlockE();
    infoScaleX = 3960;
    bFocusMap = true;
    bLoading = false;
    forms::IgnoreErrors([] {
        if (forms::IsFormLoaded(frmSplash))
            forms::Unload(*frmSplash);
    });
    startRedrawTimer();
    scheduleRestoreWindow();
}

void frmMainForm::openCommandLineFiles()
{
    for (const std::string& path : commandLineFiles(startOptions().arguments, startOptions().workingDir)) {
        const double result = LoadFileSaying(path, {});
        ShowAddTrackResult(result, path);
        if (AddTrackListed(result) && commandLineFileShown_.empty())
            commandLineFileShown_ = path;
    }
}

void frmMainForm::openHandedOverFiles(const std::string& text)
{
    forms::ErrorTrap trap("frmInvisible", "Text1_Change");
    trap([&] {
        forms::IgnoreErrors([&] { Show(); });
        std::string firstListed;
        for (const std::string& path : acceptedHandOffPaths(text)) {
            const double result = LoadFileSaying(path, {.repaint = true});
            ShowAddTrackResult(result, path);
            if (AddTrackListed(result) && firstListed.empty())
                firstListed = path;
        }
        if (!firstListed.empty())
            bringFileIntoView(firstListed);
        if (const std::string refused = handOffRefusalMessage(text); !refused.empty())
            forms::MsgBox(refused, forms::vbExclamation);
    });
}

void frmMainForm::scheduleRestoreWindow()
{
    if (!Maximized && !ActiveListMinimized && !ActiveListLeftMinimized)
        return;
    // The window is shown first, in its laid-out size; the timer then maximises it and collapses
    // the panes on the shown window.
    forms::SetTimer(hWnd(), kRestoreWindowTimerId, 100, [this] { RestoreWindowTimer(); });
    Visible(false);
}

void frmMainForm::RestoreWindowTimer()
{
    forms::KillTimer(hWnd(), kRestoreWindowTimerId);
    if (Maximized)
        WindowState(forms::vbMaximized);
    if (ActiveListMinimized)
        cmdMinimize_Click();
    if (ActiveListLeftMinimized)
        cmdMinimizeLeft_Click();
}

void frmMainForm::Form_Resize() { layOut(); }

} // namespace mapwright
