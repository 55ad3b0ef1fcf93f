// Runs inside an X session of its own (xvfb-run) with the real program and engine, whose tile
// requests reach a tile server on 127.0.0.1 through the proxy setting. Uses the main window as a
// user would, with the keyboard (xdotool): the street map chosen from the Map menu, downloading
// switched on from the Toggles menu, and then, without any input, screenshots taken until the
// arrived tiles show; the maps switched off and on, the track shading changed, the map's menus
// opened with the right button, another tile set chosen, Help > About opened. Each step's
// screenshot is kept as PNG.
//     xvfb_view_session <program> <folder for the PNGs> <GPX file>
// Prints one "step <name>: ..." line per step; a failed step ends the session with
// "failed: <why>" and status 1.
#include <QString>
#include <functional>

#include "tests/app/support/xvfb_driver.h"

namespace xvfb_view_session {
using namespace xvfbtest;

namespace {

// The pause between keys this session gives the program, in milliseconds.
constexpr int kKeyDelay = 80;

// The view toggles' download button, by its index from 1 on their toolbar.
constexpr int kDownloadingButton = 8;

// The colour of every tile the test's server sends.
constexpr int kTileRed = 200, kTileGreen = 60, kTileBlue = 160;
constexpr int kTileTolerance = 28;

struct Session : DriverSession {
    // A wait gives up after a minute unless told otherwise.
    Session() { eachWait = std::chrono::seconds(60); }
    // The main window: what this session photographs.
    QImage shot() { return DriverSession::shot(main); }
    QImage settled() { return DriverSession::settled(main); }
    std::set<xcb_window_t> shown()
    {
        std::set<xcb_window_t> ids;
        for (const TopWindow& w : windowsOf(display, pid))
            ids.insert(w.id);
        return ids;
    }
    // A window at least that large that was not among `before`: the menu or dialog just opened.
    xcb_window_t newWindow(const std::set<xcb_window_t>& before, int minWidth, int minHeight)
    {
        for (const TopWindow& w : windowsOf(display, pid))
            if (w.id != main && !before.count(w.id) && w.width >= minWidth && w.height >= minHeight)
                return w.id;
        return XCB_WINDOW_NONE;
    }
};

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The map: below the toolbars, above the lower pane.
QRect mapArea(const QImage& window) { return QRect(10, 70, window.width() - 20, window.height() * 55 / 100 - 70); }

// The share of the map showing the server's tiles.
double tileShare(const QImage& window)
{
    const QRect map = mapArea(window);
    int tile = 0, all = 0;
    for (int y = map.top(); y < map.bottom(); y += 4)
        for (int x = map.left(); x < map.right(); x += 4, ++all) {
            const QRgb p = window.pixel(x, y);
            tile += std::abs(qRed(p) - kTileRed) < kTileTolerance &&
                std::abs(qGreen(p) - kTileGreen) < kTileTolerance && std::abs(qBlue(p) - kTileBlue) < kTileTolerance;
        }
    return all ? double(tile) / all : 0;
}

// The map's pixels that differ between two pictures of the window.
std::vector<QPoint> changedInMap(const QImage& before, const QImage& after)
{
    std::vector<QPoint> changed;
    if (before.size() != after.size())
        return changed;
    const QRect map = mapArea(after);
    for (int y = map.top(); y < map.bottom(); ++y)
        for (int x = map.left(); x < map.right(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                changed.emplace_back(x, y);
    return changed;
}

// Keeps the screen and lists the program's windows, then fails as every driver does.
int fail(Session& s, const std::string& why)
{
    s.save(screenNow(), "failed");
    for (const TopWindow& w : windowsOf(s.display, s.pid))
        std::printf("window: %u %dx%d\n", w.id, w.width, w.height);
    return s.fail(why);
}

// Keeps the whole screen as <png> (when named) once the window just opened has finished drawing.
void keepScreen(Session& s, xcb_window_t window, const std::string& png)
{
    s.DriverSession::settled(window);
    if (!png.empty())
        s.save(screenNow(), png);
}

// Opens a menu of the bar with its key, moves in it, keeps the screen (when named), and ends it
// with the last key.
bool throughMenu(Session& s, const std::string& menuKey, const std::vector<std::string>& moves, const std::string& last,
    const std::string& png)
{
    xcb_window_t menu = XCB_WINDOW_NONE;
    const std::set<xcb_window_t> before = s.shown();
    if (!pressKeys({menuKey}, kKeyDelay) ||
        !s.waitUntil([&] { return (menu = s.newWindow(before, 80, 40)) != XCB_WINDOW_NONE; }))
        return false;
    if (!moves.empty() && !pressKeys(moves, kKeyDelay))
        return false;
    keepScreen(s, menu, png);
    return pressKeys({last}, kKeyDelay) && s.waitUntil([&] { return !s.shows(menu); });
}

// "Go&to" and "&Toggles" share their access key, so the Toggles menu is opened with a click on its
// title in the menu bar; then the entry at `index` (from 1) is reached with the arrow key.
bool throughToggles(
    Session& s, int index, const std::vector<std::string>& more, const std::string& last, const std::string& png)
{
    const QRect title = s.menuTitle(s.main, "Toggles");
    xcb_window_t menu = XCB_WINDOW_NONE;
    const std::set<xcb_window_t> before = s.shown();
    if (title.isEmpty() || !clickAt(title.center()) ||
        !s.waitUntil([&] { return (menu = s.newWindow(before, 80, 40)) != XCB_WINDOW_NONE; }))
        return false;
    std::vector<std::string> moves(static_cast<size_t>(index), "Down");
    moves.insert(moves.end(), more.begin(), more.end());
    if (!moves.empty() && !pressKeys(moves, kKeyDelay))
        return false;
    keepScreen(s, menu, png);
    return pressKeys({last}, kKeyDelay) && s.waitUntil([&] { return !s.shows(menu); });
}

// A right click at the point; answers the pop-up menu's size, or an empty size when none came.
QSize rightClickMenu(Session& s, QPoint at, const std::string& png, std::chrono::milliseconds patience)
{
    const QPoint screen = s.origin(s.main) + at;
    const std::set<xcb_window_t> before = s.shown();
    run({"xdotool", "mousemove", std::to_string(screen.x()), std::to_string(screen.y()), "click", "3"});
    xcb_window_t menu = XCB_WINDOW_NONE;
    const Clock::time_point until = Clock::now() + patience;
    while (Clock::now() < until && (menu = s.newWindow(before, 60, 30)) == XCB_WINDOW_NONE)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (menu == XCB_WINDOW_NONE)
        return {};
    keepScreen(s, menu, png);
    QSize size;
    for (const TopWindow& w : windowsOf(s.display, s.pid))
        if (w.id == menu)
            size = QSize(w.width, w.height);
    pressKeys({"Escape"}, kKeyDelay);
    s.waitUntil([&] { return !s.shows(menu); });
    return size;
}

} // namespace

int main(int argc, char** argv)
{
    Session s;
    if (const int status = beginDriver(s, argc, argv, 3, "xvfb_view_session <program> <png folder> <gpx>", 3))
        return status;
    if (!s.start({argv[1], argv[3]}))
        return fail(s, "the start showed no drawn window");
    s.focus(s.main);
    s.save(s.settled(), "1-started");

    // The street map, whose tiles come over plain HTTP through the proxy, then downloading on.
    if (!throughMenu(s, "alt+m", {}, "s", "2-map-menu"))
        return fail(s, "Map > Street");
    const QImage street = s.settled();
    std::printf("step 2-street: tile share %.2f\n", tileShare(street));
    if (!throughToggles(s, 8, {}, "Return", "3-toggles-menu"))
        return fail(s, "Toggles > Toggle Downloading");
    std::printf("step 3-downloading-on: at %lld\n", nowNs());

    // From here nothing touches the mouse or the keyboard until the tiles show.
    QImage tiles;
    int probes = 0;
    long long firstSeen = 0;
    const bool seen = s.waitUntil([&] {
        tiles = s.shot();
        if (probes++ == 0)
            s.save(tiles, "4a-first-probe");
        if (firstSeen == 0 && tileShare(tiles) > 0.02) {
            firstSeen = nowNs();
            s.save(tiles, "4b-first-tiles");
        }
        return tileShare(tiles) > 0.5;
    });
    std::printf("step 4-first-tiles: at %lld\n", firstSeen);
    std::printf("step 4-tiles: %s at %lld after %d probes, share %.2f\n", seen ? "seen" : "never", nowNs(), probes,
        tileShare(tiles));
    s.save(tiles, "4-tiles");
    if (!seen)
        return fail(s, "the arrived tiles never showed");

    // Show Maps off and on again, the menu's tick following.
    if (!throughToggles(s, 4, {}, "Return", ""))
        return fail(s, "Toggles > Show Maps");
    const bool off = s.waitUntil([&] { return tileShare(s.shot()) < 0.05; });
    s.save(s.settled(), "5-maps-off");
    if (!throughToggles(s, 0, {}, "Escape", "5b-toggles-maps-unticked"))
        return fail(s, "opening the Toggles menu");
    if (!throughToggles(s, 4, {}, "Return", ""))
        return fail(s, "Toggles > Show Maps again");
    const bool on = s.waitUntil([&] { return tileShare(s.shot()) > 0.5; });
    std::printf("step 5-show-maps: %s %s\n", off ? "off" : "stayed", on ? "on" : "stayed-off");
    const QImage mapsBack = s.settled();
    s.save(mapsBack, "5c-maps-on");

    // Shading by speed: the track's colours change, and nothing else on the map.
    if (!throughToggles(s, 6, {"Right", "Down", "Down"}, "Return", "6a-shading-menu"))
        return fail(s, "Toggles > Track Shading");
    const QImage shaded = s.settled();
    s.save(shaded, "6-shaded-by-speed");
    const std::vector<QPoint> track = changedInMap(mapsBack, shaded);
    std::printf("step 6-shading: %zu pixels recoloured\n", track.size());
    if (track.empty())
        return fail(s, "the shading changed nothing");

    // The track's menu at a recoloured pixel, then the map away from the track.
    const QPoint onTrack = track[track.size() / 2];
    const QSize trackMenu = rightClickMenu(s, onTrack, "7-track-menu", std::chrono::seconds(20));
    std::printf("step 7-track-menu: %dx%d\n", trackMenu.width(), trackMenu.height());
    const QRect map = mapArea(shaded);
    QPoint empty = map.topLeft() + QPoint(30, 30);
    const QSize emptyMenu = rightClickMenu(s, empty, "7b-empty-map-menu", std::chrono::seconds(3));
    std::printf("step 7b-empty-map-menu: %dx%d\n", emptyMenu.width(), emptyMenu.height());

    // Another tile set from the Map menu: US Topo, over TLS, which the proxy refuses; after the
    // failures the control switches downloading off and the toggle follows.
    const QImage beforeTopo = s.settled();
    if (!throughMenu(s, "alt+m", {}, "t", ""))
        return fail(s, "Map > US Topo");
    const QImage topo = s.settled();
    s.save(topo, "8-us-topo");
    const QRect combo = s.inWindow(s.main, s.placeOf(s.main, "cmbTileSet"));
    std::printf("step 8-tile-set: %s\n", beforeTopo.copy(combo) == topo.copy(combo) ? "same" : "switched");
    // The view toggles' download button, as it was while downloading was on.
    const QRect download = s.inWindow(s.main, s.buttonOf(s.main, "ToolbarSelectShow", kDownloadingButton));
    const bool released = s.waitUntil([&] { return s.shot().copy(download) != shaded.copy(download); });
    s.save(s.settled(), "8b-downloading-off");
    if (!throughToggles(s, 0, {}, "Escape", "8c-toggles-downloading-unticked"))
        return fail(s, "opening the Toggles menu");
    std::printf("step 8-download-toggle: %s\n", released ? "released" : "unchanged");

    // Help > About, closed with its button's key.
    xcb_window_t about = XCB_WINDOW_NONE;
    const std::set<xcb_window_t> beforeAbout = s.shown();
    if (!pressKeys({"alt+h"}, kKeyDelay) || !pressKeys({"a"}, kKeyDelay) ||
        !s.waitUntil([&] { return (about = s.newWindow(beforeAbout, 250, 150)) != XCB_WINDOW_NONE; }))
        return fail(s, "Help > About");
    keepScreen(s, about, "9-about");
    std::printf("step 9-about: shown\n");
    if (!clickControl(s, about, "cmdOkay") || !s.waitUntil([&] { return !s.shows(about); }))
        return fail(s, "closing About");

    if (!s.closeProgram())
        return fail(s, "the program did not end");
    return 0;
}

} // namespace xvfb_view_session
