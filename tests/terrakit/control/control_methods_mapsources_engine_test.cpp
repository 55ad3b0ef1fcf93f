// A host session with the engine started through the dispatch interface: a custom WMS server on
// 127.0.0.1 is set, drawn into an exported picture and downloaded as a box to its end.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "platform/imaging/image.h"
#include "platform/win/messages.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/tiles/batch_download.h"
#include "terrakit/tiles/custom_wms.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_fetch.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_export.h"

#include "tests/support/control_host.h"
#include "tests/support/http_test_server.h"
#include "tests/support/track_points.h"
#include "tests/terrakit/control/control_answers.h"
#include "tests/terrakit/control/engine_session.h"
#include "tests/terrakit/formats/outside_tool.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace mapsource_session_test {

constexpr com::DISPID kSetMapPos = 10, kSetInitZoomAndTile = 19, kSetDownloading = 28, kStartBoxDownload = 35,
                      kGetBatchProgress = 37, kExportView = 83, kSetCustomWMS = 103;
constexpr int16_t kWmsServer = 1;
constexpr int16_t kWmsFinestLevel = kFirstCustomWmsTileSet + 6 * kWmsServer;
constexpr uint32_t kServedColour = 0xFF3070B0u, kGraticuleColour = 0xFFFF0000u;
constexpr double kLat = 35.2, kLon = -111.65;
constexpr int kServedSize = 512;
// The finest level's pixel: tiles of 1/256 degree, 512 pixels wide.
constexpr double kFinestDegPerPixel = 1.0 / (256 * kServedSize);
// A meridian through the centre of a served pixel, 150 served pixels east of the view's centre:
// far enough from the exported picture's left edge that a pixel size a few percent off moves it
// by pixels.
const double kGraticuleLon = (std::floor(kLon / kFinestDegPerPixel) + 150.5) * kFinestDegPerPixel;
constexpr int kGraticuleHalfWidth = 7;
using engine_session::kPatience;

TrackPoint pointAt(double lat, double lon) { return testing_support::wgs84Point(lat, lon); }

// The meridian kGraticuleLon as a band of its own colour, kGraticuleHalfWidth served pixels on
// either side of the pixel it crosses: wide enough that the smaller exported picture still shows
// where its middle lies to a fraction of a pixel. Placed from the picture's
// "BBOX=west,south,east,north".
void drawGraticule(imaging::Image& image, const std::string& target)
{
    const size_t at = target.find("BBOX=");
    double west = 0, south = 0, east = 0, north = 0;
    if (at == std::string::npos ||
        std::sscanf(target.c_str() + at + 5, "%lf,%lf,%lf,%lf", &west, &south, &east, &north) != 4 || east <= west)
        return;
    const double pixel = (east - west) / image.width;
    for (int x = 0; x < image.width; ++x) {
        if (std::abs(west + (x + 0.5) * pixel - kGraticuleLon) > (kGraticuleHalfWidth + 0.5) * pixel)
            continue;
        for (int y = 0; y < image.height; ++y)
            image.pixels[static_cast<size_t>(y * image.width + x)] = kGraticuleColour;
    }
}

// The centre of the graticule column along a picture's middle row, in pixels from its left edge:
// each pixel weighted by how far its red has moved from the background's towards the line's.
double graticuleColumnCentre(const imaging::Image& image)
{
    const double background = (kServedColour >> 16) & 0xFF, line = (kGraticuleColour >> 16) & 0xFF;
    double weight = 0, sum = 0;
    const size_t row = static_cast<size_t>(image.height / 2 * image.width);
    for (int x = 0; x < image.width; ++x) {
        const double red = (image.pixels[row + static_cast<size_t>(x)] >> 16) & 0xFF;
        const double w = std::clamp((red - background) / (line - background), 0.0, 1.0);
        weight += w;
        sum += w * (x + 0.5);
    }
    return weight > 0 ? sum / weight : -1;
}

// "Origin = (-111.651...,35.201...)" or "Pixel Size = (...)": the first number of gdalinfo's line.
bool gdalFirstNumber(const std::string& report, const std::string& label, double& value)
{
    const size_t at = report.find(label + " = (");
    return at != std::string::npos && std::sscanf(report.c_str() + at + label.size() + 4, "%lf", &value) == 1;
}

