// The analysis windows' entries in the Analysis menu, the file-row menu and the hidden menu, and
// the control's events whose answers go into them.
#include "app/analysis/analysis_common.h"
#include "app/analysis/frmAgent.h"
#include "app/analysis/frmAthlete.h"
#include "app/analysis/frmClimb.h"
#include "app/analysis/frmGraph.h"
#include "app/analysis/frmLap.h"
#include "app/analysis/frmMultiPlay.h"
#include "app/analysis/frmNimbo.h"
#include "app/analysis/frmPower.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/shell/control_events.h"

namespace mapwright {
namespace {

// A named function, because fromFileRow takes the same launcher as a function pointer. The refusal
// is tested first, so without a loaded file the window is neither filled nor shown.
void cmdClimb_Click()
{
    if (FileLoadedElse("Please load a file before selecting Climbing Analysis."))
        LaunchOnLoadedFile(*frmClimb);
}
void cmdLap_Click()
{
    if (FileLoadedElse("Please load a file before selecting Lap Analysis."))
        LaunchOnLoadedFile(*frmLap);
}
void mnuAthlete_Click()
{
    if (FileLoadedElse("Please load a file before selecting Run Analysis."))
        LaunchOnLoadedFile(*frmAthlete);
}
void mnuPower_Click()
{
    if (FileLoadedElse("Please load a file before selecting Power Analysis."))
        LaunchOnLoadedFile(*frmPower);
}

// The file-row menu's entries run their launcher, then choose the selected rows again.
template <typename Form>
void fromFileRow(void (*launch)(), forms::DefaultInstance<Form>& window)
{
    // With rows 2 and 5 selected the launcher settles on 5, and ChooseSelectedRows then moves the
    // choice to 2.
    launch();
    // After a refused launch the window may not be loaded, and then there is no list to choose in.
    if (IsFormLoaded(window))
        ChooseSelectedRows(*window);
}

void connectLaunchers(frmMainForm& main)
{
    MainMenus& menus = main.menus();
    menus.wire(MenuId::cmdClimb, [] { cmdClimb_Click(); });
    menus.wire(MenuId::cmdLap, [] { cmdLap_Click(); });
    menus.wire(MenuId::mnuRClimb, [] { fromFileRow(cmdClimb_Click, frmClimb); });
    menus.wire(MenuId::mnuRLap, [] { fromFileRow(cmdLap_Click, frmLap); });
    menus.wire(MenuId::mnuAthlete, [] { mnuAthlete_Click(); });
    menus.wire(MenuId::mnuPower, [] { mnuPower_Click(); });
    menus.wire(MenuId::mnuRRun, [] { fromFileRow(mnuAthlete_Click, frmAthlete); });
    menus.wire(MenuId::mnuRPower, [] { fromFileRow(mnuPower_Click, frmPower); });
    menus.wire(MenuId::MakeNetwork, [] { frmGraph->Show(forms::vbModeless, MainWindow()); });
    menus.wire(MenuId::cmdMultiPlay, [] {
        frmMultiPlay->Show(forms::vbModeless, MainWindow());
        // A player window that was left minimized is brought back to normal size, so the menu
        // entry ends with it open on the screen.
        if (frmMultiPlay->WindowState() == forms::vbMinimized)
            frmMultiPlay->WindowState(forms::vbNormal);
    });
    menus.wire(MenuId::cmdSim, [] { frmAgent->Show(); });
    menus.wire(MenuId::mnuNimbo, [] { frmNimbo->Show(); });
}

// Answers arrive as events, so a window may have been closed between a request and its answer. The
// handlers written out here test IsFormLoaded before they touch their window and otherwise drop
// the event; ReturnClimbingStats makes the same test itself.
void connectAnswers(frmMainForm& main)
{
    ControlEvents& events = main.events();
    events.on(ControlEvent::returnClimbingStats, [](const EventArgs& e) { ReturnClimbingStats(e); });
    events.on(ControlEvent::returnLap, [](const EventArgs& e) { AddLapRow(e); });
    events.on(ControlEvent::returnGOVSS, [](const EventArgs& e) {
        if (IsFormLoaded(frmAthlete))
            frmAthlete->results.Text(e.text(0));
    });
    events.on(ControlEvent::multiPointClicked, [](const EventArgs&) {
        if (IsFormLoaded(frmMultiPlay))
            frmMultiPlay->startPointClicked();
    });
    events.on(ControlEvent::returnMakeNetworkMessage, [](const EventArgs& e) {
        if (IsFormLoaded(frmGraph))
            frmGraph->addStatusLine(e.text(0));
    });
    events.on(ControlEvent::returnMakeNimboMessage, [](const EventArgs& e) {
        if (IsFormLoaded(frmNimbo))
            frmNimbo->addStatusLine(e.text(0));
    });
}

// The lambda gets the main window as its argument, so constructing this namespace-scope object
// needs no window yet.
const RoomConnection kAnalysisRoom{[](frmMainForm& main) {
    connectLaunchers(main);
    connectAnswers(main);
}};

} // namespace
} // namespace mapwright
