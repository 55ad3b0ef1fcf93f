// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox) and
// opens the tool windows as a user would with the keyboard, on a loaded GPX file: the view export
// (Ctrl+E), the 3-D options (Alt+O, 3), the relief and elevation colours (Alt+O, E), the
// geotagging window (Alt+A, G) and the maintenance panel (the Debug menu the About box reveals
// with Shift+D, then Alt+D). Each window is photographed at the size it opens with, frame and
// all, kept as PNG and closed by its close box; the program is closed last.
//     xvfb_tool_windows_session <program> <folder for the PNGs> <GPX file>
// Prints "step <name>: <width>x<height> drawn|black on-screen|off-screen" per window and
// "exit: <status>"; a failed step ends the session with "failed: <why>" and status 1.
#include <QImage>
#include <string>
#include <vector>

#include "tests/app/support/xvfb_shots.h"

using namespace xvfbtest;

namespace {

// The least size of a window the keys open (the tooltips and menus are smaller or are not ours).
constexpr int kLeastWindowWidth = 200, kLeastWindowHeight = 120;

// The About box's Shift+D puts the Debug menu on the menu bar.
bool revealDebugMenu(FramedSession& s)
{
    const xcb_window_t about = openWith(s, {"alt+h", "a"});
    if (about == XCB_WINDOW_NONE)
        return false;
    bool painted = false;
    settledFrame(s, about, painted);
    s.focus(about);
    if (!pressKeys({"shift+d"}, kFramedKeyDelayMs))
        return false;
    bool revealed = false;
    const QImage told = settledFrame(s, about, revealed);
    s.save(told, "about-debug-revealed");
    return closeOpened(s, about);
}

} // namespace

int main(int argc, char** argv)
{
    FramedSession s;
    if (const int status =
            beginDriver(s, argc, argv, 3, "xvfb_tool_windows_session <program> <png folder> <gpx file>", 3))
        return status;
    s.leastWidth = kLeastWindowWidth;
    s.leastHeight = kLeastWindowHeight;
    if (const std::string why = startFramed(s, {argv[1], argv[3]}); !why.empty())
        return failFramed(s, why);
    // The file is loaded once the main window's picture stops changing.
    bool mainDrawn = false;
    settledFrame(s, s.main, mainDrawn);

    struct Step {
        std::vector<std::string> keys;
        const char* name;
    };
    const std::vector<Step> steps{{{"ctrl+e"}, "1-view-export"}, {{"alt+o", "3"}, "2-3d-options"},
        {{"alt+o", "e"}, "3-relief"}, {{"alt+a", "g"}, "4-geotagging"}};
    for (const Step& step : steps)
        if (!shootWindow(s, step.keys, step.name))
            return failFramed(s, std::string("the window of ") + step.name);
    if (!revealDebugMenu(s))
        return failFramed(s, "the About box's Shift+D");
    if (!shootWindow(s, {"alt+d", "Down", "Return"}, "5-maintenance"))
        return failFramed(s, "the window of Debug > Debug Dialog");
    return finishFramed(s);
}
