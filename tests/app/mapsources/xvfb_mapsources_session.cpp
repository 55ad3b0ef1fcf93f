// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox), and in
// it the test program's on-screen tests of the map-source windows, which open each window as the
// user does, check its captions at the desktop's font and keep its picture as PNG.
//     xvfb_mapsources_session <folder for the PNGs> <test program> <test filter>
// Prints "step window-manager: up", the tests' own output and "step tests: exit <status>"; a
// failed step ends the session with "failed: <why>" and status 1.
#include <QImage>
#include <csignal>
#include <cstdio>

#include "tests/app/support/xvfb_driver.h"

namespace xvfb_mapsources_session {
using namespace xvfbtest;

namespace {

// The window manager announces itself on the root window once it manages the screen.
bool windowManagerUp(const Display& d)
{
    const xcb_atom_t check = atomNamed(d.x, "_NET_SUPPORTING_WM_CHECK");
    xcb_get_property_reply_t* property =
        xcb_get_property_reply(d.x, xcb_get_property(d.x, 0, d.root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool up = property && xcb_get_property_value_length(property) == 4;
    free(property);
    return up;
}

void end(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: xvfb_mapsources_session <png folder> <test program> <test filter>\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("MW_MAPSOURCES_SHOTS", argv[1], 1);
    DriverSession s;
    s.display = openDisplay();
    if (!s.display.x) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    s.deadline = Clock::now() + 2 * kGiveUpAfter;
    pid_t windowManager = 0;
    if (!run({"openbox"}, &windowManager) || !s.waitUntil([&] { return windowManagerUp(s.display); })) {
        std::printf("failed: openbox did not start\n");
        end(windowManager);
        return 1;
    }
    std::printf("step window-manager: up\n");
    std::fflush(stdout);

    pid_t tests = 0;
    if (!run({argv[2], std::string("--gtest_filter=") + argv[3]}, &tests)) {
        std::printf("failed: the test program did not start\n");
        end(windowManager);
        return 1;
    }
    int status = 0;
    const bool ended = s.waitUntil([&] { return waitpid(tests, &status, WNOHANG) == tests; });
    if (!ended) {
        kill(tests, SIGKILL);
        waitpid(tests, &status, 0);
        std::printf("failed: the tests did not end\n");
        end(windowManager);
        return 1;
    }
    std::printf("step tests: exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    end(windowManager);
    return 0;
}

} // namespace xvfb_mapsources_session