class MapSourceSession : public engine_session::EngineSession {
protected:
    void TearDown() override
    {
        EngineSession::TearDown();
        customWms.fill(CustomWmsEntry{});
        numCustomWms = 0;
    }

    // The local server as custom server kWmsServer, its finest level shown around (kLat, kLon) at
    // street zoom, downloads on.
    void showTheLocalServer()
    {
        ASSERT_NO_FATAL_FAILURE(setWmsServer("Local WMS", server));
        ASSERT_NO_FATAL_FAILURE(showAroundThePlace(1.0, kWmsFinestLevel));
    }
    // Custom server kWmsServer, named `name`, is the local server `served`.
    void setWmsServer(const std::string& name, const terrakit::testing::HttpTestServer& served)
    {
        Bstr named(name), address("127.0.0.1:" + std::to_string(served.port())), request("/wms?LAYERS=test");
        ASSERT_EQ(callI2(kSetCustomWMS,
                      {Variant::fromI2(kWmsServer), named.arg(), address.arg(), request.arg(), Variant::fromI2(1),
                          Variant::fromI2(1)}),
            0);
    }
    // The user cancels the box download and switches downloading on again, as the engine was found.
    void cancelTheBoxAndDownloadAgain()
    {
        ASSERT_EQ(callI4(kStartBoxDownload,
                      {Variant::fromI4(-1), Variant::fromI4(-1), Variant::fromI4(0), Variant::fromI2(0)}),
            -1);
        ASSERT_EQ(host.call(kSetDownloading, {Variant::fromBool(true)}), com::S_OK);
    }
    // Downloads on, the level shown around (kLat, kLon) at the zoom.
    void showAroundThePlace(double zoom, int16_t level)
    {
        ASSERT_EQ(host.call(kSetDownloading, {Variant::fromBool(true)}), com::S_OK);
        const TrackPoint centre = pointAt(kLat, kLon);
        ASSERT_EQ(host.call(kSetInitZoomAndTile, {Variant::fromR8(zoom), Variant::fromI2(level)}), com::S_OK);
        Bstr noFile("");
        ASSERT_EQ(host.call(kSetMapPos,
                      {Variant::fromR8(centre.easting), Variant::fromR8(centre.northing), Variant::fromI2(centre.zone),
                          noFile.arg()}),
            com::S_OK);
    }
    int16_t exportView(const std::string& picture, int width, int height, int worldFile)
    {
        Bstr file(picture);
        return callI2(kExportView,
            {file.arg(), Variant::fromI4(width), Variant::fromI4(height), Variant::fromI4(worldFile),
                Variant::fromI4(0), Variant::fromI2(1), Variant::fromI4(0), Variant::fromI4(5), Variant::fromI4(-1),
                Variant::fromI4(0)});
    }

    static terrakit::testing::Reply servedPicture(const terrakit::testing::Request& request)
    {
        if (request.target.rfind("/wms?LAYERS=test&", 0) != 0)
            return terrakit::testing::Reply::status(404, "Not Found");
        imaging::Image image;
        image.width = image.height = kServedSize;
        image.pixels.assign(kServedSize * kServedSize, kServedColour);
        drawGraticule(image, request.target);
        std::vector<uint8_t> png;
        imaging::encodeImage(image, imaging::FileFormat::Png, png);
        return terrakit::testing::Reply::ok(std::string(png.begin(), png.end()), "image/png");
    }

    terrakit::testing::HttpTestServer server{servedPicture};
};

