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
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/master.h"
#include "terrakit/view/tile_pass.h"
#include "terrakit/view/view_state.h"

#include "tests/support/engine_servers.h"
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
        // The answers read this fixture: no server thread may outlive it.
        server_.stop();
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
    // The server's answer to one request (on the server's thread).
    virtual Reply serve(const Request& request)
    {
        int x = 0, y = 0;
        if (!keyOf(request, x, y))
            return Reply::status(400, "Bad Request");
        if (x == failingX && y == failingY) {
            std::lock_guard<std::mutex> lock(mutex_);
            return failingAttempts_++ == 0 ? Reply::dropConnection() : Reply::holdConnection();
        }
        std::vector<uint8_t> png = x == noDataX && y == noDataY ? noDataPicture_ : pngOf(tileColour(x, y));
        return Reply::ok(std::string(png.begin(), png.end()), "image/png");
    }

    std::mutex mutex_;
    int failingAttempts_ = 0;
    HttpTestServer server_{[this](const Request& request) { return serve(request); }};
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

// Each channel halfway between the two colours.
uint32_t halfway(uint32_t a, uint32_t b)
{
    uint32_t mix = 0xFF000000u;
    for (int shift : {0, 8, 16})
        mix |= (((a >> shift & 0xFFu) + (b >> shift & 0xFFu)) / 2) << shift;
    return mix;
}

// The blended map of two UTM sets of one scale, topographic under aerial: every topographic tile
// is one red, every aerial tile one blue, half and half on the frame.
class BlendedTilesEndToEnd : public MapTilesEndToEnd {
protected:
    static constexpr int32_t kAerial = 10; // the aerial family's level of Topo's 16 m a pixel
    static constexpr uint32_t kTopoRed = 0xFFC02020u, kAerialBlue = 0xFF2020C0u;

    // The blend's sets and the zoom limit this suite sets are put back, so that no later suite's
    // view is chosen with them.
    void SetUp() override
    {
        MapTilesEndToEnd::SetUp();
        savedInputs_ = paintInputs;
        savedZoomLimit_ = view.zoomLimit;
    }
    void TearDown() override
    {
        MapTilesEndToEnd::TearDown();
        paintInputs = savedInputs_;
        view.zoomLimit = savedZoomLimit_;
    }

    Reply serve(const Request& request) override
    {
        static const std::regex theme("T=(\\d+)&");
        std::smatch match;
        if (request.target.find("tile.ashx") == std::string::npos || !std::regex_search(request.target, match, theme))
            return Reply::status(404, "Not Found");
        const int t = std::stoi(match[1]);
        const uint32_t colour = t == tileSetCatalog[kTopo].theme ? kTopoRed : kAerialBlue;
        std::vector<uint8_t> png = pngOf(colour);
        return Reply::ok(std::string(png.begin(), png.end()), "image/png");
    }
    // The view of 16 m a pixel in the middle of the block, of `tileSet`.
    static void look(int16_t tileSet)
    {
        view.TileSet = tileSet;
        view.UTMzone = kZone;
        view.UTMzoom = 16;
        view.UTMposX = (kFirstColumn + 1.5) * tileSetCatalog[kTopo].tileMetres;
        view.UTMposY = (kFirstRow - 0.5) * tileSetCatalog[kTopo].tileMetres;
        view.zoomLimit = 0.9;
        selectTileLevel(false);
    }
    // No request of the set is left in the queue.
    static bool noneQueued(int32_t tileSet)
    {
        EngineGuard lock(requestQueueLock);
        for (const TileRequest* r = requestQueue; r; r = r->next)
            if (r->tileSet == tileSet)
                return false;
        return true;
    }

    testing_support::EngineServersOnLoopback everyServer_{uint16_t(server_.port())};
    PaintInputs savedInputs_;
    double savedZoomLimit_ = 0;
};

// The aerial tiles are stored already; the topographic ones of the blended view come from the
// server after the frame that asked for them. The repaint that tile arrivals bring draws them: the
// complete aerial pass does not hide that the topographic pass was not.
TEST_F(BlendedTilesEndToEnd, FirstSetTilesArrivingAfterTheSecondSetIsCompleteAreDrawn)
{
    // The engine's own clock: the download threads stamp each arrival with it.
    setTickSource(nullptr);
    look(kAerial);
    ASSERT_EQ(view.TileSet, kAerial);
    Paint(1);
    ASSERT_TRUE(waitFor([] { return noneQueued(kAerial); }));

    // The topographic tiles are asked for by the blended frame and fetched only after it.
    stopDownloadThreads();
    paintInputs.comboTileSet1 = kTopo;
    paintInputs.comboTileSet2 = kAerial;
    paintInputs.alphaBlendValue = 0.5;
    look(kComboTileSet);
    Paint(1);
    ASSERT_FALSE(noneQueued(kTopo)) << "the topographic tiles are asked for";
    const int presents = sink.presents;
    const uint64_t painted = paintState.lastPaintTick.load();
    ASSERT_TRUE(waitFor([&] { return currentTick() > painted; })) << "the tiles come after the frame";
    ASSERT_TRUE(startDownloadThreads());
    ASSERT_TRUE(waitFor([] { return noneQueued(kTopo); }));
    // The host's poll, as its timer calls it, until it repaints.
    EXPECT_TRUE(waitFor([&] {
        pollRedraw();
        return sink.presents > presents;
    })) << "the arrival repaints";
    const uint32_t mix = halfway(kTopoRed, kAerialBlue);
    for (auto [x, y] : {std::pair{160, 120}, {40, 40}, {280, 200}})
        EXPECT_TRUE(near(sink.pixel(x, y), mix, 12))
            << x << "," << y << " shows " << std::hex << sink.pixel(x, y) << " not " << mix;
    if (const char* keep = std::getenv("MW_KEEP_END_TO_END_FRAME"))
        gfx::saveSurfaceToFile(std::string(keep) + ".blended.png", *dx.backBuffer);
}

} // namespace
} // namespace terrakit
