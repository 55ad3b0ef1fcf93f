// The HTTP client's test server and proxy, driven with plain sockets and OpenSSL so that the
// client's tests can trust them.
#include "tests/support/http_test_server.h"

#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace terrakit {
namespace {

using testing::Reply;
using testing::Request;
using testing::TestCertificates;

// One client connection, plain or TLS, that reads whole replies.
class Client {
public:
    // A failed connect is kept in connected_ for the test to check. SOCK_CLOEXEC keeps the
    // descriptor out of programs started by the test process, where a copy would hold the
    // connection open after close().
    explicit Client(int port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Never reached by a working server: only keeps a broken one from hanging the test.
        timeval limit{20, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address = testing::loopbackAddress(port);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // SSL_set_fd leaves the socket with its owner, so SSL_free does not close it and close() is
    // needed in both modes. No TLS closing message is sent; the server just sees the connection
    // end.
    ~Client()
    {
        if (tls_)
            SSL_free(tls_);
        if (context_)
            SSL_CTX_free(context_);
        close(fd_);
    }
    // A copy would free the TLS objects and close the descriptor twice.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }

    // TLS on the connection as it stands, trusting only caFile, asking for hostName and holding
    // the certificate to it.
    bool startTls(const std::string& caFile, const std::string& hostName)
    {
        // The handshake reads from the socket, not from buffer_, so every byte that came before it
        // must already have been consumed, such as a proxy's CONNECT reply.
        context_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(context_, caFile.c_str(), nullptr);
        // Without this an OpenSSL client completes the handshake whatever the certificate check
        // says.
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        tls_ = SSL_new(context_);
        SSL_set_fd(tls_, fd_);
        // Two separate uses of the name: the first sends it to the server, which reports it as
        // serverName, and the second makes the handshake fail if the certificate does not carry
        // it.
        SSL_set_tlsext_host_name(tls_, hostName.c_str());
        SSL_set1_host(tls_, hostName.c_str());
        return SSL_connect(tls_) == 1;
    }

    // Repeats after partial writes. A failed write ends it silently, and the test notices by the
    // reply that does not come.
    void send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test program.
            ssize_t n = tls_ ? SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size()))
                             : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    // The head and the Content-Length bytes of the body; what the stream holds, if it ends first.
    std::string readReply()
    {
        size_t headEnd;
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
            if (!fill())
                return take(buffer_.size());
        }
        size_t length = 0;
        // Only the head is searched, so a body that contains the same words cannot set the length.
        // The match is exact in case, and 16 is the length of the searched text. Without the
        // header the length stays 0 and the reply ends at the blank line.
        size_t lengthAt = buffer_.substr(0, headEnd).find("Content-Length: ");
        if (lengthAt != std::string::npos)
            length = std::stoul(buffer_.substr(lengthAt + 16));
        // The 4 is the blank line's "\\r\\n\\r\\n". For the body "together" this reads until 8
        // bytes follow it. Bytes beyond that stay in buffer_ for the next reply.
        while (buffer_.size() < headEnd + 4 + length && fill()) { }
        return take(headEnd + 4 + length);
    }

    // Neither a byte nor the end has arrived yet.
    bool quiet()
    {
        char byte;
        // MSG_PEEK leaves a waiting byte in place and MSG_DONTWAIT returns at once. A closed
        // connection gives 0, not an error, so it does not count as quiet.
        return buffer_.empty() && recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
    }

    // Meant for connections the server closes; on one kept open it returns only when the receive
    // limit runs out.
    std::string readToEnd()
    {
        while (fill()) { }
        return take(buffer_.size());
    }

private:
    // Does one read and appends what came. The end of the stream, an error and the receive limit
    // all give false.
    bool fill()
    {
        char chunk[4096];
        ssize_t n = tls_ ? SSL_read(tls_, chunk, sizeof chunk) : recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }
    // The size is clamped, so a reply cut short returns what there is.
    std::string take(size_t size)
    {
        size = std::min(size, buffer_.size());
        std::string taken = buffer_.substr(0, size);
        buffer_.erase(0, size);
        return taken;
    }

