// Runs inside an X session of its own (xvfb-run): starts the program, waits for its main window
// to show a drawn map, saves a screenshot taken with xwd as PNG, closes the window as a user
// would (WM_DELETE_WINDOW) and reports the program's threads while it ran and once its window was
// gone, and how it ended.
//     xvfb_session <program> <png> [program arguments...]
// Prints "running: name,name,...", "after-close: name,..." and "exit: <status>" lines.
#include <QImage>
#include <QString>
#include <chrono>
#include <csignal>
#include <cstdio>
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

namespace {

using Clock = std::chrono::steady_clock;
// Bounds that only a hung program reaches; nothing waits for a fixed time.
constexpr auto kGiveUpAfter = std::chrono::seconds(120);

std::set<std::string> threadNames(pid_t pid)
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

std::string joined(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

xcb_atom_t atomNamed(xcb_connection_t* x, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return atom;
}

// The mapped top-level window of the process wider than the 400-pixel splash window: its main window.
xcb_window_t mainWindowOf(xcb_connection_t* x, xcb_window_t root, pid_t pid, xcb_atom_t pidAtom)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr);
    if (!tree)
        return XCB_WINDOW_NONE;
    xcb_window_t found = XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i) {
        xcb_get_property_reply_t* property =
            xcb_get_property_reply(x, xcb_get_property(x, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = property && xcb_get_property_value_length(property) == 4 &&
            *static_cast<uint32_t*>(xcb_get_property_value(property)) == static_cast<uint32_t>(pid);
        free(property);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, children[i]), nullptr);
        const bool large = geometry && geometry->width > 500;
        free(geometry);
        if (ours && mapped && large)
            found = children[i];
    }
    free(tree);
    return found;
}

uint32_t bigEndian32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// The screen as xwd writes it (ZPixmap, 24 or 32 bits per pixel, its own byte order).
QImage readXwd(const std::string& path)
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

// Distinct colours in the window's inner rectangle: a drawn map shows many, an undrawn window one.
int colourCount(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

bool run(const std::vector<std::string>& command, pid_t* started = nullptr)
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: xvfb_session <program> <png> [arguments...]\n");
        return 2;
    }
    const std::string png = argv[2];
    std::vector<std::string> command = {argv[1]};
    for (int i = 3; i < argc; ++i)
        command.push_back(argv[i]);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(nullptr, &screenNumber), xcb_disconnect);
    xcb_connection_t* x = connection.get();
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t pidAtom = atomNamed(x, "_NET_WM_PID");

    pid_t pid = 0;
    if (!run(command, &pid)) {
        std::fprintf(stderr, "cannot start %s\n", argv[1]);
        return 2;
    }
    const auto deadline = Clock::now() + kGiveUpAfter;
    xcb_window_t window = XCB_WINDOW_NONE;
    QImage shot;
    const std::string xwdFile = png + ".xwd";
    int status = 0;
    bool ended = false;
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (window == XCB_WINDOW_NONE)
            window = mainWindowOf(x, root, pid, pidAtom);
        if (window != XCB_WINDOW_NONE && run({"xwd", "-root", "-silent", "-out", xwdFile})) {
            xcb_translate_coordinates_reply_t* at =
                xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, window, root, 0, 0), nullptr);
            xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr);
            if (at && size)
                shot = readXwd(xwdFile).copy(at->dst_x, at->dst_y, size->width, size->height);
            free(at);
            free(size);
            // The map frame is drawn once the window's middle holds more than its background.
            const QImage middle = shot.copy(shot.width() / 4, shot.height() / 4, shot.width() / 2, shot.height() / 2);
            if (!middle.isNull() && colourCount(middle) > 4)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::remove(xwdFile.c_str());
    if (ended || window == XCB_WINDOW_NONE || shot.isNull()) {
        std::printf("exit: %s\n", ended ? "before its window showed" : "no drawn window");
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return 1;
    }
    shot.save(QString::fromStdString(png));
    std::printf("running: %s\n", joined(threadNames(pid)).c_str());

    // Closing as the window's close box does, then catching the program once its window is gone.
    const uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, window, XCB_CW_EVENT_MASK, &watch);
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window;
    close.type = atomNamed(x, "WM_PROTOCOLS");
    close.data.data32[0] = atomNamed(x, "WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(x);
    bool gone = false;
    while (!gone && Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const uint8_t type = event->response_type & 0x7F;
            gone = gone || type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY;
            free(event);
        }
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (gone && !ended) {
        kill(pid, SIGSTOP);
        std::printf("after-close: %s\n", joined(threadNames(pid)).c_str());
        kill(pid, SIGCONT);
    } else {
        std::printf("after-close: \n");
    }
    while (!ended && Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        std::printf("exit: still running\n");
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return 1;
    }
    std::printf("exit: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
