// Runs inside an X session of its own (xvfb-run) and opens the track and waypoint dialogs the way a
// user does, with the keyboard and the mouse (xdotool): Goto > Goto Coordinate.. (with an eastern
// longitude typed, which shows its warning), its "Place Waypoint" button (the waypoint dialog), and
// Analysis > Advanced Track Tools on the file given on the command line. Each dialog's screenshot is
// kept as PNG.
//     xvfb_track_dialogs_session <program> <folder for the PNGs> <file to open>
// Prints one "step <name>: ..." line per step and "exit: <status>" at the end; a failed step ends
// the session with "failed: <why>" and status 1.
#include <QString>
#include <functional>

#include "tests/app/support/xvfb_driver.h"

using namespace xvfbtest;

namespace {

// The pause between keys this session gives the program, in milliseconds.
constexpr int kKeyDelay = 80;

// Each wait gives up after half a minute, and the session after its deadline.
struct Session : DriverSession {
    Session() { eachWait = std::chrono::seconds(30); }
};

bool drawn(const QImage& image) { return !image.isNull() && colourCount(image) > 4; }

// Shows a dialog's picture and tells whether it is drawn.
void keep(Session& s, xcb_window_t window, const std::string& name)
{
    const QImage face = s.settled(window);
    s.save(face, name);
    std::printf("step %s: %s %dx%d\n", name.c_str(), drawn(face) ? "drawn" : "blank", face.width(), face.height());
}

// Opens a menu of the menu bar by a click on its title (two titles share the letter T) and
// chooses an entry with the keys given.
bool chooseFromMenu(Session& s, const std::string& title, const std::vector<std::string>& entryKeys)
{
    s.focus(s.main);
    std::vector<xcb_window_t> before;
    for (const TopWindow& w : windowsOf(s.display, s.pid))
        before.push_back(w.id);
    xcb_window_t menu = XCB_WINDOW_NONE;
    const QRect titlePlace = s.menuTitle(s.main, title);
    const bool opened = !titlePlace.isEmpty() && clickAt(titlePlace.center()) &&
        s.waitUntil([&] { return (menu = s.other(60, 40, before)) != XCB_WINDOW_NONE; });
    s.save(screenNow(), "menu-" + QString::fromStdString(title).toLower().toStdString());
    return opened && pressKeys(entryKeys, kKeyDelay) && s.waitUntil([&] { return !s.shows(menu); });
}

} // namespace

int main(int argc, char** argv)
{
    Session s;
    if (const int status = beginDriver(s, argc, argv, 3, "xvfb_track_dialogs_session <program> <png folder> <file>", 2))
        return status;
    if (!s.launch({argv[1], argv[3]}))
        return s.fail("the program showed no main window");
    s.save(s.settled(s.main), "0-started");
    for (const TopWindow& w : windowsOf(s.display, s.pid))
        std::printf("window %ux: %dx%d\n", w.id, w.width, w.height);

    // Goto > Goto Coordinate.., the menu's first entry.
    xcb_window_t go = XCB_WINDOW_NONE;
    if (!chooseFromMenu(s, "Goto", {"Down", "Return"}) ||
        !s.waitUntil([&] { return (go = s.other(300, 150)) != XCB_WINDOW_NONE; }))
        return s.fail("Goto > Goto Coordinate..");
    keep(s, go, "1-goto");

    // A longitude east of Greenwich, its letter written against the number: the warning shows.
    if (!clickControl(s, go, "optLL") || !clickControl(s, go, "txtX") || !typeText("8.5E"))
        return s.fail("typing an eastern longitude");
    std::printf("step 1b-goto-warning: %s\n", s.placeOf(go, "Label7").isEmpty() ? "hidden" : "shown");
    keep(s, go, "1c-goto-warned");

    // "Place Waypoint".
    xcb_window_t waypoint = XCB_WINDOW_NONE;
    if (!clickControl(s, go, "placecmd") ||
        !s.waitUntil([&] { return (waypoint = s.other(300, 400, {go})) != XCB_WINDOW_NONE; }))
        return s.fail("Place Waypoint");
    keep(s, waypoint, "2-waypoint-dialog");
    s.focus(waypoint);
    if (!pressKeys({"Escape"}, kKeyDelay) || !s.waitUntil([&] { return !s.shows(waypoint); }))
        return s.fail("Escape closes the waypoint dialog");
    std::printf("step 2b-waypoint-closed: done\n");
    askToClose(s.display, go);
    if (!s.waitUntil([&] { return !s.shows(go); }))
        return s.fail("closing the goto dialog");

    // Analysis > Advanced Track Tools, the entry under Elevation Profile.
    xcb_window_t tools = XCB_WINDOW_NONE;
    if (!chooseFromMenu(s, "Analysis", {"Down", "Down", "Return"}) ||
        !s.waitUntil([&] { return (tools = s.other(500, 300)) != XCB_WINDOW_NONE; }))
        return s.fail("Analysis > Advanced Track Tools");
    keep(s, tools, "3-advanced-track-tools");
    askToClose(s.display, tools);
    s.waitUntil([&] { return !s.shows(tools); });

    if (!s.closeProgram())
        return s.fail("the program did not end");
    return 0;
}
