// Runs inside an X session of its own (xvfb-run): starts the program, drags the bar above its lower
// pane up and the bar right of its folder lists to the right with the mouse (xdotool), as a user
// does, photographs the window after each drag and closes it, which keeps the pane's height.
//     xvfb_splitters_session <program> <folder for the PNGs> <pixels up> <pixels right>
// Prints "step window: <height>", "step hsplitter: <top before> <top after>" and "step v1splitter:
// <left before> <left after>" (pixels of the window) and "exit: <status>"; a failed step ends the
// session with "failed: <why>" and status 1.
#include <QString>
#include <string>

#include "tests/app/support/xvfb_driver.h"

namespace xvfb_splitters_session {
using namespace xvfbtest;

namespace {

// The bar of that name dragged by `by` from `grip` inside it; prints its place before and, once
// the window has settled, after the drag, on the axis it moves along. False when it never moved.
bool dragBar(DriverSession& s, const std::string& name, const QPoint& grip, const QPoint& by)
{
    const QRect before = s.inWindow(s.main, s.placeOf(s.main, name));
    if (before.isEmpty() || !dragOnScreen(s.placeOf(s.main, name).topLeft() + grip, by))
        return false;
    s.save(s.settled(s.main), name);
    const QRect after = s.inWindow(s.main, s.placeOf(s.main, name));
    const bool vertical = by.x() == 0;
    std::printf("step %s: %d %d\n", name.c_str(), vertical ? before.top() : before.left(),
        vertical ? after.top() : after.left());
    return after.topLeft() != before.topLeft();
}

} // namespace

int main(int argc, char** argv)
{
    DriverSession s;
    if (const int status = beginDriver(
            s, argc, argv, 4, "xvfb_splitters_session <program> <png folder> <pixels up> <pixels right>", 1))
        return status;
    const int up = std::stoi(argv[3]);
    const int right = std::stoi(argv[4]);
    if (!s.launch({argv[1]}))
        return s.fail("the main window never showed");
    std::printf("step window: %d\n", s.settled(s.main).height());
    // Held by its top row, away from the collapse button on its middle.
    const QRect pane = s.placeOf(s.main, "hsplitter");
    if (!dragBar(s, "hsplitter", QPoint(pane.width() / 8, 0), QPoint(0, -up)))
        return s.fail("the bar above the lower pane did not move");
    const QRect folders = s.placeOf(s.main, "v1splitter");
    if (!dragBar(s, "v1splitter", QPoint(0, folders.height() / 2), QPoint(right, 0)))
        return s.fail("the bar right of the folder lists did not move");
    if (!s.closeProgram())
        return s.fail("the program still runs");
    return 0;
}

} // namespace xvfb_splitters_session
