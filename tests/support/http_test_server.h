#pragma once
// An HTTP/1.1 origin server and a forwarding and tunnelling proxy on 127.0.0.1, scripted by the
// test, for the HTTP client's tests and benchmark. Header-only: every test program compiles
// tests/support/*.cpp, and the platform test programs do not link OpenSSL.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/support/report_server.h"

namespace terrakit::testing {

namespace http_detail {

inline bool sameTextIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace http_detail

// One request as the server or the proxy received it.
struct Request {
    std::string head; // request line and header lines through the blank line, byte for byte
    std::string method;
    std::string target; // as sent: "/a/b?c", "http://127.0.0.1:8080/x" or, for CONNECT, "host:port"
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers; // name, value without surrounding blanks
    std::string body;       // Content-Length bytes; a request without the header has none
    int connection = 0;     // which connection it came on, counted from 0 in accept order
    std::string serverName; // the name the TLS client asked for (SNI); empty on plain connections

    // The first header of that name, compared without case; empty when there is none.
    std::string header(std::string_view name) const
    {
        const std::string* value = find(name);
        return value ? *value : std::string();
    }
    bool hasHeader(std::string_view name) const { return find(name) != nullptr; }

private:
    const std::string* find(std::string_view name) const
    {
        for (const auto& [key, value] : headers) {
            if (http_detail::sameTextIgnoringCase(key, name))
                return &value;
        }
        return nullptr;
    }
};

// What the server does with one request: write the pieces, each with its own write (the client is
// likely, not certain, to see them in several reads), then keep the connection or close it.
struct Reply {
    std::vector<std::string> pieces;
    bool close = false; // close the connection once the pieces are written
    bool drop = false;  // close the connection without writing anything
    bool hold = false;  // write nothing and keep the connection until the client goes or the server stops
    std::chrono::milliseconds pause{0}; // between two pieces: a server that trickles its answer

    // A whole answer with Content-Length in one piece; headers are complete lines ("Location: /b\r\n").
    static Reply status(int code, std::string_view reason, std::string_view body = {}, std::string_view headers = {})
    {
        std::string text = "HTTP/1.1 " + std::to_string(code) + " ";
        text.append(reason).append("\r\n").append(headers);
        text.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n\r\n").append(body);
        return raw({std::move(text)});
    }
    static Reply ok(std::string_view body, std::string_view contentType = "application/octet-stream")
    {
        return status(200, "OK", body, "Content-Type: " + std::string(contentType) + "\r\n");
    }
    // Exactly these bytes: a reply without a length that ends with the connection, a broken head…
    static Reply raw(std::vector<std::string> pieces, bool closeAfter = false)
    {
        Reply reply;
        reply.pieces = std::move(pieces);
        reply.close = closeAfter;
        return reply;
    }
    // The head, then every chunk as a piece of its own, then the last chunk.
    static Reply chunked(
        const std::vector<std::string>& chunks, std::string_view contentType = "application/octet-stream")
    {
        Reply reply;
        reply.pieces.push_back(
            "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(contentType) + "\r\nTransfer-Encoding: chunked\r\n\r\n");
        for (const std::string& chunk : chunks) {
            char size[20];
            auto end = std::to_chars(size, size + sizeof size, chunk.size(), 16).ptr;
            reply.pieces.push_back(std::string(size, end) + "\r\n" + chunk + "\r\n");
        }
        reply.pieces.push_back("0\r\n\r\n");
        return reply;
    }
    // text a byte at a time, pause after each: a server that is never silent for long but never done.
    static Reply trickle(std::string_view text, std::chrono::milliseconds pause)
    {
        Reply reply;
        for (char c : text)
            reply.pieces.emplace_back(1, c);
        reply.pause = pause;
        return reply;
    }
    static Reply dropConnection()
    {
        Reply reply;
        reply.drop = true;
        return reply;
    }
    static Reply holdConnection()
    {
        Reply reply;
        reply.hold = true;
        return reply;
    }
};

namespace http_detail {

// Long enough never to end a wait that a working server would satisfy; it only keeps a broken
// one from hanging the test program.
constexpr auto kSettleLimit = std::chrono::seconds(20);

// OpenSSL writes with write(), which has no MSG_NOSIGNAL: a peer that has gone would raise SIGPIPE
// and end the process. Blocked on the thread, the signal stays pending and the write fails.
inline void blockSigpipe()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// One end of a connection, plain or TLS over the socket.
struct Channel {
    int fd = -1;
    SSL* tls = nullptr;

