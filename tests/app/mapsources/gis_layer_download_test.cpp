// The GIS layers window downloading through the real engine from an https server on 127.0.0.1
// with a certificate of a test authority: a whole file becomes a shown reference layer; a missing
// file, a body cut short and a site named in clear leave no file behind, keep the one there and
// say what failed.
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/registry.h"
#include "platform/imaging/image.h"
#include "platform/port/safe_file.h"

#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/support/http_test_server.h"

#include "app/mapsources/frmLayer.h"
#include "app/shell/control_call.h"

namespace gis_layer_download_test {

using mapwright::frmLayer;
using terrakit::testing::HttpTestServer;
using terrakit::testing::Reply;
using terrakit::testing::Request;

const char* const kRoads = "<?xml version=\"1.0\"?>\n"
                           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                           "<trk><name>Interstate 10</name><trkseg>\n"
                           "<trkpt lat=\"32.20\" lon=\"-110.90\"></trkpt>\n"
                           "<trkpt lat=\"32.25\" lon=\"-110.95\"></trkpt>\n"
                           "<trkpt lat=\"32.30\" lon=\"-111.00\"></trkpt>\n"
                           "</trkseg></trk>\n</gpx>\n";

Reply serveSite(const Request& request)
{
    if (request.target == "/GIS/roads-large.gpx")
        return Reply::ok(kRoads, "application/gpx+xml");
    if (request.target == "/GIS/city-large.gpx")
        return Reply::raw({"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n", "<?xml version=\"1.0\"?><gpx"}, true);
    return Reply::status(404, "Not Found", "<html>no such file</html>");
}

class GisLayerDownload : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        const std::string certificates = dir.file("certificates");
        std::filesystem::create_directories(certificates);
        ASSERT_TRUE(terrakit::testing::makeTestCa(certificates) &&
            terrakit::testing::makeServerCertificate(certificates, "loopback", "IP:127.0.0.1", certs))
            << "the openssl program could not make the test certificates";
        site = std::make_unique<HttpTestServer>(serveSite, &certs);
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineClass());
        std::filesystem::create_directories(dir.file("data") + "/Mapwright");
        testing_support::writeFile(iniPath, "[Map State]\r\nDownloading=0\r\n");
        savedNetwork = terrakit::networkSettings();
        main = start();
        ASSERT_TRUE(main && main->IsLoaded());
        useSite(true, site->port());
        gisFolder = mapwright::DefaultTrackDirectory + "/GIS";
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        terrakit::setNetworkSettings(savedNetwork);
        apptest::unregisterEngineControl();
    }
    void useSite(bool tls, int port)
    {
        terrakit::NetworkSettings settings = terrakit::networkSettings();
        settings.caFile = certs.caFile;
        settings.proxyOn = false;
        settings.downloadHost = {tls, "127.0.0.1", uint16_t(port)};
        terrakit::setNetworkSettings(settings);
        // The trust store is read when the network starts.
        terrakit::shutdownNetwork();
        ASSERT_TRUE(terrakit::initNetwork());
    }
    static bool isReferenceLayer(const std::string& path)
    {
        for (const terrakit::Layer& layer : terrakit::gisLayers)
            if (layer.path == path)
                return true;
        return false;
    }
    // Every file in the GIS folder: a failed download leaves no part of itself there.
    std::set<std::string> gisFiles() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(gisFolder))
            names.insert(entry.path().filename().string());
        return names;
    }

    terrakit::testing::TestCertificates certs;
    std::unique_ptr<HttpTestServer> site;
    terrakit::NetworkSettings savedNetwork;
    mapwright::frmMainForm* main = nullptr;
    std::string gisFolder;
};

TEST_F(GisLayerDownload, AWholeFileBecomesAShownReferenceLayer)
{
    const int kRoadsRow = 5;
    frmLayer->download(kRoadsRow).Click();
    const std::string target = gisFolder + "/roads-large.gpx";
    EXPECT_TRUE(boxes->asked().empty());
    EXPECT_EQ(testing_support::readFile(target), kRoads);
    EXPECT_EQ(frmLayer->pathbox(kRoadsRow).Text(), target);
    EXPECT_TRUE(frmLayer->layercheck(kRoadsRow).Enabled());
    EXPECT_EQ(frmLayer->layercheck(kRoadsRow).Value(), forms::vbChecked);
    EXPECT_TRUE(isReferenceLayer(target));
    EXPECT_EQ(gisFiles(), std::set<std::string>{"roads-large.gpx"});
    ASSERT_EQ(site->requestCount(), 1u);
    EXPECT_EQ(site->requests()[0].target, "/GIS/roads-large.gpx");

    forms::Unload(*frmLayer);
    EXPECT_EQ(mapwright::ShowLayerBits, 11 + 32);
    EXPECT_EQ(mapwright::LayerPaths[kRoadsRow], target);
}

