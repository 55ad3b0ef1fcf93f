// The web map window's embedded browser in an X session of its own (xvfb-run), with a standard
// window manager: the setting WebMapAddress, read from the settings file as the program reads it,
// names a page served here on 127.0.0.1; the window must show the page's title and its colour on
// the screen. Built only where the browser is linked (builds without sanitizers); the sanitized
// test programs cover the rest of the window.
//     xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -fbdir <folder>"
//         env MW_XVFB_FBDIR=<folder> web_map_window_check [<png to keep>]
// Prints "title: ...", "page colour pixels: N" and "web map window: shown" (status 0), or
// "failed: <why>" (status 1).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/forms/forms.h"
#include "platform/forms/runtime.h"

#include "tests/app/support/xvfb_support.h"
#include "tests/support/http_test_server.h"

#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"
#include "app/shell/user_folders.h"
#include "app/windows/frmGoogle.h"

namespace {

constexpr const char* kPageTitle = "Loopback map";
// The page's background, a colour nothing else on the screen has.
constexpr QRgb kPageColour = 0x1060c0;
// The least of the page's colour that counts as the page shown: a fifth of the browser's area.
constexpr double kShownShare = 0.2;
// Bounds that only a hung browser reaches; nothing waits for a fixed time.
constexpr int kLoadBoundMs = 120000;
constexpr int kPaintBoundMs = 60000;

int fail(const std::string& why)
{
    std::printf("failed: %s\n", why.c_str());
    return 1;
}

// The settings file of a fresh user whose web map address is the given one.
std::string writeSettings(const std::string& dataHome, const std::string& address)
{
    const std::string folder = dataHome + "/Mapwright";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/Mapwright.ini";
    std::ofstream(path) << "[Settings]\r\nWebMapAddress=" << address << "\r\n";
    return path;
}

int pageColouredPixels(const QImage& screen)
{
    int count = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            count += (screen.pixel(x, y) & 0xFFFFFF) == kPageColour;
    return count;
}

// Runs the event loop until the condition holds or the bound passes.
bool pumpUntil(const std::function<bool()>& condition, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > boundMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* framebuffer = std::getenv("MW_XVFB_FBDIR");
    if (!framebuffer || !std::getenv("DISPLAY"))
        return fail("run under xvfb-run with MW_XVFB_FBDIR naming the server's -fbdir folder");
    char scratchName[] = "/tmp/web_map_check.XXXXXX";
    if (!mkdtemp(scratchName))
        return fail("no scratch folder");
    const std::string scratch = scratchName;
    setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (scratch + "/docs").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    pid_t windowManager = 0;
    if (!xvfbtest::run({"openbox"}, &windowManager))
        return fail("openbox did not start");
    auto endAll = [&](int status) {
        kill(windowManager, SIGTERM);
        int ignored = 0;
        waitpid(windowManager, &ignored, 0);
        std::filesystem::remove_all(scratch);
        return status;
    };

    std::atomic<int> requests{0};
    terrakit::testing::HttpTestServer server([&](const auto&) {
        ++requests;
        return terrakit::testing::Reply::ok(std::string("<html><head><title>") + kPageTitle +
                "</title></head><body style='margin:0;background:#1060c0'><h1>Loopback map</h1></body></html>",
            "text/html");
    });
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/";

    QApplication app(argc, argv);
    forms::StartRuntime();
    mapwright::InitUserFolders();
    mapwright::SettingsStore().InitWithFile(writeSettings(scratch + "/data", address));
    mapwright::GetSettings();
    if (mapwright::WebMapAddress != address)
        return endAll(fail("the setting read back as \"" + mapwright::WebMapAddress + "\""));

    mapwright::frmGoogle->Show(forms::vbModeless);
    // The browser comes from the module the window loads when it first opens, as in the program,
    // which links no browser: reached by its properties.
    QWidget* view = mapwright::frmGoogle->browserWidget();
    if (!view)
        return endAll(fail("the window has no embedded browser"));
    auto title = [&] { return view->property("title").toString(); };
    if (!pumpUntil([&] { return title() == kPageTitle; }, kLoadBoundMs))
        return endAll(fail("the page never finished loading"));
    std::printf("title: %s\n", title().toStdString().c_str());
    if (requests.load() < 1)
        return endAll(fail("the page did not load from 127.0.0.1"));

    const int browserArea = view->width() * view->height();
    QImage screen;
    int shown = 0;
    pumpUntil(
        [&] {
            screen = xvfbtest::framebufferNow();
            shown = pageColouredPixels(screen);
            return shown >= kShownShare * browserArea;
        },
        kPaintBoundMs);
    std::printf("page colour pixels: %d of a browser of %d\n", shown, browserArea);
    if (argc > 1)
        screen.save(QString::fromLocal8Bit(argv[1]));
    if (shown < kShownShare * browserArea)
        return endAll(fail("the page's colour is not on the screen"));
    // The unloaded window, and the browser with it, go while the application still stands.
    forms::Unload(*mapwright::frmGoogle);
    forms::DoEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::printf("web map window: shown\n");
    return endAll(0);
}