TEST_F(MapSourceSession, ACustomWmsServerIsDrawnAndDownloadedAsABox)
{
    ASSERT_NO_FATAL_FAILURE(showTheLocalServer());
    const TrackPoint centre = pointAt(kLat, kLon);

    const std::string picture = dir.file("wms.png");
    EXPECT_EQ(exportView(picture, 200, 150, 0), 0);
    auto image = imaging::loadImageFile(picture);
    ASSERT_TRUE(image);
    const uint32_t middle = image->pixels[static_cast<size_t>(75 * image->width + 100)];
    EXPECT_EQ(middle & 0xFFFFFFu, kServedColour & 0xFFFFFFu) << std::hex << middle;
    EXPECT_GT(server.requestCount(), 0u);

    // A box of about 2 x 2 tiles of the finest level, downloaded to its end.
    const double tile = 1.0 / 256;
    setBatchBox(
        pointAt(kLat + 1.5 * tile, kLon + 0.5 * tile), pointAt(kLat + 0.5 * tile, kLon + 1.5 * tile), centre.zone);
    const int32_t total =
        callI4(kStartBoxDownload, {Variant::fromI4(0), Variant::fromI4(0), Variant::fromI4(0), Variant::fromI2(0)});
    ASSERT_GT(total, 0);
    std::vector<int32_t> progress;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        win::PumpMessages();
        progress.push_back(callI4(kGetBatchProgress, {}));
        if (progress.back() >= total + kBatchFinishedMargin)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(progress.back(), total + kBatchFinishedMargin);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    std::vector<std::string> statuses;
    for (const auto& fired : host.sink.take())
        if (fired.id == static_cast<int>(EventId::returnBatchStatus))
            statuses.push_back(std::get<std::string>(fired.args.at(0)));
    ASSERT_FALSE(statuses.empty());
    EXPECT_NE(statuses.back().find("tiles already present"), std::string::npos) << statuses.back();
}

// A box of 51 tiles whose server refuses them with 403 from the 20th on, while the map shows a
// coarser level the server still serves: the refusals weigh up, downloading rests instead of the
// server being asked again and again, and the batch window and the map say that the server
// refuses, with its status.
TEST_F(MapSourceSession, ABoxWhoseServerStartsRefusingRestsAndSaysWhy)
{
    constexpr int kServedBeforeRefusing = 19, kColumns = 17, kRows = 3;
    // The finest level's tiles span 1/256 degree, the next level's twice as much.
    constexpr double kFinestTileDegrees = 1.0 / 256, kBetweenLevels = 1.5 * kFinestTileDegrees;
    std::atomic<int> boxTilesAsked{0};
    terrakit::testing::HttpTestServer refusing{[&](const terrakit::testing::Request& request) {
        double west = 0, south = 0, east = 0, north = 0;
        const size_t at = request.target.find("BBOX=");
        if (at != std::string::npos &&
            std::sscanf(request.target.c_str() + at + 5, "%lf,%lf,%lf,%lf", &west, &south, &east, &north) == 4 &&
            east - west < kBetweenLevels && ++boxTilesAsked > kServedBeforeRefusing)
            return terrakit::testing::Reply::status(403, "Forbidden",
                "<html><head><title>403 Forbidden</title></head><body><h1>403 Forbidden</h1></body></html>",
                "Content-Type: text/html\r\n");
        return servedPicture(request);
    }};
    ASSERT_NO_FATAL_FAILURE(setWmsServer("Refusing WMS", refusing));
    // The map shows a coarser level: the box's level is not the one on the map.
    ASSERT_NO_FATAL_FAILURE(showAroundThePlace(4.0, kWmsFinestLevel + 1));
    const TrackPoint centre = pointAt(kLat, kLon);

    const double tile = kFinestTileDegrees;
    setBatchBox(pointAt(kLat + (kRows - 0.5) * tile, kLon + 0.5 * tile),
        pointAt(kLat + 0.5 * tile, kLon + (kColumns - 0.5) * tile), centre.zone);
    ASSERT_EQ(
        callI4(kStartBoxDownload, {Variant::fromI4(0), Variant::fromI4(0), Variant::fromI4(0), Variant::fromI2(0)}),
        kColumns * kRows);
    std::vector<std::string> statuses;
    auto refusalSaid = [&] {
        return std::any_of(statuses.begin(), statuses.end(),
            [](const std::string& line) { return line.find("403 Forbidden") != std::string::npos; });
    };
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!refusalSaid() && std::chrono::steady_clock::now() < deadline) {
        win::PumpMessages();
        callI4(kGetBatchProgress, {});
        for (const auto& fired : host.sink.take())
            if (fired.id == static_cast<int>(EventId::returnBatchStatus))
                statuses.push_back(std::get<std::string>(fired.args.at(0)));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(refusalSaid()) << boxTilesAsked.load() << " box tiles asked for";
    EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                  "Error downloading from current server: it refuses the tiles (403 Forbidden).  Retrying in 60 "
                  "seconds."),
        statuses.end());
    {
        EngineGuard lock(sceneLock);
        EXPECT_EQ(paintInputs.statusText, "The map server refuses the tiles: 403 Forbidden.");
    }
    // Each refusal weighs like twenty failures: a few of them rest the download, and only the
    // tiles the threads held meanwhile are asked for besides.
    EXPECT_LE(boxTilesAsked.load(), kServedBeforeRefusing + 12);
    EXPECT_FALSE(downloadingInEffect());
    cancelTheBoxAndDownloadAgain();
}

