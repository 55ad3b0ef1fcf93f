// The whole way of a map tile: the tile pass asks for the tiles of the view, the download threads
// fetch them from a tile server on 127.0.0.1, keep them DXT1-compressed in the disk store, and
// the next pass draws them from the store through the pool. Each tile is one colour chosen by its
// column and row, so a pixel at each tile's centre tells whether the right tile landed there.
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/gfx/image_io.h"
#include "platform/imaging/image.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/tile_pass.h"

#include "tests/support/http_test_server.h"
#include "tests/support/map_engine_fixture.h"
#include "tests/support/pixel_probes.h"
#include "tests/terrakit/view/topo_tile_block.h"

namespace terrakit {
namespace {

using testing_support::near;
using testing_support::rgb;
using testing_support::texturePixel;

using testing::HttpTestServer;
using testing::Reply;
using testing::Request;

using namespace topo_block;
constexpr int kTilePixels = 80; // on screen: a 320 x 240 window shows 4 x 3 whole tiles
constexpr int kColumns = 4, kRows = 3;
constexpr auto kWaitLimit = std::chrono::seconds(60);

// A distinct colour per tile, far enough apart that DXT1 keeps them apart.
uint32_t tileColour(int x, int y)
{
    const uint32_t r = 40 + 60 * static_cast<uint32_t>(x - kFirstColumn);
    const uint32_t g = 40 + 90 * static_cast<uint32_t>(kFirstRow - y);
    return 0xFF000000u | r << 16 | g << 8 | 0x80u;
}

std::vector<uint8_t> pngOf(uint32_t colour)
{
    imaging::Image image;
    image.width = image.height = 200;
    image.pixels.assign(200 * 200, colour);
    std::vector<uint8_t> out;
    EXPECT_TRUE(imaging::encodeImage(image, imaging::FileFormat::Png, out));
    return out;
}

class MapTilesEndToEnd : public testing::MapEngineTest {
protected:
    void SetUp() override
    {
        MapEngineTest::SetUp();
        savedNetwork_ = networkSettings();
        startTilePool(true);
        setMapDataDir(dir.path());
        ASSERT_TRUE(initIndexFile());
        mapSettings.utmTileServer = {false, "127.0.0.1", uint16_t(server_.port())};
        NetworkSettings settings;
        settings.numDownloadThreads = 2;
        settings.httpTimeoutMs = 600000; // the held tile below waits for the end of the test
        setNetworkSettings(settings);
        ASSERT_TRUE(initNetwork());
        downloadState().downloadingEnabled = true;
        ASSERT_TRUE(startDownloadThreads());

        view.TileSet = kTopo;
        view.geographicTiles = 0;
        view.UTMzone = kZone;
        viewGrid.tileScreenSize = kTilePixels;
        viewGrid.tilePixelOffsetX = 0;
        viewGrid.tilePixelOffsetY = 0;
        viewGrid.firstTileCol = kFirstColumn;
        viewGrid.firstTileRow = kFirstRow;
    }
    void TearDown() override
    {
        stopDownloadThreads();
        shutdownNetwork();
        setNetworkSettings(savedNetwork_);
        closeIndexFiles();
        stopTilePool();
        MapEngineTest::TearDown();
    }

    void runPass()
    {
        dx.d3dDevice->beginScene();
        drawTiles();
        dx.d3dDevice->endScene();
    }
    static uint32_t framePixelOfTile(const testing::CapturingFrameSink& sink, int column, int row)
    {
        return sink.pixel(column * kTilePixels + kTilePixels / 2, row * kTilePixels + kTilePixels / 2);
    }
    // The queue holds nothing but the request of (x, y), which has failed at least once: every
    // other tile's thread is done with it.
    static bool onlyRequestFailedOnce(int x, int y)
    {
        EngineGuard lock(requestQueueLock);
        const TileRequest* r = requestQueue;
        return r && !r->next && r->x == x && r->y == y && r->retriesLeft < kTileRequestRetries;
    }
    template <typename Predicate>
    static bool waitFor(Predicate done)
    {
        auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return done();
    }

