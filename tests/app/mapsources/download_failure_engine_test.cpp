// The real engine showing a map whose tile server on 127.0.0.1 fails every tile: with 403, or with
// an answer of 200 whose picture cannot be read, whether the tiles are kept compressed or as they
// arrive. The failures weigh up until the engine switches downloading off, the toolbar's toggle
// comes up, the download-disabled notice opens over the main window and the map says why; the
// server is not asked again meanwhile, and the tile store holds nothing of the broken pictures.
// Switched back on, the tiles of a mended server arrive and the status line no longer says
// that downloading is off.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>

#include "platform/com/activation.h"
#include "platform/com/registry.h"
#include "platform/imaging/image.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/view/master.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/user_input.h"

#include "app/main/main_menus.h"
#include "app/mapsources/frmDownloadDisabled.h"
#include "app/shell/settings_vars.h"

namespace download_failure_engine_test {

using apptest::MainWindowTest;
using mapwright::frmDownloadDisabled;
using terrakit::testing::Reply;
using terrakit::testing::Request;

// The street map's family id, as the main window names it.
constexpr int16_t kStreetMapFamily = 2010;
constexpr int kPatienceMs = 120000;
// Failures beyond this many switch downloading off.
constexpr size_t kFailuresBeforeSwitchOff = 100;
// Far more requests than the failures that switch downloading off: a server asked this often is
// being hammered.
constexpr size_t kHammered = 1000;
// The index file's header: an index of that size holds no tile.
constexpr std::uintmax_t kEmptyIndexBytes = 7;

// The page a web server sends with its 403.
const char* const kRefusalPage = "<html>\r\n<head><title>403 Forbidden</title></head>\r\n<body>\r\n"
                                 "<center><h1>403 Forbidden</h1></center>\r\n</body>\r\n</html>\r\n";

// A street map tile with detail in it, so that half of it is no picture.
std::string streetTile()
{
    imaging::Image image;
    image.width = image.height = 256;
    image.pixels.resize(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image.pixels[static_cast<size_t>(y * 256 + x)] =
                0xFF000000u | static_cast<uint32_t>((x * 7) ^ (y * 13)) << 8 | static_cast<uint32_t>(x ^ y);
    std::vector<uint8_t> png;
    imaging::encodeImage(image, imaging::FileFormat::Png, png);
    return std::string(png.begin(), png.end());
}

Reply refused(const Request&) { return Reply::status(403, "Forbidden", kRefusalPage, "Content-Type: text/html\r\n"); }

// The whole tile sent after a Content-Length of half of it: the client reads that half.
Reply shortLength(const Request&)
{
    const std::string tile = streetTile();
    return Reply::raw({"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          std::to_string(tile.size() / 2) + "\r\n\r\n" + tile},
        true);
}

// Half the tile, with the length of that half.
Reply cutPicture(const Request&)
{
    const std::string tile = streetTile();
    return Reply::ok(tile.substr(0, tile.size() / 2), "image/png");
}

Reply wholeTile(const Request&) { return Reply::ok(streetTile(), "image/png"); }

class FailingTileServer : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        apptest::registerEngineControl(iniPath);
        writeSettings({});
        // Every tile server of the engine is the local one.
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

    // The street map from the start, over a town at a street's scale: no other set's tiles are
    // asked for, and the view needs a few dozen of them. More settings follow as given.
    void writeSettings(const std::string& more)
    {
        testing_support::writeFile(iniPath,
            "[Map State]\r\nDownloading=1\r\nTileSet=" + std::to_string(kStreetMapFamily) +
                "\r\nUTM Position X=440500\r\nUTM Position Y=3895500\r\nZone=12\r\nZoom=20\r\n" + more);
    }
    // The program closed as at the end of a test, its settings forgotten until the next start.
    static void closeProgram()
    {
        forms::UnloadAllForms(forms::vbFormCode);
        EXPECT_TRUE(forms::Forms().empty());
        mapwright::ResetSettingVariables();
    }

    void answerWith(Reply (*answer)(const Request&))
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = answer;
    }
    mapwright::frmMainForm* startShown()
    {
        mapwright::frmMainForm* main = forms::NewForm<mapwright::frmMainForm>();
        EXPECT_TRUE(main->IsLoaded());
        main->Show();
        EXPECT_TRUE(mapwright::Downloading);
        return main;
    }
    // The requests since `before` until the notice opens, or until the server has been hammered.
    size_t requestsUntilTheNotice(size_t before)
    {
        forms_test::pumpUntil(
            [&] {
                return (frmDownloadDisabled.loaded() && frmDownloadDisabled->Visible()) ||
                    server.requestCount() - before > kHammered;
            },
            kPatienceMs);
        return server.requestCount() - before;
    }
    // The failure that switches downloading off, and at most a request on each thread that was
    // under way meanwhile, or one taken just then.
    static size_t mostRequestsBeforeTheRest()
    {
        return kFailuresBeforeSwitchOff + 1 + 2 * static_cast<size_t>(mapwright::NumThreads);
    }
    static std::string mapStatus()
    {
        terrakit::EngineGuard lock(terrakit::sceneLock);
        return terrakit::paintInputs.statusText;
    }
    static std::uintmax_t indexBytes()
    {
        std::error_code error;
        const std::uintmax_t size =
            std::filesystem::file_size(std::filesystem::path(mapwright::MapDataDirectory) / "MapIndex.dat", error);
        return error ? 0 : size;
    }

    terrakit::testing::HttpTestServer server{[this](const Request& request) {
        Reply (*answer)(const Request&) = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answer = answer_;
        }
        return answer(request);
    }};

private:
    std::mutex mutex_;
    Reply (*answer_)(const Request&) = refused;
    decltype(terrakit::mapSettings.serverHosts) savedHosts_;
};

