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

#include "tests/app/main/xvfb_support.h"

using namespace xvfbtest;

namespace {

struct Session {
    Display display;
    std::string shots;
    pid_t pid = 0;
    xcb_window_t main = XCB_WINDOW_NONE;
    Clock::time_point deadline;

    std::string scratch() const { return shots + "/screen.xwd"; }
    bool ended()
    {
        int status = 0;
        return pid == 0 || waitpid(pid, &status, WNOHANG) == pid;
    }
    bool waitUntil(const std::function<bool()>& condition)
    {
        while (Clock::now() < deadline) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    QImage shot(xcb_window_t window) { return shotOf(display, window, scratch()); }
    void save(const QImage& image, const std::string& name) const
    {
        image.save(QString::fromStdString(shots + "/" + name + ".png"));
    }
    // The window once two screenshots in a row agree (the program has finished drawing).
    QImage settled(xcb_window_t window)
    {
        QImage last = shot(window);
        QImage settledImage;
        waitUntil([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const QImage next = shot(window);
            if (!next.isNull() && next == last) {
                settledImage = next;
                return true;
            }
            last = next;
            return false;
        });
        return settledImage;
    }
    // A window of the program other than its main window at least that large: a pop-up menu, a
    // dialog.
    xcb_window_t other(int minWidth, int minHeight)
    {
        for (const TopWindow& w : windowsOf(display, pid))
            if (w.id != main && w.width >= minWidth && w.height >= minHeight)
                return w.id;
        return XCB_WINDOW_NONE;
    }
    xcb_window_t dialog() { return other(300, 200); }
    bool shows(xcb_window_t window)
    {
        for (const TopWindow& w : windowsOf(display, pid))
            if (w.id == window)
                return true;
        return false;
    }
    QPoint origin(xcb_window_t window) const
    {
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            display.x, xcb_translate_coordinates(display.x, window, display.root, 0, 0), nullptr);
        const QPoint point = at ? QPoint(at->dst_x, at->dst_y) : QPoint();
        free(at);
        return point;
    }
    void focus(xcb_window_t window) const
    {
        xcb_set_input_focus(display.x, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(display.x);
    }
};

bool keys(const std::vector<std::string>& names)
{
    std::vector<std::string> command = {"xdotool", "key", "--delay", "60"};
    command.insert(command.end(), names.begin(), names.end());
    return run(command);
}

bool type(const std::string& text) { return run({"xdotool", "type", "--delay", "15", text}); }

// A drawn window rather than a black or empty one: many colours, and mostly not black.
bool drawn(const QImage& image)
{
    if (image.isNull() || colourCount(image) <= 4)
        return false;
    int black = 0, all = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2, ++all)
            black += (image.pixel(x, y) & 0xFFFFFF) == 0;
    return black * 2 < all;
}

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
    const bool painted = s.waitUntil([&] { return drawn(face = s.shot(dialog)); });
    s.save(face, png);
    std::printf("step %s: %s\n", png.c_str(), painted ? "drawn" : "black");
    if (!painted)
        return false;
    // The name field has the focus; whatever it proposes is replaced by the full path.
    return keys({"ctrl+a"}) && type(path) && keys({"Return"}) &&
        s.waitUntil([&] { return s.dialog() == XCB_WINDOW_NONE; });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: xvfb_files_session <program> <png folder> <file> <save as>\n");
        return 2;
    }
    // Each step's line reaches the test even when the session ends abruptly.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string program = argv[1], opened = argv[3], savedAs = argv[4];
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Session s;
    s.shots = argv[2];
    s.display = openDisplay();
    if (!s.display.x) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    s.deadline = Clock::now() + 3 * kGiveUpAfter;

    if (!start(s, program))
        return fail(s, "the first start showed no drawn window");
    const QImage started = s.settled(s.main);
    s.save(started, "1-started");
    std::printf("step 1-started: %dx%d\n", started.width(), started.height());

    s.focus(s.main);
    // Settled twice: whatever the start-up still drew has been drawn.
    const QImage beforeOpen = s.settled(s.main);
    if (!keys({"ctrl+o"}) || !answerFileDialog(s, "2-open-dialog", opened))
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
    if (!keys({"alt+f"}) || !s.waitUntil([&] { return (menu = s.other(100, 50)) != XCB_WINDOW_NONE; }) ||
        !keys({"a", "Return"}) || !s.waitUntil([&] { return !s.shows(menu); }) ||
        !answerFileDialog(s, "4-save-as-dialog", savedAs))
        return fail(s, "File > Save Selected File as...");
    const QImage afterSave = s.settled(s.main);
    s.save(afterSave, "5-saved-as");
    std::printf("step 5-saved-as: done\n");

    // The tile-set box closes the top strip at the window's right edge: opened with a click, the
    // next set chosen with the keyboard.
    const QPoint combo = s.origin(s.main) + QPoint(afterSave.width() - 30, 32);
    xcb_window_t list = XCB_WINDOW_NONE;
    if (!run({"xdotool", "mousemove", std::to_string(combo.x()), std::to_string(combo.y()), "click", "1"}) ||
        !s.waitUntil([&] { return (list = s.other(50, 50)) != XCB_WINDOW_NONE; }) || !keys({"Down", "Return"}) ||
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
