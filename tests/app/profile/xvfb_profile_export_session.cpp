// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox): the
// program starts with a ride on its command line, the ride is profiled from the map, the profile
// window is put in a place of the user's, and Export Current View with "Include profile" is asked
// for at a size wider than the screen, once with the save dialog cancelled and once answered
// (offline the export then ends with the program's box on the missing tiles).
//     xvfb_profile_export_session <program> <folder for the PNGs> <track file> <exported file>
// Prints "step <name>: frame <x>,<y> <width>x<height>" for the profile window's frame before the
// export (placed), after the cancelled one (cancelled) and after the one whose file was chosen
// (answered), and
// "exit: <status>"; a failed step ends the session with "failed: <why>" and status 1.
#include <QRect>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/profile/xvfb_track_on_map.h"
#include "tests/app/support/xvfb_shots.h"

namespace xvfb_profile_export_session {
using namespace xvfbtest;

namespace {

// Where the user put the profile window (its client area's corner, screen pixels).
const QPoint kUserPlace(240, 420);
// An export wider than the 1600-pixel screen.
constexpr const char* kExportWidth = "2400";
constexpr const char* kExportHeight = "1800";

// A framed window of the program other than those named, at least the size given (a window's,
// unless told a message box's).
xcb_window_t otherThan(
    FramedSession& s, const std::vector<xcb_window_t>& known, int leastWidth = 300, int leastHeight = 150)
{
    for (const TopWindow& w : framedClientsOf(s.display, s.pid))
        if (std::find(known.begin(), known.end(), w.id) == known.end() && w.width >= leastWidth &&
            w.height >= leastHeight)
            return w.id;
    return XCB_WINDOW_NONE;
}

QRect frameOf(FramedSession& s, xcb_window_t window) { return areaOf(s.display, frameAround(s.display, window)); }

// The frame once two readings a while apart agree.
QRect settledFrameArea(FramedSession& s, xcb_window_t window)
{
    QRect last = frameOf(s, window), now;
    s.waitUntil([&] {
        std::this_thread::sleep_for(kFramedSettlePause);
        now = frameOf(s, window);
        const bool same = now == last;
        last = now;
        return same;
    });
    return now;
}

void printFrame(const char* step, const QRect& frame)
{
    std::printf("step %s: frame %d,%d %dx%d\n", step, frame.x(), frame.y(), frame.width(), frame.height());
}

bool typeInto(FramedSession& s, xcb_window_t window, const std::string& box, const std::string& text)
{
    return clickControl(s, window, box) && pressKeys({"ctrl+a"}, kFramedKeyDelayMs) && typeText(text);
}

// Export clicked in the export window; answers the save dialog it opens.
xcb_window_t exportClicked(FramedSession& s, xcb_window_t exporter, const std::vector<xcb_window_t>& known)
{
    if (!clickControl(s, exporter, "OKButton"))
        return XCB_WINDOW_NONE;
    xcb_window_t dialog = XCB_WINDOW_NONE;
    s.waitUntil([&] { return (dialog = otherThan(s, known)) != XCB_WINDOW_NONE; });
    return dialog;
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "xvfb_profile_export_session <program> <png folder> <track file> <exported file>";
    FramedSession s;
    if (const int status = beginDriver(s, argc, argv, 4, kUsage, 3))
        return status;
    const std::string program = argv[1], track = argv[3], exported = argv[4];
    if (const std::string why = startFramed(s, {program, track}); !why.empty())
        return failFramed(s, why);
    QImage map;
    if (!s.waitUntil([&] { return trackPixel(map = s.shot(s.main)).x() >= 0; }))
        return failFramed(s, "the ride never showed on the map");
    map = s.settled(s.main);

    // Analysis > Elevation Profile, then a click on the ride.
    s.focus(s.main);
    if (!pressKeys({"alt+a"}, kFramedKeyDelayMs) || !s.waitUntil([&] { return s.other(100, 50) != XCB_WINDOW_NONE; }) ||
        !pressKeys({"e"}, kFramedKeyDelayMs) || !s.waitUntil([&] { return s.other(100, 50) == XCB_WINDOW_NONE; }))
        return failFramed(s, "choosing the profile tool");
    if (!clickAt(s.origin(s.main) + trackPixel(map)))
        return failFramed(s, "clicking the ride");
    xcb_window_t profile = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (profile = otherThan(s, {s.main})) != XCB_WINDOW_NONE; }))
        return failFramed(s, "the profile window did not open");
    bool painted = false;
    settledFrame(s, profile, painted);
    if (!run({"xdotool", "windowmove", std::to_string(profile), std::to_string(kUserPlace.x()),
            std::to_string(kUserPlace.y())}) ||
        !s.waitUntil([&] { return s.origin(profile).x() > kUserPlace.x() / 2; }))
        return failFramed(s, "putting the profile window in its place");
    printFrame("placed", settledFrameArea(s, profile));

    // File > Export View, "Include profile" ticked, the proportion freed, a size typed.
    s.focus(s.main);
    if (!pressKeys({"ctrl+e"}, kFramedKeyDelayMs))
        return failFramed(s, "asking for the export");
    xcb_window_t exporter = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (exporter = otherThan(s, {s.main, profile})) != XCB_WINDOW_NONE; }))
        return failFramed(s, "the export window did not open");
    settledFrame(s, exporter, painted);
    if (!clickControl(s, exporter, "profileCheck") || !clickControl(s, exporter, "chkLock") ||
        !typeInto(s, exporter, "boxWidth", kExportWidth) || !typeInto(s, exporter, "boxHeight", kExportHeight))
        return failFramed(s, "choosing the export's profile and size");
    s.save(s.settled(exporter), "1-export-chosen");

    const std::vector<xcb_window_t> known{s.main, profile, exporter};
    xcb_window_t dialog = exportClicked(s, exporter, known);
    if (dialog == XCB_WINDOW_NONE)
        return failFramed(s, "no save dialog");
    s.focus(dialog);
    if (!pressKeys({"Escape"}, kFramedKeyDelayMs) || !s.waitUntil([&] { return !s.shows(dialog); }))
        return failFramed(s, "cancelling the save dialog");
    printFrame("cancelled", settledFrameArea(s, profile));

    dialog = exportClicked(s, exporter, known);
    if (dialog == XCB_WINDOW_NONE)
        return failFramed(s, "no save dialog the second time");
    s.focus(dialog);
    if (!answerFileDialog(s, dialog, exported, kFramedKeyDelayMs))
        return failFramed(s, "answering the save dialog");
    // The export runs inside the program; offline it ends with a box saying the map's tiles are
    // missing, answered as a user would, else with the file written.
    const std::vector<xcb_window_t> beforeBoxes{s.main, profile, exporter};
    bool boxAnswered = false;
    if (!s.waitUntil([&] {
            if (const xcb_window_t box = otherThan(s, beforeBoxes, 100, 50); box != XCB_WINDOW_NONE) {
                s.save(s.shot(box), "2-box");
                s.focus(box);
                boxAnswered = pressKeys({"Return"}, kFramedKeyDelayMs) && s.waitUntil([&] { return !s.shows(box); });
            }
            return boxAnswered || std::filesystem::exists(exported);
        }))
        return failFramed(s, "the export did not end");
    printFrame("answered", settledFrameArea(s, profile));
    s.save(rootImage(s.display), "2-after-export");
    return finishFramed(s);
}

} // namespace xvfb_profile_export_session