    // Which tile the server was asked for, from "tile.ashx?S=..&T=..&X=..&Y=..&Z=..".
    static bool keyOf(const Request& request, int& x, int& y)
    {
        static const std::regex key("X=(-?\\d+)&Y=(-?\\d+)");
        std::smatch match;
        if (!std::regex_search(request.target, match, key))
            return false;
        x = std::stoi(match[1]);
        y = std::stoi(match[2]);
        return true;
    }

    // The tile at column 3 of the top row fails once and then gets no answer; the one below it is
    // the server's "no data" picture.
    const int failingX = kFirstColumn + 3, failingY = kFirstRow;
    const int noDataX = kFirstColumn + 3, noDataY = kFirstRow - 1;
    std::mutex mutex_;
    int failingAttempts_ = 0;
    HttpTestServer server_{[this](const Request& request) {
        int x = 0, y = 0;
        if (!keyOf(request, x, y))
            return Reply::status(400, "Bad Request");
        if (x == failingX && y == failingY) {
            std::lock_guard<std::mutex> lock(mutex_);
            return failingAttempts_++ == 0 ? Reply::dropConnection() : Reply::holdConnection();
        }
        std::vector<uint8_t> png = x == noDataX && y == noDataY ? noDataPicture_ : pngOf(tileColour(x, y));
        return Reply::ok(std::string(png.begin(), png.end()), "image/png");
    }};
    std::vector<uint8_t> noDataPicture_;
    NetworkSettings savedNetwork_;
};

TEST_F(MapTilesEndToEnd, FetchedTilesAreStoredAndDrawnWithPlaceholdersForTheRest)
{
    // The server's "no data" picture, as the setting names it.
    {
        imaging::Image image;
        image.width = image.height = 200;
        image.pixels.assign(200 * 200, 0xFF707070u);
        ASSERT_TRUE(imaging::encodeImage(image, imaging::FileFormat::Jpeg, noDataPicture_));
        testing_support::writeFile(dir.file("nodata.jpg"), std::string(noDataPicture_.begin(), noDataPicture_.end()));
        mapSettings.noDataTileReference = dir.file("nodata.jpg");
    }

    runPass(); // asks for every tile of the view
    auto storedCount = [&] {
        int stored = 0;
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column)
                stored += isTileOnDisk(kTopo, kFirstColumn + column, kFirstRow - row, kZone);
        return stored;
    };
    ASSERT_TRUE(waitFor([&] {
        return storedCount() == kColumns * kRows - 2 && isTileMissing(noDataX, noDataY, kTopo, kZone) &&
            onlyRequestFailedOnce(failingX, failingY);
    })) << storedCount()
        << " tiles stored";

    runPass(); // draws them from the store through the pool
    Paint(0);
    ASSERT_GE(sink.presents, 1);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const int x = kFirstColumn + column, y = kFirstRow - row;
            const uint32_t seen = framePixelOfTile(sink, column, row);
            if (x == failingX && y == failingY)
                EXPECT_EQ(rgb(seen), rgb(texturePixel(dx.downloadFailTile.get(), 100, 100))) << "failed tile";
            else if (x == noDataX && y == noDataY)
                EXPECT_EQ(rgb(seen), rgb(texturePixel(dx.fuzzyTile.get(), 100, 100))) << "no data on the server";
            else
                EXPECT_TRUE(near(seen, tileColour(x, y), 8))
                    << "tile " << x << "," << y << " shows " << std::hex << seen << " not " << tileColour(x, y);
        }

    // The stored tiles are DXT1 pictures behind the store's header.
    std::vector<uint8_t> blob;
    ASSERT_GT(getTileFromDisk(kTopo, kFirstColumn, kFirstRow, kZone, blob), 0u);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 15), "DDS BEGIN TILE ");
    EXPECT_EQ(std::string(blob.begin() + 100, blob.begin() + 104), "DDS ");

    const std::string path = dir.file("map-tiles-end-to-end.png");
    EXPECT_TRUE(gfx::succeeded(gfx::saveSurfaceToFile(path, *dx.backBuffer)));
    if (const char* keep = std::getenv("MW_KEEP_END_TO_END_FRAME"))
        gfx::saveSurfaceToFile(keep, *dx.backBuffer);
}

} // namespace
} // namespace terrakit