    // Bytes read; 0 at the end of the stream and on any failure.
    size_t read(char* buffer, size_t size) const
    {
        if (tls) {
            int n = SSL_read(tls, buffer, static_cast<int>(size));
            return n > 0 ? static_cast<size_t>(n) : 0;
        }
        for (;;) {
            ssize_t n = recv(fd, buffer, size, 0);
            if (n < 0 && errno == EINTR)
                continue;
            return n > 0 ? static_cast<size_t>(n) : 0;
        }
    }

    bool write(std::string_view bytes) const
    {
        while (!bytes.empty()) {
            ssize_t n = tls ? SSL_write(tls, bytes.data(), static_cast<int>(bytes.size()))
                            : send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && !tls && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
};

// Reads until the peer has nothing more to say (or the socket is shut down), so that closing
// afterwards never resets a connection whose last reply the peer has not read yet.
inline void drain(int fd)
{
    char discard[4096];
    for (;;) {
        ssize_t n = recv(fd, discard, sizeof discard, 0);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        return;
    }
}

inline std::string_view trimmed(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

inline size_t parseNumber(std::string_view text)
{
    size_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Fills method, target, version and headers from the head in request.head.
inline void parseHead(Request& request)
{
    std::string_view rest(request.head);
    size_t lineEnd = rest.find("\r\n");
    std::string_view line = rest.substr(0, lineEnd);
    size_t firstSpace = line.find(' ');
    size_t lastSpace = line.rfind(' ');
    if (firstSpace != std::string_view::npos && lastSpace > firstSpace) {
        request.method = line.substr(0, firstSpace);
        request.target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
        request.version = line.substr(lastSpace + 1);
    }
    rest.remove_prefix(lineEnd + 2);
    while ((lineEnd = rest.find("\r\n")) != 0 && lineEnd != std::string_view::npos) {
        line = rest.substr(0, lineEnd);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            request.headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
        rest.remove_prefix(lineEnd + 2);
    }
}

// Request after request from one connection, keeping what arrived beyond the current one.
class RequestReader {
public:
    explicit RequestReader(Channel channel) : channel_(channel) { }

    // False when the stream ends before a whole request.
    bool next(Request& request)
    {
        request = Request();
        size_t headEnd;
        size_t searchFrom = 0;
        while ((headEnd = buffer_.find("\r\n\r\n", searchFrom)) == std::string::npos) {
            searchFrom = buffer_.size() < 3 ? 0 : buffer_.size() - 3;
            if (!fill())
                return false;
        }
        request.head = buffer_.substr(0, headEnd + 4);
        parseHead(request);
        size_t length = parseNumber(request.header("Content-Length"));
        while (buffer_.size() < request.head.size() + length) {
            if (!fill())
                return false;
        }
        request.body = buffer_.substr(request.head.size(), length);
        buffer_.erase(0, request.head.size() + length);
        return true;
    }

    // What arrived after the last request: the first bytes of a tunnel.
    std::string takeRest() { return std::exchange(buffer_, std::string()); }

private:
    bool fill()
    {
        char chunk[16384];
        size_t n = channel_.read(chunk, sizeof chunk);
        buffer_.append(chunk, n);
        return n > 0;
    }

    Channel channel_;
    std::string buffer_;
};

// The listening socket, the thread that accepts, one thread per connection, and the register of
// open sockets that stop() shuts down so that no thread stays blocked in a read or a write.
class ConnectionHub {
public:
    using Serve = std::function<void(int fd, int index)>;

    ConnectionHub()
    {
        // Non-blocking, so that a connection the client withdrew between poll() and accept() never
        // leaves the acceptor blocked where the wake-up pipe cannot reach it.
        listener_ = listenOnLoopback(64, port_, SOCK_NONBLOCK);
        int wake[2];
        if (pipe2(wake, O_CLOEXEC) == 0) {
            wakeRead_ = wake[0];
            wakeWrite_ = wake[1];
        }
    }
    ~ConnectionHub()
    {
        stop();
        close(listener_);
        close(wakeRead_);
        close(wakeWrite_);
    }
    ConnectionHub(const ConnectionHub&) = delete;
    ConnectionHub& operator=(const ConnectionHub&) = delete;

    void start(Serve serve)
    {
        serve_ = std::move(serve);
        acceptor_ = std::thread([this] { acceptConnections(); });
    }

    // Ends every connection and joins every thread; the owner calls it before anything that
    // serve() uses goes away.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            for (int fd : open_)
                shutdown(fd, SHUT_RDWR);
        }
        char wake = 1;
        [[maybe_unused]] ssize_t written = write(wakeWrite_, &wake, 1);
        if (acceptor_.joinable())
            acceptor_.join();
        for (Worker& worker : workers_)
            worker.thread.join();
        workers_.clear();
    }

    int port() const { return port_; }
    int accepted() const { return accepted_; }
    bool stopping() const { return stopping_; }

    // Puts a socket in the register; once stopping it is refused and the caller closes it.
    bool track(int fd)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return false;
        open_.insert(fd);
        return true;
    }
    // Takes it out before closing, so that stop() never shuts down a number reused meanwhile.
    void release(int fd)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_.erase(fd);
        }
        close(fd);
    }

