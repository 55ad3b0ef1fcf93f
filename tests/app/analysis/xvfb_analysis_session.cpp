// Runs inside an X session of its own (xvfb-run) with three recordings of one trail loaded: opens
// each analysis window from the Analysis menu with the keyboard (xdotool), keeps its picture and
// closes it; in the network window it presses "Make Network", waits for the network's file and
// keeps the map with the network.
//     xvfb_analysis_session <program> <folder for the PNGs> <the network's file>
// Prints one "step <name>: ..." line per step; a failed step ends the session with
// "failed: <why>" and status 1.
#include <QString>
#include <filesystem>
#include <functional>

#include "tests/app/support/xvfb_driver.h"

namespace xvfb_analysis_session {
using namespace xvfbtest;

namespace {

using Session = DriverSession;

// Analysis > the entry of that accelerator; the window it opens.
xcb_window_t openFromAnalysisMenu(Session& s, const std::string& letter)
{
    s.focus(s.main);
    s.settled(s.main);
    xcb_window_t menu = XCB_WINDOW_NONE;
    if (!pressKeys({"alt+a"}) || !s.waitUntil([&] { return (menu = s.other(100, 50)) != XCB_WINDOW_NONE; }) ||
        !pressKeys({letter}) || !s.waitUntil([&] { return !s.shows(menu); }))
        return XCB_WINDOW_NONE;
    xcb_window_t window = XCB_WINDOW_NONE;
    s.waitUntil([&] { return (window = s.other(250, 150)) != XCB_WINDOW_NONE; });
    return window;
}

bool closeWindow(Session& s, xcb_window_t window)
{
    askToClose(s.display, window);
    return s.waitUntil([&] { return !s.shows(window); });
}

} // namespace

int main(int argc, char** argv)
{
    Session s;
    if (const int status =
            beginDriver(s, argc, argv, 3, "xvfb_analysis_session <program> <png folder> <network file>", 3))
        return status;
    const std::string program = argv[1], networkFile = argv[3];
    if (!s.launch({program}))
        return s.fail("the program showed no main window");
    s.save(s.settled(s.main), "0-started");

    const std::pair<const char*, const char*> windows[] = {
        {"c", "1-climbing"}, {"a", "2-laps"}, {"r", "3-run-analysis"}, {"p", "4-power"}, {"m", "5-multi-playback"}};
    for (const auto& [letter, name] : windows) {
        const xcb_window_t window = openFromAnalysisMenu(s, letter);
        if (window == XCB_WINDOW_NONE)
            return s.fail(std::string("Analysis menu entry ") + letter);
        const QImage face = s.settled(window);
        s.save(face, name);
        std::printf("step %s: %dx%d, %d colours\n", name, face.width(), face.height(), colourCount(face));
        if (!closeWindow(s, window))
            return s.fail(std::string("closing ") + name);
    }

    const xcb_window_t network = openFromAnalysisMenu(s, "n");
    if (network == XCB_WINDOW_NONE)
        return s.fail("Analysis > Make Network");
    s.save(s.settled(network), "6-network");
    if (!clickControl(s, network, "cmdMakeNetwork"))
        return s.fail("pressing Make Network");
    // The network is saved once it is built.
    if (!s.waitUntil([&] { return std::filesystem::exists(networkFile); }))
        return s.fail("the network was never saved");
    const QImage built = s.settled(network);
    s.save(built, "7-network-built");
    s.save(s.settled(s.main), "8-map-with-network");
    std::printf("step 7-network-built: %dx%d\n", built.width(), built.height());
    if (!closeWindow(s, network))
        return s.fail("closing the network window");

    if (!s.closeProgram())
        return s.fail("the program did not end");
    return 0;
}

} // namespace xvfb_analysis_session