TEST_F(FailingTileServer, AFloodOfRefusalsSwitchesDownloadingOffAndOpensTheNotice)
{
    mapwright::frmMainForm* main = startShown();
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

// A server that answers 200 with a picture that cannot be read is not asked again and again for
// ever, whether the tiles are kept compressed (decoded on arrival) or as they arrive: each such
// tile is a failure, the failures switch downloading off as refusals do, the map says why, and
// nothing of the broken pictures is kept. Once the server sends whole tiles and the user switches
// downloading back on, the tiles arrive and are kept, and the status line stops saying that
// downloading is off.
TEST_F(FailingTileServer, PicturesThatCannotBeReadSwitchDownloadingOffAndSayWhy)
{
    const struct {
        const char* name;
        Reply (*answer)(const Request&);
    } brokenAnswers[] = {
        {"a Content-Length shorter than the picture", shortLength},
        {"a cut picture with its own length", cutPicture},
    };
    const struct {
        const char* name;
        const char* useDxt1;
    } keptTiles[] = {
        {"tiles kept compressed", "1"},
        {"tiles kept as they arrive", "0"},
    };
    for (const auto& kept : keptTiles) {
        SCOPED_TRACE(kept.name);
        const std::string store = dir.file(std::string("maps-") + kept.useDxt1);
        std::filesystem::create_directories(store);
        writeSettings("[Settings]\r\nUseDXT1=" + std::string(kept.useDxt1) + "\r\nMapDataDirectory=" + store + "\r\n");
        mapwright::frmMainForm* main = nullptr;
        for (const auto& broken : brokenAnswers) {
            SCOPED_TRACE(broken.name);
            answerWith(broken.answer);
            const size_t before = server.requestCount();
            if (!main)
                main = startShown();
            else
                testinput::click(frmDownloadDisabled->cmdenable.widget());
            const size_t asked = requestsUntilTheNotice(before);
            ASSERT_TRUE(frmDownloadDisabled.loaded() && frmDownloadDisabled->Visible())
                << asked << " requests and no notice";
            EXPECT_LE(asked, mostRequestsBeforeTheRest());
            EXPECT_EQ(mapStatus(), "The map server sends tiles that cannot be read as pictures.");
            EXPECT_EQ(main->StatusBar1.SimpleText(), "Map downloading switched off after repeated failures");
            EXPECT_EQ(indexBytes(), kEmptyIndexBytes) << "a broken picture was kept";
        }

        answerWith(wholeTile);
        testinput::click(frmDownloadDisabled->cmdenable.widget());
        ASSERT_TRUE(forms_test::pumpUntil([] { return indexBytes() > kEmptyIndexBytes; }, kPatienceMs))
            << "no tile arrived";
        EXPECT_EQ(main->menus().ToolbarSelectShow.Buttons(mapwright::kToggleDownloading).Value(), forms::tbrPressed);
        EXPECT_NE(main->StatusBar1.SimpleText(), "Map downloading switched off after repeated failures");
        closeProgram();
    }
}

} // namespace download_failure_engine_test
