#pragma once
// The program's windows under a standard window manager, which puts each in a frame of its own:
// the clients inside the frames, a client's frame, whether a frame lies wholly on the screen, the
// window it holds active and the order it stacks them in.
#include <algorithm>

#include "tests/app/support/xvfb_support.h"

namespace xvfbtest {

// The window's pid property, 0 when it has none.
inline uint32_t pidOfWindow(const Display& d, xcb_window_t window)
{
    xcb_get_property_reply_t* property =
        xcb_get_property_reply(d.x, xcb_get_property(d.x, 0, window, d.pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    uint32_t pid = 0;
    if (property && xcb_get_property_value_length(property) == 4)
        pid = *static_cast<uint32_t*>(xcb_get_property_value(property));
    free(property);
    return pid;
}

inline void collectFramedClients(
    const Display& d, xcb_window_t parent, pid_t pid, int depth, std::vector<TopWindow>& found)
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
        if (pidOfWindow(d, children[i]) == static_cast<uint32_t>(pid)) {
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(d.x, xcb_get_geometry(d.x, children[i]), nullptr);
            if (geometry)
                found.push_back({children[i], geometry->width, geometry->height});
            free(geometry);
        } else if (depth > 0) {
            collectFramedClients(d, children[i], pid, depth - 1, found);
        }
    }
    free(tree);
}

// The process's mapped client windows, inside the window manager's frames too (the frame and
// openbox's inner parent hold the client).
inline std::vector<TopWindow> framedClientsOf(const Display& d, pid_t pid)
{
    std::vector<TopWindow> found;
    collectFramedClients(d, d.root, pid, 2, found);
    return found;
}

// The window manager's frame around a client window: its ancestor just below the root.
inline xcb_window_t frameAround(const Display& d, xcb_window_t window)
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
inline bool wholeOnScreen(const Display& d, xcb_window_t window)
{
    const QRect area = areaOf(d, window);
    return !area.isEmpty() && areaOf(d, d.root).contains(area);
}

// A window list the window manager keeps on the root window (_NET_ACTIVE_WINDOW,
// _NET_CLIENT_LIST_STACKING bottom first).
inline std::vector<xcb_window_t> rootWindowList(const Display& d, const char* name)
{
    constexpr uint32_t kMostWindows = 1024;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        d.x, xcb_get_property(d.x, 0, d.root, atomNamed(d.x, name), XCB_ATOM_WINDOW, 0, kMostWindows), nullptr);
    std::vector<xcb_window_t> windows;
    if (property) {
        const auto* first = static_cast<const xcb_window_t*>(xcb_get_property_value(property));
        windows.assign(first, first + xcb_get_property_value_length(property) / sizeof(xcb_window_t));
    }
    free(property);
    return windows;
}

inline xcb_window_t activeWindow(const Display& d)
{
    const std::vector<xcb_window_t> active = rootWindowList(d, "_NET_ACTIVE_WINDOW");
    return active.empty() ? xcb_window_t{XCB_WINDOW_NONE} : active.front();
}

inline bool lyingAbove(const Display& d, xcb_window_t upper, xcb_window_t lower)
{
    const std::vector<xcb_window_t> stacking = rootWindowList(d, "_NET_CLIENT_LIST_STACKING");
    const auto up = std::find(stacking.begin(), stacking.end(), upper);
    const auto down = std::find(stacking.begin(), stacking.end(), lower);
    return up != stacking.end() && down != stacking.end() && up > down;
}

} // namespace xvfbtest