TEST_F(GisLayerDownload, AFailedDownloadKeepsTheFileThereAndSaysWhatFailed)
{
    struct Row {
        const char* why;
        int row;
        const char* file;
        bool plainSite;
    } rows[] = {
        {"missing on the site", 6, "wilderness.gpx", false},
        {"body cut short", 4, "city-large.gpx", false},
        {"site named in clear", 2, "roads-small.gpx", true},
    };
    HttpTestServer plain(serveSite);
    std::filesystem::create_directories(gisFolder);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const std::string target = gisFolder + "/" + row.file;
        testing_support::writeFile(target, "previous file");
        useSite(!row.plainSite, row.plainSite ? plain.port() : site->port());
        boxes->clear();
        const size_t plainAsked = plain.requestCount();
        const size_t siteAsked = site->requestCount();
        frmLayer->download(row.row).Click();
        EXPECT_EQ(site->requestCount(), siteAsked + (row.plainSite ? 0 : 1)) << "the https site was asked";
        ASSERT_EQ(boxes->asked().size(), 1u);
        EXPECT_EQ(boxes->asked()[0].prompt,
            "Error = -1\r\nGIS/" + std::string(row.file) + " could not be downloaded into " + target +
                "; the file there is unchanged.");
        EXPECT_EQ(testing_support::readFile(target), "previous file");
        EXPECT_EQ(frmLayer->layercheck(row.row).Value(), forms::vbUnchecked);
        EXPECT_EQ(frmLayer->pathbox(row.row).Text(), "Not present, use Download");
        EXPECT_FALSE(frmLayer->progressbar.Visible());
        EXPECT_EQ(plain.requestCount(), plainAsked) << "nothing is asked in clear";
    }
    EXPECT_EQ(gisFiles(), (std::set<std::string>{"wilderness.gpx", "city-large.gpx", "roads-small.gpx"}));
}

// A file that cannot be written is said with the system's reason, not taken for a cancel: a GIS
// folder that is a file, a disk that fills as the whole file is written (the file there is kept).
TEST_F(GisLayerDownload, AFileThatCannotBeWrittenIsSaidWithItsReason)
{
    constexpr int kRoadsRow = 5;
    const std::string target = gisFolder + "/roads-large.gpx";
    struct Row {
        const char* why;
        std::function<void()> prepare;
        long long failAfter;
        std::string reason;
    } rows[] = {
        {"the folder is a file", [&] { testing_support::writeFile(gisFolder, "a file"); }, -1, "Not a directory"},
        {"a disk that fills",
            [&] {
                std::filesystem::remove(gisFolder);
                std::filesystem::create_directories(gisFolder);
                testing_support::writeFile(target, "previous file");
            },
            0, "No space left on device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        row.prepare();
        boxes->clear();
        port::SafeFileWriter::injectFailureAfterBytes(row.failAfter);
        frmLayer->download(kRoadsRow).Click();
        port::SafeFileWriter::injectFailureAfterBytes(-1);
        ASSERT_EQ(boxes->asked().size(), 1u);
        EXPECT_EQ(boxes->asked()[0].prompt,
            "Error = -7\r\nGIS/roads-large.gpx could not be downloaded into " + target +
                "; the file there is unchanged.\r\nError writing to \"" + target + "\": " + row.reason);
        EXPECT_EQ(frmLayer->layercheck(kRoadsRow).Value(), forms::vbUnchecked);
        EXPECT_FALSE(isReferenceLayer(target));
    }
    EXPECT_EQ(testing_support::readFile(target), "previous file");
    EXPECT_EQ(gisFiles(), std::set<std::string>{"roads-large.gpx"});
}

// A download ended while it is under way (the site sends the file a byte at a time and would take
// minutes), by "Cancel" or by the window's close box: it ends there, nothing is asked, the file
// already there is kept and no part of the new one is left beside it.
TEST_F(GisLayerDownload, ADownloadEndedUnderWayKeepsTheFileThere)
{
    constexpr int kWildernessRow = 6;
    constexpr size_t kBodyBytes = 200000;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodyBytes) + "\r\n\r\n";
    HttpTestServer slow(
        [&](const Request&) {
            return Reply::trickle(head + std::string(kBodyBytes, ' '), std::chrono::milliseconds(1));
        },
        &certs);
    useSite(true, slow.port());
    std::filesystem::create_directories(gisFolder);
    const std::string target = gisFolder + "/wilderness.gpx";
    for (const bool byCloseBox : {false, true}) {
        SCOPED_TRACE(byCloseBox ? "the close box" : "Cancel");
        testing_support::writeFile(target, "previous file");
        boxes->clear();
        const size_t asked = slow.requestCount();
        // Ended as the user ends it, once the download shows that it has begun.
        bool ended = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (ended || !frmLayer.loaded() || !frmLayer->progressbar.Visible() || slow.requestCount() == asked)
                return;
            ended = true;
            if (byCloseBox)
                frmLayer->window()->close();
            else
                frmLayer->download(kWildernessRow).Click();
        });
        user.start(10);
        frmLayer->download(kWildernessRow).Click();
        user.stop();

        EXPECT_TRUE(ended) << "the download ended before the user could end it";
        EXPECT_EQ(frmLayer.loaded() != nullptr, !byCloseBox);
        EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
        EXPECT_EQ(testing_support::readFile(target), "previous file");
        EXPECT_EQ(gisFiles(), std::set<std::string>{"wilderness.gpx"});
        EXPECT_EQ(slow.requestCount(), asked + 1);
        if (!byCloseBox) {
            EXPECT_FALSE(frmLayer->progressbar.Visible());
            EXPECT_EQ(frmLayer->download(kWildernessRow).Caption(), "Download");
            EXPECT_EQ(frmLayer->layercheck(kWildernessRow).Value(), forms::vbUnchecked);
        }
    }
}

