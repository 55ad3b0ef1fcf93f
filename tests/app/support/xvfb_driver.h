#pragma once
// What every session driver holds about the program it drives: the display, the program's
// process and main window, where its screenshots go and when the whole session gives up; and
// the keyboard and mouse as xdotool works them.
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/app/support/xvfb_frames.h"
#include "tests/app/support/xvfb_support.h"

namespace xvfbtest {

// The pause xdotool leaves between keys and between typed characters, in milliseconds.
constexpr int kKeyDelayMs = 60;
constexpr int kTypeDelayMs = 15;

// The pause between two looks at what a wait waits for.
constexpr auto kPollPause = std::chrono::milliseconds(50);
// The most colours an area shows before the program has drawn in it (its background, a border).
constexpr int kUndrawnColours = 4;

struct DriverSession {
    Display display;
    std::string shots;
    pid_t pid = 0;
    xcb_window_t main = XCB_WINDOW_NONE;
    Clock::time_point deadline;
    // How long one wait may take at most, inside the session's deadline.
    Clock::duration eachWait = std::chrono::hours(24);
    // How the program ended once it has: its exit status, or 128 + the signal that ended it.
    int exitStatus = -1;

    // Whether the program has ended (or was never started); once it has, pid is 0.
    bool ended()
    {
        int status = 0;
        if (pid != 0 && waitpid(pid, &status, WNOHANG) == pid) {
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid = 0;
        }
        return pid == 0;
    }
    bool waitUntil(const std::function<bool()>& condition) { return waitUntil(condition, eachWait); }
    bool waitUntil(const std::function<bool()>& condition, Clock::duration within, Clock::duration pause = kPollPause)
    {
        const Clock::time_point until = std::min(deadline, Clock::now() + within);
        while (Clock::now() < until) {
            if (condition())
                return true;
            std::this_thread::sleep_for(pause);
        }
        return false;
    }
    // Starts the program with its arguments and waits for its main window. False when it did not
    // start, ended first or showed no main window in time.
    bool launch(const std::vector<std::string>& command)
    {
        return run(command, &pid) &&
            waitUntil([&] { return ended() || (main = mainWindowOf(display, pid)) != XCB_WINDOW_NONE; }) && !ended();
    }
    // Starts the program as launch() does and waits until its main window shows the map frame drawn:
    // more than the window's background in its middle.
    bool start(const std::vector<std::string>& command)
    {
        return launch(command) && waitUntil([&] { return ended() || middleDrawn(shot(main)); }) && !ended();
    }
    static bool middleDrawn(const QImage& window)
    {
        const QImage middle =
            window.copy(window.width() / 4, window.height() / 4, window.width() / 2, window.height() / 2);
        return !window.isNull() && colourCount(middle) > kUndrawnColours;
    }
    // Prints "failed: <why>", kills the program when it still runs, and answers the driver's status 1.
    int fail(const std::string& why)
    {
        std::printf("failed: %s\n", why.c_str());
        std::fflush(stdout);
        if (!ended()) {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            pid = 0;
        }
        return 1;
    }
    QImage shot(xcb_window_t window) { return shotOf(display, window); }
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
    // A window of the program, other than the main window and the ones named, at least that large:
    // a pop-up menu, a dialog.
    xcb_window_t other(int minWidth, int minHeight, std::vector<xcb_window_t> besides = {})
    {
        besides.push_back(main);
        for (const TopWindow& w : windowsOf(display, pid))
            if (std::find(besides.begin(), besides.end(), w.id) == besides.end() && w.width >= minWidth &&
                w.height >= minHeight)
                return w.id;
        return XCB_WINDOW_NONE;
    }
    xcb_window_t other(int minWidth, int minHeight, xcb_window_t besides)
    {
        return other(minWidth, minHeight, std::vector<xcb_window_t>{besides});
    }
    // Whether the window is mapped, on its own or inside a window manager's frame.
    bool shows(xcb_window_t window)
    {
        const std::vector<TopWindow> shown = framedClientsOf(display, pid);
        return std::any_of(shown.begin(), shown.end(), [&](const TopWindow& w) { return w.id == window; });
    }
    // Where the window's control (index -1 for one of its own) or menu title lies on the screen, as
    // the program reports it while it runs under the test hooks; waits until the program names it.
    // An empty rectangle when it never does.
    QRect placeOf(xcb_window_t window, const std::string& name, int index = -1, const std::string& kind = "control")
    {
        QRect place;
        waitUntil([&] {
            place = reportedPlace(window, name, index, kind);
            return !place.isEmpty();
        });
        return place.isEmpty() ? place : place.translated(origin(window));
    }
    QRect menuTitle(xcb_window_t window, const std::string& title) { return placeOf(window, title, -1, "menu"); }
    // A tab of the window's tab strip, or a shown button of its toolbar, by its index from 1.
    QRect tabOf(xcb_window_t window, const std::string& strip, int index)
    {
        return placeOf(window, strip, index, "tab");
    }
    QRect buttonOf(xcb_window_t window, const std::string& toolbar, int index)
    {
        return placeOf(window, toolbar, index, "button");
    }
    // A place on the screen as pixels of the window's own picture.
    QRect inWindow(xcb_window_t window, const QRect& onScreen) const { return onScreen.translated(-origin(window)); }
    // The form a window of the program shows, by the name the program gives it ("" before it says).
    std::string formOf(xcb_window_t window) const
    {
        std::ifstream map(mapFile(window));
        std::string kind, form;
        map >> kind >> form;
        return kind == "form" ? form : std::string();
    }
    QPoint origin(xcb_window_t window) const
    {
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            display.x, xcb_translate_coordinates(display.x, window, display.root, 0, 0), nullptr);
        const QPoint point = at ? QPoint(at->dst_x, at->dst_y) : QPoint();
        free(at);
        return point;
    }
    static std::string mapFile(xcb_window_t window)
    {
        const char* folder = std::getenv("MW_CONTROL_MAP_DIR");
        return std::string(folder ? folder : ".") + "/" + std::to_string(window);
    }
    static QRect reportedPlace(xcb_window_t window, const std::string& name, int index, const std::string& kind)
    {
        std::ifstream map(mapFile(window));
        std::string line;
        while (std::getline(map, line)) {
            std::istringstream fields(line);
            std::string lineKind, lineName;
            int lineIndex = 0, x = 0, y = 0, width = 0, height = 0;
            if (!(fields >> lineKind >> lineIndex >> x >> y >> width >> height))
                continue;
            std::getline(fields >> std::ws, lineName);
            if (lineKind == kind && lineName == name && lineIndex == index)
                return QRect(x, y, width, height);
        }
        return {};
    }
    // With no window manager, a window gets the keys only when told.
    void focus(xcb_window_t window) const
    {
        xcb_set_input_focus(display.x, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(display.x);
    }
    // Waits for the program to end, then prints "exit: <status>". False when it did not end in time
    // (the program is left to the caller).
    bool awaitEnd()
    {
        if (!waitUntil([&] { return ended(); }))
            return false;
        main = XCB_WINDOW_NONE;
        std::printf("exit: %d\n", exitStatus);
        return true;
    }
    // Closes the main window by its close box and waits for the program to end, as awaitEnd() does.
    bool closeProgram()
    {
        askToClose(display, main);
        return awaitEnd();
    }
};

// What every driver does first: checks its arguments (the program, the PNG folder and the rest
// the usage names), writes its output line by line (each step's line reaches the test even when
// the session ends abruptly), has the program draw on X, connects to the display and gives the
// session giveUps times the common bound.
// Answers 0 when the session can go on, else the status to end with.
inline int beginDriver(DriverSession& s, int argc, char** argv, int arguments, const char* usage, int giveUps)
{
    if (argc != arguments + 1) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    s.shots = argv[2];
    s.display = openDisplay();
    if (!s.display.x) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    s.deadline = Clock::now() + giveUps * kGiveUpAfter;
    return 0;
}

inline bool pressKeys(const std::vector<std::string>& names, int delayMs = kKeyDelayMs)
{
    std::vector<std::string> command = {"xdotool", "key", "--delay", std::to_string(delayMs)};
    command.insert(command.end(), names.begin(), names.end());
    return run(command);
}

inline bool typeText(const std::string& text)
{
    return run({"xdotool", "type", "--delay", std::to_string(kTypeDelayMs), text});
}

inline bool clickAt(const QPoint& at, int button = 1)
{
    return run(
        {"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", std::to_string(button)});
}

// The pause between the pointer's steps of a drag, in seconds: a hand's pace, each step seen.
constexpr const char* kDragStepPause = "0.05";

// The left button pressed at `from`, the pointer taken by `by` in `steps` even steps with it held,
// and let go there (screen pixels).
inline bool dragOnScreen(const QPoint& from, const QPoint& by, int steps = 5)
{
    std::vector<std::string> command = {
        "xdotool", "mousemove", std::to_string(from.x()), std::to_string(from.y()), "mousedown", "1"};
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + by * step / steps;
        command.insert(
            command.end(), {"sleep", kDragStepPause, "mousemove", std::to_string(at.x()), std::to_string(at.y())});
    }
    command.insert(command.end(), {"sleep", kDragStepPause, "mouseup", "1"});
    return run(command);
}

