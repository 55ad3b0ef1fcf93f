/*
 * Runs fetchTile against an HTTP server on the local machine and checks how each answer is sorted:
 * a tile, a failure to be asked again, or a tile that does not exist. The fixture points the map
 * settings and custom WMS entries at that server and builds the catalog from them; answerWith
 * scripts the reply and fetch makes the call. Results show in the return value, in the shared
 * tileFetchState and in the requests the server recorded. That state outlasts a fetch, so tests
 * reset or preset it where a count matters.
 */
#include "terrakit/tiles/tile_fetch.h"

#include <ctime>
#include <gtest/gtest.h>
#include <mutex>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/tiles/custom_wms.h"
#include "terrakit/tiles/http_body.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/tile_catalog.h"

#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace terrakit {
namespace {

using testing::HttpTestServer;
using testing::Reply;
using testing::Request;

constexpr int kSlot = 0;
const std::string kSecret = "6c1e9a52-3f7d-4b08-a9e4-0d2b57c81f36";
const std::string kStartHash = "0123456789abcdef0123456789abcdef";
// Only the eight signature bytes are real PNG; the other 600 are filler, 608 bytes in all. That is
// enough for fetchTile to accept it as a picture.
const std::string kTilePng = "\x89PNG\r\n\x1A\n" + std::string(600, 'p');

// Tests pass a low retriesLeft to play a request that has already been tried many times.
TileRequest queuedTemplateTile(int row, int zoom, int x, int y, int retriesLeft = kTileRequestRetries)
{
    TileRequest request;
    request.x = x;
    request.y = y;
    request.tileSet = templateTileSetId(row, zoom);
    request.retriesLeft = retriesLeft;
    return request;
}

TileRequest queuedDegreeTile(int id, int x, int y)
{
    TileRequest request;
    request.x = x;
    request.y = y;
    request.tileSet = id;
    return request;
}

// Pads the page with spaces up to size but never shortens it, so a test can vary the length, which
// affects how an answer is sorted, without touching the text.
Reply page(int status, const std::string& reason, size_t size)
{
    std::string body = "<html>" + reason + "</html>";
    body.resize(std::max(body.size(), size), ' ');
    return Reply::status(status, reason, body, "Content-Type: text/html\r\n");
}

Reply png(size_t size = kTilePng.size())
{
    std::string body = kTilePng;
    body.resize(size, 'p');
    return Reply::ok(body, "image/png");
}

class TileFetchTest : public ::testing::Test {
protected:
    // The order matters: network settings are in place before initNetwork, and hosts and custom
    // entries before initTileSetCatalog, so that the network and the catalog start from the test's
    // values. The saved settings are taken first, for TearDown to restore.
    void SetUp() override
    {
        savedNetwork_ = networkSettings();
        NetworkSettings settings;
        settings.numDownloadThreads = 2;
        setNetworkSettings(settings);
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
        ASSERT_TRUE(initNetwork());

        const std::string host = "127.0.0.1:" + std::to_string(server_.port());
        mapSettings = defaultMapSettings();
        mapSettings.serverHosts[0] = host;
        mapSettings.serverHosts[2] = host;
        mapSettings.partnerHash = kStartHash;
        mapSettings.partnerSecret = kSecret;
        // Tiles of the second custom entry, whose path is "special", are fetched from this imagery
        // host and not from a host of the entry, so it must point at the local server as well.
        mapSettings.nationalMapImagery = {false, "127.0.0.1", uint16_t(server_.port())};
        customWms.fill(CustomWmsEntry{});
        customWms[0] = {"Topo WMS", host, "/wms?LAYERS=topo&FORMAT=image/png", 1, 0};
        customWms[1] = {"Colour aerial", "", "special", 1, 0};
        numCustomWms = 2;
        ASSERT_TRUE(initTileSetCatalog());
        resetFetchState();
    }
    // The network stops before the log closes and before the globals it works with change. The
    // catalog is built again after settings and entries are back to their defaults, so no local
    // address stays in it for later tests.
    void TearDown() override
    {
        shutdownNetwork();
        closeLogFile();
        setNetworkSettings(savedNetwork_);
        mapSettings = defaultMapSettings();
        customWms.fill(CustomWmsEntry{});
        numCustomWms = 0;
        initTileSetCatalog();
        resetFetchState();
    }

    static void resetFetchState()
    {
        tileFetchState().downloadFailures = 0;
        tileFetchState().wmsRetryAfter = 0;
        tileFetchState().wmsNonImageReported = false;
    }
    void answerWith(std::function<Reply(const Request&)> answer)
    {
        // The server calls the answer while fetchTile waits for it, so the two run on different
        // threads and the swap needs the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(answer);
    }
    void answerWith(Reply reply)
    {
        answerWith([reply](const Request&) { return reply; });
    }
    int fetch(const TileRequest& request)
    {
        // Cleared so that a check can never pass on bytes left by an earlier fetch.
        response_.clear();
        return fetchTile(kSlot, request, {}, response_);
    }