    // A connection to 127.0.0.1:port in the register, or -1.
    int connectLoopback(int port)
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopbackAddress(port);
        if (port <= 0 || port > 65535 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            !track(fd)) {
            close(fd);
            return -1;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptConnections()
    {
        blockSigpipe();
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        for (;;) {
            watched[0].revents = watched[1].revents = 0;
            if (poll(watched, 2, -1) < 0 && errno != EINTR)
                return;
            if (stopping_ || watched[1].revents != 0)
                return;
            if (!(watched[0].revents & POLLIN))
                continue;
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (!track(fd)) {
                close(fd);
                return;
            }
            joinFinished();
            Worker& worker = workers_.emplace_back();
            worker.thread = std::thread([this, fd, index = accepted_++, &done = worker.done] {
                blockSigpipe();
                serve_(fd, index);
                done = true;
            });
        }
    }

    // A client that opens a connection per request would otherwise pile up ended threads.
    void joinFinished()
    {
        for (auto worker = workers_.begin(); worker != workers_.end();) {
            if (worker->done) {
                worker->thread.join();
                worker = workers_.erase(worker);
            } else {
                ++worker;
            }
        }
    }

    int listener_ = -1;
    int port_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    Serve serve_;
    std::thread acceptor_;
    std::list<Worker> workers_; // the acceptor's alone until stop() has joined it
    std::atomic<int> accepted_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_; // guards open_; stopping_ changes only under it
    std::set<int> open_;
};

// Requests seen, shared between connection threads, with waits for what a client cannot see.
class RequestLog {
public:
    void add(const Request& request)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        changed_.notify_all();
    }
    void countFailure()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++failures_;
        changed_.notify_all();
    }
    std::vector<Request> requests() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    size_t requestCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }
    int failures() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failures_;
    }
    bool waitForRequests(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kSettleLimit, [&] { return requests_.size() >= count; });
    }
    bool waitForFailures(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kSettleLimit, [&] { return failures_ >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> requests_;
    int failures_ = 0;
};

// Copies one direction of a plain connection until its end, then passes the end on.
inline void relay(int from, int to)
{
    Channel source{from, nullptr};
    Channel sink{to, nullptr};
    char buffer[16384];
    while (size_t n = source.read(buffer, sizeof buffer)) {
        if (!sink.write(std::string_view(buffer, n)))
            break;
    }
    shutdown(to, SHUT_WR);
}

} // namespace http_detail