// Two quick presses of the left button at `at`.
inline bool doubleClickAt(const QPoint& at)
{
    return run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "--repeat", "2",
        "--delay", "60", "1"});
}

// The wheel turned `notches` notches away from the user (towards: negative) over `at`.
inline bool wheelAt(const QPoint& at, int notches)
{
    const char* button = notches > 0 ? "4" : "5";
    return run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "--repeat",
        std::to_string(std::abs(notches)), "--delay", "30", button});
}

// A click in the middle of the window's control (or menu title) where the program says it lies.
inline bool clickControl(DriverSession& s, xcb_window_t window, const std::string& name, int index = -1)
{
    const QRect place = s.placeOf(window, name, index);
    return !place.isEmpty() && clickAt(place.center());
}

inline bool clickTab(DriverSession& s, xcb_window_t window, const std::string& strip, int index)
{
    const QRect place = s.tabOf(window, strip, index);
    return !place.isEmpty() && clickAt(place.center());
}

// How long a file dialog may stay after Enter before the path is typed once more, and how many
// times it is typed at most.
constexpr auto kFileDialogCloseBound = std::chrono::seconds(20);
constexpr int kFileDialogTries = 3;

// Prints "note: try <n>: the file dialog still open; windows: ..." with each window of the program,
// bottom first, its size and whether it is the main window or the dialog, and keeps a picture of
// the screen as stuck-<n>.png.
inline void noteStuckDialog(DriverSession& s, int attempt, xcb_window_t dialog)
{
    std::printf("note: try %d: the file dialog still open; windows:", attempt);
    for (const TopWindow& w : framedClientsOf(s.display, s.pid))
        std::printf(" %s %dx%d", w.id == s.main ? "main" : w.id == dialog ? "dialog" : "other", w.width, w.height);
    std::printf("\n");
    s.save(rootImage(s.display), "stuck-" + std::to_string(attempt));
}

