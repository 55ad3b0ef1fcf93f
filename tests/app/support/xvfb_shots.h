#pragma once
// A session under a standard window manager (openbox): the program started beside it, each window
// the keys open photographed in its frame once drawn, reported and closed by its close box, and
// everything ended at last.
#include <QImage>
#include <csignal>
#include <string>
#include <vector>

#include "tests/app/support/xvfb_driver.h"
#include "tests/app/support/xvfb_frames.h"

namespace xvfbtest {

// The pause between keys these sessions give the program, in milliseconds.
constexpr int kFramedKeyDelayMs = 80;
// The pause between two pictures of a window that must agree before it counts as drawn.
constexpr auto kFramedSettlePause = std::chrono::milliseconds(300);
// The least width of the main window (a dialog of the program is narrower).
constexpr int kLeastMainWidth = 500;

struct FramedSession : DriverSession {
    pid_t windowManager = 0;
    // The least size of a window the keys open (tooltips and menus are smaller).
    int leastWidth = 300, leastHeight = 200;

    // The program's window that is not the main window, at least the least size.
    xcb_window_t opened()
    {
        for (const TopWindow& w : framedClientsOf(display, pid))
            if (w.id != main && w.width >= leastWidth && w.height >= leastHeight)
                return w.id;
        return XCB_WINDOW_NONE;
    }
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

// Prints "failed: <why>", ends the program and the window manager, and answers the status 1.
inline int failFramed(FramedSession& s, const std::string& why)
{
    std::printf("failed: %s\n", why.c_str());
    s.endAll();
    return 1;
}

// Starts openbox and then the program with its arguments, and waits for the program's main window.
// Answers why it could not, or empty.
inline std::string startFramed(FramedSession& s, const std::vector<std::string>& program)
{
    if (!run({"openbox"}, &s.windowManager))
        return "openbox did not start";
    if (!run(program, &s.pid))
        return "the program did not start";
    if (!s.waitUntil([&] {
            for (const TopWindow& w : framedClientsOf(s.display, s.pid))
                if (w.width > kLeastMainWidth)
                    s.main = w.id;
            return s.main != XCB_WINDOW_NONE;
        }))
        return "no main window";
    return {};
}

// The window's frame once two pictures in a row agree and show a drawn window; painted tells
// whether they came to.
inline QImage settledFrame(FramedSession& s, xcb_window_t window, bool& painted)
{
    const xcb_window_t frame = frameAround(s.display, window);
    QImage last, face;
    painted = s.waitUntil([&] {
        std::this_thread::sleep_for(kFramedSettlePause);
        face = s.shot(frame);
        const bool same = drawnWindow(face) && face == last;
        last = face;
        return same;
    });
    return face;
}

// Gives the main window the keys, presses them and waits for the window they open (none when
// nothing opened).
inline xcb_window_t openWith(FramedSession& s, const std::vector<std::string>& keys)
{
    s.focus(s.main);
    if (!pressKeys(keys, kFramedKeyDelayMs))
        return XCB_WINDOW_NONE;
    xcb_window_t window = XCB_WINDOW_NONE;
    s.waitUntil([&] { return (window = s.opened()) != XCB_WINDOW_NONE; });
    return window;
}

inline bool closeOpened(FramedSession& s, xcb_window_t window)
{
    askToClose(s.display, window);
    return s.waitUntil([&] { return s.opened() == XCB_WINDOW_NONE; });
}

// Photographs the window the keys open, keeps it as <name>.png, prints
// "step <name>: <width>x<height> drawn|black on-screen|off-screen" and closes it. Keys meant for
// inside the window are pressed there once it is drawn, before its picture is taken. True when
// the window was drawn and went away.
inline bool shootWindow(FramedSession& s, const std::vector<std::string>& keys, const std::string& name,
    const std::vector<std::string>& inside = {})
{
    const xcb_window_t window = openWith(s, keys);
    if (window == XCB_WINDOW_NONE)
        return false;
    bool painted = false;
    QImage face = settledFrame(s, window, painted);
    if (!inside.empty()) {
        s.focus(window);
        if (!pressKeys(inside, kFramedKeyDelayMs))
            return false;
        face = settledFrame(s, window, painted);
    }
    s.save(face, name);
    std::printf("step %s: %dx%d %s %s\n", name.c_str(), face.width(), face.height(), painted ? "drawn" : "black",
        wholeOnScreen(s.display, frameAround(s.display, window)) ? "on-screen" : "off-screen");
    return closeOpened(s, window) && painted;
}

// Closes the program by its main window's close box, then the window manager; answers the
// driver's status.
inline int finishFramed(FramedSession& s)
{
    if (!s.closeProgram())
        return failFramed(s, "the program did not end");
    s.endAll();
    return 0;
}

} // namespace xvfbtest
