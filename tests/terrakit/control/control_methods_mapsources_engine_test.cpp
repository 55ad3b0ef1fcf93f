// A host session with the engine started through the dispatch interface: a custom WMS server on
// 127.0.0.1 is set, drawn into an exported picture and downloaded as a box to its end.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "platform/imaging/image.h"
#include "platform/win/messages.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/tiles/batch_download.h"
#include "terrakit/tiles/custom_wms.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/view/view_export.h"

#include "tests/support/control_host.h"
#include "tests/support/http_test_server.h"
#include "tests/support/track_points.h"
#include "tests/terrakit/control/control_answers.h"
#include "tests/terrakit/control/engine_session.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace mapsource_session_test {

constexpr com::DISPID kSetMapPos = 10, kSetInitZoomAndTile = 19, kSetDownloading = 28, kStartBoxDownload = 35,
                      kGetBatchProgress = 37, kExportView = 83, kSetCustomWMS = 103;
constexpr int16_t kWmsServer = 1;
constexpr int16_t kWmsFinestLevel = kFirstCustomWmsTileSet + 6 * kWmsServer;
constexpr uint32_t kServedColour = 0xFF3070B0u;
constexpr double kLat = 35.2, kLon = -111.65;
using engine_session::kPatience;

TrackPoint pointAt(double lat, double lon) { return testing_support::wgs84Point(lat, lon); }

class MapSourceSession : public engine_session::EngineSession {
protected:
    void TearDown() override
    {
        EngineSession::TearDown();
        customWms.fill(CustomWmsEntry{});
        numCustomWms = 0;
    }

    terrakit::testing::HttpTestServer server{[](const terrakit::testing::Request& request) {
        if (request.target.rfind("/wms?LAYERS=test&", 0) != 0)
            return terrakit::testing::Reply::status(404, "Not Found");
        imaging::Image image;
        image.width = image.height = 512;
        image.pixels.assign(512 * 512, kServedColour);
        std::vector<uint8_t> png;
        imaging::encodeImage(image, imaging::FileFormat::Png, png);
        return terrakit::testing::Reply::ok(std::string(png.begin(), png.end()), "image/png");
    }};
};

TEST_F(MapSourceSession, ACustomWmsServerIsDrawnAndDownloadedAsABox)
{
    Bstr name("Local WMS"), address("127.0.0.1:" + std::to_string(server.port())), request("/wms?LAYERS=test");
    ASSERT_EQ(callI2(kSetCustomWMS,
                  {Variant::fromI2(kWmsServer), name.arg(), address.arg(), request.arg(), Variant::fromI2(1),
                      Variant::fromI2(1)}),
        0);
    ASSERT_EQ(host.call(kSetDownloading, {Variant::fromBool(true)}), com::S_OK);
    const TrackPoint centre = pointAt(kLat, kLon);
    ASSERT_EQ(host.call(kSetInitZoomAndTile, {Variant::fromR8(1.0), Variant::fromI2(kWmsFinestLevel)}), com::S_OK);
    Bstr noFile("");
    ASSERT_EQ(host.call(kSetMapPos,
                  {Variant::fromR8(centre.easting), Variant::fromR8(centre.northing), Variant::fromI2(centre.zone),
                      noFile.arg()}),
        com::S_OK);

    const std::string picture = dir.file("wms.png");
    Bstr file(picture);
    EXPECT_EQ(
        callI2(kExportView,
            {file.arg(), Variant::fromI4(200), Variant::fromI4(150), Variant::fromI4(0), Variant::fromI4(0),
                Variant::fromI2(1), Variant::fromI4(0), Variant::fromI4(5), Variant::fromI4(-1), Variant::fromI4(0)}),
        0);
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

} // namespace mapsource_session_test