// Answers each window of the program that is not among those shown before (a box the dialog
// raised over itself) with Enter.
inline void answerBoxesOver(DriverSession& s, const std::vector<TopWindow>& before, xcb_window_t dialog, int delayMs)
{
    for (const TopWindow& w : framedClientsOf(s.display, s.pid)) {
        const bool known = w.id == dialog ||
            std::any_of(before.begin(), before.end(), [&](const TopWindow& b) { return b.id == w.id; });
        if (known)
            continue;
        s.focus(w.id);
        pressKeys({"Return"}, delayMs);
        s.waitUntil([&] { return !s.shows(w.id); }, kFileDialogCloseBound);
    }
}

// Types the path into a file dialog whose name field has the keys (whatever it proposes is
// replaced) and accepts it; with no path, accepts what the dialog shows (a folder chooser taken on
// the folder it opened on). True once the dialog has gone. A dialog still there a while later
// (keys lost on a loaded machine, or a box of its own saying the path was not found) is tried again
// as a user would: its box answered, the dialog given the keys, the path typed once more; each
// failed try is noted.
inline bool answerFileDialog(DriverSession& s, xcb_window_t dialog, const std::string& path, int delayMs = kKeyDelayMs)
{
    const std::vector<TopWindow> before = framedClientsOf(s.display, s.pid);
    for (int attempt = 1; attempt <= kFileDialogTries; ++attempt) {
        if (attempt > 1) {
            answerBoxesOver(s, before, dialog, delayMs);
            s.focus(dialog);
        }
        const bool typed = path.empty() || (pressKeys({"ctrl+a"}, delayMs) && typeText(path));
        if (!typed || !pressKeys({"Return"}, delayMs))
            return false;
        if (s.waitUntil([&] { return !s.shows(dialog); }, kFileDialogCloseBound))
            return true;
        noteStuckDialog(s, attempt, dialog);
    }
    return false;
}

// On a row of the main window's loaded-file list, the file's name: right of the row's check box
// and icon.
const QPoint kRowNameInset(80, 6);

// The top left corner of the row the loaded-file list gained between two pictures of the main
// window: where they first differ inside `list`, the list's place in pixels of the pictures, or
// without one in the lowest quarter, under the map, where the list stands. The status bar below
// the list changes with every file loaded, so it is left out wherever the list's place is known.
// (-1, -1) when they do not.
inline QPoint newListRow(const QImage& before, const QImage& after, QRect list = {})
{
    QPoint corner(-1, -1);
    if (before.size() != after.size())
        return corner;
    if (list.isEmpty())
        list = QRect(0, after.height() * 3 / 4, after.width(), after.height() - after.height() * 3 / 4);
    list &= after.rect();
    for (int y = list.top(); y <= list.bottom(); ++y)
        for (int x = list.left(); x <= list.right(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                corner.setY(corner.y() < 0 ? y : corner.y());
                corner.setX(corner.x() < 0 ? x : std::min(corner.x(), x));
            }
    return corner;
}

// The row a file just loaded gained in the main window's list, waited for: a loaded machine may
// draw it well after the file dialog has gone, and the window may settle before that. The window's
// picture once it shows the row and has settled goes to *after; (-1, -1) when no row came.
inline QPoint awaitNewListRow(DriverSession& s, const QImage& before, QImage* after = nullptr)
{
    QPoint row(-1, -1);
    const QRect list = s.inWindow(s.main, s.placeOf(s.main, "activeTracks"));
    s.waitUntil([&] { return (row = newListRow(before, s.shot(s.main), list)).x() >= 0; });
    const QImage settled = s.settled(s.main);
    if (row.x() >= 0)
        row = newListRow(before, settled, list);
    if (after)
        *after = settled;
    return row;
}

// A drawn window rather than a black or empty one: many colours, and mostly not black.
inline bool drawnWindow(const QImage& image)
{
    if (image.isNull() || colourCount(image) <= kUndrawnColours)
        return false;
    int black = 0, all = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2, ++all)
            black += (image.pixel(x, y) & 0xFFFFFF) == 0;
    return black * 2 < all;
}

} // namespace xvfbtest
