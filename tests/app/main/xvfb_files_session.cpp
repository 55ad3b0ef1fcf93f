// Runs inside an X session of its own (xvfb-run) and uses the program as a new user would, with
// the keyboard and the mouse (xdotool): File > Open of a GPX file typed into the file dialog, the
// file's row clicked, File > Save Selected File as... under a new name, the next tile set chosen
// in its box, the window closed; then a second start, which reopens the saved file. Each step's
// screenshot is kept as PNG.
//     xvfb_files_session <program> <folder for the PNGs> <file to open> <name to save as>
// Prints one "step <name>: ..." line per step and "exit: <status>" per run; a failed step ends
// the session with "failed: <why>" and status 1.
#include <QString>
#include <csignal>
#include <functional>

#include "tests/app/support/xvfb_driver.h"

using namespace xvfbtest;

namespace {

struct Session : DriverSession {
    xcb_window_t dialog() { return other(300, 200); }
};

// The top left corner of the area where `after` differs from `before` below the given row: the
// row the list gained.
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

int fail(Session& s, const std::string& why)
{
    std::printf("failed: %s\n", why.c_str());
    std::fflush(stdout);
    if (!s.ended()) {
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

// Closes the main window as its close box does and waits for the program's end.
bool closeAndWait(Session& s, int& status)
{
    askToClose(s.display, s.main);
    const bool ended = s.waitUntil([&] { return waitpid(s.pid, &status, WNOHANG) == s.pid; });
    if (ended)
        std::printf("exit: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    s.pid = 0;
    s.main = XCB_WINDOW_NONE;
    return ended;
}

// Waits for the dialog, keeps its picture, types the path into its file name and accepts it.
bool answerFileDialog(Session& s, const std::string& png, const std::string& path)
{
    xcb_window_t dialog = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (dialog = s.dialog()) != XCB_WINDOW_NONE; }))
        return false;
    QImage face;
    const bool painted = s.waitUntil([&] { return drawnWindow(face = s.shot(dialog)); });
    s.save(face, png);
    std::printf("step %s: %s\n", png.c_str(), painted ? "drawn" : "black");
    if (!painted)
        return false;
    // The name field has the focus; whatever it proposes is replaced by the full path.
    return pressKeys({"ctrl+a"}) && typeText(path) && pressKeys({"Return"}) &&
        s.waitUntil([&] { return s.dialog() == XCB_WINDOW_NONE; });
}

} // namespace

int main(int argc, char** argv)
{
    Session s;
    if (const int status =
            beginDriver(s, argc, argv, 4, "xvfb_files_session <program> <png folder> <file> <save as>", 3))
        return status;
    const std::string program = argv[1], opened = argv[3], savedAs = argv[4];

    if (!start(s, program))
        return fail(s, "the first start showed no drawn window");
    const QImage started = s.settled(s.main);
    s.save(started, "1-started");
    std::printf("step 1-started: %dx%d\n", started.width(), started.height());

    s.focus(s.main);
    // Settled twice: whatever the start-up still drew has been drawn.
    const QImage beforeOpen = s.settled(s.main);
    if (!pressKeys({"ctrl+o"}) || !answerFileDialog(s, "2-open-dialog", opened))
        return fail(s, "File > Open");
    const QImage afterOpen = s.settled(s.main);
    s.save(afterOpen, "3-opened");
    // The loaded-file list fills the lowest quarter, under the map; its new row is the first
    // change there.
    const QPoint row = firstChangeBelow(beforeOpen, afterOpen, afterOpen.height() * 3 / 4);
    std::printf("step 3-opened: new row at %d,%d\n", row.x(), row.y());
    if (row.x() < 0)
        return fail(s, "the opened file shows no row");

    // On the name, right of the row's check box and icon.
    const QPoint at = s.origin(s.main) + row + QPoint(80, 6);
    if (!run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"}))
        return fail(s, "clicking the row");
    s.settled(s.main);
    // Two entries of the File menu share the accelerator A: the first press only highlights
    // "Save Selected File as...", Return chooses it. The dialog is looked for once the menu has
    // gone, so that the menu is never taken for it.
    xcb_window_t menu = XCB_WINDOW_NONE;
    if (!pressKeys({"alt+f"}) || !s.waitUntil([&] { return (menu = s.other(100, 50)) != XCB_WINDOW_NONE; }) ||
        !pressKeys({"a", "Return"}) || !s.waitUntil([&] { return !s.shows(menu); }) ||
        !answerFileDialog(s, "4-save-as-dialog", savedAs))
        return fail(s, "File > Save Selected File as...");
    const QImage afterSave = s.settled(s.main);
    s.save(afterSave, "5-saved-as");
    std::printf("step 5-saved-as: done\n");

    // The tile-set box, opened with a click, the next set chosen with the keyboard.
    xcb_window_t list = XCB_WINDOW_NONE;
    if (!clickControl(s, s.main, "cmbTileSet") ||
        !s.waitUntil([&] { return (list = s.other(50, 50)) != XCB_WINDOW_NONE; }) || !pressKeys({"Down", "Return"}) ||
        !s.waitUntil([&] { return !s.shows(list); }))
        return fail(s, "choosing the next tile set");
    s.save(s.settled(s.main), "5b-tile-set");
    std::printf("step 5b-tile-set: done\n");

    int status = 0;
    if (!closeAndWait(s, status))
        return fail(s, "the first run did not end");

    if (!start(s, program))
        return fail(s, "the second start showed no drawn window");
    const QImage reopened = s.settled(s.main);
    s.save(reopened, "6-reopened");
    std::printf("step 6-reopened: %dx%d\n", reopened.width(), reopened.height());
    if (!closeAndWait(s, status))
        return fail(s, "the second run did not end");
    return 0;
}