// An origin server on 127.0.0.1, plain or TLS, serving several clients at once, each connection on
// its own thread with keep-alive until the reply or a "Connection: close" request ends it. The
// handler is called on those threads, possibly at the same time.
class HttpTestServer {
public:
    using Handler = std::function<Reply(const Request&)>;

    // tls: null for plain HTTP.
    explicit HttpTestServer(Handler handler, const TestCertificates* tls = nullptr) : handler_(std::move(handler))
    {
        if (tls) {
            context_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_chain_file(context_, tls->certFile.c_str());
            SSL_CTX_use_PrivateKey_file(context_, tls->keyFile.c_str(), SSL_FILETYPE_PEM);
            // Tickets are written after the handshake: a client that hangs up at once could make
            // that write, and so the handshake, fail as if the certificate had been refused.
            SSL_CTX_set_num_tickets(context_, 0);
        }
        hub_.start([this](int fd, int index) { serve(fd, index); });
    }
    ~HttpTestServer()
    {
        hub_.stop();
        if (context_)
            SSL_CTX_free(context_);
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Ends every connection and joins every thread: an owner whose members the answers read
    // calls it before it begins to go away. The destructor does the same again, harmlessly.
    void stop() { hub_.stop(); }

    int port() const { return hub_.port(); }
    int connections() const { return hub_.accepted(); }
    std::vector<Request> requests() const { return log_.requests(); }
    size_t requestCount() const { return log_.requestCount(); }
    // Connections whose TLS handshake failed, a client refusing the certificate among them.
    int tlsFailures() const { return log_.failures(); }

    // A client knows its handshake failed before the server does, and may give up on a request
    // before the server has read it: these wait until the server has counted it; false if it never does.
    bool waitForTlsFailures(int count) { return log_.waitForFailures(count); }
    bool waitForRequests(size_t count) { return log_.waitForRequests(count); }

private:
    void serve(int fd, int index)
    {
        http_detail::Channel channel{fd, nullptr};
        std::string serverName;
        if (context_) {
            channel.tls = SSL_new(context_);
            SSL_set_fd(channel.tls, fd);
            if (SSL_accept(channel.tls) != 1) {
                if (!hub_.stopping())
                    log_.countFailure();
                SSL_free(channel.tls);
                hub_.release(fd);
                return;
            }
            if (const char* name = SSL_get_servername(channel.tls, TLSEXT_NAMETYPE_host_name))
                serverName = name;
        }
        http_detail::RequestReader reader(channel);
        Request request;
        enum class End { clientGone, writeFailed, close, hold } end = End::clientGone;
        while (reader.next(request)) {
            request.connection = index;
            request.serverName = serverName;
            log_.add(request);
            Reply reply = handler_(request);
            if (reply.drop || reply.hold) {
                end = reply.hold ? End::hold : End::close;
                break;
            }
            if (!writeAll(channel, reply.pieces, reply.pause)) {
                end = End::writeFailed;
                break;
            }
            // As any HTTP/1.1 server must, so that a client reading to the end is not left waiting.
            if (reply.close || http_detail::sameTextIgnoringCase(request.header("Connection"), "close")) {
                end = End::close;
                break;
            }
        }
        if (end == End::close) {
            if (channel.tls)
                SSL_shutdown(channel.tls);
            shutdown(fd, SHUT_WR);
        }
        if (end == End::close || end == End::hold)
            http_detail::drain(fd);
        if (channel.tls)
            SSL_free(channel.tls);
        hub_.release(fd);
    }

    bool writeAll(
        const http_detail::Channel& channel, const std::vector<std::string>& pieces, std::chrono::milliseconds pause)
    {
        for (const std::string& piece : pieces) {
            if (!piece.empty() && !channel.write(piece))
                return false;
            if (pause.count() > 0) {
                if (hub_.stopping())
                    return false;
                std::this_thread::sleep_for(pause);
            }
        }
        return true;
    }

    Handler handler_;
    SSL_CTX* context_ = nullptr;
    http_detail::RequestLog log_;
    http_detail::ConnectionHub hub_;
};

struct ProxyOptions {
    bool refuseConnect = false;        // answer every CONNECT with 407
    std::string requiredAuthorization; // when set, the Proxy-Authorization value without which a request gets 407
};

// A plain HTTP proxy on 127.0.0.1 that records every request it receives. An absolute-form request
// ("GET http://127.0.0.1:8080/x HTTP/1.1") goes as it is to that port on 127.0.0.1, and so do the
// next requests on the same connection, whatever they name, while the answers flow back untouched.
// CONNECT host:port tunnels to that port on 127.0.0.1, whatever the host.
class HttpTestProxy {
public:
    explicit HttpTestProxy(ProxyOptions options = {}) : options_(std::move(options))
    {
        hub_.start([this](int fd, int index) { serve(fd, index); });
    }
    ~HttpTestProxy() { hub_.stop(); }
    HttpTestProxy(const HttpTestProxy&) = delete;
    HttpTestProxy& operator=(const HttpTestProxy&) = delete;

