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
#include <QString>
#include <csignal>

#include "tests/app/support/xvfb_driver.h"
#include "tests/app/support/xvfb_frames.h"

using namespace xvfbtest;

namespace {

// The pause between keys this session gives the program, in milliseconds.
constexpr int kKeyDelay = 80;
// The least size of a window the keys open (the tooltips and menus are smaller or are not ours).
constexpr int kLeastWindowWidth = 200, kLeastWindowHeight = 120;

struct ToolSession : DriverSession {
    pid_t windowManager = 0;

    // The program's window that is not the main window, at least a small dialog's size.
    xcb_window_t window()
    {
        for (const TopWindow& w : framedClientsOf(display, pid))
            if (w.id != main && w.width >= kLeastWindowWidth && w.height >= kLeastWindowHeight)
                return w.id;
        return XCB_WINDOW_NONE;
    }
    void focusMain() { focus(main); }
    void endAll()
    {
        for (pid_t* p : {&pid, &windowManager})
            if (*p > 0) {
                kill(*p, SIGTERM);
                int status = 0;
                waitpid(*p, &status, 0);
                *p = 0;
            }
    }
};

int fail(ToolSession& s, const std::string& why)
{
    std::printf("failed: %s\n", why.c_str());
    s.endAll();
    return 1;
}

// The window's frame once two pictures in a row agree and show a drawn window.
QImage settledFrame(ToolSession& s, xcb_window_t window, bool& painted)
{
    const xcb_window_t frame = frameAround(s.display, window);
    QImage last, face;
    painted = s.waitUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        face = s.shot(frame);
        const bool same = drawnWindow(face) && face == last;
        last = face;
        return same;
    });
    return face;
}

// Waits for the window the keys open and answers it (none when nothing opened).
xcb_window_t openWith(ToolSession& s, const std::vector<std::string>& keys)
{
    s.focusMain();
    if (!pressKeys(keys, kKeyDelay))
        return XCB_WINDOW_NONE;
    xcb_window_t window = XCB_WINDOW_NONE;
    s.waitUntil([&] { return (window = s.window()) != XCB_WINDOW_NONE; });
    return window;
}

bool closeWindow(ToolSession& s, xcb_window_t window)
{
    askToClose(s.display, window);
    return s.waitUntil([&] { return s.window() == XCB_WINDOW_NONE; });
}

// Photographs the window the keys open, reports it and closes it.
bool shootWindow(ToolSession& s, const std::vector<std::string>& keys, const std::string& name)
{
    const xcb_window_t window = openWith(s, keys);
    if (window == XCB_WINDOW_NONE)
        return false;
    bool painted = false;
    const QImage face = settledFrame(s, window, painted);
    s.save(face, name);
    std::printf("step %s: %dx%d %s %s\n", name.c_str(), face.width(), face.height(), painted ? "drawn" : "black",
        wholeOnScreen(s.display, frameAround(s.display, window)) ? "on-screen" : "off-screen");
    return closeWindow(s, window) && painted;
}

// The About box's Shift+D puts the Debug menu on the menu bar.
bool revealDebugMenu(ToolSession& s)
{
    const xcb_window_t about = openWith(s, {"alt+h", "a"});
    if (about == XCB_WINDOW_NONE)
        return false;
    bool painted = false;
    settledFrame(s, about, painted);
    s.focus(about);
    if (!pressKeys({"shift+d"}, kKeyDelay))
        return false;
    bool revealed = false;
    const QImage told = settledFrame(s, about, revealed);
    s.save(told, "about-debug-revealed");
    return closeWindow(s, about);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: xvfb_tool_windows_session <program> <png folder> <gpx file>\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    ToolSession s;
    s.shots = argv[2];
    s.display = openDisplay();
    if (!s.display.x) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    s.deadline = Clock::now() + 3 * kGiveUpAfter;
    if (!run({"openbox"}, &s.windowManager))
        return fail(s, "openbox did not start");
    if (!run({argv[1], argv[3]}, &s.pid))
        return fail(s, "the program did not start");
    if (!s.waitUntil([&] {
            for (const TopWindow& w : framedClientsOf(s.display, s.pid))
                if (w.width > 500)
                    s.main = w.id;
            return s.main != XCB_WINDOW_NONE;
        }))
        return fail(s, "no main window");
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
            return fail(s, std::string("the window of ") + step.name);
    if (!revealDebugMenu(s))
        return fail(s, "the About box's Shift+D");
    if (!shootWindow(s, {"alt+d", "Down", "Return"}, "5-maintenance"))
        return fail(s, "the window of Debug > Debug Dialog");

    askToClose(s.display, s.main);
    int status = 0;
    if (!s.waitUntil([&] { return waitpid(s.pid, &status, WNOHANG) == s.pid; }))
        return fail(s, "the program did not end");
    s.pid = 0;
    std::printf("exit: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    s.endAll();
    return 0;
}
