/*
 * Checks how applyInternetSettings turns user-entered values into the stored NetworkSettings, and
 * when it restarts the download threads. The fixture swaps in default settings, a fresh log file
 * and an empty request queue before each case, then puts the earlier settings back. No real thread
 * runs: stop and start are replaced by callbacks that record their calls, so a case can compare
 * the order of events. Results are read back through networkSettings() and, for what may or may
 * not be logged, through the log file.
 */
#include "terrakit/tiles/network_settings.h"

#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

#include "terrakit/core/log.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/tile_requests.h"

#include "tests/support/temp_dir.h"

namespace terrakit {
namespace {

class NetworkSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These settings are shared by the whole process, so they are kept here and put back as
        // the last step of TearDown.
        saved_ = networkSettings();
        // Each case starts from the engine's own settings, whatever an earlier suite left.
        setNetworkSettings(NetworkSettings{});
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
        initRequestQueue();
    }
    void TearDown() override
    {
        // The callbacks capture locals of the test body by reference, and those are gone once the
        // body has returned. They are dropped first so nothing can call them afterwards.
        setDownloadThreadControl({});
        destroyRequestQueue();
        closeLogFile();
        setNetworkSettings(saved_);
    }
    // Closes the log before reading it so that buffered lines are on disk. Call it after the last
    // action whose log lines matter.
    std::string log()
    {
        closeLogFile();
        std::ifstream file(dir_.file("Mapwright.log"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    testing_support::TempDir dir_;
    NetworkSettings saved_;
};

TEST_F(NetworkSettingsTest, ProxyCredentialsAreEncodedOnlyWhenBothAreLongEnoughAndNeverLogged)
{
    // The expected auth is the Base64 form of user:password, so "user" and "pass" give the
    // encoding of "user:pass". A two-letter user is enough, while a single character on either
    // side leaves auth empty. A colon inside the password is kept as it is.
    struct Row {
        const char* user;
        const char* password;
        const char* auth;
    } rows[] = {
        {"user", "pass", "dXNlcjpwYXNz"},
        {"al", "secret:colon", "YWd0c4LglsQ8DpEfmY3w"},
        {"u", "password", ""},
        {"user", "p", ""},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(applyInternetSettings(
                      kDefaultDownloadThreads, "proxy.example", true, 3128, row.user, row.password, 30, true),
            0);
        NetworkSettings settings = networkSettings();
        EXPECT_EQ(settings.proxyAuth, row.auth) << row.user;
        EXPECT_TRUE(settings.proxyOn);
        EXPECT_EQ(settings.proxyHost, "proxy.example");
        EXPECT_EQ(settings.proxyPort, 3128);
        // The time-out goes in as seconds and is stored as milliseconds: 30 becomes 30000.
        EXPECT_EQ(settings.httpTimeoutMs, 30000);
        EXPECT_TRUE(settings.keepAliveRequests);
    }
    ASSERT_EQ(
        applyInternetSettings(kDefaultDownloadThreads, "proxy.example", false, 3128, "user", "pass", 20, false), 0);
    EXPECT_FALSE(networkSettings().proxyOn);

    std::string text = log();
    EXPECT_NE(text.find("Setting Proxy: proxy.example, Port: 3128\n"), std::string::npos);
    // Both the plain and the encoded forms are looked for, since Base64 is trivially reversed.
    // "pass" also covers the "password" row, so no log line here may contain that word.
    for (const char* secret : {"pass", "secret", "dXNlcjpwYXNz", "YWd0c4LglsQ8DpEfmY3w"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(NetworkSettingsTest, ANewThreadCountRestartsRunningDownloadThreadsWithEveryRequestFreeToTake)
{
    std::vector<std::string> calls;
    bool startWorks = true;
    setDownloadThreadControl({[&] { calls.push_back("stop"); },
        [&](int count) {
            // The queue is walked under its lock, and the recorded entry says whether a request
            // was still marked taken at the moment of the start.
            EngineGuard lock(requestQueueLock);
            bool anyTaken = false;
            for (TileRequest* r = requestQueue; r; r = r->next)
                anyTaken = anyTaken || r->taken;
            calls.push_back("start " + std::to_string(count) + (anyTaken ? " taken" : " free"));
            return startWorks;
        }});
    {
        // The scope ends before applyInternetSettings is called, because the start callback takes
        // the same lock.
        EngineGuard lock(requestQueueLock);
        createRequest(1, 2, 0, 2000, false, false);
        ASSERT_NE(takeRequest(), nullptr);
    }
    EXPECT_EQ(applyInternetSettings(kDefaultDownloadThreads, "", false, 0, "", "", 20, false), 0);
    EXPECT_TRUE(calls.empty()) << "the same count restarts nothing";
    EXPECT_EQ(applyInternetSettings(4, "", false, 0, "", "", 20, false), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "start 4 free"}));
    EXPECT_EQ(networkSettings().numDownloadThreads, 4);
    // With 4 download threads the foreground slot is number 4, one past download slots 0 to 3,
    // which makes 5 slots.
    EXPECT_EQ(foregroundSlot(), 4);
    EXPECT_EQ(connectionSlotCount(), 5);
    // The callback holds startWorks by reference, so this makes the next start report failure,
    // which must come back as -1.
    startWorks = false;
    EXPECT_EQ(applyInternetSettings(3, "", false, 0, "", "", 20, false), -1);

    // Before the threads run, only the count is stored.
    setDownloadThreadControl({});
    calls.clear();
    EXPECT_EQ(applyInternetSettings(6, "", false, 0, "", "", 20, false), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(networkSettings().numDownloadThreads, 6);
}

TEST_F(NetworkSettingsTest, ACountOrTimeOutOutOfRangeIsRefusedBeforeAnythingChanges)
{
    std::vector<std::string> calls;
    setDownloadThreadControl({[&] { calls.push_back("stop"); },
        [&](int count) {
            calls.push_back("start " + std::to_string(count));
            return true;
        }});
    // Each row has one bad value beside a good one. INT32_MAX / 1000 + 1 is 2147484 seconds, or
    // 2147484000 ms, just past the 32-bit limit of 2147483647, so the range has to be checked
    // before multiplying.
    struct Row {
        int threads;
        int timeoutSeconds;
    } refused[] = {
        {INT32_MAX, 20},
        {kMaxDownloadThreads + 1, 20},
        {0, 20},
        {-5, 20},
        {INT32_MIN, 20},
        {4, INT32_MAX},
        {4, INT32_MAX / 1000 + 1},
        {4, kMaxHttpTimeoutSeconds + 1},
        {4, 0},
        {4, -1},
    };
    for (const Row& row : refused) {
        EXPECT_EQ(applyInternetSettings(row.threads, "proxy.example", true, 3128, "", "", row.timeoutSeconds, true), -1)
            << row.threads << " threads, " << row.timeoutSeconds << " s";
        const NetworkSettings now = networkSettings();
        EXPECT_EQ(now.numDownloadThreads, kDefaultDownloadThreads);
        EXPECT_EQ(now.httpTimeoutMs, kDefaultHttpTimeoutMs);
        // The proxy arguments were valid and asked for the proxy to be on, yet a refused call must
        // not store them either.
        EXPECT_FALSE(now.proxyOn);
    }
    EXPECT_TRUE(calls.empty()) << "no thread was stopped or started";

    // Both limits are themselves accepted. Each call changes the thread count, so each records one
    // stop followed by one start.
    EXPECT_EQ(applyInternetSettings(kMaxDownloadThreads, "", false, 0, "", "", kMaxHttpTimeoutSeconds, false), 0);
    EXPECT_EQ(networkSettings().numDownloadThreads, kMaxDownloadThreads);
    EXPECT_EQ(networkSettings().httpTimeoutMs, kMaxHttpTimeoutSeconds * 1000);
    EXPECT_EQ(applyInternetSettings(kMinDownloadThreads, "", false, 0, "", "", kMinHttpTimeoutSeconds, false), 0);
    EXPECT_EQ(networkSettings().httpTimeoutMs, kMinHttpTimeoutSeconds * 1000);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "start 50", "stop", "start 1"}));
    EXPECT_NE(log().find("Internet settings refused: 2147483647 download threads"), std::string::npos);
}

} // namespace
} // namespace terrakit