    int port() const { return hub_.port(); }
    int connections() const { return hub_.accepted(); }
    std::vector<Request> requests() const { return log_.requests(); }
    bool waitForRequests(size_t count) { return log_.waitForRequests(count); }
    // The "host:port" of every CONNECT request, refused ones included.
    std::vector<std::string> connectTargets() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return connectTargets_;
    }

private:
    void serve(int fd, int index)
    {
        http_detail::Channel client{fd, nullptr};
        http_detail::RequestReader reader(client);
        Request request;
        int origin = -1;
        std::thread answers;
        while (reader.next(request)) {
            request.connection = index;
            log_.add(request);
            bool tunnel = request.method == "CONNECT";
            if (tunnel) {
                std::lock_guard<std::mutex> lock(mutex_);
                connectTargets_.push_back(request.target);
            }
            bool refused = (tunnel && options_.refuseConnect) ||
                (!options_.requiredAuthorization.empty() &&
                    request.header("Proxy-Authorization") != options_.requiredAuthorization);
            if (origin < 0) {
                if (refused) {
                    if (!client.write(kAuthenticationRequired))
                        break;
                    continue;
                }
                origin = hub_.connectLoopback(tunnel ? portAfterColon(request.target) : absolutePort(request.target));
                if (origin < 0) {
                    client.write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    break;
                }
                answers = std::thread([origin, fd] {
                    http_detail::blockSigpipe();
                    http_detail::relay(origin, fd);
                });
            } else if (refused) {
                break; // a 407 now would land in the middle of the relayed answers
            }
            http_detail::Channel upstream{origin, nullptr};
            if (tunnel) {
                client.write("HTTP/1.1 200 Connection established\r\n\r\n");
                if (upstream.write(reader.takeRest()))
                    http_detail::relay(fd, origin);
                break;
            }
            if (!upstream.write(request.head) || !upstream.write(request.body))
                break;
        }
        if (origin >= 0) {
            shutdown(origin, SHUT_WR);
            answers.join();
            hub_.release(origin);
        }
        hub_.release(fd);
    }

    static int portAfterColon(std::string_view authority)
    {
        size_t colon = authority.rfind(':');
        return colon == std::string_view::npos
            ? 80
            : static_cast<int>(http_detail::parseNumber(authority.substr(colon + 1)));
    }
    static int absolutePort(std::string_view target)
    {
        constexpr std::string_view scheme = "http://";
        if (target.substr(0, scheme.size()) != scheme)
            return 0;
        target.remove_prefix(scheme.size());
        return portAfterColon(target.substr(0, target.find('/')));
    }

    static constexpr std::string_view kAuthenticationRequired =
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test proxy\"\r\n"
        "Content-Length: 0\r\n\r\n";

    ProxyOptions options_;
    mutable std::mutex mutex_; // guards connectTargets_
    std::vector<std::string> connectTargets_;
    http_detail::RequestLog log_;
    http_detail::ConnectionHub hub_;
};

} // namespace terrakit::testing
