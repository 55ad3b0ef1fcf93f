// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox) and the
// program started on a GPS file: opens Power Analysis from the Analysis menu with the keyboard,
// presses its "..." button, types the power file's path into the file dialog and presses Enter,
// and then tells which window the window manager holds active and whether the Power Analysis
// window lies above the main window.
//     xvfb_power_session <program> <folder for the PNGs> <GPS file> <power file>
// Prints "step after-dialog: active=<power|main|other> power-above-main=<yes|no>" and
// "exit: <status>"; a failed step ends the session with "failed: <why>" and status 1.
#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/support/xvfb_shots.h"

using namespace xvfbtest;

namespace {

// How long the window manager may take to settle the activation after the dialog is gone.
constexpr auto kActivationBound = std::chrono::seconds(10);

// A window list the window manager keeps on the root window (_NET_ACTIVE_WINDOW,
// _NET_CLIENT_LIST_STACKING bottom first).
std::vector<xcb_window_t> rootWindowList(const Display& d, const char* name)
{
    constexpr uint32_t kMostWindows = 1024;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        d.x, xcb_get_property(d.x, 0, d.root, atomNamed(d.x, name), XCB_ATOM_WINDOW, 0, kMostWindows), nullptr);
    std::vector<xcb_window_t> windows;
    if (property) {
        const auto* first = static_cast<const xcb_window_t*>(xcb_get_property_value(property));
        windows.assign(first, first + xcb_get_property_value_length(property) / sizeof(xcb_window_t));
    }
    free(property);
    return windows;
}

xcb_window_t activeWindow(const Display& d)
{
    const std::vector<xcb_window_t> active = rootWindowList(d, "_NET_ACTIVE_WINDOW");
    return active.empty() ? XCB_WINDOW_NONE : active.front();
}

bool lyingAbove(const Display& d, xcb_window_t upper, xcb_window_t lower)
{
    const std::vector<xcb_window_t> stacking = rootWindowList(d, "_NET_CLIENT_LIST_STACKING");
    const auto up = std::find(stacking.begin(), stacking.end(), upper);
    const auto down = std::find(stacking.begin(), stacking.end(), lower);
    return up != stacking.end() && down != stacking.end() && up > down;
}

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
    // The dialog opens with its file name box holding the keys.
    s.focus(dialog);
    if (!typeText(powerFile) || !pressKeys({"Return"}, kFramedKeyDelayMs))
        return failFramed(s, "typing the power file's path");
    if (!s.waitUntil([&] { return anotherWindow(s, power) == XCB_WINDOW_NONE; }))
        return failFramed(s, "the file dialog stayed open");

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
