/*
 * Runs batch downloads over a small box of UTM tiles and checks the tile counts, progress values
 * and status lines they give. The fixture points the map settings at a local HTTP server and keeps
 * the log and tile store in a temporary folder. A test lays its box with boxOf, starts the batch,
 * polls computeBatchProgress until the total plus kBatchFinishedMargin comes back, then reads the
 * status text from the events the sink recorded. Only the last test starts the network and the
 * download threads itself.
 */
#include "terrakit/tiles/batch_download.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "terrakit/core/events.h"
#include "terrakit/core/log.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/tiles/tile_store.h"

#include "tests/support/http_test_server.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tile_pictures.h"

namespace terrakit {
namespace {

using testing::HttpTestServer;
using testing::Reply;
using testing::Request;

constexpr uint8_t kZone = 12;
// The side of a UTM-gridded set's tile picture.
constexpr int kUtmTilePixels = 200;
// Only bounds a broken run: the polling loop ends as soon as the box is finished.
constexpr auto kBoxPatience = std::chrono::seconds(60);

// The two arguments of one returnBatchStatus event. The tests find the opening and closing lines
// under tmp 0 and the percentage line under tmp 1.
struct StatusLine {
    std::string text;
    int16_t tmp = 0;
};

// A UTM-gridded set whose rows need no offset: its box is exactly the tiles between the corners.
int plainUtmTileSet()
{
    for (int id = 0; id <= 16; ++id)
        if (tileSetCatalog[static_cast<size_t>(id)].rowOffset == 0 &&
            tileSetCatalog[static_cast<size_t>(id)].tileMetres > 200)
            return id;
    // SetUp asserts on this, so no test body runs without a set.
    return -1;
}

TrackPoint utmPoint(double easting, double northing)
{
    TrackPoint p{};
    p.easting = easting;
    p.northing = northing;
    p.zone = kZone;
    return p;
}

class BatchDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
        savedNetwork_ = networkSettings();
        mapSettings = defaultMapSettings();
        // The server is a member, so its port is known here. The address must be in mapSettings
        // before the catalogue is initialised; TearDown keeps the same order when it puts the
        // defaults back.
        mapSettings.utmTileServer = {false, "127.0.0.1", uint16_t(server_.port())};
        ASSERT_TRUE(initTileSetCatalog());
        initRequestQueue();
        // The folder has to be set before initIndexFile, which opens the store.
        setMapDataDir(dir_.path());
        setUseDXT1(false);
        ASSERT_TRUE(initIndexFile());
        downloadState().downloadingEnabled = true;
        tileSet_ = plainUtmTileSet();
        ASSERT_GE(tileSet_, 0);
    }
    void TearDown() override
    {
        // The threads stop first, because the queue, index files and network they work with are
        // taken down below.
        stopDownloadThreads();
        // Masks of -1 cancel a batch that a failed test may have left running.
        startBatchDownload(-1, -1, false);
        destroyRequestQueue();
        closeIndexFiles();
        shutdownNetwork();
        setNetworkSettings(savedNetwork_);
        setUseDXT1(true);
        mapSettings = defaultMapSettings();
        initTileSetCatalog();
        closeLogFile();
    }

    // A box of columns x rows tiles of the set, its corners in the middle of the corner tiles.
    void boxOf(int columns, int rows)
    {
        const double t = tileSetCatalog[static_cast<size_t>(tileSet_)].tileMetres;
        const double e0 = 100 * t, n0 = 1000 * t;
        // North-west corner first, then south-east. With 400 m tiles a 3 x 3 box runs from easting
        // 40200 to 41000 and from northing 401000 down to 400200. Staying half a tile from the
        // edges keeps rounding from adding a row or column.
        setBatchBox(
            utmPoint(e0 + 0.5 * t, n0 + (rows - 0.5) * t), utmPoint(e0 + (columns - 0.5) * t, n0 + 0.5 * t), kZone);
    }
    // One bit for each tile set id: set 3 gives 8.
    int32_t maskA() const { return tileSet_ <= 25 ? (1 << tileSet_) : 0; }

