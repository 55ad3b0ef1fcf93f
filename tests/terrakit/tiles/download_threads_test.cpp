#include "terrakit/tiles/download_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win/messages.h"

#include "terrakit/core/control_messages.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/tiles/custom_wms.h"
#include "terrakit/tiles/fetch_pacing.h"
#include "terrakit/tiles/given_up_tiles.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_fetch.h"
#include "terrakit/tiles/tile_store.h"

#include "tests/support/download_start.h"
#include "tests/support/http_test_server.h"
#include "tests/support/slow_resolver.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tile_pictures.h"
#include "tests/support/without_permission_override.h"

namespace terrakit {
namespace {

using testing::HttpTestServer;
using testing::Reply;
using testing::Request;

constexpr int kOsmRow = 0;
constexpr int kPartnerRow = 2;
constexpr int kZoom = 12;
// A world elevation level, fetched from the elevation WMS.
constexpr int kWorldElevationSet = 65;
// Only bounds a broken run: every wait ends as soon as its condition holds.
constexpr auto kPatience = std::chrono::seconds(60);

// A tile the threads can read and keep, as the pool keeps tiles.
const std::string kPng = testing_support::plainPngTile(256, 0xFF4080C0u);

template <typename Predicate>
bool waitUntil(Predicate done)
{
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class DownloadThreadsTest : public ::testing::Test {
protected:
    // The tiles go to a store in the given folder, as received (no conversion).
    struct StoreInFolder {
        explicit StoreInFolder(const std::string& folder) : savedFolder(mapDataDir()), savedDxt1(useDXT1())
        {
            setMapDataDir(folder);
            setUseDXT1(false);
        }
        ~StoreInFolder()
        {
            closeIndexFiles();
            setMapDataDir(savedFolder);
            setUseDXT1(savedDxt1);
        }
        StoreInFolder(const StoreInFolder&) = delete;
        StoreInFolder& operator=(const StoreInFolder&) = delete;
        std::string savedFolder;
        bool savedDxt1;
    };

    void SetUp() override
    {
        saved_ = networkSettings();
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
        win::SetUiThread();
        window_ =
            win::CreateWindow([this](win::HWND, win::UINT message, win::WPARAM, win::LPARAM lParam) -> win::LRESULT {
                std::lock_guard<std::mutex> lock(mutex_);
                posted_.push_back(message);
                if (message == WM_HOSTBOX) {
                    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
                    postedBoxes_.push_back(*text);
                }
                return 0;
            });
        setControlWindow(window_);
        setHostServices(&host_);

        const std::string host = "127.0.0.1:" + std::to_string(server_.port());
        mapSettings = defaultMapSettings();
        mapSettings.serverHosts[kOsmRow] = host;
        mapSettings.serverHosts[kPartnerRow] = host;
        customWms.fill(CustomWmsEntry{});
        customWms[0] = {"Topo WMS", host, "/wms?LAYERS=topo", 1, 0};
        numCustomWms = 1;
        ASSERT_TRUE(initTileSetCatalog());
        initRequestQueue();
        tileFetchState().downloadFailures = 0;
        tileFetchState().wmsRetryAfter = 0;
        tileFetchState().wmsNonImageReported = false;
        downloadState().downloadingEnabled = true;
        downloadState().showPhotos = false;
        downloadState().showDisableDialog = false;
        downloadState().lastTileArrival = 0;
        downloadState().gaveUp = false;
        publishDownloadView({});
    }
    void TearDown() override
    {
        stopDownloadThreads();
        setReliefBuilder({});
        destroyRequestQueue();
        shutdownNetwork();
        setNetworkSettings(saved_);
        mapSettings = defaultMapSettings();
        customWms.fill(CustomWmsEntry{});
        numCustomWms = 0;
        initTileSetCatalog();
        setHostServices(nullptr);
        setControlWindow(0);
        win::PumpMessages();
        win::DestroyWindow(window_);
        closeLogFile();
        downloadState().gaveUp = false;
        downloadState().downloadingEnabled = true;
        tileFetchState().wmsNonImageReported = false;
    }

    void start(int threads) { testing_support::startDownloadThreadsWith(threads); }
    void answerWith(std::function<Reply(const Request&)> answer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(answer);
    }
    void queue(int tileSet, int x, int y)
    {
        {
            EngineGuard lock(requestQueueLock);
            createRequest(x, y, 0, tileSet, false, false);
        }
        wakeDownloadThreads();
    }
    static bool queueEmpty()
    {
        EngineGuard lock(requestQueueLock);
        return requestQueue == nullptr;
    }
    int postedCount(win::UINT message)
    {
        win::PumpMessages();
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count(posted_.begin(), posted_.end(), message));
    }

    std::mutex mutex_;
    std::function<Reply(const Request&)> answer_;
    HttpTestServer server_{[this](const Request& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        return answer_ ? answer_(request) : Reply::ok(kPng, "image/png");
    }};
    std::vector<win::UINT> posted_;
    std::vector<std::string> postedBoxes_; // the boxes the engine asked the UI thread for
    win::HWND window_ = 0;
    ScriptedHost host_;
    testing_support::TempDir dir_;
    NetworkSettings saved_;
};

TEST_F(DownloadThreadsTest, TilesAreFetchedAndTheirArrivalRecorded)
{
    start(2);
    for (int x = 0; x < 6; ++x)
        queue(templateTileSetId(kOsmRow, kZoom), x, 7);
    ASSERT_TRUE(waitUntil(queueEmpty));
    EXPECT_EQ(server_.requestCount(), 6u);
    EXPECT_GT(downloadState().lastTileArrival.load(), 0u);
}

TEST_F(DownloadThreadsTest, CreditedServersAreFetchedOnlyByTheFirstTwoThreads)
{
    start(4);
    for (int x = 0; x < 12; ++x)
        queue(templateTileSetId(kPartnerRow, kZoom), x, 3);
    ASSERT_TRUE(waitUntil(queueEmpty));
    EXPECT_EQ(server_.requestCount(), 12u);
    EXPECT_EQ(connectionsOpened(2), 0);
    EXPECT_EQ(connectionsOpened(3), 0);
}

TEST_F(DownloadThreadsTest, ARequestThatFailsFifteenTimesIsDropped)
{
    answerWith([](const Request&) { return Reply::dropConnection(); });
    start(2);
    queue(templateTileSetId(kOsmRow, kZoom), 1, 1);
    ASSERT_TRUE(waitUntil(queueEmpty));
    EXPECT_EQ(server_.requestCount(), 15u);
    EXPECT_EQ(postedCount(WM_DOWNLOADFAILED), 0) << "fifteen failures switch nothing off";
}

// A tile whose picture cannot be read is tried as often as any failing tile, then given up: the
// map shows it as failed from then on, and the first such tile's reason is said once. A tile that
// arrives whole again lets the given-up tiles be asked for anew.
TEST_F(DownloadThreadsTest, ATileWhosePictureCannotBeReadIsGivenUpAndItsReasonSaidOnce)
{
    answerWith([](const Request&) {
        return Reply::ok(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(600, 'x'), "image/png");
    });
    start(2);
    const int set = templateTileSetId(kOsmRow, kZoom);
    queue(set, 1, 1);
    queue(set, 2, 1);
    ASSERT_TRUE(waitUntil(queueEmpty));
    EXPECT_EQ(server_.requestCount(), 2u * kTileRequestRetries);
    EXPECT_TRUE(isTileGivenUp(set, 1, 1, 0));
    EXPECT_TRUE(isTileGivenUp(set, 2, 1, 0));
    EXPECT_GT(lastTileGivenUp(), 0u);
    const std::optional<TileFailure> said = takeGivenUpFailure();
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ(failureStatusLine(*said), "The map server sends tiles that cannot be read as pictures.");
    EXPECT_FALSE(takeGivenUpFailure().has_value()) << "said twice";

    answerWith(nullptr);
    queue(set, 3, 1);
    ASSERT_TRUE(waitUntil(queueEmpty));
    EXPECT_FALSE(isTileGivenUp(set, 1, 1, 0));
    EXPECT_FALSE(isTileGivenUp(set, 2, 1, 0));
}

// Elevation tiles are asked for by every frame of the relief: a server that cannot be reached
// costs each tile one try, and the frames that ask again are spaced by the server's turns.
TEST_F(DownloadThreadsTest, AnElevationTileWhoseServerIsSilentIsDroppedAfterOneTry)
{
    answerWith([](const Request&) { return Reply::dropConnection(); });
    mapSettings.elevationWms = {false, "127.0.0.1", static_cast<uint16_t>(server_.port())};
    start(2);
    for (int x = 0; x < 3; ++x)
        queue(kWorldElevationSet, x, 4);
    ASSERT_TRUE(waitUntil(queueEmpty)) << "failed elevation requests are freed, not kept";
    EXPECT_EQ(server_.requestCount(), 3u);
    const std::string host = "127.0.0.1:" + std::to_string(server_.port());
    EXPECT_GT(takeHostTurn(host) + takeHostTurn(host), 0u) << "a silent server's turns are spaced";
    noteHostAnswered(host);
}

TEST_F(DownloadThreadsTest, AnElevationServerThatAnswersIsNeverMadeToWait)
{
    mapSettings.elevationWms = {false, "127.0.0.1", static_cast<uint16_t>(server_.port())};
    start(2);
    for (int x = 0; x < 10; ++x)
        queue(kWorldElevationSet, x, 5);
    ASSERT_TRUE(waitUntil(queueEmpty));
    EXPECT_EQ(server_.requestCount(), 10u);
    const std::string host = "127.0.0.1:" + std::to_string(server_.port());
    EXPECT_EQ(takeHostTurn(host), 0u);
    EXPECT_EQ(takeHostTurn(host), 0u);
}

TEST_F(DownloadThreadsTest, TooManyFailuresOnTheCurrentSetSwitchDownloadingOff)
{
    struct Row {
        const char* name;
        bool currentSet;
        int posted;
    } rows[] = {
        {"the set on the map", true, 1},
        {"another set", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int tileSet = templateTileSetId(kOsmRow, kZoom);
        publishDownloadView({0, 0, row.currentSet ? tileSet : tileSet + 1, false});
        answerWith([](const Request&) { return Reply::dropConnection(); });
        tileFetchState().downloadFailures = 0;
        start(2);
        for (int x = 0; x < 8; ++x)
            queue(tileSet, x, 2);
        ASSERT_TRUE(waitUntil(queueEmpty));
        stopDownloadThreads();
        EXPECT_EQ(postedCount(WM_DOWNLOADFAILED), row.posted);
        EXPECT_EQ(downloadState().showDisableDialog.load(), row.posted == 1);
        if (row.posted) {
            EXPECT_LT(server_.requestCount(), 8u * 15u) << "the queue was cleared";
        }
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.clear();
        downloadState().showDisableDialog = false;
        downloadState().gaveUp = false; // the user switches downloading on again
    }
}

TEST_F(DownloadThreadsTest, ReliefTilesAreBuiltByTheFirstThreadOnly)
{
    std::atomic<int> built{0};
    setReliefBuilder([&](const TileRequest& request) {
        EXPECT_EQ(request.tileSet, 40);
        ++built;
    });
    start(3);
    for (int x = 0; x < 3; ++x)
        queue(40, x, 0);
    ASSERT_TRUE(waitUntil(queueEmpty));
    EXPECT_EQ(built.load(), 3);
    EXPECT_EQ(server_.requestCount(), 0u);
}

// The notice waits for the UI thread (the control asks it when the failure's message runs): no box
// comes from a download thread.
TEST_F(DownloadThreadsTest, ACustomWmsServerThatAnswersNoPictureGivesDownloadingUpWithoutABoxOnItsThread)
{
    answerWith([](const Request&) {
        return Reply::status(200, "OK", "<ServiceException>no layer</ServiceException>" + std::string(600, ' '),
            "Content-Type: text/xml\r\n");
    });
    start(2);
    queue(100, -31232000, 9472000);
    ASSERT_TRUE(waitUntil([] { return !downloadingInEffect(); }));
    ASSERT_TRUE(waitUntil(queueEmpty));
    stopDownloadThreads();
    EXPECT_EQ(host_.boxCount(), 0u) << "no box from a download thread";
    EXPECT_TRUE(tileFetchState().wmsNonImageReported.load());
    EXPECT_EQ(postedCount(WM_DOWNLOADFAILED), 1);
}

// An answer that is not a whole tile leaves nothing in the store, and the tile is asked again.
TEST_F(DownloadThreadsTest, OnlyWholeTilesAreStoredAndTheRestAreAskedAgain)
{
    const std::string good = kPng;
    const std::string bad = testing_support::plainPngTile(256, 0xFFFF0000u);
    const std::string pngHead = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
    struct Row {
        const char* name;
        Reply first;
    } rows[] = {
        {"a body cut short", Reply::raw({pngHead + "Content-Length: 5000\r\n\r\n" + bad}, true)},
        {"a chunked body cut in its first chunk",
            Reply::raw({pngHead + "Transfer-Encoding: chunked\r\n\r\n1000\r\n" + bad}, true)},
        {"404 with a picture", Reply::status(404, "Not Found", bad, "Content-Type: image/png\r\n")},
        {"500 with a picture", Reply::status(500, "Internal Server Error", bad, "Content-Type: image/png\r\n")},
    };
    StoreInFolder store(dir_.path());
    const int tileSet = templateTileSetId(kOsmRow, kZoom);
    int x = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(initIndexFile());
        std::atomic<int> asked{0};
        answerWith([&](const Request&) { return ++asked == 1 ? row.first : Reply::ok(good, "image/png"); });
        start(1);
        queue(tileSet, ++x, 9);
        ASSERT_TRUE(waitUntil(queueEmpty));
        stopDownloadThreads();
        EXPECT_EQ(asked.load(), 2);
        std::vector<uint8_t> blob;
        ASSERT_GT(getTileFromDisk(tileSet, x, 9, 0, blob), 0u);
        const std::string stored(blob.begin(), blob.end());
        EXPECT_NE(stored.find(good), std::string::npos);
        EXPECT_EQ(stored.find(bad), std::string::npos);
        closeIndexFiles();
    }
}

// A slow link: the server sends its tile steadily, a little at a time, and takes longer than the
// time-out for the whole of it. The time-out is the wait for the next bytes, so the tile arrives,
// is stored and counts as no failure.
TEST_F(DownloadThreadsTest, ATileSentSteadilyOverALinkSlowerThanTheTimeOutArrives)
{
    constexpr size_t kPieces = 30;
    constexpr auto kBetweenPieces = std::chrono::milliseconds(50);
    constexpr int kTimeOutMs = 1000; // the whole tile takes half as long again
    const std::string tile = kPng;
    const size_t pieceBytes = (tile.size() + kPieces - 1) / kPieces;
    answerWith([&](const Request&) {
        Reply reply =
            Reply::raw({"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(tile.size()) +
                "\r\n\r\n"});
        for (size_t at = 0; at < tile.size(); at += pieceBytes)
            reply.pieces.push_back(tile.substr(at, pieceBytes));
        reply.pause = kBetweenPieces;
        return reply;
    });
    StoreInFolder store(dir_.path());
    ASSERT_TRUE(initIndexFile());
    NetworkSettings settings;
    settings.numDownloadThreads = 1;
    settings.httpTimeoutMs = kTimeOutMs;
    setNetworkSettings(settings);
    ASSERT_TRUE(initNetwork());
    ASSERT_TRUE(startDownloadThreads());
    const int tileSet = templateTileSetId(kOsmRow, kZoom);
    queue(tileSet, 3, 5);
    ASSERT_TRUE(waitUntil(queueEmpty));
    stopDownloadThreads();
    EXPECT_EQ(server_.requestCount(), 1u) << "the tile came whole the first time";
    EXPECT_EQ(tileFetchState().downloadFailures.load(), 0);
    std::vector<uint8_t> blob;
    ASSERT_GT(getTileFromDisk(tileSet, 3, 5, 0, blob), tile.size());
    EXPECT_NE(std::string(blob.begin(), blob.end()).find(tile), std::string::npos);
}

// The store's blob file is a device that is always full (no test may fill a real disk): the first
// write that fails gives downloading up, as too many failures do, so that an export waiting for
// its tiles without letting the control's messages run learns of it; the user hears of the full
// disk once, on the UI thread, however many threads meet it.
TEST_F(DownloadThreadsTest, AFullStoreGivesDownloadingUpAndSaysSoOnceOnTheUiThread)
{
    constexpr int kThreads = 2, kTiles = 8;
    std::filesystem::create_symlink("/dev/full", dir_.file("Maps0.dat"));
    StoreInFolder store(dir_.path());
    ASSERT_TRUE(initIndexFile());
    ASSERT_FALSE(readOnlyStore());
    start(kThreads);
    const int tileSet = templateTileSetId(kOsmRow, kZoom);
    for (int x = 0; x < kTiles; ++x)
        queue(tileSet, x, 6);
    ASSERT_TRUE(waitUntil(queueEmpty));
    EXPECT_FALSE(downloadingInEffect()) << "an export waiting for tiles learns that none will come";
    EXPECT_LE(server_.requestCount(), static_cast<size_t>(kThreads)) << "nothing more was fetched";
    stopDownloadThreads();
    EXPECT_EQ(host_.boxCount(), 0u) << "no box from a download thread";
    EXPECT_EQ(postedCount(WM_DOWNLOADFAILED), 1);
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(postedBoxes_, std::vector<std::string>{"Fatal Error: Couldn't write to Maps.dat, disk full?"});
}

// A store that opened read-only keeps nothing: once the user switches downloading on again, a
// tile it fetches counts as a failure and downloading is given up, instead of the same tiles being
// fetched by every frame and never shown.
TEST_F(DownloadThreadsTest, ATileAReadOnlyStoreCannotKeepGivesDownloadingUp)
{
    StoreInFolder store(dir_.path());
    ASSERT_TRUE(initIndexFile());
    closeIndexFiles();
    for (const char* name : {"MapIndex.dat", "Maps0.dat"})
        std::filesystem::permissions(dir_.file(name), std::filesystem::perms::owner_read);
    {
        testing_support::WithoutPermissionOverride asAUser;
        ASSERT_TRUE(initIndexFile());
    }
    ASSERT_TRUE(readOnlyStore());
    win::PumpMessages();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.clear();
    }
    downloadState().gaveUp = false; // the user switched downloading on again
    start(1);
    const int tileSet = templateTileSetId(kOsmRow, kZoom);
    for (int x = 0; x < 4; ++x)
        queue(tileSet, x, 7);
    ASSERT_TRUE(waitUntil(queueEmpty));
    stopDownloadThreads();
    EXPECT_FALSE(downloadingInEffect());
    EXPECT_EQ(server_.requestCount(), 1u) << "one tile fetched, none again";
    EXPECT_EQ(postedCount(WM_DOWNLOADFAILED), 1);
}

TEST_F(DownloadThreadsTest, StoppingDoesNotWaitForASilentServer)
{
    answerWith([](const Request&) { return Reply::holdConnection(); });
    NetworkSettings settings;
    settings.numDownloadThreads = 2;
    settings.httpTimeoutMs = 600000;
    setNetworkSettings(settings);
    ASSERT_TRUE(initNetwork());
    ASSERT_TRUE(startDownloadThreads());
    queue(templateTileSetId(kOsmRow, kZoom), 4, 4);
    ASSERT_TRUE(server_.waitForRequests(1));
    stopDownloadThreads();
    EXPECT_FALSE(downloadThreadsRunning());
}

// From five threads on, the first two skip the set that failed last while another set waits, and
// only they fetch a credited server's tiles. Once a tile of the only set queued has been refused,
// a held head must not keep them from the tiles behind it: here one of them fetches it from a
// server that keeps it waiting; on a loaded machine the later threads, which take it only to put
// it back, hold it most of the time.
TEST_F(DownloadThreadsTest, AfterAFailureTheFirstThreadsTakeTheTilesBehindAHeldHead)
{
    constexpr int kTiles = 4;
    const int tileSet = templateTileSetId(kOsmRow, kZoom);
    const int32_t lastFailedBefore = downloadState().lastFailedTileSet.exchange(-1);
    // A refusal page long enough not to pass for a server without the tile.
    const std::string refusal = "<html><body>403 Forbidden</body></html>" + std::string(600, ' ');
    auto answered = std::make_shared<int>(0);
    answerWith([answered, refusal](const Request&) {
        switch ((*answered)++) {
        case 0: return Reply::status(403, "Forbidden", refusal, "Content-Type: text/html\r\n");
        case 1: return Reply::holdConnection();
        default: return Reply::ok(kPng, "image/png");
        }
    });
    NetworkSettings settings;
    settings.numDownloadThreads = 5;
    settings.httpTimeoutMs = 600000;
    setNetworkSettings(settings);
    ASSERT_TRUE(initNetwork());
    {
        EngineGuard lock(requestQueueLock);
        for (int x = 0; x < kTiles; ++x)
            createRequest(x, 8, 0, tileSet, false, false);
    }
    ASSERT_TRUE(startDownloadThreads());
    wakeDownloadThreads();
    // The refused tile again and every tile but the held one.
    EXPECT_TRUE(server_.waitForRequests(kTiles + 1)) << server_.requestCount() << " requests";
    stopDownloadThreads();
    downloadState().lastFailedTileSet = lastFailedBefore;
}

#ifdef MW_TEST_HOOKS
// The user switches downloading on while a thread holds a map request it took with downloading
// off: the frame that follows the switch wakes the threads before the request goes back, and the
// request is fetched all the same instead of waiting for the next wake.
TEST_F(DownloadThreadsTest, AMapRequestHeldAsDownloadingComesOnIsFetched)
{
    downloadState().downloadingEnabled = false;
    downloadState().showPhotos = true;
    std::atomic<bool> switchedOn{false};
    setBeforeIdlePutBack([&] {
        if (switchedOn.exchange(true))
            return;
        downloadState().downloadingEnabled = true;
        wakeDownloadThreads();
    });
    start(1);
    queue(templateTileSetId(kOsmRow, kZoom), 4, 4);
    EXPECT_TRUE(server_.waitForRequests(1));
    EXPECT_TRUE(waitUntil(queueEmpty));
    EXPECT_TRUE(switchedOn);
    setBeforeIdlePutBack({});
}
#endif

#ifdef MW_TEST_HOOKS
// Options OK with fewer connections while the resolver holds every lookup: each running thread
// takes a tile and waits for its server's name just as the new count is stored. The thread whose
// number is the new count is stopped as the others are, and the Options close at once instead of
// waiting for the resolver.
TEST_F(DownloadThreadsTest, AFewerThreadsSettingStopsEveryThreadWaitingForTheResolver)
{
    constexpr int kOldCount = 3, kNewCount = 2, kTimeOutSeconds = 3600;
    // A server whose tiles every thread fetches, not only the first two.
    constexpr int kUncreditedRow = 11;
    mapSettings.serverHosts[kUncreditedRow] = std::string("tiles") + testing_support::kSlowlyResolvedDomain;
    ASSERT_TRUE(initTileSetCatalog());
    start(kOldCount);
    const int heldBefore = testing_support::heldLookups();
    setAfterInternetSettingsStored([&] {
        for (int x = 0; x < kOldCount; ++x)
            queue(templateTileSetId(kUncreditedRow, kZoom), x, 4);
        waitUntil(
            [&] { return testing_support::heldLookups() >= heldBefore + kOldCount || !downloadThreadsRunning(); });
    });
    const int ended = testing_support::endedHeldLookups();
    EXPECT_EQ(applyInternetSettings(kNewCount, "", false, 0, "", "", kTimeOutSeconds, true), 0);
    setAfterInternetSettingsStored({});
    EXPECT_EQ(testing_support::endedHeldLookups(), ended) << "the stop waited for the resolver";
    stopDownloadThreads();
    testing_support::letHeldLookupsGo();
}
#endif

// An offline machine's resolver may take many seconds to give up on a name. A thread waiting for
// one lets go when the threads stop, as it does for a silent server: neither closing the program
// nor another number of threads from the Options waits for the resolver.
TEST_F(DownloadThreadsTest, StoppingDoesNotWaitForASlowResolver)
{
    constexpr int kOtherThreadCount = 3, kTimeOutSeconds = 30;
    const struct Row {
        const char* name;
        std::function<void()> stop;
    } rows[] = {
        {"the threads stopped", [] { stopDownloadThreads(); }},
        {"another number of threads",
            [] {
                EXPECT_EQ(applyInternetSettings(kOtherThreadCount, "", false, 0, "", "", kTimeOutSeconds, true), 0);
            }},
    };
    mapSettings.serverHosts[kOsmRow] = std::string("tiles") + testing_support::kSlowlyResolvedDomain;
    ASSERT_TRUE(initTileSetCatalog());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start(2);
        queue(templateTileSetId(kOsmRow, kZoom), 4, 4);
        ASSERT_TRUE(testing_support::awaitHeldLookups(1));
        const int ended = testing_support::endedHeldLookups();
        row.stop();
        EXPECT_EQ(testing_support::endedHeldLookups(), ended) << "the stop waited for the resolver";
        stopDownloadThreads();
        testing_support::letHeldLookupsGo();
        destroyRequestQueue();
        initRequestQueue();
    }
}

} // namespace
} // namespace terrakit
