/*
 * Drives the HTTP client against real servers and proxies on the loopback address, from single
 * exchanges up to whole file downloads. The fixture makes certificates, puts its own settings in
 * place and starts the network; a test then scripts a server's replies, calls getHttp, GetURL or
 * downloadSiteFile, and compares the result with what the server saw and what the log says.
 * Settings, connection slots, the log and the foreground download state are shared by the whole
 * process, so SetUp and TearDown must bracket every test. Connection counts on the server side
 * show whether a slot reused its connection.
 */
#include "terrakit/tiles/http_client.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "platform/port/safe_file.h"

#include "terrakit/core/log.h"
#include "terrakit/tiles/foreground_download.h"
#include "terrakit/tiles/network_settings.h"

#include "tests/support/http_test_server.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace terrakit {
namespace {

using testing::HttpTestProxy;
using testing::HttpTestServer;
using testing::Reply;
using testing::Request;
using testing::TestCertificates;
using testing_support::readFile;

// The numbers follow from numDownloadThreads = 2 in SetUp: slots 0 and 1 belong to the download
// threads and the next one is the foreground slot. Change that setting and these must change with
// it.
constexpr int kDownloadSlot = 0;
constexpr int kOtherDownloadSlot = 1;
constexpr int kForeground = 2;
// Long enough that no working exchange ever meets it: a test that waits this long has failed.
constexpr int kPatientTimeoutMs = 30000;

// The spelling "Keep-Alive" matters: the client keeps a connection only for exactly this word, as
// the row with "keep-alive" in lower case shows further down.
std::string keepAliveRequest(const std::string& path = "/tile")
{
    return "GET " + path + " HTTP/1.1\r\nHost: test\r\nConnection: Keep-Alive\r\n\r\n";
}

// With this request the client closes the connection after the answer, so the next request on the
// same slot has to connect anew.
std::string closingRequest(const std::string& path = "/tile")
{
    return "GET " + path + " HTTP/1.1\r\nHost: test\r\nConnection: Close\r\n\r\n";
}

// Gives each test a running network with two download threads, a log file in a folder of its own
// and trust in the test authority alone. The proxy and site fixtures build on it.
class HttpClientTest : public ::testing::Test {
protected:
    // Runs once per suite, not once per program: the suites of the derived fixtures call it again,
    // which makes a new folder and overwrites the static members after the suite before has
    // removed its own.
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/mw-http-ca-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::filesystem::create_directory(folder_ + "/stranger");
        TestCertificates strangerCertificate;
        // Three certificates separate the two reasons to refuse a server. The "elsewhere" one
        // comes from the trusted folder but bears another host name; the "stranger" one bears the
        // right names but comes from a second authority. The chain stops at the first step that
        // fails and leaves certificatesMade_ false, which SetUp reports for each test.
        certificatesMade_ = testing::makeTestCa(folder_) &&
            testing::makeServerCertificate(folder_, "loopback", "IP:127.0.0.1,DNS:localhost", loopback_) &&
            testing::makeServerCertificate(folder_, "elsewhere", "DNS:elsewhere.example", elsewhere_) &&
            testing::makeTestCa(folder_ + "/stranger") &&
            testing::makeServerCertificate(folder_ + "/stranger", "loopback", "IP:127.0.0.1,DNS:localhost", stranger_);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    // The settings go in before initNetwork, so that the network starts with the test's trust file
    // and slot count. The old ones are saved first, because they belong to the whole process and
    // TearDown has to put them back.
    void SetUp() override
    {
        ASSERT_TRUE(certificatesMade_) << "the openssl program could not make the test certificates";
        saved_ = networkSettings();
        NetworkSettings settings;
        settings.numDownloadThreads = 2;
        settings.httpTimeoutMs = kPatientTimeoutMs;
        settings.caFile = loopback_.caFile;
        setNetworkSettings(settings);
        ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
        ASSERT_TRUE(initNetwork());
    }
    // The network stops before the log closes and the settings change back, so no request still
    // runs on them. The foreground flags outlive a test too: a cancel left set would reach into
    // the next one.
    void TearDown() override
    {
        shutdownNetwork();
        closeLogFile();
        setNetworkSettings(saved_);
        foregroundDownload().progressActive = false;
        foregroundDownload().cancel = false;
    }

    // Closes the log before reading it, so that what was written is in the file. It does not open
    // the log again, so call it after the last request whose lines matter. TearDown closes the log
    // a second time.
    std::string log()
    {
        closeLogFile();
        return readFile(dir_.file("Mapwright.log"));
    }
    // Changes only the time-out and leaves the other settings of the fixture alone. It takes
    // effect on the next request without a restart of the network.
    void setTimeoutMs(int milliseconds)
    {
        NetworkSettings settings = networkSettings();
        settings.httpTimeoutMs = milliseconds;
        setNetworkSettings(settings);
    }

    static HttpTarget plain(const HttpTestServer& server) { return {"127.0.0.1", uint16_t(server.port()), false}; }
    static HttpTarget secure(const HttpTestServer& server, const std::string& host = "localhost")
    {
        return {host, uint16_t(server.port()), true};
    }

