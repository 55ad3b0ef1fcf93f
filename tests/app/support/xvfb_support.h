#pragma once
// What the session drivers share: finding a process's windows on the X display, screenshots (the
// server's framebuffer file, or its picture of the root window), closing a window as its close box
// does, and starting helper programs with an argument vector.
#include <QImage>
#include <QRect>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace xvfbtest {

using Clock = std::chrono::steady_clock;
// Bounds that only a hung program reaches; nothing waits for a fixed time.
constexpr auto kGiveUpAfter = std::chrono::seconds(120);

inline std::set<std::string> threadNames(pid_t pid)
{
    std::set<std::string> names;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            if (!name.empty())
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

inline std::string joined(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

inline xcb_atom_t atomNamed(xcb_connection_t* x, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return atom;
}

struct Display {
    std::shared_ptr<xcb_connection_t> connection;
    xcb_connection_t* x = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t pidAtom = XCB_ATOM_NONE;
};

// The display of $DISPLAY; x is null when there is none. The last copy closes the connection.
inline Display openDisplay()
{
    Display d;
    int screenNumber = 0;
    std::shared_ptr<xcb_connection_t> connection(xcb_connect(nullptr, &screenNumber), xcb_disconnect);
    xcb_connection_t* x = connection.get();
    if (xcb_connection_has_error(x))
        return d;
    d.connection = connection;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    d.x = x;
    d.root = screens.data->root;
    d.pidAtom = atomNamed(x, "_NET_WM_PID");
    return d;
}

struct TopWindow {
    xcb_window_t id = XCB_WINDOW_NONE;
    int width = 0, height = 0;
};

// The mapped top-level windows of the process, in stacking order (bottom first).
inline std::vector<TopWindow> windowsOf(const Display& d, pid_t pid)
{
    std::vector<TopWindow> found;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(d.x, xcb_query_tree(d.x, d.root), nullptr);
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            d.x, xcb_get_property(d.x, 0, children[i], d.pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = property && xcb_get_property_value_length(property) == 4 &&
            *static_cast<uint32_t*>(xcb_get_property_value(property)) == static_cast<uint32_t>(pid);
        free(property);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(d.x, xcb_get_window_attributes(d.x, children[i]), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(d.x, xcb_get_geometry(d.x, children[i]), nullptr);
        if (ours && mapped && geometry)
            found.push_back({children[i], geometry->width, geometry->height});
        free(geometry);
    }
    free(tree);
    return found;
}

// The process's window wider than the 400-pixel splash window: its main window.
inline xcb_window_t mainWindowOf(const Display& d, pid_t pid)
{
    for (const TopWindow& w : windowsOf(d, pid))
        if (w.width > 500)
            return w.id;
    return XCB_WINDOW_NONE;
}

inline uint32_t bigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// A picture in the xwd file format, as Xvfb -fbdir keeps its framebuffer (ZPixmap, 24 or 32 bits per
// pixel, its own byte order).
inline QImage readXwd(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 100)
        return {};
    auto field = [&](int index) { return bigEndian32(&data[static_cast<size_t>(index) * 4]); };
    const uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const uint32_t colorCount = field(19);
    const size_t start = headerSize + static_cast<size_t>(colorCount) * 12;
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) ||
        data.size() < start + static_cast<size_t>(bytesPerLine) * height)
        return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    const uint32_t step = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = &data[start + y * bytesPerLine + x * step];
            // LSBFirst (0): blue, green, red in the first three bytes.
            const uint32_t rgb = byteOrder == 0 ? (p[2] << 16) | (p[1] << 8) | p[0]
                                                : (p[step - 3] << 16) | (p[step - 2] << 8) | p[step - 1];
            image.setPixel(static_cast<int>(x), static_cast<int>(y), rgb);
        }
    return image;
}

// Distinct colours in an image: a drawn window shows many, an undrawn one one or two.
inline int colourCount(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Starts the command; with `started` answers once it runs, otherwise waits for a zero exit.
inline bool run(const std::vector<std::string>& command, pid_t* started = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    if (started) {
        *started = pid;
        return true;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The screen as the X server answers for its root window (the pointer left out). Not xwd: on a
// screen whose windows use more than one colormap (a Qt program's windows have one of their own,
// the window manager's frames the default one) xwd reads the screen window by window and takes a
// window lying wholly inside another window of its colormap from that lower window, where it is
// covered and reads black, so that a dialog over the program's main window looked black.
inline QImage rootImage(const Display& d)
{
    if (!d.x)
        return {};
    xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(d.x, xcb_get_geometry(d.x, d.root), nullptr);
    if (!size)
        return {};
    const int width = size->width, height = size->height;
    free(size);
    constexpr uint32_t kAllPlanes = ~0u;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(d.x,
        xcb_get_image(d.x, XCB_IMAGE_FORMAT_Z_PIXMAP, d.root, 0, 0, static_cast<uint16_t>(width),
            static_cast<uint16_t>(height), kAllPlanes),
        nullptr);
    QImage image;
    // 32 bits a pixel, least significant byte first: blue, green, red and a byte unused, as QImage
    // keeps RGB32 in a little-endian machine's memory (the unused byte made opaque below).
    const bool asQImageKeepsIt = reply && xcb_get_image_data_length(reply) == width * height * 4 &&
        xcb_get_setup(d.x)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (asQImageKeepsIt) {
        image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
        for (int y = 0; y < height; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
    }
    free(reply);
    return image;
}

// The framebuffer file the server keeps (Xvfb -fbdir, named by MW_XVFB_FBDIR; the pointer shows in
// it) as it is now; a null image when it keeps none.
inline QImage framebufferNow()
{
    const char* fbdir = std::getenv("MW_XVFB_FBDIR");
    return fbdir ? readXwd(std::string(fbdir) + "/Xvfb_screen0") : QImage();
}

// The whole screen as it shows now: the framebuffer when the server keeps one, else the root
// window's picture.
inline QImage screenNow() { return std::getenv("MW_XVFB_FBDIR") ? framebufferNow() : rootImage(openDisplay()); }

// Where the window lies on the screen; an empty rectangle when it is gone.
inline QRect areaOf(const Display& d, xcb_window_t window)
{
    QRect area;
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(d.x, xcb_translate_coordinates(d.x, window, d.root, 0, 0), nullptr);
    xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(d.x, xcb_get_geometry(d.x, window), nullptr);
    if (at && size)
        area = QRect(at->dst_x, at->dst_y, size->width, size->height);
    free(at);
    free(size);
    return area;
}

// The window as the screen shows it now; a null image when the window is gone.
inline QImage shotOf(const Display& d, xcb_window_t window)
{
    const QRect area = areaOf(d, window);
    return area.isEmpty() ? QImage() : screenNow().copy(area);
}

// What the window's close box sends.
inline void askToClose(const Display& d, xcb_window_t window)
{
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window;
    close.type = atomNamed(d.x, "WM_PROTOCOLS");
    close.data.data32[0] = atomNamed(d.x, "WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(d.x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(d.x);
}

} // namespace xvfbtest