    // The server's handler uses the mutex and the answer, so both are declared before server_:
    // they are built first and destroyed last. The handler holds the lock while the answer runs,
    // so a scripted answer must not call answerWith, which would lock the same mutex again.
    std::mutex mutex_;
    std::function<Reply(const Request&)> answer_;
    HttpTestServer server_{[this](const Request& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        return answer_ ? answer_(request) : Reply::status(500, "Nothing scripted");
    }};
    std::string response_;
    testing_support::TempDir dir_;
    NetworkSettings savedNetwork_;
};

// With 15 retries left, a 404 or 502 page is a failure to be tried again; with 4 left, the same
// page means that there is no such tile. A short 200 page means that at once, but a short page
// naming an input/output error stays a failure. A plain 403 adds 20 to the failure count instead
// of 1, and a dropped connection returns 0.
TEST_F(TileFetchTest, AnswersOfATemplateServerAreSorted)
{
    struct Row {
        const char* name;
        Reply reply;
        int retriesLeft;
        int result; // 1: the byte count of the whole response
        int failures;
    } rows[] = {
        {"a tile", png(), 15, 1, 0},
        {"not found while attempts remain", page(404, "Not Found", 600), 15, kFetchFailed, 1},
        {"not found after many attempts", page(404, "Not Found", 600), 4, kFetchNoSuchTile, 1},
        {"bad gateway after many attempts", page(502, "Bad Gateway", 600), 4, kFetchNoSuchTile, 1},
        {"bad gateway while attempts remain", page(502, "Bad Gateway", 600), 15, kFetchFailed, 1},
        {"a short page", page(200, "OK", 100), 15, kFetchNoSuchTile, 1},
        {"a short page with an I/O error", page(500, "Input/output error", 100), 15, kFetchFailed, 1},
        {"forbidden", page(403, "Forbidden", 600), 15, kFetchFailed, 20},
        {"the server hangs up", Reply::dropConnection(), 15, 0, 1},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Resets the counter for each row, so that the failures compared below are those of a
        // single fetch.
        resetFetchState();
        answerWith(row.reply);
        int result = fetch(queuedTemplateTile(0, 12, 5, 2, row.retriesLeft));
        EXPECT_EQ(result, row.result == 1 ? static_cast<int>(response_.size()) : row.result);
        EXPECT_EQ(tileFetchState().downloadFailures.load(), row.failures);
    }
    ASSERT_FALSE(server_.requests().empty());
    EXPECT_EQ(server_.requests()[0].target, "/12/5/2.png");
}

// Only a whole 200 answer is a tile: anything else fails, and the request is asked again later.
TEST_F(TileFetchTest, AnswersThatAreNotAWholeTileFail)
{
    // The cut answers break off in different places. The first promises 2,000 bytes and sends 608.
    // The second announces a chunk of hex 800, which is 2,048 bytes, and sends 100. The third
    // sends its whole chunk of hex 258, or 600 bytes, but not the empty chunk that ends a chunked
    // body.
    const std::string pngHead = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
    struct Row {
        const char* name;
        Reply reply;
        int retriesLeft;
    } rows[] = {
        {"a body cut short of its length", Reply::raw({pngHead + "Content-Length: 2000\r\n\r\n" + kTilePng}, true), 15},
        {"a chunked body cut in its first chunk",
            Reply::raw({pngHead + "Transfer-Encoding: chunked\r\n\r\n800\r\n" + kTilePng.substr(0, 100)}, true), 15},
        {"a chunked body cut after a chunk",
            Reply::raw(
                {pngHead + "Transfer-Encoding: chunked\r\n\r\n258\r\n" + kTilePng.substr(0, 600) + "\r\n"}, true),
            15},
        {"404 with a picture", Reply::status(404, "Not Found", kTilePng, "Content-Type: image/png\r\n"), 15},
        {"404 with a picture after many attempts",
            Reply::status(404, "Not Found", kTilePng, "Content-Type: image/png\r\n"), 4},
        {"500 with a picture", Reply::status(500, "Internal Server Error", kTilePng, "Content-Type: image/png\r\n"),
            15},
        {"500 with a small picture", Reply::status(500, "Oops", kTilePng.substr(0, 60), "Content-Type: image/png\r\n"),
            15},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        resetFetchState();
        answerWith(row.reply);
        // The row with 4 retries left fails like the others. An error status with a picture is
        // never taken as proof that the tile does not exist, unlike the 404 page in the test
        // above.
        EXPECT_EQ(fetch(queuedTemplateTile(0, 12, 5, 2, row.retriesLeft)), kFetchFailed);
        EXPECT_EQ(tileFetchState().downloadFailures.load(), 1);
    }
    // The log is closed before it is read, so that everything written is in the file. TearDown
    // closes it a second time.
    closeLogFile();
    EXPECT_NE(testing_support::readFile(dir_.file("Mapwright.log"))
                  .find("fetchTile: refused the answer for tile x=5 y=2 s=" + std::to_string(templateTileSetId(0, 12)) +
                      ": its body is cut short\n"),
        std::string::npos);
}

TEST_F(TileFetchTest, AChunkedAnswerWithoutDataIsNoTile)
{
    // A custom WMS answer that is no picture gives kFetchWmsNotImage while it has not been
    // reported yet. Setting the flag beforehand takes that result out of play, so the empty answer
    // has to come back as a plain failure.
    tileFetchState().wmsNonImageReported = true;
    answerWith(Reply::chunked({}, "image/png"));
    EXPECT_EQ(fetch(queuedDegreeTile(100, -31232000, 9472000)), kFetchFailed);
    EXPECT_EQ(tileFetchState().downloadFailures.load(), 1);
}

TEST_F(TileFetchTest, ChunkedTilesAndRedirectedTiles)
{
    answerWith(Reply::chunked({kTilePng.substr(0, 100), kTilePng.substr(100)}, "image/png"));
    // The count covers the lead-in before the picture as well as the picture, whose two chunks are
    // joined without their size lines.
    ASSERT_EQ(fetch(queuedTemplateTile(0, 12, 5, 2)), static_cast<int>(kTileLeadInBytes + kTilePng.size()));
    EXPECT_EQ(response_.substr(kTileLeadInBytes), kTilePng);

    const std::string moved = "http://127.0.0.1:" + std::to_string(server_.port()) + "/moved.png";
    // Only the new address gets the picture. Redirecting each request would send the fetch round
    // in circles.
    answerWith([&](const Request& request) {
        return request.target == "/moved.png" ? png() : Reply::status(302, "Found", "", "Location: " + moved + "\r\n");
    });
    int result = fetch(queuedTemplateTile(0, 12, 5, 2));
    EXPECT_GT(result, 0);
    EXPECT_NE(response_.find("PNG"), std::string::npos);

    // The tile was asked for as /12/5/2.png, so the bare name moved.png replaces the last part and
    // leads to /12/5/moved.png.
    answerWith([&](const Request& request) {
        return request.target == "/12/5/moved.png" ? png() : Reply::status(302, "Found", "", "Location: moved.png\r\n");
    });
    EXPECT_GT(fetch(queuedTemplateTile(0, 12, 5, 2)), 0) << "a relative address is read from the tile's";
    EXPECT_EQ(server_.requests().back().target, "/12/5/moved.png");
}

TEST_F(TileFetchTest, PartnerChallengesReplaceTheHashAndTheNextRequestCarriesIt)
{
    // Reference values: python3 -c "import hashlib; print(hashlib.md5(b'<secret>' + b'a1b2c3d4').hexdigest())"
    const std::string firstAnswer = "2af114ce8682d726693f559ca19a721f";
    const std::string secondAnswer = "e4e4d23041e3a16c8cfa12a68e9780d0";
    EXPECT_EQ(partnerChallengeAnswer(kSecret, "a1b2c3d4"), firstAnswer);

    // Each entry answers one request with a challenge; once the list is empty, the tile is served.
    // The answer refers to this local list, so no request may arrive after the test body ends.
    std::vector<std::string> challenges = {"Invalid hash, tx=a1b2c3d4", "Invalid hash, tx=e5f6"};
    answerWith([&](const Request&) {
        if (challenges.empty())
            return png();
        std::string body = challenges.front();
        challenges.erase(challenges.begin());
        return Reply::status(403, "Denied", body, "Content-Type: text/plain\r\n");
    });
    EXPECT_EQ(fetch(queuedTemplateTile(2, 12, 5, 2)), kFetchFailed);
    EXPECT_EQ(mapSettings.partnerHash, firstAnswer);
    EXPECT_EQ(fetch(queuedTemplateTile(2, 12, 5, 2)), kFetchFailed);
    EXPECT_EQ(mapSettings.partnerHash, secondAnswer);
    EXPECT_GT(fetch(queuedTemplateTile(2, 12, 5, 2)), 0);
    // A 403 that carries a challenge counts as one failure, so two challenges make 2. A 403
    // without one costs 20.
    EXPECT_EQ(tileFetchState().downloadFailures.load(), 2);

    auto requests = server_.requests();
    // Three fetches make three requests, so a challenged fetch is not repeated within the same
    // call. It only stores the new hash in the settings, and the next fetch sends it.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].target.find("hash=" + kStartHash), std::string::npos) << requests[0].target;
    EXPECT_NE(requests[1].target.find("hash=" + firstAnswer), std::string::npos) << requests[1].target;
    EXPECT_NE(requests[2].target.find("hash=" + secondAnswer), std::string::npos) << requests[2].target;
    closeLogFile();
    // The secret goes into the MD5 digest only, and neither the challenges nor the request
    // addresses may bring it into the log.
    EXPECT_EQ(testing_support::readFile(dir_.file("Mapwright.log")).find(kSecret), std::string::npos);
}

TEST_F(TileFetchTest, CustomWmsServersRestAfterAFailureAndReportANonImageOnce)
{
    const TileRequest wmsTile = queuedDegreeTile(100, -31232000, 9472000);
    // The page has status 200 and is padded to 600 bytes, so it is neither an error nor a short
    // page, and only its lack of a picture gives it away.
    answerWith(page(200, "ServiceException", 600));
    EXPECT_EQ(fetch(wmsTile), kFetchWmsNotImage);
    EXPECT_TRUE(tileFetchState().wmsNonImageReported.load());
    EXPECT_NE(server_.requests().back().target.find("wms?LAYERS=topo&FORMAT=image/png&BBOX="), std::string::npos);

    answerWith(Reply::dropConnection());
    // This fetch reaches the server and returns 0 instead of kFetchWmsResting, so the page before
    // it started no rest. The dropped connection does start one.
    EXPECT_EQ(fetch(wmsTile), 0);
    EXPECT_GT(tileFetchState().wmsRetryAfter.load(), 0);
    // Held well in the future, so that the test never races the end of the one-second rest.
    tileFetchState().wmsRetryAfter = std::time(nullptr) + 3600;
    size_t sent = server_.requestCount();
    EXPECT_EQ(fetch(wmsTile), kFetchWmsResting);
    EXPECT_EQ(server_.requestCount(), sent) << "nothing is sent while the WMS services rest";
    // A rest that is over is forgotten.
    tileFetchState().wmsRetryAfter = 1;
    answerWith(png());
    EXPECT_GT(fetch(wmsTile), 0);
    EXPECT_EQ(tileFetchState().wmsRetryAfter.load(), 0);
    // Template servers do not rest.
    answerWith(png());
    EXPECT_GT(fetch(queuedTemplateTile(0, 12, 5, 2)), 0);
}

TEST_F(TileFetchTest, TheColourAerialHasNoTileWhereItsImageryAnswersSmall)
{
    // Set 110 belongs to the second custom entry, whose ids start at 106.
    const TileRequest aerialTile = queuedDegreeTile(110, -122000, 37000);
    // Starts from 7 so that the 0 below proves a reset: a small answer counts as a server that
    // works but has no picture here, and it clears the failures.
    tileFetchState().downloadFailures = 7;
    answerWith(png(1000));
    EXPECT_EQ(fetch(aerialTile), kFetchNoSuchTile);
    EXPECT_EQ(tileFetchState().downloadFailures.load(), 0);
    EXPECT_NE(server_.requests().back().target.find("arcgis/rest/services/USGSNAIPPlus/ImageServer/exportImage"),
        std::string::npos);

    // So is a small error page.
    tileFetchState().downloadFailures = 7;
    // On a template server a 502 page of the same size, with retries left, is a failure that adds
    // to the count. Here the small size decides and the status does not matter.
    answerWith(page(503, "The service is not available", 600));
    EXPECT_EQ(fetch(aerialTile), kFetchNoSuchTile);
    EXPECT_EQ(tileFetchState().downloadFailures.load(), 0);

    // 1,000 bytes are too few for this imagery and 6,000 are enough, so the limit lies between
    // them. The result exceeds 6,000 because it counts the whole response and not just the
    // picture.
    answerWith(png(6000));
    int result = fetch(aerialTile);
    EXPECT_EQ(result, static_cast<int>(response_.size()));
    EXPECT_GT(result, 6000);
}

TEST_F(TileFetchTest, UnexpandableTemplatesAreReportedWithoutSending)
{
    // This path has no {$y}, so tiles of different rows would share one address. The template is
    // changed after the catalog is built, which works because fetchTile reads the server row at
    // each call.
    tileServers[0].pathTemplate = "{$z}/{$x}.png";
    EXPECT_EQ(fetch(queuedTemplateTile(0, 12, 5, 2)), kFetchBadPathTemplate);
    // Only the host of row 15 is changed, so the result tells a bad host from the bad path above.
    tileServers[15].host = "mt{$x}.example";
    EXPECT_EQ(fetch(queuedTemplateTile(15, 12, 5, 2)), kFetchBadHostTemplate);
    // Both templates are refused before a connection is made, so the server has seen no request at
    // all.
    EXPECT_EQ(server_.requestCount(), 0u);
}

} // namespace
} // namespace terrakit
