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

#include "tests/app/support/xvfb_driver.h"

namespace xvfb_options_session {
using namespace xvfbtest;

namespace {

constexpr int kPages = 8;
// The dialog's tab strip, one tab a page.
constexpr const char* kTabStrip = "tbsOptions";
constexpr int kUnitsPage = 2, kColoursPage = 4;

using Session = DriverSession;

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

    if (!s.start({program, gpx}))
        return s.fail("the first start showed no drawn window");
    s.settled(s.main);
    const QImage before = s.settled(s.main);
    s.save(before, "1-started");
    std::printf("step 1-started: red=%d\n", redPixels(before));

    s.focus(s.main);
    xcb_window_t dialog = XCB_WINDOW_NONE;
    if (!pressKeys({"ctrl+r"}) || !s.waitUntil([&] { return (dialog = s.other(300, 300)) != XCB_WINDOW_NONE; }))
        return s.fail("Ctrl+R showed no dialog");
    for (int page = 1; page <= kPages; ++page) {
        if (page > 1 && !pressKeys({"ctrl+Tab"}))
            return s.fail("Ctrl+Tab");
        const QImage shot = s.settled(dialog);
        s.save(shot, "page-" + std::to_string(page));
        std::printf("step page-%d: %dx%d colours=%d\n", page, shot.width(), shot.height(), colourCount(shot));
    }
    // A click on a page's tab, which shows it once the dialog has drawn it.
    auto turnTo = [&](int page) { return clickTab(s, dialog, kTabStrip, page) && !s.settled(dialog).isNull(); };
    if (!turnTo(kUnitsPage))
        return s.fail("back to the units page");
    if (const std::string why = choose(s, dialog, "units", "M"); !why.empty())
        return s.fail("choosing metric units: " + why);
    if (!turnTo(kColoursPage))
        return s.fail("on to the colours page");
    if (const std::string why = choose(s, dialog, "ShadeCombo", "B"); !why.empty())
        return s.fail("choosing the Blue preset: " + why);
    s.save(s.settled(dialog), "options-changed");
    if (!clickControl(s, dialog, "cmdOK") || !s.waitUntil([&] { return !s.shows(dialog); }))
        return s.fail("OK did not close the dialog");
    s.settled(s.main);
    const QImage applied = s.settled(s.main);
    s.save(applied, "2-applied");
    std::printf("step 2-applied: red=%d list-changed=%d\n", redPixels(applied), listChanged(before, applied) ? 1 : 0);

    if (!s.closeProgram())
        return s.fail("the first run did not end");
    if (!s.start({program}))
        return s.fail("the second start showed no drawn window");
    s.settled(s.main);
    const QImage restarted = s.settled(s.main);
    s.save(restarted, "3-restarted");
    std::printf("step 3-restarted: red=%d\n", redPixels(restarted));
    if (!s.closeProgram())
        return s.fail("the second run did not end");
    return 0;
}

} // namespace xvfb_options_session