    // Static because SetUpTestSuite fills these before any test object exists. dir_ below is made
    // anew with each test, so logs and downloaded files never mix.
    static inline std::string folder_;
    static inline bool certificatesMade_ = false;
    static inline TestCertificates loopback_, elsewhere_, stranger_;
    testing_support::TempDir dir_;
    NetworkSettings saved_;
};

// The end of an answer comes from its length, its last chunk or the close of the connection,
// wherever the pieces happen to be split. The first row is 38 bytes of head and 5 of body, 43 in
// all, though the body arrives in two parts.
TEST_F(HttpClientTest, ResponsesEndWhereTheirFramingSays)
{
    const std::string big(1000000, 'x');
    struct Row {
        const char* name;
        Reply reply;
        int result;
        // Two marks stand beside the empty string: "-" expects an empty response, and "*" checks
        // only the result, since what is left of an oversize answer is not specified here. With an
        // empty string the expected size is taken from the pieces sent, not from the result
        // column.
        std::string response; // empty: the bytes the server wrote
    } rows[] = {
        {"length 5 in two reads", Reply::raw({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", "cde"}), 43, ""},
        {"head split inside a header", Reply::raw({"HTTP/1.1 200 OK\r\nConte", "nt-Length: 3\r\n\r\nxyz"}), 41, ""},
        {"length in lower case", Reply::raw({"HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nok"}), 40, ""},
        {"no length: read to the close", Reply::raw({"HTTP/1.1 200 OK\r\n\r\n", "abc", "def"}, true), 25, ""},
        {"length 0", Reply::status(204, "No Content"), kHttpEmptyBody, "-"},
        {"chunked on a kept connection", Reply::chunked({"Wiki", "pedia"}), 0, ""},
        {"1,000,000 bytes into 900,000", Reply::raw({"HTTP/1.1 200 OK\r\n\r\n", big}, true), kHttpTooLarge, "*"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        HttpTestServer server([&](const Request&) { return row.reply; });
        std::string response;
        int result = getHttp(plain(server), kDownloadSlot, keepAliveRequest(), response, kTileResponseBytes);
        std::string written;
        for (const std::string& piece : row.reply.pieces)
            written += piece;
        if (row.response == "-") {
            EXPECT_EQ(result, row.result);
            EXPECT_TRUE(response.empty());
        } else if (row.response == "*") {
            EXPECT_EQ(result, row.result);
        } else {
            EXPECT_EQ(result, static_cast<int>(written.size()));
            EXPECT_EQ(response, written);
        }
    }
}

// The rest of a refused answer may still be on its way, and on a reused connection it would be
// read as the start of the next one. So the request for /small must come in on a second
// connection.
TEST_F(HttpClientTest, AnOversizeAnswerClosesTheConnection)
{
    HttpTestServer server([](const Request& request) {
        if (request.target == "/big")
            return Reply::ok(std::string(1000, 'x'));
        return Reply::ok("small");
    });
    std::string response;
    EXPECT_EQ(getHttp(plain(server), kDownloadSlot, keepAliveRequest("/big"), response, 500), kHttpTooLarge);
    EXPECT_GT(getHttp(plain(server), kDownloadSlot, keepAliveRequest("/small"), response, 500), 0);
    EXPECT_EQ(server.connections(), 2);
    // With room for 0 bytes even a small answer is too large. This stands after the connection
    // count, which it could change.
    EXPECT_EQ(getHttp(plain(server), kDownloadSlot, keepAliveRequest(), response, 0), kHttpTooLarge);
    EXPECT_NE(
        log().find("Image downloaded is too large.  Decrease resolution or increase compression."), std::string::npos);
}

// A slot holds one connection, to the last host it asked. Going from the first host to the second
// and back gives the first one two connections, not one, and a second slot adds the third.
TEST_F(HttpClientTest, DownloadSlotsKeepTheirConnectionPerHost)
{
    HttpTestServer first([](const Request&) { return Reply::ok("one"); });
    HttpTestServer second([](const Request&) { return Reply::ok("two"); });
    std::string response;
    for (int i = 0; i < 3; ++i)
        ASSERT_GT(getHttp(plain(first), kDownloadSlot, keepAliveRequest(), response, kTileResponseBytes), 0);
    EXPECT_EQ(first.connections(), 1);
    EXPECT_EQ(connectionsOpened(kDownloadSlot), 1);

    // Another host, then back: each change of host is a new connection.
    ASSERT_GT(getHttp(plain(second), kDownloadSlot, keepAliveRequest(), response, kTileResponseBytes), 0);
    ASSERT_GT(getHttp(plain(first), kDownloadSlot, keepAliveRequest(), response, kTileResponseBytes), 0);
    EXPECT_EQ(first.connections(), 2);
    EXPECT_EQ(second.connections(), 1);

    // Another slot has a connection of its own.
    ASSERT_GT(getHttp(plain(first), kOtherDownloadSlot, keepAliveRequest(), response, kTileResponseBytes), 0);
    EXPECT_EQ(first.connections(), 3);
}

// Two equal requests are sent per row, and the server counts connections: 1 means the second
// request travelled on the kept one. In the last row the client learns of the close only when it
// wants to use the connection again, and the second request must still succeed.
TEST_F(HttpClientTest, ConnectionsCloseUnlessBothSidesKeepThem)
{
    struct Row {
        const char* name;
        int slot;
        std::string request;
        Reply reply;
        int connections; // after two requests
    } rows[] = {
        {"kept", kDownloadSlot, keepAliveRequest(), Reply::ok("a"), 1},
        {"the foreground slot never reuses", kForeground, keepAliveRequest(), Reply::ok("a"), 2},
        {"request asks to close", kDownloadSlot, closingRequest(), Reply::ok("a"), 2},
        {"only the exact word counts", kDownloadSlot, "GET / HTTP/1.1\r\nHost: test\r\nConnection: keep-alive\r\n\r\n",
            Reply::ok("a"), 2},
        {"server says close", kDownloadSlot, keepAliveRequest(), Reply::status(200, "OK", "a", "Connection: close\r\n"),
            2},
        {"server closes without saying so", kDownloadSlot, keepAliveRequest(),
            Reply::raw({"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na"}, true), 2},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        HttpTestServer server([&](const Request&) { return row.reply; });
        std::string response;
        EXPECT_GT(getHttp(plain(server), row.slot, row.request, response, kTileResponseBytes), 0);
        // Where a download slot is expected to connect twice, the server must have counted the
        // first request before the second one goes out.
        if (row.connections == 2 && row.slot == kDownloadSlot)
            server.waitForRequests(1);
        EXPECT_GT(getHttp(plain(server), row.slot, row.request, response, kTileResponseBytes), 0);
        EXPECT_EQ(server.connections(), row.connections);
    }
}

// A good certificate needs both a known authority and the host's name. The two servers that fail
// differ from the good one in one of these each, so each failure has a single cause.
TEST_F(HttpClientTest, HttpsIsVerifiedAgainstTheTrustStoreAndTheHostName)
{
    HttpTestServer server([](const Request&) { return Reply::ok("secret tile"); }, &loopback_);
    std::string response;
    ASSERT_GT(getHttp(secure(server), kDownloadSlot, keepAliveRequest(), response, kTileResponseBytes), 0);
    EXPECT_NE(response.find("secret tile"), std::string::npos);
    ASSERT_GT(getHttp(secure(server, "127.0.0.1"), kForeground, keepAliveRequest(), response, kTileResponseBytes), 0);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].serverName, "localhost") << "the host name goes out for name indication";

    HttpTestServer wrongName([](const Request&) { return Reply::ok("x"); }, &elsewhere_);
    EXPECT_EQ(getHttp(secure(wrongName), kDownloadSlot, keepAliveRequest(), response, kTileResponseBytes), kHttpFailed);
    EXPECT_TRUE(wrongName.waitForTlsFailures(1));
    // The handshake has to fail before anything is sent: a request that arrived would already have
    // given away its address and headers to the wrong host.
    EXPECT_EQ(wrongName.requestCount(), 0u);

    // The names in this certificate are right, so only the authority that signed it can be the
    // ground for refusal.
    HttpTestServer unknownAuthority([](const Request&) { return Reply::ok("x"); }, &stranger_);
    EXPECT_EQ(getHttp(secure(unknownAuthority), kDownloadSlot, keepAliveRequest(), response, kTileResponseBytes),
        kHttpFailed);
    EXPECT_TRUE(unknownAuthority.waitForTlsFailures(1));
    const std::string text = log();
    EXPECT_NE(text.find("GetHTTP(#0): Error in SSL_connect()"), std::string::npos);
    // The reasons in words, as the user reading the log needs them.
    EXPECT_NE(text.find("hostname mismatch\n"), std::string::npos) << text;
    EXPECT_NE(text.find("unable to get local issuer certificate\n"), std::string::npos) << text;
    // OpenSSL writes "reason(number)" when it has no text for an error, which would tell a user
    // nothing.
    EXPECT_EQ(text.find("reason("), std::string::npos) << text;
}

// With no trust file of the engine's own, HTTPS trusts the system's roots, and the user names
// others in the usual way for the system's TLS library.
TEST_F(HttpClientTest, TheSystemTrustStoreCanBeNamedThroughTheEnvironment)
{
    // Sets an environment variable for the length of a block and puts the old state back at its
    // end. had_ keeps an unset variable apart from an empty one. The name is held as a pointer
    // only, so it must outlive the object, as a literal does.
    class ScopedVariable {
    public:
        ScopedVariable(const char* name, const std::string& value) : name_(name)
        {
            if (const char* old = std::getenv(name)) {
                had_ = true;
                // Copied into a string at once, because the setenv below may invalidate the
                // pointer that getenv returned.
                old_ = old;
            }
            setenv(name, value.c_str(), 1);
        }
        ~ScopedVariable()
        {
            if (had_)
                setenv(name_, old_.c_str(), 1);
            else
                unsetenv(name_);
        }

    private:
        const char* name_;
        bool had_ = false;
        std::string old_;
    };
    HttpTestServer server([](const Request&) { return Reply::ok("trusted"); }, &loopback_);
    std::string response;
    NetworkSettings settings = networkSettings();
    // With a trust file in the settings the environment would not be asked, so the one that SetUp
    // put there has to go first.
    settings.caFile.clear();
    setNetworkSettings(settings);
    {
        // The variable is set before the network starts again and stays set through the request,
        // so the trust is loaded from the file it names.
        ScopedVariable trust("SSL_CERT_FILE", loopback_.caFile);
        shutdownNetwork();
        ASSERT_TRUE(initNetwork());
        ASSERT_GT(getHttp(secure(server), kForeground, closingRequest(), response, kTileResponseBytes), 0);
        EXPECT_NE(response.find("trusted"), std::string::npos);
    }
    {
        // The same server is now refused, which shows that the first half passed because of the
        // variable and not because of the system's own roots. The foreground slot never reuses a
        // connection, so there is a fresh handshake to refuse.
        ScopedVariable trust("SSL_CERT_FILE", stranger_.caFile);
        shutdownNetwork();
        ASSERT_TRUE(initNetwork());
        EXPECT_EQ(getHttp(secure(server), kForeground, closingRequest(), response, kTileResponseBytes), kHttpFailed);
    }
}

// A chunked answer gives no length, so the client must recognise the last chunk to know that the
// connection is free for the next request. Four requests over one TLS connection show that it
// does.
TEST_F(HttpClientTest, KeptHttpsConnectionsAreReused)
{
    HttpTestServer server([](const Request&) { return Reply::chunked({"ti", "le"}); }, &loopback_);
    std::string response;
    for (int i = 0; i < 4; ++i)
        ASSERT_GT(getHttp(secure(server), kDownloadSlot, keepAliveRequest(), response, kTileResponseBytes), 0);
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(HttpClientTest, FailuresToReachAServer)
{
    std::string response;
    int closedPort = 0;
    {
        // The server lives only to obtain a port number. At the end of the block it is gone, so
        // nothing listens on that port and the connect is refused.
        HttpTestServer gone([](const Request&) { return Reply::ok("x"); });
        closedPort = gone.port();
    }
    EXPECT_EQ(getHttp({"127.0.0.1", uint16_t(closedPort), false}, kDownloadSlot, keepAliveRequest(), response, 100),
        kHttpFailed);
    EXPECT_EQ(getHttp({"bad host\r\n", 80, false}, kDownloadSlot, keepAliveRequest(), response, 100), kHttpFailed);
    // Slots run from 0 to 2 here; a number beyond them is refused like any other failed request.
    EXPECT_EQ(getHttp({"127.0.0.1", 80, false}, 7, keepAliveRequest(), response, 100), kHttpFailed) << "no such slot";

    HttpTestServer dropping([](const Request&) { return Reply::dropConnection(); });
    // A server that accepts the request and closes without a byte gives 0, not kHttpFailed: the
    // connection was made, but the answer is empty.
    EXPECT_EQ(getHttp(plain(dropping), kDownloadSlot, keepAliveRequest(), response, 100), 0);

    std::string text = log();
    EXPECT_NE(text.find("GetHTTP(#0): Error in connect(), error="), std::string::npos);
    EXPECT_NE(text.find("GetHTTP(#0): Error using gethostbyname(), error="), std::string::npos);
}

// Two ways out of a wait for an answer. First a short time-out of 100 ms runs its course; then,
// with the time-out at 30 seconds, only abortNetwork from another thread can end the request in
// good time.
TEST_F(HttpClientTest, ASilentServerTimesOutAndAStoppingEngineCutsTheWaitShort)
{
    HttpTestServer silent([](const Request&) { return Reply::holdConnection(); });
    std::string response;
    setTimeoutMs(100);
    EXPECT_EQ(getHttp(plain(silent), kDownloadSlot, keepAliveRequest(), response, 100), kHttpFailed);
    EXPECT_NE(log().find("GetHTTP(#0): Timed Out (timeout=100)\n"), std::string::npos);

    setTimeoutMs(kPatientTimeoutMs);
    int result = 0;
    std::thread request(
        [&] { result = getHttp(plain(silent), kOtherDownloadSlot, keepAliveRequest(), response, 100); });
    // The count includes the request that timed out above, so 2 means the second one has arrived
    // and its client is waiting. An abort sent earlier could miss that wait.
    ASSERT_TRUE(silent.waitForRequests(2));
    abortNetwork();
    // result and response belong to the other thread until this join; only then may they be read.
    request.join();
    EXPECT_EQ(result, kHttpFailed);
    // The abort lasts until it is lifted. The request after it shows that the slot works again.
    resumeNetwork();
    HttpTestServer answering([](const Request&) { return Reply::ok("back"); });
    EXPECT_GT(getHttp(plain(answering), kOtherDownloadSlot, keepAliveRequest(), response, 100), 0);
}

// A redirect may go from http to https but not back, and at most five are followed.
// followRedirects takes over the result of the first getHttp and replaces the response with that
// of the final address.
TEST_F(HttpClientTest, RedirectsAreFollowedToTheSameOrAStrongerScheme)
{
    HttpTestServer secureOrigin([](const Request&) { return Reply::ok("from https"); }, &loopback_);
    HttpTestServer plainOrigin([](const Request&) { return Reply::ok("from http"); });
    const std::string toPlain = "http://127.0.0.1:" + std::to_string(plainOrigin.port()) + "/final";
    const std::string toSecure = "https://localhost:" + std::to_string(secureOrigin.port()) + "/final";
    struct Row {
        const char* name;
        bool startSecure;
        int status;
        std::string location; // empty: no Location header
        // The chain server counts hops in its targets. With five hops, /0 leads to /1 and so on to
        // /4, which names the origin: five redirects, still allowed. Six hops add /5 and go over
        // the limit.
        int hops;             // redirects before the real answer
        std::string body;     // empty: the result is -1
    } rows[] = {
        {"302", false, 302, toPlain, 1, "from http"},
        {"301", false, 301, toPlain, 1, "from http"},
        {"303", false, 303, toPlain, 1, "from http"},
        {"307", false, 307, toPlain, 1, "from http"},
        {"308", false, 308, toPlain, 1, "from http"},
        {"http to https", false, 302, toSecure, 1, "from https"},
        {"https to https", true, 302, toSecure, 1, "from https"},
        {"https to http refused", true, 302, toPlain, 1, ""},
        {"five in a row", false, 302, "", 5, "from http"},
        {"six in a row", false, 302, "", 6, ""},
        {"no Location", false, 302, "-", 1, ""},
        {"relative Location", false, 302, "/elsewhere", 1, "from the chain server"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A chain server that sends the client around `hops` times before the final origin.
        std::unique_ptr<HttpTestServer> chain;
        // The handler needs the server's own port, so it captures the pointer, which is set by the
        // time a request comes in. A target without a digit after the slash, such as /elsewhere,
        // ends the chain with a plain answer.
        chain = std::make_unique<HttpTestServer>(
            [&](const Request& request) {
                if (request.target.size() < 2 || !std::isdigit(static_cast<unsigned char>(request.target[1])))
                    return Reply::ok("from the chain server");
                int hop = std::stoi(request.target.substr(1));
                // Only the last hop uses the row's location: empty stands for the plain origin,
                // "-" leaves the header out, and other text is sent as it is.
                std::string next = hop + 1 < row.hops
                    ? std::string(row.startSecure ? "https://localhost:" : "http://127.0.0.1:") +
                        std::to_string(chain->port()) + "/" + std::to_string(hop + 1)
                    : row.location.empty() ? toPlain
                                           : row.location;
                std::string headers = next == "-" ? "" : "Location: " + next + "\r\n";
                return Reply::status(row.status, "Moved", "", headers);
            },
            row.startSecure ? &loopback_ : nullptr);
        std::string response;
        HttpTarget start = row.startSecure ? secure(*chain) : plain(*chain);
        int result = getHttp(start, kDownloadSlot, closingRequest("/0"), response, kTileResponseBytes);
        result = followRedirects(result, kDownloadSlot, response);
        if (row.body.empty()) {
            EXPECT_EQ(result, kHttpFailed);
        } else {
            ASSERT_GT(result, 0);
            // The response still carries its head, so the body is compared at the end of it. A
            // redirect that was not followed would leave a different ending.
            EXPECT_EQ(response.substr(response.size() - row.body.size()), row.body);
        }
    }
}

// followRedirects is handed no address, only the slot and the response, so it must know from the
// request before where the answer came from. From /dir/start, "next.png" gives /dir/next.png,
// "../up.png" gives /up.png, and a bare query keeps the path.
TEST_F(HttpClientTest, RelativeRedirectsAreReadFromTheAddressThatAnswered)
{
    struct Row {
        const char* location;
        const char* reached; // the target of the request that follows
    } rows[] = {
        {"/other/1.png", "/other/1.png"},
        {"next.png", "/dir/next.png"},
        {"../up.png", "/up.png"},
        {"?v=2", "/dir/start?v=2"},
    };
    for (bool tls : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.location) + (tls ? " over https" : ""));
            HttpTestServer server(
                [&](const Request& request) {
                    if (request.target == "/dir/start")
                        return Reply::status(302, "Found", "", std::string("Location: ") + row.location + "\r\n");
                    // Echoes the target, so the body tells which address the client made out of
                    // the Location.
                    return Reply::ok("at " + request.target);
                },
                tls ? &loopback_ : nullptr);
            std::string response;
            int result = getHttp(
                tls ? secure(server) : plain(server), kDownloadSlot, closingRequest("/dir/start"), response, 1000);
            result = followRedirects(result, kDownloadSlot, response);
            ASSERT_GT(result, 0);
            EXPECT_TRUE(response.ends_with(std::string("at ") + row.reached)) << response;
            // Each request asks to close, so two connections are the first request and the one
            // redirect. A redirect that went to another host or port would leave the count at 1.
            EXPECT_EQ(server.connections(), 2) << "the same server, by the same scheme";
        }
    }
}

// The same rule as for contentLength, seen through getHttp: lengths that contradict each other
// fail the request, although all the bytes arrived, while repeats that agree are read as usual.
TEST_F(HttpClientTest, DifferingContentLengthsAreRefused)
{
    struct Row {
        const char* name;
        std::string answer;
        bool refused;
    } rows[] = {
        {"two lines that differ", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde", true},
        {"a list that differs", "HTTP/1.1 200 OK\r\nContent-Length: 5, 3\r\n\r\nabcde", true},
        {"two lines that agree", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nabcde", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HttpTestServer server([&](const Request&) { return Reply::raw({row.answer}); });
        std::string response;
        int result = getHttp(plain(server), kDownloadSlot, keepAliveRequest(), response, kTileResponseBytes);
        if (row.refused)
            EXPECT_EQ(result, kHttpFailed);
        else
            EXPECT_EQ(result, static_cast<int>(row.answer.size()));
    }
    EXPECT_NE(log().find("GetHTTP(#0): Conflicting Content-Length headers\n"), std::string::npos);
}

// The time-out is the wait for the next bytes, but a server that sends a byte now and then, well
// within every wait, still cannot hold the request: ten bytes a second is no answer under way. Its
// answer would take tens of seconds; the request ends long before the server is through.
TEST_F(HttpClientTest, ATricklingServerIsCutOffAtTheDeadline)
{
    // The head is 40 bytes and the body 300. At one byte every 100 ms the answer would take 34
    // seconds, while each single wait stays well below the time-out of 500 ms.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n" + std::string(300, 'x');
    HttpTestServer server([&](const Request&) { return Reply::trickle(answer, std::chrono::milliseconds(100)); });
    setTimeoutMs(500);
    std::string response;
    EXPECT_EQ(getHttp(plain(server), kDownloadSlot, keepAliveRequest(), response, kTileResponseBytes), kHttpFailed);
    // Fewer bytes than the answer has: the client gave up midway and did not read to the end
    // before failing.
    EXPECT_LT(response.size(), answer.size());
    EXPECT_NE(log().find("GetHTTP(#0): Timed Out (timeout=500)\n"), std::string::npos);
}

// Adds a proxy on the loopback address to the fixture. useProxy goes through
// applyInternetSettings, the way user settings come in, and may be called again within a test to
// change the credentials.
class HttpProxyTest : public HttpClientTest {
protected:
    void useProxy(const HttpTestProxy& proxy, const std::string& user = "user", const std::string& password = "pass")
    {
        ASSERT_EQ(applyInternetSettings(2, "127.0.0.1", true, proxy.port(), user, password, 30, false), 0);
    }
};

// For plain http the proxy is asked for the full URL, not just the path, since it has to find the
// origin by itself.
TEST_F(HttpProxyTest, PlainRequestsGoToTheProxyWithItsAuthorization)
{
    HttpTestServer origin([](const Request&) { return Reply::ok("via proxy"); });
    HttpTestProxy proxy;
    useProxy(proxy);
    std::string response;
    const std::string url = "http://127.0.0.1:" + std::to_string(origin.port()) + "/doc.kml";
    ASSERT_GT(GetURL(url, kForeground, response, kTileResponseBytes), 0);
    EXPECT_NE(response.find("via proxy"), std::string::npos);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, url);
    // The expected value is the Basic form of the default user and password of useProxy.
    EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"), "Basic dXNlcjpwYXNz");
    EXPECT_EQ(proxy.requests()[0].header("User-Agent"), "Mapwright Pro/5.800");

    // A one-letter user name sends no authorization.
    useProxy(proxy, "u", "password");
    ASSERT_GT(GetURL(url, kForeground, response, kTileResponseBytes), 0);
    ASSERT_EQ(proxy.requests().size(), 2u);
    EXPECT_FALSE(proxy.requests()[1].hasHeader("Proxy-Authorization"));
}

// For https the proxy is only asked to open a tunnel to host and port; the TLS handshake then runs
// through it with the origin itself. Path and tile stay hidden from the proxy, and the proxy's
// credentials must not reach the origin.
TEST_F(HttpProxyTest, HttpsGoesThroughATunnelWithTheOriginVerified)
{
    HttpTestServer origin([](const Request&) { return Reply::ok("tunnelled"); }, &loopback_);
    HttpTestProxy proxy;
    useProxy(proxy);
    std::string response;
    const std::string authority = "localhost:" + std::to_string(origin.port());
    ASSERT_GT(GetURL("https://" + authority + "/secret", kForeground, response, kTileResponseBytes), 0);
    EXPECT_NE(response.find("tunnelled"), std::string::npos);
    EXPECT_EQ(proxy.connectTargets(), std::vector<std::string>{authority});
    ASSERT_EQ(proxy.requests().size(), 1u) << "the proxy sees only the CONNECT request";
    EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"), "Basic dXNlcjpwYXNz");
    ASSERT_EQ(origin.requests().size(), 1u);
    EXPECT_EQ(origin.requests()[0].target, "/secret");
    EXPECT_EQ(origin.requests()[0].serverName, "localhost");
    EXPECT_FALSE(origin.requests()[0].hasHeader("Proxy-Authorization")) << "credentials stay with the proxy";

    // Kept download-slot connections keep the tunnel too.
    for (int i = 0; i < 3; ++i)
        ASSERT_GT(getHttp({"localhost", uint16_t(origin.port()), true, true}, kDownloadSlot, keepAliveRequest(),
                      response, kTileResponseBytes),
            0);
    // One tunnel was opened by the GetURL above and one by the download slot. The three requests
    // on that slot share theirs; without reuse the count would be 4.
    EXPECT_EQ(proxy.connectTargets().size(), 2u);

    // The certificate is checked against the host asked for even behind a proxy: this origin is
    // reached through the tunnel but bears another name.
    HttpTestServer impostor([](const Request&) { return Reply::ok("x"); }, &elsewhere_);
    EXPECT_EQ(
        GetURL("https://localhost:" + std::to_string(impostor.port()) + "/", kForeground, response, 1000), kHttpFailed);
}

// When the proxy says no, the request fails. It must not turn to the origin directly, which the
// count of 0 connections there shows.
TEST_F(HttpProxyTest, ARefusedTunnelFails)
{
    HttpTestServer origin([](const Request&) { return Reply::ok("x"); }, &loopback_);
    HttpTestProxy proxy(testing::ProxyOptions{true, {}});
    useProxy(proxy);
    std::string response;
    EXPECT_EQ(
        GetURL("https://localhost:" + std::to_string(origin.port()) + "/", kForeground, response, 1000), kHttpFailed);
    EXPECT_EQ(origin.connections(), 0);
    EXPECT_NE(log().find("The proxy refused the tunnel to localhost:"), std::string::npos);
}

// Pins the request byte for byte: the space in the path becomes %20, the query stays, the Host
// header carries the port, and the connection is to close after the answer.
TEST_F(HttpClientTest, GetUrlSendsAProperRequest)
{
    HttpTestServer server([](const Request&) { return Reply::ok("doc"); });
    std::string response;
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    ASSERT_GT(GetURL("http://" + host + "/my docs/a.kml?x=1", kForeground, response, 1000), 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].head,
        "GET /my%20docs/a.kml?x=1 HTTP/1.1\r\nUser-Agent: Mapwright Pro/5.800\r\nHost: " + host +
            "\r\nConnection: Close\r\n\r\n");
    // In turn: no scheme, no path, a line break that would end the request line early and start a
    // header of its own, and a scheme that is not HTTP.
    for (const char* bad : {"127.0.0.1/x", "http://127.0.0.1", "http://h/a\r\nInjected: 1", "file:///etc/passwd"})
        EXPECT_EQ(GetURL(bad, kForeground, response, 1000), kHttpFailed) << bad;
}

// Lets downloadSiteFile fetch from a test server. The first member of downloadHost asks for https,
// so the server must be made with the loopback certificate. target_ may use dir_ in its
// initializer because the base class is built first.
class SiteDownloadTest : public HttpClientTest {
protected:
    void useSite(const HttpTestServer& server)
    {
        NetworkSettings settings = networkSettings();
        settings.downloadHost = {true, "127.0.0.1", uint16_t(server.port())};
        setNetworkSettings(settings);
    }
    std::string target_ = dir_.file("states.zip");
};

// The answer must be a 200 and complete before the file on disk is touched. The 404 has a long
// page for a body, so a check of size alone would accept it, and the last row announces 10 in
// hexadecimal, 16 bytes, but sends two.
TEST_F(SiteDownloadTest, OnlyAWholeOkAnswerReplacesTheFile)
{
    const std::string data = "PK\x03\x04 the states";
    struct Row {
        const char* name;
        Reply reply;
        int result;
        bool replaced;
    } rows[] = {
        {"200 with a length", Reply::ok(data), 0, true},
        {"200 chunked", Reply::chunked({"PK\x03\x04", " the states"}), 0, true},
        {"200 to the close", Reply::raw({"HTTP/1.1 200 OK\r\n\r\n", data}, true), 0, true},
        {"404",
            Reply::status(404, "Not Found",
                "<html>no such file, and more than a hundred bytes of page text "
                "so that size alone would have passed</html>"),
            -1, false},
        {"cut short", Reply::raw({"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", data}, true), -1, false},
        {"chunked cut short", Reply::raw({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nPK"}, true), -1,
            false},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            // Written anew for each row, because the rows that succeed replace it and the later
            // ones have to find the old content.
            std::ofstream previous(target_, std::ios::binary | std::ios::trunc);
            previous << "previous file";
        }
        HttpTestServer server([&](const Request&) { return row.reply; }, &loopback_);
        useSite(server);
        EXPECT_EQ(downloadSiteFile("data/states.zip", target_), row.result);
        EXPECT_EQ(readFile(target_), row.replaced ? data : "previous file");
        // One request only, so a failed download is not tried again by itself.
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].head,
            "GET /data/states.zip HTTP/1.1\r\nUser-Agent: Mapwright Pro/5.800\r\nHost: 127.0.0.1:" +
                std::to_string(server.port()) + "\r\nConnection: Close\r\n\r\n");
    }
}

// Progress is reported as engine events that the sink records, and only progressActive is set by
// hand. The second download is cancelled from the server's handler, while the client waits for the
// answer.
TEST_F(SiteDownloadTest, ProgressAndCancel)
{
    testing_support::RecordingSink sink;
    foregroundDownload().progressActive = true;
    HttpTestServer server(
        [](const Request& request) {
            // Called with the name "cancel", downloadSiteFile stops the running download instead
            // of fetching a file. It is called before the reply is returned, so the cancel
            // precedes the first byte of the answer.
            if (request.target.find("cancelled") != std::string::npos)
                downloadSiteFile("cancel", "");
            return Reply::raw({"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n", "abc", "def"});
        },
        &loopback_);
    useSite(server);
    EXPECT_EQ(downloadSiteFile("exiftool.zip", target_), 0);
    ASSERT_FALSE(sink.events.empty());
    for (const EngineEvent& event : sink.events)
        EXPECT_EQ(event.id, EventId::GISDownloadProgress);
    // The first argument of the event is the percentage. The last event must say 100, although
    // only 6 bytes came and the size expected for this name is 3740832.
    EXPECT_EQ(std::get<int16_t>(sink.events.back().args[0]), 100);
    EXPECT_EQ(foregroundDownload().expectedSize.load(), 0);

    // The file on disk still holds "abcdef" from the first download, which is what the check below
    // looks for.
    EXPECT_EQ(downloadSiteFile("cancelled-states.zip", target_), kHttpDownloadCancelled);
    EXPECT_EQ(readFile(target_), "abcdef") << "a cancelled download leaves the previous file";
}

// A file that cannot be written is no cancel: its own result, with the system's reason, and the
// file already there is whole. A folder that is missing fails before the site is asked; a disk
// that fills fails after the whole file came.
TEST_F(SiteDownloadTest, AFileThatCannotBeWrittenHasItsOwnResultAndReason)
{
    HttpTestServer server([](const Request&) { return Reply::ok("PK\x03\x04 the states"); }, &loopback_);
    useSite(server);
    {
        std::ofstream previous(target_, std::ios::binary | std::ios::trunc);
        previous << "previous file";
    }
    // failAfter is the number of bytes after which writing fails, with -1 for no such failure.
    // requests is how often the site is asked in that row: 0 when the folder cannot take the file,
    // 1 when the failure comes with the writing.
    struct Row {
        const char* name;
        std::string path;
        long long failAfter;
        size_t requests;
        std::string reason;
    } rows[] = {
        {"a missing folder", dir_.file("no/such/folder/states.zip"), -1, 0, "No such file or directory"},
        {"a disk that fills", target_, 0, 1, "No space left on device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t asked = server.requestCount();
        // The last failure is kept between calls, so it is cleared first; otherwise a reason left
        // by the row before could pass for this one's.
        port::forgetLastSaveFailure();
        port::SafeFileWriter::injectFailureAfterBytes(row.failAfter);
        EXPECT_EQ(downloadSiteFile("states.zip", row.path), kSiteFileNotWritten);
        // The injected failure is shared by the writers of the whole process, so it is switched
        // off before anything else is saved.
        port::SafeFileWriter::injectFailureAfterBytes(-1);
        EXPECT_EQ(port::lastSaveFailure(), row.reason);
        EXPECT_EQ(server.requestCount(), asked + row.requests);
    }
    // Three things must hold after both failures: the old file is whole, the folder was not
    // created on the way, and no temporary file remains beside the target.
    EXPECT_EQ(readFile(target_), "previous file");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("no")));
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "a part of the file left";
}