// A custom WMS server that answers a box's tile with a service exception instead of a picture:
// downloading goes off, and the user is shown the answer in a box asked on the UI thread (never
// on the download thread that met it); a Yes lets the next such answer be told too.
TEST_F(MapSourceSession, AServerAnsweringNoPictureIsToldInABoxOnTheUiThread)
{
    terrakit::testing::HttpTestServer noPicture{[](const terrakit::testing::Request&) {
        return terrakit::testing::Reply::status(200, "OK",
            "<ServiceException>no layer</ServiceException>" + std::string(600, ' '), "Content-Type: text/xml\r\n");
    }};
    ASSERT_NO_FATAL_FAILURE(setWmsServer("Failing WMS", noPicture));
    ASSERT_NO_FATAL_FAILURE(showAroundThePlace(1.0, kWmsFinestLevel));
    host.site.answer = IDYES;
    const TrackPoint centre = pointAt(kLat, kLon);
    const double tile = 1.0 / 256;
    setBatchBox(
        pointAt(kLat + 0.75 * tile, kLon + 0.25 * tile), pointAt(kLat + 0.25 * tile, kLon + 0.75 * tile), centre.zone);
    ASSERT_GT(
        callI4(kStartBoxDownload, {Variant::fromI4(0), Variant::fromI4(0), Variant::fromI4(0), Variant::fromI2(0)}), 0);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (host.site.boxCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        win::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(host.site.boxCount(), 1u);
    const shelltest::RecordingSite::Box box = host.site.boxes[0];
    EXPECT_EQ(box.text.rfind("Custom WMS server returned response that was not jpeg or gif.", 0), 0u) << box.text;
    EXPECT_NE(box.text.find("<ServiceException>no layer"), std::string::npos);
    EXPECT_EQ(box.style, static_cast<unsigned>(MB_YESNO | MB_ICONERROR));
    EXPECT_TRUE(box.onUiThread) << "asked on the download thread";
    EXPECT_FALSE(tileFetchState().wmsNonImageReported.load()) << "the Yes lets the notice come again";
    EXPECT_FALSE(downloadingInEffect());
    cancelTheBoxAndDownloadAgain();
}

// At street zoom a degree holds 131,072 pixels: the world file must give the pixel size to more
// than six decimals, or GDAL puts a meridian of the picture pixels away from where it is drawn.
TEST_F(MapSourceSession, TheWorldFileOfAStreetZoomExportPutsAServedMeridianOnItsPixel)
{
    ASSERT_NO_FATAL_FAILURE(showTheLocalServer());
    const std::string picture = dir.file("street.png");
    ASSERT_EQ(exportView(picture, 400, 300, 1), 0);
    auto image = imaging::loadImageFile(picture);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 400);
    const double drawnAt = graticuleColumnCentre(*image);
    ASSERT_GT(drawnAt, image->width / 2.0) << "the meridian lies east of the centre";

    const std::string gdalinfo = testing_support::findTool("gdalinfo");
    ASSERT_FALSE(gdalinfo.empty()) << "gdalinfo reads the world file";
    const auto run = testing_support::runTool({gdalinfo, picture});
    ASSERT_EQ(run.status, 0) << run.output;
    double left = 0, pixelSize = 0;
    ASSERT_TRUE(gdalFirstNumber(run.output, "Origin", left)) << run.output;
    ASSERT_TRUE(gdalFirstNumber(run.output, "Pixel Size", pixelSize)) << run.output;
    EXPECT_NEAR((kGraticuleLon - left) / pixelSize, drawnAt, 0.5) << run.output;
}

} // namespace mapsource_session_test
