// The real engine showing a map whose tile server on 127.0.0.1 refuses every tile with 403: the
// refusals weigh up until the engine switches downloading off, the toolbar's toggle comes up and
// the download-disabled notice opens over the main window.
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

#include "platform/com/activation.h"
#include "platform/com/registry.h"

#include "terrakit/tiles/map_settings.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/support/http_test_server.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmDownloadDisabled.h"

namespace download_failure_engine_test {

using apptest::MainWindowTest;
using mapwright::frmDownloadDisabled;
using terrakit::testing::Reply;
using terrakit::testing::Request;

// The street map's family id, as the main window names it.
constexpr int16_t kStreetMapFamily = 2010;
constexpr int kPatienceMs = 120000;

// The page a web server sends with its 403.
const char* const kRefusalPage = "<html>\r\n<head><title>403 Forbidden</title></head>\r\n<body>\r\n"
                                 "<center><h1>403 Forbidden</h1></center>\r\n</body>\r\n</html>\r\n";

class FailingTileServer : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        apptest::registerEngineControl(iniPath);
        // The street map from the start, over a town at a street's scale: no other set's tiles are
        // asked for, and the view needs a few dozen of them.
        testing_support::writeFile(iniPath,
            "[Map State]\r\nDownloading=1\r\nTileSet=" + std::to_string(kStreetMapFamily) +
                "\r\nUTM Position X=440500\r\nUTM Position Y=3895500\r\nZone=12\r\nZoom=20\r\n");
        // Every tile server of the engine is the local one: each answer the engine gets is a 403.
        savedHosts_ = terrakit::mapSettings.serverHosts;
        for (int row = 0; row < terrakit::kTileServerCount; ++row)
            terrakit::setServerHost(row, "127.0.0.1:" + std::to_string(server.port()));
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        terrakit::mapSettings.serverHosts = savedHosts_;
        apptest::unregisterEngineControl();
    }

    terrakit::testing::HttpTestServer server{
        [](const Request&) { return Reply::status(403, "Forbidden", kRefusalPage, "Content-Type: text/html\r\n"); }};

private:
    decltype(terrakit::mapSettings.serverHosts) savedHosts_;
};

TEST_F(FailingTileServer, AFloodOfRefusalsSwitchesDownloadingOffAndOpensTheNotice)
{
    mapwright::frmMainForm* main = forms::NewForm<mapwright::frmMainForm>();
    ASSERT_TRUE(main->IsLoaded());
    main->Show();
    ASSERT_TRUE(mapwright::Downloading);

    ASSERT_TRUE(forms_test::pumpUntil(
        [] { return frmDownloadDisabled.loaded() && frmDownloadDisabled->Visible(); }, kPatienceMs))
        << server.requestCount() << " tiles refused";

    // Only the street map's tiles were asked for, and each was refused.
    ASSERT_GT(server.requestCount(), 0u);
    for (const Request& request : server.requests())
        EXPECT_TRUE(std::regex_match(request.target, std::regex("/[0-9]+/[0-9]+/[0-9]+\\.png"))) << request.target;
    EXPECT_EQ(main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleDownloading).Value(), forms::tbrUnpressed);
    // The street map is a current set, and not one of the quota-limited ones.
    ASSERT_TRUE(forms_test::pumpUntil([] { return forms::ActiveForm() == &*frmDownloadDisabled; }));
    EXPECT_FALSE(frmDownloadDisabled->MSRlabel.Visible());
    EXPECT_FALSE(frmDownloadDisabled->mapquestlabel.Visible());

    frmDownloadDisabled->cmdenable.Click();
    EXPECT_TRUE(mapwright::Downloading);
    EXPECT_EQ(main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleDownloading).Value(), forms::tbrPressed);
}

} // namespace download_failure_engine_test
