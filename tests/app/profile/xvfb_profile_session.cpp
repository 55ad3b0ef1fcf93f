// Runs inside an X session of its own (xvfb-run) and uses the profile as a user would: the
// program starts with a ride on its command line, the profile tool is chosen from the Analysis
// menu, the ride is clicked on the map, the profile window opens, and the mouse moves over the
// chart at two places while the map's marker follows. Each step's screenshot is kept as PNG.
//     xvfb_profile_session <program> <folder for the PNGs> <track file>
// Prints one "step <name>: ..." line per step and "exit: <status>" at the end; a failed step
// ends the session with "failed: <why>" and status 1.
#include <QString>
#include <algorithm>
#include <functional>

#include "tests/app/profile/xvfb_track_on_map.h"
#include "tests/app/support/xvfb_driver.h"

namespace xvfb_profile_session {
using namespace xvfbtest;

namespace {

using Session = DriverSession;

bool mouseTo(const QPoint& at) { return run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y())}); }

int differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    Session s;
    if (const int status = beginDriver(s, argc, argv, 3, "xvfb_profile_session <program> <png folder> <track file>", 2))
        return status;
    const std::string program = argv[1], track = argv[3];

    if (!run({program, track}, &s.pid))
        return s.fail("the program did not start");
    QImage started;
    if (!s.waitUntil([&] {
            if (s.main == XCB_WINDOW_NONE)
                s.main = mainWindowOf(s.display, s.pid);
            return s.main != XCB_WINDOW_NONE && trackPixel(s.shot(s.main)).x() >= 0;
        }))
        return s.fail("the ride never showed on the map");
    started = s.settled(s.main);
    s.save(started, "1-ride-on-map");
    const QPoint onTrack = trackPixel(started);
    std::printf("step 1-ride-on-map: track at %d,%d\n", onTrack.x(), onTrack.y());

    // Analysis > Elevation Profile, then a click on the ride.
    s.focus(s.main);
    xcb_window_t menu = XCB_WINDOW_NONE;
    if (!pressKeys({"alt+a"}) || !s.waitUntil([&] { return (menu = s.other(100, 50)) != XCB_WINDOW_NONE; }) ||
        !pressKeys({"e"}) || !s.waitUntil([&] { return s.other(100, 50) == XCB_WINDOW_NONE; }))
        return s.fail("choosing the profile tool");
    const QPoint click = s.origin(s.main) + onTrack;
    if (!clickAt(click))
        return s.fail("clicking the ride");
    xcb_window_t profile = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (profile = s.other(300, 200)) != XCB_WINDOW_NONE; }))
        return s.fail("the profile window did not open");
    // Beside the main window, so that the map stays in view.
    const QPoint mainOrigin = s.origin(s.main);
    if (!run({"xdotool", "windowmove", std::to_string(profile), std::to_string(mainOrigin.x() + started.width() + 10),
            std::to_string(mainOrigin.y())}) ||
        !s.waitUntil([&] { return s.origin(profile).x() > mainOrigin.x() + started.width(); }))
        return s.fail("moving the profile window beside the map");
    const QImage opened = s.settled(profile);
    s.save(opened, "2-profile");
    std::printf("step 2-profile: %dx%d colours %d\n", opened.width(), opened.height(), colourCount(opened));

    const QPoint chart = s.placeOf(profile, "picProfile").topLeft();
    const QImage mapBefore = s.settled(s.main);
    if (!mouseTo(chart + QPoint(60, 40)))
        return s.fail("moving over the chart");
    const QImage chartA = s.settled(profile), mapA = s.settled(s.main);
    s.save(chartA, "3-cursor-early");
    s.save(mapA, "3-map-early");
    if (!mouseTo(chart + QPoint(opened.width() * 2 / 3, 40)))
        return s.fail("moving along the chart");
    const QImage chartB = s.settled(profile), mapB = s.settled(s.main);
    s.save(chartB, "4-cursor-late");
    s.save(mapB, "4-map-late");
    std::printf("step 3-chart-cursor: %d pixels changed\n", differing(chartA, chartB));
    std::printf("step 3-map-marker: %d pixels appeared, %d moved\n", differing(mapBefore, mapA), differing(mapA, mapB));

    if (!s.closeProgram())
        return s.fail("the program did not end");
    return 0;
}

} // namespace xvfb_profile_session