    int fd_ = -1;
    bool connected_ = false;
    SSL_CTX* context_ = nullptr;
    // Null means plain: send() and fill() choose between the socket and OpenSSL by it.
    SSL* tls_ = nullptr;
    // Received bytes not yet handed out; one read may bring more than one reply needs.
    std::string buffer_;
};

// Spells out the bytes in full, header order included, so a comparison with it is exact. For
// "hello" the length line says 5.
std::string okText(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
}

// Returns the target as the server received it, which shows whether a proxy changed it on the way.
Reply echoTarget(const Request& request) { return Reply::ok("saw " + request.target, "text/plain"); }

// The certificates are made once and shared by all tests of the suite, hence the static members.
// Inside this class its own name hides the server's, so the tests use the alias Server.
class HttpTestServer : public ::testing::Test {
protected:
    using Server = testing::HttpTestServer;
    using Proxy = testing::HttpTestProxy;

    // mkdtemp writes the folder's name over the X's, so the pattern must be a writable array. If a
    // step fails, made_ stays false and SetUp fails each test with the reason.
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/mw-http-ca-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        made_ = testing::makeTestCa(folder_) &&
            testing::makeServerCertificate(folder_, "loopback", "IP:127.0.0.1,DNS:localhost", certificates_);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    void SetUp() override { ASSERT_TRUE(made_) << "the openssl program could not make the test certificates"; }

    static inline std::string folder_;
    static inline TestCertificates certificates_;
    static inline bool made_ = false;
};

TEST_F(HttpTestServer, KeepAliveServesRequestAfterRequestOnOneConnection)
{
    Server server([](const Request& request) {
        return Reply::ok(request.method + " " + request.target + " [" + request.body + "]", "text/plain");
    });
    Client first(server.port());
    ASSERT_TRUE(first.connected());
    // The spaces around 7 are deliberate: header() must return "7" without them, while head must
    // keep the bytes as sent.
    std::string get = "GET /a/b?c HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Tile:  7 \r\n\r\n";
    first.send(get);
    EXPECT_EQ(first.readReply(), okText("GET /a/b?c []"));
    first.send("POST /up HTTP/1.1\r\nhost: 127.0.0.1\r\nContent-Length: 5\r\n\r\n");
    // The body comes in two pieces after the head, so the server must gather all 5 bytes before it
    // calls the handler.
    first.send("hel");
    first.send("lo");
    EXPECT_EQ(first.readReply(), okText("POST /up [hello]"));
    Client second(server.port());
    second.send("GET /last HTTP/1.1\r\nConnection: Close\r\n\r\n");
    EXPECT_EQ(second.readToEnd(), okText("GET /last []"));

    // Three requests over two connections; connections are numbered from 0, so the requests carry
    // 0, 0 and 1.
    EXPECT_EQ(server.connections(), 2);
    std::vector<Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].head, get);
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    EXPECT_EQ(requests[0].header("x-tile"), "7");
    EXPECT_FALSE(requests[0].hasHeader("Content-Length"));
    EXPECT_EQ(requests[0].serverName, "");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].header("HOST"), "127.0.0.1");
    EXPECT_EQ(requests[1].body, "hello");
    EXPECT_EQ(requests[0].connection, 0);
    EXPECT_EQ(requests[1].connection, 0);
    EXPECT_EQ(requests[2].connection, 1);
}

