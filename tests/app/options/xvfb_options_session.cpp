// Runs inside an X session of its own (xvfb-run) and changes the preferences as a user would:
// the program started on a GPX file, Ctrl+R, every page of the Options dialog photographed
// (Ctrl+Tab to the next), the unit system set to metric and the "Blue" shading preset chosen
// with the mouse and keyboard (xdotool), OK; then the window closed and the program started
// again. Each step's screenshot is kept as PNG.
//     xvfb_options_session <program> <folder for the PNGs> <GPX file>
// Prints one "step <name>: ..." line per step and "exit: <status>" per run; a failed step ends
// the session with "failed: <why>" and status 1.
#include <QPoint>
#include <QString>
#include <algorithm>
#include <csignal>
#include <functional>

#include "tests/app/support/xvfb_driver.h"

using namespace xvfbtest;

namespace {

constexpr int kPages = 8;
// The rows of the dialog that show which tab is selected (the pointer never rests there).
constexpr int kTabStripHeight = 28;

using Session = DriverSession;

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

bool start(Session& s, const std::vector<std::string>& command)
{
    if (!run(command, &s.pid))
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

// Pure red pixels in the map (the upper two thirds of the window): the high end of the default
// shading ramp, which the "Blue" preset has no trace of. The map's labels are yellow, orange or
// a pale red and do not count.
int redPixels(const QImage& window)
{
    int count = 0;
    for (int y = window.height() / 10; y < window.height() * 2 / 3; ++y)
        for (int x = 0; x < window.width(); ++x) {
            const QRgb p = window.pixel(x, y);
            count += qRed(p) >= 200 && qGreen(p) <= 60 && qBlue(p) <= 60;
        }
    return count;
}

// Whether anything differs in the lowest quarter, where the loaded-file list stands.
bool listChanged(const QImage& before, const QImage& after)
{
    if (before.size() != after.size())
        return true;
    for (int y = after.height() * 3 / 4; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                return true;
    return false;
}

// Opens a drop-down list of the dialog, types the start of an entry and takes it; answers what
// went wrong, or nothing.
std::string choose(Session& s, xcb_window_t dialog, const std::string& combo, const std::string& firstLetter)
{
    xcb_window_t list = XCB_WINDOW_NONE;
    auto popup = [&] {
        for (const TopWindow& w : windowsOf(s.display, s.pid))
            if (w.id != s.main && w.id != dialog && w.height >= 30)
                return w.id;
        return xcb_window_t{XCB_WINDOW_NONE};
    };
    if (!clickControl(s, dialog, combo))
        return "the click";
    if (!s.waitUntil([&] { return (list = popup()) != XCB_WINDOW_NONE; }))
        return "no list opened";
    s.save(s.settled(list), "list-" + firstLetter);
    if (!pressKeys({firstLetter, "Return"}))
        return "the keys";
    if (!s.waitUntil([&] { return !s.shows(list); }))
        return "the list stayed open";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    Session s;
    if (const int status = beginDriver(s, argc, argv, 3, "xvfb_options_session <program> <png folder> <gpx file>", 3))
        return status;
    const std::string program = argv[1], gpx = argv[3];

    if (!start(s, {program, gpx}))
        return fail(s, "the first start showed no drawn window");
    s.settled(s.main);
    const QImage before = s.settled(s.main);
    s.save(before, "1-started");
    std::printf("step 1-started: red=%d\n", redPixels(before));

    s.focus(s.main);
    xcb_window_t dialog = XCB_WINDOW_NONE;
    if (!pressKeys({"ctrl+r"}) || !s.waitUntil([&] { return (dialog = s.other(300, 300)) != XCB_WINDOW_NONE; }))
        return fail(s, "Ctrl+R showed no dialog");
    std::vector<QImage> tabStrips;
    for (int page = 1; page <= kPages; ++page) {
        if (page > 1 && !pressKeys({"ctrl+Tab"}))
            return fail(s, "Ctrl+Tab");
        const QImage shot = s.settled(dialog);
        s.save(shot, "page-" + std::to_string(page));
        tabStrips.push_back(shot.copy(0, 0, shot.width(), kTabStripHeight));
        std::printf("step page-%d: %dx%d colours=%d\n", page, shot.width(), shot.height(), colourCount(shot));
    }
    // Ctrl+Tab until the tab strip shows the page selected as it did when it was photographed.
    auto turnTo = [&](int page) {
        for (int tries = 0; tries < kPages; ++tries) {
            if (s.settled(dialog).copy(0, 0, tabStrips[0].width(), kTabStripHeight) == tabStrips[page - 1])
                return true;
            if (!pressKeys({"ctrl+Tab"}))
                return false;
        }
        return false;
    };
    if (!turnTo(2))
        return fail(s, "back to the units page");
    if (const std::string why = choose(s, dialog, "units", "M"); !why.empty())
        return fail(s, "choosing metric units: " + why);
    if (!turnTo(4))
        return fail(s, "on to the colours page");
    if (const std::string why = choose(s, dialog, "ShadeCombo", "B"); !why.empty())
        return fail(s, "choosing the Blue preset: " + why);
    s.save(s.settled(dialog), "options-changed");
    if (!clickControl(s, dialog, "cmdOK") || !s.waitUntil([&] { return !s.shows(dialog); }))
        return fail(s, "OK did not close the dialog");
    s.settled(s.main);
    const QImage applied = s.settled(s.main);
    s.save(applied, "2-applied");
    std::printf("step 2-applied: red=%d list-changed=%d\n", redPixels(applied), listChanged(before, applied) ? 1 : 0);

    int status = 0;
    if (!closeAndWait(s, status))
        return fail(s, "the first run did not end");
    if (!start(s, {program}))
        return fail(s, "the second start showed no drawn window");
    s.settled(s.main);
    const QImage restarted = s.settled(s.main);
    s.save(restarted, "3-restarted");
    std::printf("step 3-restarted: red=%d\n", redPixels(restarted));
    if (!closeAndWait(s, status))
        return fail(s, "the second run did not end");
    return 0;
}