    std::vector<StatusLine> statusLines()
    {
        std::vector<StatusLine> lines;
        for (const EngineEvent& event : sink_.events)
            if (event.id == EventId::returnBatchStatus)
                lines.push_back({std::get<std::string>(event.args[0]), std::get<int16_t>(event.args[1])});
        return lines;
    }
    // Keeps the order of the events, so the last entry is the latest line.
    std::vector<std::string> statusTexts(int16_t tmp)
    {
        std::vector<std::string> texts;
        for (const StatusLine& line : statusLines())
            if (line.tmp == tmp)
                texts.push_back(line.text);
        return texts;
    }

    // Tiles the threads can read, and so keep.
    HttpTestServer server_{[](const Request&) {
        return Reply::ok(testing_support::plainPngTile(kUtmTilePixels, 0xFF60A040u), "image/png");
    }};
    testing_support::RecordingSink sink_;
    testing_support::TempDir dir_;
    NetworkSettings savedNetwork_;
    int tileSet_ = -1;
};

TEST_F(BatchDownloadTest, AnEmptyBoxFinishesAtTheFirstPoll)
{
    boxOf(3, 3);
    // Both masks are zero, so no set is chosen and the 3 x 3 box counts 0 tiles.
    EXPECT_EQ(startBatchDownload(0, 0, false), 0);
    EXPECT_EQ(computeBatchProgress(), kBatchFinishedMargin);
    EXPECT_EQ(statusTexts(0),
        (std::vector<std::string>{"Computing disk requirements.", "0 tiles, 0 Mb estimated disk space\n",
            "0 tiles already present, 0 downloaded, 0 not present on servers.\n"}));
    EXPECT_EQ(computeBatchProgress(), kBatchFinishedMargin);
}

TEST_F(BatchDownloadTest, ACancelFinishesTheBox)
{
    boxOf(3, 3);
    ASSERT_EQ(startBatchDownload(maskA(), 0, false), 9);
    EXPECT_EQ(startBatchDownload(-1, -1, false), -1);
    // A cancelled box reports its full total plus the margin, the same value as one that ran to
    // its end.
    EXPECT_EQ(computeBatchProgress(), 9 + kBatchFinishedMargin);
}

TEST_F(BatchDownloadTest, AThreeByThreeBoxIsDownloadedAndVerified)
{
    NetworkSettings settings;
    settings.numDownloadThreads = 2;
    setNetworkSettings(settings);
    ASSERT_TRUE(initNetwork());
    ASSERT_TRUE(startDownloadThreads());
    boxOf(3, 3);
    ASSERT_EQ(startBatchDownload(maskA(), 0, false), 9);
    auto deadline = std::chrono::steady_clock::now() + kBoxPatience;
    int progress = 0;
    // A progress of 9 is not the end yet; the margin comes on top once the batch has finished.
    while (
        (progress = computeBatchProgress()) < 9 + kBatchFinishedMargin && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(progress, 9 + kBatchFinishedMargin);
    EXPECT_EQ(server_.requestCount(), 9u);

    std::vector<std::string> status = statusTexts(0);
    ASSERT_GE(status.size(), 3u);
    EXPECT_EQ(status[0], "Computing disk requirements.");
    // rfind from position 0 is a prefix test, which leaves the disk estimate after it open.
    EXPECT_EQ(status[1].rfind("9 tiles, ", 0), 0u) << status[1];
    EXPECT_EQ(status.back(), "0 tiles already present, 9 downloaded, 0 not present on servers.\n");
    EXPECT_EQ(statusTexts(1).back().rfind("100.0% complete, elapsed time: ", 0), 0u) << statusTexts(1).back();

    // The same box again: every tile is present already.
    sink_.events.clear();
    ASSERT_EQ(startBatchDownload(maskA(), 0, false), 9);
    EXPECT_EQ(computeBatchProgress(), 9 + kBatchFinishedMargin);
    EXPECT_EQ(statusTexts(0).back(), "9 tiles already present, 0 downloaded, 0 not present on servers.\n");
    // The server's count runs on from the first pass, so 9 means the second one fetched nothing.
    EXPECT_EQ(server_.requestCount(), 9u);
}

} // namespace
} // namespace terrakit
