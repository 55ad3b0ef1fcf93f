// Runs inside an X session of its own (xvfb-run): starts the program, waits for its main window
// to show a drawn map, saves a screenshot of it as PNG, closes the window as a user would
// (WM_DELETE_WINDOW) and reports the program's threads while it ran and once its window was
// gone, and how it ended.
//     xvfb_session <program> <png> [program arguments...]
// Prints "running: name,name,...", "after-close: name,..." and "exit: <status>" lines; a failed
// step ends the session with "failed: <why>" and status 1.
#include <QString>

#include "tests/app/support/xvfb_driver.h"

namespace xvfb_session {
using namespace xvfbtest;

namespace {

// How often the driver looks whether the closed window has gone: soon enough to catch the threads
// still running then.
constexpr auto kGoneLookPause = std::chrono::milliseconds(20);

// Asks the window to close as its close box does; true once it is unmapped or destroyed while the
// program still runs.
bool closedWhileRunning(DriverSession& s, xcb_window_t window)
{
    const uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(s.display.x, window, XCB_CW_EVENT_MASK, &watch);
    askToClose(s.display, window);
    bool gone = false;
    s.waitUntil(
        [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(s.display.x)) {
                const uint8_t type = event->response_type & 0x7F;
                gone = gone || type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY;
                free(event);
            }
            return gone || s.ended();
        },
        s.eachWait, kGoneLookPause);
    return gone && !s.ended();
}

// The program's threads, looked at while it stands still.
std::string threadsHeld(pid_t pid)
{
    kill(pid, SIGSTOP);
    const std::string names = joined(threadNames(pid));
    kill(pid, SIGCONT);
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    DriverSession s;
    if (const int status = beginDriver(s, std::min(argc, 3), argv, 2, "xvfb_session <program> <png> [arguments...]", 1))
        return status;
    const std::string png = argv[2];
    std::vector<std::string> command = {argv[1]};
    for (int i = 3; i < argc; ++i)
        command.push_back(argv[i]);

    if (!s.start(command))
        return s.fail(s.ended() ? "the program ended before its window showed" : "no drawn window");
    s.shot(s.main).save(QString::fromStdString(png));
    std::printf("running: %s\n", joined(threadNames(s.pid)).c_str());

    const bool gone = closedWhileRunning(s, s.main);
    std::printf("after-close: %s\n", gone ? threadsHeld(s.pid).c_str() : "");
    if (!s.awaitEnd())
        return s.fail("the program still runs");
    return 0;
}

} // namespace xvfb_session
