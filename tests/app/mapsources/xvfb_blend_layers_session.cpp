// Runs inside an X session of its own (xvfb-run) with a standard window manager (openbox) and
// opens the map-source windows for blending and reference layers as a user would with the
// keyboard: "G&IS Layers" (Ctrl+I) and Options > "&Combo Blending" (Alt+O, C). Each window's
// screenshot is kept as PNG, with its frame, at the size it opens with; then the window is closed
// by its close box, and the program last.
//     xvfb_blend_layers_session <program> <folder for the PNGs>
// Prints "step <name>: <width>x<height> drawn|black on-screen|off-screen" per window and
// "exit: <status>"; a failed step ends the session with "failed: <why>" and status 1.
#include <QImage>
#include <QString>
#include <csignal>
#include <functional>

#include "tests/app/support/xvfb_driver.h"

using namespace xvfbtest;

namespace {

// The pause between keys this session gives the program, in milliseconds.
constexpr int kKeyDelay = 80;

// The window's pid property, 0 when it has none.
uint32_t pidOf(const Display& d, xcb_window_t window)
{
    xcb_get_property_reply_t* property =
        xcb_get_property_reply(d.x, xcb_get_property(d.x, 0, window, d.pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    uint32_t pid = 0;
    if (property && xcb_get_property_value_length(property) == 4)
        pid = *static_cast<uint32_t*>(xcb_get_property_value(property));
    free(property);
    return pid;
}

// The process's mapped client windows under the root, inside the window manager's frames too.
void collectClients(const Display& d, xcb_window_t parent, pid_t pid, int depth, std::vector<TopWindow>& found)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(d.x, xcb_query_tree(d.x, parent), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(d.x, xcb_get_window_attributes(d.x, children[i]), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!mapped)
            continue;
        if (pidOf(d, children[i]) == static_cast<uint32_t>(pid)) {
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(d.x, xcb_get_geometry(d.x, children[i]), nullptr);
            if (geometry)
                found.push_back({children[i], geometry->width, geometry->height});
            free(geometry);
        } else if (depth > 0) {
            collectClients(d, children[i], pid, depth - 1, found);
        }
    }
    free(tree);
}

std::vector<TopWindow> clientWindowsOf(const Display& d, pid_t pid)
{
    std::vector<TopWindow> found;
    // The frame, and openbox's inner parent, hold the client.
    collectClients(d, d.root, pid, 2, found);
    return found;
}

struct MapSourceSession : DriverSession {
    pid_t windowManager = 0;

    // The program's window that is neither the main window nor smaller than a dialog.
    xcb_window_t dialog()
    {
        for (const TopWindow& w : clientWindowsOf(display, pid))
            if (w.id != main && w.width >= 300 && w.height >= 200)
                return w.id;
        return XCB_WINDOW_NONE;
    }
    void endAll()
    {
        for (pid_t* p : {&pid, &windowManager})
            if (*p > 0) {
                kill(*p, SIGTERM);
                int status = 0;
                waitpid(*p, &status, 0);
                *p = 0;
            }
    }
};

// The window manager's frame around a client window: its ancestor just below the root.
xcb_window_t frameOf(const Display& d, xcb_window_t window)
{
    xcb_window_t at = window;
    for (int level = 0; level < 4; ++level) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(d.x, xcb_query_tree(d.x, at), nullptr);
        if (!tree)
            break;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == d.root || parent == XCB_WINDOW_NONE)
            break;
        at = parent;
    }
    return at;
}

// Whether the whole rectangle of the window lies on the screen.
bool onScreen(const Display& d, xcb_window_t window)
{
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(d.x, xcb_translate_coordinates(d.x, window, d.root, 0, 0), nullptr);
    xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(d.x, xcb_get_geometry(d.x, window), nullptr);
    xcb_get_geometry_reply_t* screen = xcb_get_geometry_reply(d.x, xcb_get_geometry(d.x, d.root), nullptr);
    const bool inside = at && size && screen && at->dst_x >= 0 && at->dst_y >= 0 &&
        at->dst_x + size->width <= screen->width && at->dst_y + size->height <= screen->height;
    free(at);
    free(size);
    free(screen);
    return inside;
}

int fail(MapSourceSession& s, const std::string& why)
{
    std::printf("failed: %s\n", why.c_str());
    s.endAll();
    return 1;
}

// Waits for the window the keys open, keeps its picture once two in a row agree, and closes it.
bool shootWindow(MapSourceSession& s, const std::vector<std::string>& opening, const std::string& name)
{
    if (!pressKeys(opening, kKeyDelay))
        return false;
    xcb_window_t window = XCB_WINDOW_NONE;
    if (!s.waitUntil([&] { return (window = s.dialog()) != XCB_WINDOW_NONE; }))
        return false;
    const xcb_window_t frame = frameOf(s.display, window);
    QImage last, face;
    const bool painted = s.waitUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        face = s.shot(frame);
        const bool same = drawnWindow(face) && face == last;
        last = face;
        return same;
    });
    face.save(QString::fromStdString(s.shots + "/" + name + ".png"));
    std::printf("step %s: %dx%d %s %s\n", name.c_str(), face.width(), face.height(), painted ? "drawn" : "black",
        onScreen(s.display, frame) ? "on-screen" : "off-screen");
    askToClose(s.display, window);
    return painted && s.waitUntil([&] { return s.dialog() == XCB_WINDOW_NONE; });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: xvfb_blend_layers_session <program> <png folder>\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    MapSourceSession s;
    s.shots = argv[2];
    s.display = openDisplay();
    if (!s.display.x) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    s.deadline = Clock::now() + 2 * kGiveUpAfter;
    if (!run({"openbox"}, &s.windowManager))
        return fail(s, "openbox did not start");
    if (!run({argv[1]}, &s.pid))
        return fail(s, "the program did not start");
    if (!s.waitUntil([&] {
            for (const TopWindow& w : clientWindowsOf(s.display, s.pid))
                if (w.width > 500)
                    s.main = w.id;
            return s.main != XCB_WINDOW_NONE;
        }))
        return fail(s, "no main window");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    xcb_set_input_focus(s.display.x, XCB_INPUT_FOCUS_POINTER_ROOT, s.main, XCB_CURRENT_TIME);
    xcb_flush(s.display.x);

    if (!shootWindow(s, {"ctrl+i"}, "1-gis-layers"))
        return fail(s, "Window > GIS Layers");
    xcb_set_input_focus(s.display.x, XCB_INPUT_FOCUS_POINTER_ROOT, s.main, XCB_CURRENT_TIME);
    xcb_flush(s.display.x);
    if (!shootWindow(s, {"alt+o", "c"}, "2-combo-blending"))
        return fail(s, "Options > Combo Blending");

    askToClose(s.display, s.main);
    int status = 0;
    if (!s.waitUntil([&] { return waitpid(s.pid, &status, WNOHANG) == s.pid; }))
        return fail(s, "the program did not end");
    s.pid = 0;
    std::printf("exit: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    s.endAll();
    return 0;
}
