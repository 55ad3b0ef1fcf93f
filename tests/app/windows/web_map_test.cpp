// The web map window: which start addresses it loads, and a page served on 127.0.0.1 shown in
// its embedded browser.
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"
#include "tests/support/http_test_server.h"

#include "app/shell/settings_vars.h"
#include "app/windows/frmGoogle.h"

namespace {

using mapwright::frmGoogle;
using mapwright::IsWebMapAddress;

TEST(WebMapAddress, OnlyHttpAndHttpsWithAHostAreLoaded)
{
    struct Case {
        const char* address;
        bool loaded;
    };
    const std::vector<Case> cases{{"https://maps.google.com/", true}, {"http://127.0.0.1:8080/map", true},
        {"HTTPS://example.org", true}, {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"ftp://example.org/", false}, {"http://", false}, {"", false}, {"maps.google.com", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsWebMapAddress(c.address), c.loaded) << c.address;
}

class WebMapWindow : public apptest::MainWindowTest {
protected:
    void TearDown() override
    {
        // The form is reached through a global, so one left loaded would carry its state into the
        // next test. It goes before the base class takes down the main window.
        if (forms::IsFormLoaded(frmGoogle))
            forms::Unload(*frmGoogle);
        MainWindowTest::TearDown();
    }
};

TEST_F(WebMapWindow, AnAddressOfAnotherSchemeIsNotLoaded)
{
    start()->Show();
    mapwright::WebMapAddress = "file:///etc/passwd";
    frmGoogle->Show();
    EXPECT_EQ(frmGoogle->Caption(), "Google Maps View");
    EXPECT_EQ(frmGoogle->browserWidget(), nullptr);
    EXPECT_NE(frmGoogle->lblAddress.Caption().find("not an http or https address"), std::string::npos);
    EXPECT_FALSE(frmGoogle->cmdOpen.Enabled());
    // Unloaded here so that the next Show starts from a form that is not loaded, not from the one
    // that refused the file address.
    forms::Unload(*frmGoogle);

    mapwright::WebMapAddress = "https://maps.example.org/";
    frmGoogle->Show();
    // Only a window without an embedded browser is held to the label and the button; with one,
    // this address goes unchecked.
    if (!mapwright::WebMapEmbedsBrowser()) {
        EXPECT_NE(frmGoogle->lblAddress.Caption().find("https://maps.example.org/"), std::string::npos);
        EXPECT_TRUE(frmGoogle->cmdOpen.Enabled());
    }
    if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"))
        frmGoogle->window()->grab().toImage().save(QString(keep) + "/web_map_window.png");
}

#ifdef MW_HAVE_WEBENGINE
TEST_F(WebMapWindow, APageFromLoopbackIsShown)
{
    using terrakit::testing::HttpTestServer;
    using terrakit::testing::Reply;
    // Atomic, so the handler may count on another thread while the test reads.
    std::atomic<int> requests{0};
    HttpTestServer server([&](const auto&) {
        ++requests;
        return Reply::ok("<html><head><title>Loopback map</title></head>"
                         "<body style='background:#1060c0'><h1>Loopback map</h1></body></html>",
            "text/html");
    });
    // Chromium refuses its sandbox to root, as test machines run.
    const bool sandboxWasSet = std::getenv("QTWEBENGINE_DISABLE_SANDBOX") != nullptr;
    // The last argument, 0, keeps a value that is already set. It must be in place before Show
    // brings up the browser.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    start()->Show();
    mapwright::WebMapAddress = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    frmGoogle->Show();
    // The browser comes from its module: reached, as the window reaches it, by its properties.
    QWidget* view = frmGoogle->browserWidget();
    ASSERT_NE(view, nullptr);
    QEventLoop loop;
    // Connected by name because the view is known here only as a QWidget. quit() drops the
    // signal's bool, so a failed load ends the wait too, and the title check below tells the two
    // apart.
    QObject::connect(view, SIGNAL(loadFinished(bool)), &loop, SLOT(quit()));
    // A bound against a browser that never answers, not a measure of speed.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    // A page that finished before the connect sends no further signal, and the loop would then run
    // the full 120000 ms.
    if (view->property("title").toString() != "Loopback map")
        loop.exec();
    EXPECT_EQ(view->property("title").toString().toStdString(), "Loopback map");
    // At least one, since a browser may also ask for extras such as an icon.
    EXPECT_GE(requests.load(), 1);
    EXPECT_EQ(frmGoogle->shownAddress(), mapwright::WebMapAddress);
    if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"))
        frmGoogle->window()->grab().toImage().save(QString(keep) + "/web_map.png");
    if (!sandboxWasSet)
        unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
}
#endif

} // namespace
