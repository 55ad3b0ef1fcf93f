// Runs inside an X session of its own (xvfb-run) and opens the track and waypoint dialogs the way a
// user does, with the keyboard and the mouse (xdotool): Goto > Goto Coordinate.., its "Place
// Waypoint" button (the waypoint dialog), and Analysis > Advanced Track Tools on the file given
// on the command line. Each dialog's screenshot is kept as PNG.
//     xvfb_track_dialogs_session <program> <folder for the PNGs> <file to open>
// Prints one "step <name>: ..." line per step and "exit: <status>" at the end; a failed step ends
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

    // Each wait gives up after half a minute, and the session after its deadline.
    bool waitUntil(const std::function<bool()>& condition)
    {
        const Clock::time_point giveUp = std::min(deadline, Clock::now() + std::chrono::seconds(30));
        while (Clock::now() < giveUp) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    QImage shot(xcb_window_t window) { return shotOf(display, window, shots + "/screen.xwd"); }
    // The window once two screenshots in a row agree.
    QImage settled(xcb_window_t window)
    {
        QImage last = shot(window), result;
        waitUntil([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const QImage next = shot(window);
            if (!next.isNull() && next == last) {
                result = next;
                return true;
            }
            last = next;
            return false;
        });
        return result;
    }
    // A window of the program, other than the main window and the ones named, at least that large.
    xcb_window_t other(int minWidth, int minHeight, std::vector<xcb_window_t> besides = {})
    {
        besides.push_back(main);
        for (const TopWindow& w : windowsOf(display, pid))
            if (std::find(besides.begin(), besides.end(), w.id) == besides.end() && w.width >= minWidth &&
                w.height >= minHeight)
                return w.id;
        return XCB_WINDOW_NONE;
    }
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
    void save(const QImage& image, const std::string& name) const
    {
        image.save(QString::fromStdString(shots + "/" + name + ".png"));
    }
};

bool keys(const std::vector<std::string>& names)
{
    std::vector<std::string> command = {"xdotool", "key", "--delay", "80"};
    command.insert(command.end(), names.begin(), names.end());
    return run(command);
}

bool clickAt(const QPoint& at)
{
    return run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
}

bool drawn(const QImage& image) { return !image.isNull() && colourCount(image) > 4; }

int fail(Session& s, const std::string& why)
{
    std::printf("failed: %s\n", why.c_str());
    if (s.pid) {
        kill(s.pid, SIGKILL);
        int status = 0;
        waitpid(s.pid, &status, 0);
    }
    return 1;
}

// Shows a dialog's picture and tells whether it is drawn.
void keep(Session& s, xcb_window_t window, const std::string& name)
{
    const QImage face = s.settled(window);
    s.save(face, name);
    std::printf("step %s: %s %dx%d\n", name.c_str(), drawn(face) ? "drawn" : "blank", face.width(), face.height());
}

// Opens a menu of the menu bar by a click on its title (two titles share the letter T) and
// chooses an entry with the keys given.
bool chooseFromMenu(Session& s, const std::string& title, int titleX, const std::vector<std::string>& entryKeys)
{
    s.focus(s.main);
    std::vector<xcb_window_t> before;
    for (const TopWindow& w : windowsOf(s.display, s.pid))
        before.push_back(w.id);
    xcb_window_t menu = XCB_WINDOW_NONE;
    const bool opened = clickAt(s.origin(s.main) + QPoint(titleX, 8)) &&
        s.waitUntil([&] { return (menu = s.other(60, 40, before)) != XCB_WINDOW_NONE; });
    s.save(screenNow(s.shots + "/screen.xwd"), "menu-" + title);
    return opened && keys(entryKeys) && s.waitUntil([&] { return !s.shows(menu); });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: xvfb_track_dialogs_session <program> <png folder> <file>\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Session s;
    s.shots = argv[2];
    s.display = openDisplay();
    if (!s.display.x)
        return 2;
    s.deadline = Clock::now() + 2 * kGiveUpAfter;
    if (!run({argv[1], argv[3]}, &s.pid) ||
        !s.waitUntil([&] { return (s.main = mainWindowOf(s.display, s.pid)) != XCB_WINDOW_NONE; }))
        return fail(s, "the program showed no main window");
    s.save(s.settled(s.main), "0-started");
    for (const TopWindow& w : windowsOf(s.display, s.pid))
        std::printf("window %ux: %dx%d\n", w.id, w.width, w.height);

    // Goto > Goto Coordinate.., the menu's first entry.
    xcb_window_t go = XCB_WINDOW_NONE;
    if (!chooseFromMenu(s, "goto", 196, {"Down", "Return"}) ||
        !s.waitUntil([&] { return (go = s.other(300, 150)) != XCB_WINDOW_NONE; }))
        return fail(s, "Goto > Goto Coordinate..");
    keep(s, go, "1-goto");

    // "Place Waypoint", the right-most button of the bottom row.
    constexpr int kTwipsPerPixel = 15;
    const QPoint place = s.origin(go) + QPoint((3760 + 700) / kTwipsPerPixel, (2700 + 180) / kTwipsPerPixel);
    xcb_window_t waypoint = XCB_WINDOW_NONE;
    if (!clickAt(place) || !s.waitUntil([&] { return (waypoint = s.other(300, 400, {go})) != XCB_WINDOW_NONE; }))
        return fail(s, "Place Waypoint");
    keep(s, waypoint, "2-waypoint-dialog");
    s.focus(waypoint);
    if (!keys({"Escape"}) || !s.waitUntil([&] { return !s.shows(waypoint); }))
        return fail(s, "Escape closes the waypoint dialog");
    std::printf("step 2b-waypoint-closed: done\n");
    askToClose(s.display, go);
    if (!s.waitUntil([&] { return !s.shows(go); }))
        return fail(s, "closing the goto dialog");

    // Analysis > Advanced Track Tools, the entry under Elevation Profile.
    xcb_window_t tools = XCB_WINDOW_NONE;
    if (!chooseFromMenu(s, "analysis", 249, {"Down", "Down", "Return"}) ||
        !s.waitUntil([&] { return (tools = s.other(500, 300)) != XCB_WINDOW_NONE; }))
        return fail(s, "Analysis > Advanced Track Tools");
    keep(s, tools, "3-advanced-track-tools");
    askToClose(s.display, tools);
    s.waitUntil([&] { return !s.shows(tools); });

    askToClose(s.display, s.main);
    int status = 0;
    if (!s.waitUntil([&] { return waitpid(s.pid, &status, WNOHANG) == s.pid; }))
        return fail(s, "the program did not end");
    s.pid = 0;
    std::printf("exit: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