TEST_F(HttpTestServer, ReplyBuildersWriteExactlyTheseBytes)
{
    struct Row {
        const char* name;
        Reply reply;
        std::string bytes;
    };
    // 26 characters make the chunk size "1a", which shows that it is written in hexadecimal.
    std::string longChunk(26, 'x');
    std::vector<Row> rows = {
        {"ok", Reply::ok("tile", "image/png"),
            "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4\r\n\r\ntile"},
        {"status with a header", Reply::status(302, "Found", {}, "Location: /b\r\n"),
            "HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n"},
        {"chunked", Reply::chunked({"abc", longChunk}, "text/plain"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
            "3\r\nabc\r\n1a\r\n" +
                longChunk + "\r\n0\r\n\r\n"},
        {"raw without a length", Reply::raw({"HTTP/1.1 200 OK\r\n\r\n", "", "until the end"}, true),
            "HTTP/1.1 200 OK\r\n\r\nuntil the end"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Server server([&](const Request&) {
            // The row is const, so a copy is changed. Closing ends the stream for readToEnd and
            // must add no header, since the expected bytes have none for it.
            Reply reply = row.reply;
            reply.close = true;
            return reply;
        });
        Client client(server.port());
        client.send("GET / HTTP/1.1\r\n\r\n");
        EXPECT_EQ(client.readToEnd(), row.bytes);
    }
}

TEST_F(HttpTestServer, DropClosesWithoutReplyingAndHoldKeepsTheConnectionUntilTheServerStops)
{
    // Held by pointer so that the server can be destroyed while its clients are still connected.
    auto server = std::make_unique<Server>([](const Request& request) {
        return request.target == "/drop" ? Reply::dropConnection() : Reply::holdConnection();
    });
    Client dropped(server->port());
    dropped.send("GET /drop HTTP/1.1\r\n\r\n");
    EXPECT_EQ(dropped.readToEnd(), "");

    Client held(server->port());
    Client idle(server->port());
    // The request asks for a close, yet holding must win over it.
    held.send("GET /hold HTTP/1.1\r\nConnection: close\r\n\r\n");
    // Without this wait, quiet() could be true just because the request had not arrived. The idle
    // client sends nothing, so two requests are all there will be.
    ASSERT_TRUE(server->waitForRequests(2));
    EXPECT_TRUE(held.quiet());
    server.reset(); // must return with a connection held and one idle
    EXPECT_EQ(held.readToEnd(), "");
    EXPECT_EQ(idle.readToEnd(), "");
}

TEST_F(HttpTestServer, ServesEightClientsAtOnce)
{
    constexpr int kClients = 8;
    std::mutex mutex;
    std::condition_variable arrived;
    int waiting = 0;
    // The handlers meet here: each waits until all eight are inside, and the wait frees the mutex
    // so that the others can count themselves. A server handling one request at a time would never
    // reach eight and would answer "alone" after the limit.
    Server server([&](const Request&) {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        arrived.notify_all();
        bool together = arrived.wait_for(lock, std::chrono::seconds(20), [&] { return waiting == kClients; });
        return Reply::ok(together ? "together" : "alone", "text/plain");
    });
    // Client can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<Client>(server.port()));
        clients.back()->send("GET /tile HTTP/1.1\r\n\r\n");
    }
    // Replies are read only after all eight requests are sent; reading inside the first loop would
    // block on a handler that still waits for the others.
    for (auto& client : clients)
        EXPECT_EQ(client->readReply(), okText("together"));
    EXPECT_EQ(server.connections(), kClients);
}

TEST_F(HttpTestServer, TlsServesClientsTrustingTheCaAndCountsRefusedHandshakes)
{
    Server server(echoTarget, &certificates_);
    Client trusting(server.port());
    ASSERT_TRUE(trusting.startTls(certificates_.caFile, "localhost"));
    trusting.send("GET /secure HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(trusting.readReply(), okText("saw /secure"));
    EXPECT_EQ(server.tlsFailures(), 0);

    Client refusing(server.port());
    EXPECT_FALSE(refusing.startTls(certificates_.caFile, "elsewhere.example"));
    // The server learns of the refusal on its own side, possibly after startTls has returned, so
    // the count is awaited before it is compared.
    EXPECT_TRUE(server.waitForTlsFailures(1));
    EXPECT_EQ(server.tlsFailures(), 1);
    // A refused handshake still counts as a connection but leaves no request.
    EXPECT_EQ(server.connections(), 2);
    std::vector<Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].serverName, "localhost");
}

