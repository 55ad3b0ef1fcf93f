// Runs inside an X session of its own (xvfb-run) and opens a file's own window as a user would
// (xdotool): File > Open of a GPX file typed into the file dialog, a right click on the file's
// row, "Properties" from its menu; then each tab of the window is clicked and its page kept as
// PNG, and both windows are closed.
//     xvfb_trackwin_session <program> <folder for the PNGs> <file to open>
// Prints one "step <name>: ..." line per step and "exit: <status>" at the end; a failed step
// ends the session with "failed: <why>" and status 1.
#include <QString>

#include "tests/app/support/xvfb_driver.h"

using namespace xvfbtest;

namespace {

// The per-file window opens at 793 by 375 pixels inside; the row menu is far smaller.
constexpr int kWindowMinWidth = 600;
constexpr int kWindowMinHeight = 300;
// The per-file window's tab strip, and the page each of its tabs from the second on shows.
constexpr const char* kTabStrip = "TabStrip1";
constexpr const char* kTabPages[] = {"2-track-points", "3-waypoints", "4-file-information"};

using Session = DriverSession;

bool openFile(Session& s, const std::string& path)
{
    if (!pressKeys({"ctrl+o"}))
        return false;
    xcb_window_t dialog = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (dialog = s.other(300, 200)) != XCB_WINDOW_NONE; }))
        return false;
    s.settled(dialog);
    return answerFileDialog(s, dialog, path);
}

// The page under the row of tabs, where one tab's page differs from another's.
QImage pageOf(Session& s, xcb_window_t window, const QImage& picture)
{
    const QRect tab = s.inWindow(window, s.tabOf(window, kTabStrip, 1));
    return picture.copy(0, tab.bottom() + 1, picture.width(), picture.height() / 2);
}

// Clicks the tab; true once it shows another page, which page then holds the window with.
bool showTab(Session& s, xcb_window_t window, int index, QImage& page)
{
    const QImage before = pageOf(s, window, page);
    if (!clickTab(s, window, kTabStrip, index))
        return false;
    return s.waitUntil([&] {
        const QImage now = s.settled(window);
        if (now.isNull() || pageOf(s, window, now) == before)
            return false;
        page = now;
        return true;
    });
}

} // namespace

int main(int argc, char** argv)
{
    Session s;
    if (const int status = beginDriver(s, argc, argv, 3, "xvfb_trackwin_session <program> <png folder> <file>", 3))
        return status;
    const std::string program = argv[1], opened = argv[3];

    if (!s.start({program}))
        return s.fail("the start showed no drawn window");
    s.focus(s.main);
    const QImage beforeOpen = s.settled(s.main);
    if (!openFile(s, opened))
        return s.fail("File > Open");
    const QPoint row = awaitNewListRow(s, beforeOpen);
    std::printf("step opened: new row at %d,%d\n", row.x(), row.y());
    if (row.x() < 0)
        return s.fail("the opened file shows no row");

    // The row menu's last entry is "Properties".
    const QPoint onName = s.origin(s.main) + row + kRowNameInset;
    xcb_window_t menu = XCB_WINDOW_NONE;
    if (!clickAt(onName, 1) || !clickAt(onName, 3) ||
        !s.waitUntil([&] { return (menu = s.other(100, 50)) != XCB_WINDOW_NONE; }))
        return s.fail("the row menu did not open");
    QImage menuShot = s.settled(menu);
    s.save(menuShot, "0-row-menu");
    if (!pressKeys({"Up", "Return"}) || !s.waitUntil([&] { return !s.shows(menu); }))
        return s.fail("choosing Properties");
    xcb_window_t window = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (window = s.other(kWindowMinWidth, kWindowMinHeight)) != XCB_WINDOW_NONE; }))
        return s.fail("no per-file window opened");
    QImage page = s.settled(window);
    s.save(page, "1-properties");
    std::printf("step 1-properties: %dx%d\n", page.width(), page.height());

    int tab = 2;
    for (const char* name : kTabPages) {
        if (!showTab(s, window, tab, page))
            return s.fail(std::string("no tab page for ") + name);
        s.save(page, name);
        std::printf("step %s: tab %d\n", name, tab++);
    }

    askToClose(s.display, window);
    if (!s.waitUntil([&] { return !s.shows(window); }))
        return s.fail("the per-file window did not close");
    std::printf("step closed: done\n");
    if (!s.closeProgram())
        return s.fail("the program did not end");
    return 0;
}
