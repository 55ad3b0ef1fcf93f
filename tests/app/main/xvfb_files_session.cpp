// Runs inside an X session of its own (xvfb-run) and uses the program as a new user would, with
// the keyboard and the mouse (xdotool): File > Open of a GPX file typed into the file dialog, the
// file's row clicked, File > Save Selected File as... under a new name, the next tile set chosen
// in its box, the window closed; then a second start, which reopens the saved file. Each step's
// screenshot is kept as PNG.
//     xvfb_files_session <program> <folder for the PNGs> <file to open> <name to save as>
// Prints one "step <name>: ..." line per step and "exit: <status>" per run; a failed step ends
// the session with "failed: <why>" and status 1.
#include <QString>

#include "tests/app/support/xvfb_driver.h"

using namespace xvfbtest;

namespace {

struct Session : DriverSession {
    xcb_window_t dialog() { return other(300, 200); }
};

// Waits for the dialog, keeps its picture, types the path into its file name and accepts it.
bool pictureAndAnswerFileDialog(Session& s, const std::string& png, const std::string& path)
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
    return answerFileDialog(s, dialog, path);
}

} // namespace

int main(int argc, char** argv)
{
    Session s;
    if (const int status =
            beginDriver(s, argc, argv, 4, "xvfb_files_session <program> <png folder> <file> <save as>", 3))
        return status;
    const std::string program = argv[1], opened = argv[3], savedAs = argv[4];

    if (!s.start({program}))
        return s.fail("the first start showed no drawn window");
    const QImage started = s.settled(s.main);
    s.save(started, "1-started");
    std::printf("step 1-started: %dx%d\n", started.width(), started.height());

    s.focus(s.main);
    // Settled twice: whatever the start-up still drew has been drawn.
    const QImage beforeOpen = s.settled(s.main);
    if (!pressKeys({"ctrl+o"}) || !pictureAndAnswerFileDialog(s, "2-open-dialog", opened))
        return s.fail("File > Open");
    QImage afterOpen;
    const QPoint row = awaitNewListRow(s, beforeOpen, &afterOpen);
    s.save(afterOpen, "3-opened");
    std::printf("step 3-opened: new row at %d,%d\n", row.x(), row.y());
    if (row.x() < 0)
        return s.fail("the opened file shows no row");

    if (!clickAt(s.origin(s.main) + row + kRowNameInset))
        return s.fail("clicking the row");
    s.settled(s.main);
    // Two entries of the File menu share the accelerator A: the first press only highlights
    // "Save Selected File as...", Return chooses it. The dialog is looked for once the menu has
    // gone, so that the menu is never taken for it.
    xcb_window_t menu = XCB_WINDOW_NONE;
    if (!pressKeys({"alt+f"}) || !s.waitUntil([&] { return (menu = s.other(100, 50)) != XCB_WINDOW_NONE; }) ||
        !pressKeys({"a", "Return"}) || !s.waitUntil([&] { return !s.shows(menu); }) ||
        !pictureAndAnswerFileDialog(s, "4-save-as-dialog", savedAs))
        return s.fail("File > Save Selected File as...");
    const QImage afterSave = s.settled(s.main);
    s.save(afterSave, "5-saved-as");
    std::printf("step 5-saved-as: done\n");

    // The tile-set box, opened with a click, the next set chosen with the keyboard.
    xcb_window_t list = XCB_WINDOW_NONE;
    if (!clickControl(s, s.main, "cmbTileSet") ||
        !s.waitUntil([&] { return (list = s.other(50, 50)) != XCB_WINDOW_NONE; }) || !pressKeys({"Down", "Return"}) ||
        !s.waitUntil([&] { return !s.shows(list); }))
        return s.fail("choosing the next tile set");
    s.save(s.settled(s.main), "5b-tile-set");
    std::printf("step 5b-tile-set: done\n");

    if (!s.closeProgram())
        return s.fail("the first run did not end");

    if (!s.start({program}))
        return s.fail("the second start showed no drawn window");
    const QImage reopened = s.settled(s.main);
    s.save(reopened, "6-reopened");
    std::printf("step 6-reopened: %dx%d\n", reopened.width(), reopened.height());
    if (!s.closeProgram())
        return s.fail("the second run did not end");
    return 0;
}