TEST_F(HttpTestServer, ProxyForwardsAbsoluteFormRequestsOnlyWithTheRequiredAuthorization)
{
    Server origin(echoTarget);
    const std::string authorization = "Basic dXNlcjpzZWNyZXQ=";
    Proxy proxy({.requiredAuthorization = authorization});
    std::string url = "http://127.0.0.1:" + std::to_string(origin.port());
    Client client(proxy.port());

    // The request line carries the whole URL, as a client sends it to a proxy. The refusal must
    // leave the connection open, since the same client goes on with it.
    client.send("GET " + url + "/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string refusal = client.readReply();
    // The first 13 characters run through the space after the status code; the reason text is left
    // free.
    EXPECT_EQ(refusal.substr(0, 13), "HTTP/1.1 407 ");
    EXPECT_NE(refusal.find("\r\nProxy-Authenticate: Basic "), std::string::npos);
    std::string authorized =
        "GET " + url + "/x HTTP/1.1\r\nHost: 127.0.0.1\r\nProxy-Authorization: " + authorization + "\r\n\r\n";
    client.send(authorized);
    EXPECT_EQ(client.readReply(), okText("saw " + url + "/x"));
    client.send(
        "POST " + url + "/y HTTP/1.1\r\nProxy-Authorization: " + authorization + "\r\nContent-Length: 4\r\n\r\nbody");
    EXPECT_EQ(client.readReply(), okText("saw " + url + "/y"));

    std::vector<Request> seen = proxy.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].hasHeader("Proxy-Authorization"));
    EXPECT_EQ(seen[1].header("proxy-authorization"), authorization);
    EXPECT_EQ(seen[2].body, "body");
    std::vector<Request> forwarded = origin.requests();
    // The proxy saw three requests and the origin two: the refused one was not passed on.
    ASSERT_EQ(forwarded.size(), 2u);
    // The head arrives byte for byte, with the full URL and the Proxy-Authorization header still
    // in it.
    EXPECT_EQ(forwarded[0].head, authorized);
    EXPECT_EQ(forwarded[1].body, "body");
    EXPECT_EQ(origin.connections(), 1);
    EXPECT_TRUE(proxy.connectTargets().empty());
}

TEST_F(HttpTestServer, ProxyTunnelsConnectToTheTlsServerOrRefusesIt)
{
    Server origin(echoTarget, &certificates_);
    std::string target = "localhost:" + std::to_string(origin.port());
    std::string connectRequest = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";

    Proxy proxy;
    Client tunnelled(proxy.port());
    tunnelled.send(connectRequest);
    // This reply has no Content-Length, so readReply stops at the blank line and the next bytes
    // belong to the TLS handshake.
    EXPECT_EQ(tunnelled.readReply(), "HTTP/1.1 200 Connection established\r\n\r\n");
    ASSERT_TRUE(tunnelled.startTls(certificates_.caFile, "localhost"));
    tunnelled.send("GET /through HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(tunnelled.readReply(), okText("saw /through"));
    EXPECT_EQ(proxy.connectTargets(), std::vector<std::string>{target});
    ASSERT_EQ(origin.requests().size(), 1u);
    // The name sent in the handshake reaches the origin, so the TLS session runs through the proxy
    // to the origin itself.
    EXPECT_EQ(origin.requests()[0].serverName, "localhost");

    Proxy refusing({.refuseConnect = true});
    Client refused(refusing.port());
    refused.send(connectRequest);
    EXPECT_EQ(refused.readReply().substr(0, 13), "HTTP/1.1 407 ");
    // The target is recorded even when the tunnel is refused.
    EXPECT_EQ(refusing.connectTargets(), std::vector<std::string>{target});
    // Still the one connection of the first tunnel: the refusing proxy did not contact the origin.
    EXPECT_EQ(origin.connections(), 1);
}

} // namespace
} // namespace terrakit
