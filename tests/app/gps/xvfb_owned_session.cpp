// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox): opens
// Live Tracking from the GPS menu with the keyboard, clicks the main window's title bar, and then
// tells whether the Live Tracking window still lies above the main window and whether the window
// manager offers to maximise it (the window turns its maximise button off).
//     xvfb_owned_session <program> <folder for the PNGs>
// Prints "step after-click: live-above-main=<yes|no> maximisable=<yes|no> main-maximisable=<yes|no>"
// and "exit: <status>";
// a failed step ends the session with "failed: <why>" and status 1.
#include <QImage>
#include <string>
#include <vector>

#include "tests/app/support/xvfb_shots.h"

namespace xvfb_owned_session {
using namespace xvfbtest;

namespace {

// How long the window manager may take to hand the activation to the clicked window.
constexpr auto kActivationBound = std::chrono::seconds(10);
// The window manager's name for maximising a window across the screen.
constexpr const char* kMaximise = "_NET_WM_ACTION_MAXIMIZE_HORZ";
// Below the top of a frame, in its title bar.
constexpr int kIntoTitleBar = 8;

// The actions the window manager offers for the window (_NET_WM_ALLOWED_ACTIONS).
bool offers(const Display& d, xcb_window_t window, const char* action)
{
    constexpr uint32_t kMostActions = 64;
    xcb_get_property_reply_t* property = xcb_get_property_reply(d.x,
        xcb_get_property(d.x, 0, window, atomNamed(d.x, "_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM, 0, kMostActions),
        nullptr);
    bool found = false;
    if (property) {
        const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(property));
        const int count = xcb_get_property_value_length(property) / static_cast<int>(sizeof(xcb_atom_t));
        const xcb_atom_t wanted = atomNamed(d.x, action);
        for (int i = 0; i < count; ++i)
            found = found || first[i] == wanted;
    }
    free(property);
    return found;
}

// A point of the main window's title bar that the other window does not cover.
QPoint titleBarBeside(const Display& d, xcb_window_t main, xcb_window_t other)
{
    const QRect frame = areaOf(d, frameAround(d, main));
    const QRect covered = areaOf(d, frameAround(d, other));
    for (int x = frame.left() + frame.width() / 3; x < frame.right(); x += frame.width() / 8) {
        const QPoint at(x, frame.top() + kIntoTitleBar);
        if (!covered.contains(at))
            return at;
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    FramedSession s;
    if (const int status = beginDriver(s, argc, argv, 2, "xvfb_owned_session <program> <png folder>", 2))
        return status;
    if (const std::string why = startFramed(s, {argv[1]}); !why.empty())
        return failFramed(s, why);
    bool drawn = false;
    settledFrame(s, s.main, drawn);

    const xcb_window_t live = openWith(s, {"alt+g", "l"});
    if (live == XCB_WINDOW_NONE)
        return failFramed(s, "GPS > Live Tracking opened no window");
    settledFrame(s, live, drawn);
    const QPoint click = titleBarBeside(s.display, s.main, live);
    if (click.isNull() || !clickAt(click))
        return failFramed(s, "clicking the main window's title bar");
    s.waitUntil([&] { return activeWindow(s.display) == s.main; }, kActivationBound);
    settledFrame(s, s.main, drawn);
    s.save(rootImage(s.display), "1-after-click");
    std::printf("step after-click: live-above-main=%s maximisable=%s main-maximisable=%s\n",
        lyingAbove(s.display, live, s.main) ? "yes" : "no", offers(s.display, live, kMaximise) ? "yes" : "no",
        offers(s.display, s.main, kMaximise) ? "yes" : "no");

    askToClose(s.display, live);
    if (!s.waitUntil([&] { return s.opened() == XCB_WINDOW_NONE; }))
        return failFramed(s, "closing Live Tracking");
    return finishFramed(s);
}

} // namespace xvfb_owned_session
