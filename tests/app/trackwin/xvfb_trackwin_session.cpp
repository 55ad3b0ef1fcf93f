// Runs inside an X session of its own (xvfb-run) and opens a file's own window as a user would
// (xdotool): File > Open of a GPX file typed into the file dialog, a right click on the file's
// row, "Properties" from its menu; then each tab of the window is clicked and its page kept as
// PNG, and both windows are closed.
//     xvfb_trackwin_session <program> <folder for the PNGs> <file to open>
// Prints one "step <name>: ..." line per step and "exit: <status>" at the end; a failed step
// ends the session with "failed: <why>" and status 1.
#include <QColor>
#include <QString>
#include <algorithm>
#include <csignal>
#include <functional>
#include <vector>

#include "tests/app/support/xvfb_driver.h"

using namespace xvfbtest;

namespace {

// The per-file window opens at 793 by 375 pixels inside; the row menu is far smaller.
constexpr int kWindowMinWidth = 600;
constexpr int kWindowMinHeight = 300;
// The tab strip's row, from the window's inner top left corner.
constexpr int kTabRowY = 20;
constexpr int kTabSearchStep = 20;
// A tab's border is a dark line down the strip; a letter's stroke is shorter than it.
constexpr int kStripTop = 8, kStripBottom = 32, kBorderLeastRows = 14, kBorderContrast = 30;

using Session = DriverSession;

QPoint firstChangeBelow(const QImage& before, const QImage& after, int fromY)
{
    QPoint corner(-1, -1);
    if (before.size() != after.size())
        return corner;
    for (int y = fromY; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                corner.setY(corner.y() < 0 ? y : corner.y());
                corner.setX(corner.x() < 0 ? x : std::min(corner.x(), x));
            }
    return corner;
}

// The page under the tab strip, where one tab's page differs from another's.
QImage pageOf(const QImage& window) { return window.copy(0, kTabRowY + 20, window.width(), window.height() / 2); }

int fail(Session& s, const std::string& why)
{
    std::printf("failed: %s\n", why.c_str());
    std::fflush(stdout);
    if (s.pid != 0) {
        kill(s.pid, SIGKILL);
        int status = 0;
        waitpid(s.pid, &status, 0);
    }
    return 1;
}

bool start(Session& s, const std::string& program)
{
    if (!run({program}, &s.pid))
        return false;
    return s.waitUntil([&] {
        if (s.main == XCB_WINDOW_NONE)
            s.main = mainWindowOf(s.display, s.pid);
        if (s.main == XCB_WINDOW_NONE)
            return false;
        const QImage shot = s.shot(s.main);
        return !shot.isNull() &&
            colourCount(shot.copy(shot.width() / 4, shot.height() / 4, shot.width() / 2, shot.height() / 2)) > 4;
    });
}

bool openFile(Session& s, const std::string& path)
{
    if (!pressKeys({"ctrl+o"}))
        return false;
    xcb_window_t dialog = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (dialog = s.other(300, 200)) != XCB_WINDOW_NONE; }))
        return false;
    s.settled(dialog);
    return pressKeys({"ctrl+a"}) && typeText(path) && pressKeys({"Return"}) &&
        s.waitUntil([&] { return s.other(300, 200) == XCB_WINDOW_NONE; });
}

// The columns where the tab strip has a border: darker than both neighbours in most of its rows.
std::vector<int> tabBorders(const QImage& window)
{
    std::vector<int> borders;
    for (int x = 1; x + 1 < window.width(); ++x) {
        int rows = 0;
        for (int y = kStripTop; y < std::min(kStripBottom, window.height()); ++y) {
            const int here = qGray(window.pixel(x, y));
            rows += here + kBorderContrast < qGray(window.pixel(x - 1, y)) &&
                here + kBorderContrast < qGray(window.pixel(x + 1, y));
        }
        if (rows >= kBorderLeastRows)
            borders.push_back(x);
    }
    return borders;
}

// Whether a click at x on the tab row shows another page; page is then the window with it.
bool clickShowsAnotherPage(Session& s, xcb_window_t window, int x, QImage& page)
{
    const QImage before = pageOf(page);
    if (!clickAt(s.origin(window) + QPoint(x, kTabRowY), 1))
        return false;
    const QImage now = s.settled(window);
    if (now.isNull() || pageOf(now) == before)
        return false;
    page = now;
    return true;
}

// The next tab right of x: the middle between the next two borders of the strip where they are
// seen, else clicks along the row every few pixels until the page changes.
bool nextTab(Session& s, xcb_window_t window, int& x, QImage& page)
{
    const std::vector<int> borders = tabBorders(page);
    const auto next = std::upper_bound(borders.begin(), borders.end(), x);
    if (next != borders.end() && next + 1 != borders.end()) {
        const int middle = (*next + *(next + 1)) / 2;
        if (clickShowsAnotherPage(s, window, middle, page)) {
            x = middle;
            return true;
        }
    }
    for (int tries = 0; tries < 20; ++tries) {
        x += kTabSearchStep;
        if (clickShowsAnotherPage(s, window, x, page))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    Session s;
    if (const int status = beginDriver(s, argc, argv, 3, "xvfb_trackwin_session <program> <png folder> <file>", 3))
        return status;
    const std::string program = argv[1], opened = argv[3];

    if (!start(s, program))
        return fail(s, "the start showed no drawn window");
    s.focus(s.main);
    const QImage beforeOpen = s.settled(s.main);
    if (!openFile(s, opened))
        return fail(s, "File > Open");
    const QImage afterOpen = s.settled(s.main);
    const QPoint row = firstChangeBelow(beforeOpen, afterOpen, afterOpen.height() * 3 / 4);
    std::printf("step opened: new row at %d,%d\n", row.x(), row.y());
    if (row.x() < 0)
        return fail(s, "the opened file shows no row");

    // The row menu's last entry is "Properties".
    const QPoint onName = s.origin(s.main) + row + QPoint(80, 6);
    xcb_window_t menu = XCB_WINDOW_NONE;
    if (!clickAt(onName, 1) || !clickAt(onName, 3) ||
        !s.waitUntil([&] { return (menu = s.other(100, 50)) != XCB_WINDOW_NONE; }))
        return fail(s, "the row menu did not open");
    QImage menuShot = s.settled(menu);
    s.save(menuShot, "0-row-menu");
    if (!pressKeys({"Up", "Return"}) || !s.waitUntil([&] { return !s.shows(menu); }))
        return fail(s, "choosing Properties");
    xcb_window_t window = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (window = s.other(kWindowMinWidth, kWindowMinHeight)) != XCB_WINDOW_NONE; }))
        return fail(s, "no per-file window opened");
    QImage page = s.settled(window);
    s.save(page, "1-properties");
    std::printf("step 1-properties: %dx%d\n", page.width(), page.height());

    const char* tabs[] = {"2-track-points", "3-waypoints", "4-file-information"};
    int x = 10;
    for (const char* tab : tabs) {
        if (!nextTab(s, window, x, page))
            return fail(s, std::string("no tab page for ") + tab);
        s.save(page, tab);
        std::printf("step %s: at %d\n", tab, x);
    }

    askToClose(s.display, window);
    if (!s.waitUntil([&] { return !s.shows(window); }))
        return fail(s, "the per-file window did not close");
    std::printf("step closed: done\n");
    if (!s.closeProgram())
        return fail(s, "the program did not end");
    return 0;
}
