#pragma once
// What every session driver holds about the program it drives: the display, the program's
// process and main window, where its screenshots go and when the whole session gives up; and
// the keyboard and mouse as xdotool works them.
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/app/support/xvfb_support.h"

namespace xvfbtest {

// The pause xdotool leaves between keys and between typed characters, in milliseconds.
constexpr int kKeyDelayMs = 60;
constexpr int kTypeDelayMs = 15;

struct DriverSession {
    Display display;
    std::string shots;
    pid_t pid = 0;
    xcb_window_t main = XCB_WINDOW_NONE;
    Clock::time_point deadline;
    // How long one wait may take at most, inside the session's deadline.
    Clock::duration eachWait = std::chrono::hours(24);

    bool ended()
    {
        int status = 0;
        return pid == 0 || waitpid(pid, &status, WNOHANG) == pid;
    }
    bool waitUntil(const std::function<bool()>& condition) { return waitUntil(condition, eachWait); }
    bool waitUntil(const std::function<bool()>& condition, Clock::duration within)
    {
        const Clock::time_point until = std::min(deadline, Clock::now() + within);
        while (Clock::now() < until) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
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
    bool shows(xcb_window_t window)
    {
        for (const TopWindow& w : windowsOf(display, pid))
            if (w.id == window)
                return true;
        return false;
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
    // Closes the main window by its close box and waits for the program to end, then prints
    // "exit: <status>". False when it did not end in time (the program is left to the caller).
    bool closeProgram()
    {
        askToClose(display, main);
        int status = 0;
        if (!waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
            return false;
        pid = 0;
        std::printf("exit: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        return true;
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

// A click in the middle of the window's control (or menu title) where the program says it lies.
inline bool clickControl(DriverSession& s, xcb_window_t window, const std::string& name, int index = -1)
{
    const QRect place = s.placeOf(window, name, index);
    return !place.isEmpty() && clickAt(place.center());
}

// A drawn window rather than a black or empty one: many colours, and mostly not black.
inline bool drawnWindow(const QImage& image)
{
    if (image.isNull() || colourCount(image) <= 4)
        return false;
    int black = 0, all = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2, ++all)
            black += (image.pixel(x, y) & 0xFFFFFF) == 0;
    return black * 2 < all;
}

} // namespace xvfbtest
