/*
 * Keeps the toolbar, the tool menu entries and the control's mouse mode in step through one
 * function. wireMouseTools() routes both button clicks and menu clicks to SetMouseTool(), which
 * matches the key against the buttons and then against kMouseTools to find the mode to send. The
 * handlers hold main by reference, so it must outlive them.
 */
#include "app/main/main_mouse_tools.h"

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"

namespace mapwright {
namespace {

const MouseTool kMouseTools[] = {
    {"pan", "Pan Map (H)", 1},
    {"zoom", "Zoom Box", 2},
    {"rect", "Select Points", 3},
    {"point", "Select Point (P)", 4},
    {"graph", "Profile and Playback Tool (F)", 5},
    {"markwp", "Mark WayPoint (W)", 6},
    {"draw", "Draw Track (D)", 7},
    {"cuttrack", "Cut Track - Scissors", 8},
    {"reload", "Load Maps Tool", 9},
    {"merge", "Join Tracks Tool", 10},
    {"info", "Info tool", 11},
};

struct ToolEntry {
    MenuId entry;
    const char* tool;
};
// Each tool string must equal a key in kMouseTools exactly, otherwise the entry would release the
// buttons and send no mode.
const ToolEntry kToolEntries[] = {
    {MenuId::mnuPan, "pan"},
    {MenuId::mnuMarkWP, "markwp"},
    {MenuId::mnuDrawTrack, "draw"},
    {MenuId::mnuSelectPoint, "point"},
    {MenuId::mnuSelectPoints, "rect"},
    {MenuId::mnuCutTracks, "cuttrack"},
    {MenuId::mnuMergeTracks, "merge"},
    {MenuId::mnuProfileTool, "graph"},
};

} // namespace

std::span<const MouseTool> mouseTools() { return kMouseTools; }

void SetMouseTool(frmMainForm& main, const std::string& tool)
{
    forms::Toolbar& bar = main.menus().Toolbar1;
    // Buttons count from 1. Choosing "draw" presses that button, releases the others and sends
    // mode 7.
    for (int i = 1; i <= bar.ButtonCount(); ++i)
        bar.Buttons(i).Value(bar.Buttons(i).Key() == tool ? forms::tbrPressed : forms::tbrUnpressed);
    for (const MouseTool& known : kMouseTools)
        if (tool == known.key)
            CallControl("setMouseMode", {com::Variant::fromI2(known.mode)});
}

void wireMouseTools(frmMainForm& main)
{
    MainMenus& menus = main.menus();
    menus.Toolbar1.ButtonClick = [&main](forms::ToolbarButton& button) { SetMouseTool(main, button.Key()); };
    for (const ToolEntry& entry : kToolEntries)
        menus.wire(entry.entry, [&main, tool = std::string(entry.tool)] { SetMouseTool(main, tool); });
    // The editUndone hooks run after the doUndo call has returned.
    menus.wire(MenuId::mnuUndo, [&main] {
        CallControl("doUndo");
        RunViewHooks(main.handOffs().editUndone);
    });
}

void pressStartTool(frmMainForm& main) { main.menus().Toolbar1.Buttons("pan").Value(forms::tbrPressed); }

} // namespace mapwright