// The sizes by name are guesses made when the files were named: a file that has grown since is
// still downloaded whole, and its progress ends at 100.
TEST_F(SiteDownloadTest, AFileLargerThanItsNameSaysIsDownloadedWhole)
{
    testing_support::RecordingSink sink;
    foregroundDownload().progressActive = true;
    // Three times the size guessed from the name, plus four bytes. Progress measured against the
    // guess alone would run to about 300 percent, and a buffer of the guessed size would cut the
    // file.
    const std::string data = "PK\x03\x04" + std::string(3 * size_t(expectedSiteFileSize("continent.zip")), 'c');
    HttpTestServer server(
        [&](const Request&) {
            // Sent in two halves, with the true length in the head.
            return Reply::raw({"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(data.size()) + "\r\n\r\n",
                data.substr(0, data.size() / 2), data.substr(data.size() / 2)});
        },
        &loopback_);
    useSite(server);
    EXPECT_EQ(downloadSiteFile("continent.zip", target_), 0);
    EXPECT_EQ(readFile(target_), data);
    ASSERT_FALSE(sink.events.empty());
    // Checked for every event, not just the last, since going past 100 could happen midway.
    for (const EngineEvent& event : sink.events)
        EXPECT_LE(std::get<int16_t>(event.args[0]), 100);
}