// The view over the downloaded roads, drawn by the engine into a picture: with the row ticked the
// road is among the pixels, with it unticked it is gone.
TEST_F(GisLayerDownload, TheDownloadedLayerIsDrawnOnTheMapUntilItsRowIsUnticked)
{
    const int kRoadsRow = 5;
    frmLayer->download(kRoadsRow).Click();
    ASSERT_EQ(frmLayer->layercheck(kRoadsRow).Value(), forms::vbChecked);
    // The blank map: no tile is needed, so the picture holds only what is drawn over the map.
    constexpr int kNoMapTileSet = 36;
    mapwright::CallControl("setTileSet", {mapwright::I2Arg(kNoMapTileSet), mapwright::BoolArg(true)});
    mapwright::CallControl("setMapPos",
        {mapwright::R8Arg(-110.95), mapwright::R8Arg(32.25), mapwright::I2Arg(0), mapwright::TextArg("GOTO")});
    // About 16 km across the picture, so that the 10 km of road cross it.
    mapwright::CallControl("SetZoom", {mapwright::R4Arg(50)});
    auto render = [&](const std::string& name) {
        const std::string path = dir.file(name);
        // A device drawing in system memory warns once that an export may be slow.
        boxes->answer(forms::vbOK);
        EXPECT_EQ(mapwright::CallControl("exportView",
                      {mapwright::TextArg(path), mapwright::I4Arg(320), mapwright::I4Arg(240), mapwright::I4Arg(0),
                          mapwright::I4Arg(0), mapwright::I2Arg(0), mapwright::I4Arg(0), mapwright::I4Arg(0),
                          mapwright::I4Arg(-1), mapwright::I4Arg(0)}),
            0);
        if (const char* folder = std::getenv("MW_DIALOG_SHOTS"))
            std::filesystem::copy_file(
                path, std::string(folder) + "/gis_layer_" + name, std::filesystem::copy_options::overwrite_existing);
        std::optional<imaging::Image> image = imaging::loadImageFile(path);
        std::string asked;
        for (const auto& box : boxes->asked())
            asked += box.prompt + "|";
        EXPECT_TRUE(image) << path << " " << asked;
        return image ? *image : imaging::Image{};
    };
    const imaging::Image shown = render("shown.png");
    frmLayer->layercheck(kRoadsRow).Value(forms::vbUnchecked);
    const imaging::Image hidden = render("hidden.png");
    ASSERT_EQ(shown.pixels.size(), hidden.pixels.size());
    ASSERT_FALSE(shown.pixels.empty());
    size_t differing = 0;
    for (size_t i = 0; i < shown.pixels.size(); ++i)
        if (shown.pixels[i] != hidden.pixels[i])
            ++differing;
    EXPECT_GT(differing, 200u) << "the road crosses the picture";
}

} // namespace gis_layer_download_test
