// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox) and
// opens the GPS windows the main window's menus reach, as a user would with the keyboard:
// "&GPS Transfer" (Ctrl+G) and "&Live Tracking" (Alt+G, L). Each window's screenshot is kept as
// PNG, with its frame, then the window is closed by its close box; the program is closed last.
//     xvfb_gps_session <program> <folder for the PNGs>
// Prints "step <name>: <width>x<height> drawn|black" per window and "exit: <status>"; a failed
// step ends the session with "failed: <why>" and status 1.
#include <QImage>
#include <QString>
#include <csignal>
#include <functional>

#include "tests/app/support/xvfb_driver.h"
#include "tests/app/support/xvfb_frames.h"

using namespace xvfbtest;

namespace {

// The pause between keys this session gives the program, in milliseconds.
constexpr int kKeyDelay = 80;

struct GpsSession : DriverSession {
    pid_t windowManager = 0;

    // The program's window that is neither the main window nor smaller than a dialog.
    xcb_window_t dialog()
    {
        for (const TopWindow& w : framedClientsOf(display, pid))
            if (w.id != main && w.width >= 300 && w.height >= 200)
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

int fail(GpsSession& s, const std::string& why)
{
    std::printf("failed: %s\n", why.c_str());
    s.endAll();
    return 1;
}

// Waits for the window the keys open, keeps its picture once two in a row agree, and closes it.
bool shootWindow(GpsSession& s, const std::vector<std::string>& opening, const std::string& name)
{
    if (!pressKeys(opening, kKeyDelay))
        return false;
    xcb_window_t window = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (window = s.dialog()) != XCB_WINDOW_NONE; }))
        return false;
    const xcb_window_t frame = frameAround(s.display, window);
    QImage last, face;
    const bool painted = s.waitUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        face = s.shot(frame);
        const bool same = drawnWindow(face) && face == last;
        last = face;
        return same;
    });
    face.save(QString::fromStdString(s.shots + "/" + name + ".png"));
    std::printf("step %s: %dx%d %s %s\n", name.c_str(), face.width(), face.height(), painted ? "drawn" : "black",
        wholeOnScreen(s.display, frame) ? "on-screen" : "off-screen");
    askToClose(s.display, window);
    return painted && s.waitUntil([&] { return s.dialog() == XCB_WINDOW_NONE; });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: xvfb_gps_session <program> <png folder>\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    GpsSession s;
    s.shots = argv[2];
    s.display = openDisplay();
    if (!s.display.x) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    s.deadline = Clock::now() + 2 * kGiveUpAfter;
    if (!run({"openbox"}, &s.windowManager))
        return fail(s, "openbox did not start");
    if (!run({argv[1]}, &s.pid))
        return fail(s, "the program did not start");
    if (!s.waitUntil([&] {
            for (const TopWindow& w : framedClientsOf(s.display, s.pid))
                if (w.width > 500)
                    s.main = w.id;
            return s.main != XCB_WINDOW_NONE;
        }))
        return fail(s, "no main window");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    xcb_set_input_focus(s.display.x, XCB_INPUT_FOCUS_POINTER_ROOT, s.main, XCB_CURRENT_TIME);
    xcb_flush(s.display.x);

    if (!shootWindow(s, {"ctrl+g"}, "1-gps-transfer"))
        return fail(s, "GPS > GPS Transfer");
    xcb_set_input_focus(s.display.x, XCB_INPUT_FOCUS_POINTER_ROOT, s.main, XCB_CURRENT_TIME);
    xcb_flush(s.display.x);
    if (!shootWindow(s, {"alt+g", "l"}, "2-live-tracking"))
        return fail(s, "GPS > Live Tracking");

    askToClose(s.display, s.main);
    int status = 0;
    if (!s.waitUntil([&] { return waitpid(s.pid, &status, WNOHANG) == s.pid; }))
        return fail(s, "the program did not end");
    s.pid = 0;
    std::printf("exit: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    s.endAll();
    return 0;
}