// Data files come only over a verified connection: a site named in clear is never asked, and the
// file already there stays as it was.
TEST_F(SiteDownloadTest, APlainHttpSiteIsRefused)
{
    {
        std::ofstream previous(target_, std::ios::binary | std::ios::trunc);
        previous << "previous file";
    }
    // The server is up and would answer, so a request count of 0 shows that the refusal came
    // before any contact, not from a failed connection.
    HttpTestServer server([](const Request&) { return Reply::ok("forged data"); });
    NetworkSettings settings = networkSettings();
    settings.downloadHost = {false, "127.0.0.1", uint16_t(server.port())};
    setNetworkSettings(settings);
    EXPECT_EQ(downloadSiteFile("GIS/states.gpx", target_), kHttpFailed);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(readFile(target_), "previous file");
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/GIS/states.gpx";
    const std::string text = log();
    EXPECT_NE(text.find("Refused " + address), std::string::npos) << text;
}

// "Later" does not mean later in the name: putting "states-" in front of "roads-large.zip" changes
// the size from 31422262 to 500000, although the word comes first. A name with no known word gets
// 12000000.
TEST(SiteFileSizes, LaterWordsWin)
{
    struct Row {
        const char* name;
        long bytes;
    } rows[] = {
        {"something.zip", 12000000},
        {"wilderness.zip", 4600000},
        {"roads-large.zip", 31422262},
        {"states-roads-large.zip", 500000},
        {"city-small-continent.zip", 80000},
        {"exiftool.zip", 3740832},
    };
    for (const Row& row : rows)
        EXPECT_EQ(expectedSiteFileSize(row.name), row.bytes) << row.name;
}

} // namespace
} // namespace terrakit
