// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox) and
// opens the GPS windows the main window's menus reach, as a user would with the keyboard:
// "&GPS Transfer" (Ctrl+G) and "&Live Tracking" (Alt+G, L). Each window's screenshot is kept as
// PNG, with its frame, then the window is closed by its close box; the program is closed last.
//     xvfb_gps_session <program> <folder for the PNGs>
// Prints "step <name>: <width>x<height> drawn|black" per window and "exit: <status>"; a failed
// step ends the session with "failed: <why>" and status 1.
#include <chrono>
#include <thread>

#include "tests/app/support/xvfb_shots.h"

using namespace xvfbtest;

int main(int argc, char** argv)
{
    FramedSession s;
    if (const int status = beginDriver(s, argc, argv, 2, "xvfb_gps_session <program> <png folder>", 2))
        return status;
    if (const std::string why = startFramed(s, {argv[1]}); !why.empty())
        return failFramed(s, why);
    std::this_thread::sleep_for(std::chrono::seconds(2));

    if (!shootWindow(s, {"ctrl+g"}, "1-gps-transfer"))
        return failFramed(s, "GPS > GPS Transfer");
    if (!shootWindow(s, {"alt+g", "l"}, "2-live-tracking"))
        return failFramed(s, "GPS > Live Tracking");
    return finishFramed(s);
}
