// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox) and the
// program started on a GPS file: opens Power Analysis from the Analysis menu with the keyboard,
// presses its "..." button, types the power file's path into the file dialog and presses Enter,
// and then tells which window the window manager holds active and whether the Power Analysis
// window lies above the main window.
//     xvfb_power_session <program> <folder for the PNGs> <GPS file> <power file>
// Prints "step after-dialog: active=<power|main|other> power-above-main=<yes|no>" and
// "exit: <status>"; a failed step ends the session with "failed: <why>" and status 1.
#include <QImage>
#include <string>
#include <vector>

#include "tests/app/support/xvfb_shots.h"

namespace xvfb_power_session {
using namespace xvfbtest;

namespace {

// How long the window manager may take to settle the activation after the dialog is gone.
constexpr auto kActivationBound = std::chrono::seconds(10);

// The program's framed window that is neither of those, at least the size of a file dialog.
xcb_window_t anotherWindow(FramedSession& s, xcb_window_t besides)
{
    for (const TopWindow& w : framedClientsOf(s.display, s.pid))
        if (w.id != s.main && w.id != besides && w.width >= s.leastWidth && w.height >= s.leastHeight)
            return w.id;
    return XCB_WINDOW_NONE;
}

} // namespace

int main(int argc, char** argv)
{
    FramedSession s;
    if (const int status =
            beginDriver(s, argc, argv, 4, "xvfb_power_session <program> <png folder> <GPS file> <power file>", 3))
        return status;
    const std::string powerFile = argv[4];
    if (const std::string why = startFramed(s, {argv[1], argv[3]}); !why.empty())
        return failFramed(s, why);
    bool drawn = false;
    settledFrame(s, s.main, drawn);

    const xcb_window_t power = openWith(s, {"alt+a", "p"});
    if (power == XCB_WINDOW_NONE)
        return failFramed(s, "Analysis > Power Analysis opened no window");
    settledFrame(s, power, drawn);
    if (!clickControl(s, power, "cmdBrowse"))
        return failFramed(s, "pressing the power file's \"...\"");
    xcb_window_t dialog = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (dialog = anotherWindow(s, power)) != XCB_WINDOW_NONE; }))
        return failFramed(s, "no file dialog");
    settledFrame(s, dialog, drawn);
    s.save(rootImage(s.display), "1-file-dialog");
    // The dialog opens with its file name box holding the keys, once the dialog has the focus: on
    // a loaded machine that can come after the dialog is drawn.
    s.focus(dialog);
    s.waitUntil([&] { return activeWindow(s.display) == dialog; }, kActivationBound);
    if (!answerFileDialog(s, dialog, powerFile, kFramedKeyDelayMs))
        return failFramed(s, "the file dialog stayed open");
    if (!s.waitUntil([&] { return anotherWindow(s, power) == XCB_WINDOW_NONE; }))
        return failFramed(s, "a window stayed open after the file dialog closed");

    s.waitUntil([&] { return activeWindow(s.display) == power; }, kActivationBound);
    settledFrame(s, power, drawn);
    s.save(rootImage(s.display), "2-after-dialog");
    const xcb_window_t active = activeWindow(s.display);
    std::printf("step after-dialog: active=%s power-above-main=%s\n",
        active == power        ? "power"
            : active == s.main ? "main"
                               : "other",
        lyingAbove(s.display, power, s.main) ? "yes" : "no");

    askToClose(s.display, power);
    if (!s.waitUntil([&] { return anotherWindow(s, XCB_WINDOW_NONE) == XCB_WINDOW_NONE; }))
        return failFramed(s, "closing Power Analysis");
    return finishFramed(s);
}

} // namespace xvfb_power_session
