// Runs inside an X session of its own (xvfb-run): starts the program, waits for its main window
// to show a drawn map, saves a screenshot of the screen as PNG, closes the window as a user
// would (WM_DELETE_WINDOW) and reports the program's threads while it ran and once its window was
// gone, and how it ended.
//     xvfb_session <program> <png> [program arguments...]
// Prints "running: name,name,...", "after-close: name,..." and "exit: <status>" lines.
#include <QString>
#include <csignal>

#include "tests/app/support/xvfb_support.h"

using namespace xvfbtest;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: xvfb_session <program> <png> [arguments...]\n");
        return 2;
    }
    const std::string png = argv[2];
    std::vector<std::string> command = {argv[1]};
    for (int i = 3; i < argc; ++i)
        command.push_back(argv[i]);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    const Display display = openDisplay();
    if (!display.x) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_connection_t* x = display.x;

    pid_t pid = 0;
    if (!run(command, &pid)) {
        std::fprintf(stderr, "cannot start %s\n", argv[1]);
        return 2;
    }
    const auto deadline = Clock::now() + kGiveUpAfter;
    xcb_window_t window = XCB_WINDOW_NONE;
    QImage shot;
    int status = 0;
    bool ended = false;
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (window == XCB_WINDOW_NONE)
            window = mainWindowOf(display, pid);
        if (window != XCB_WINDOW_NONE) {
            shot = shotOf(display, window);
            // The map frame is drawn once the window's middle holds more than its background.
            const QImage middle = shot.copy(shot.width() / 4, shot.height() / 4, shot.width() / 2, shot.height() / 2);
            if (!middle.isNull() && colourCount(middle) > 4)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended || window == XCB_WINDOW_NONE || shot.isNull()) {
        std::printf("exit: %s\n", ended ? "before its window showed" : "no drawn window");
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return 1;
    }
    shot.save(QString::fromStdString(png));
    std::printf("running: %s\n", joined(threadNames(pid)).c_str());

    // Closing as the window's close box does, then catching the program once its window is gone.
    const uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, window, XCB_CW_EVENT_MASK, &watch);
    askToClose(display, window);
    bool gone = false;
    while (!gone && Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const uint8_t type = event->response_type & 0x7F;
            gone = gone || type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY;
            free(event);
        }
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (gone && !ended) {
        kill(pid, SIGSTOP);
        std::printf("after-close: %s\n", joined(threadNames(pid)).c_str());
        kill(pid, SIGCONT);
    } else {
        std::printf("after-close: \n");
    }
    while (!ended && Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        std::printf("exit: still running\n");
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return 1;
    }
    std::printf("exit: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
