#pragma once
// One TCP connection, plain or TLS, that every network user of the engine goes through: the tile
// and file downloads and the crash report. Waits are bounded (connect and receive time-outs) and
// can be cut short from another thread through a NetAbort, so a stopping engine never waits on a
// silent server; an overall deadline keeps a server that trickles its answer a byte at a time from
// holding one for longer than that. TLS always verifies the server's certificate and that it names
// the host.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace terrakit {

// Cuts every wait of the connections that share it short until reset.
class NetAbort {
public:
    NetAbort();
    ~NetAbort();
    NetAbort(const NetAbort&) = delete;
    NetAbort& operator=(const NetAbort&) = delete;

    void trigger();
    void reset();
    bool triggered() const;
    int waitHandle() const { return eventFd_; }

private:
    int eventFd_ = -1;
};

struct TlsContextDeleter {
    void operator()(ssl_ctx_st* context) const;
};
using TlsClientContext = std::unique_ptr<ssl_ctx_st, TlsContextDeleter>;

// A client context that verifies servers against caFile (PEM), or the system's trusted roots when
// caFile is empty; null when the context or the trust store cannot be set up.
TlsClientContext makeTlsClientContext(const std::string& caFile);

// The text of a TLS library error code, for log lines.
std::string tlsErrorText(unsigned long code);

class NetConnection {
public:
    enum class Status { Ok, Resolve, Socket, Connect, TimedOut, Tls, Io, Aborted };

    using Clock = std::chrono::steady_clock;

    struct Waits {
        int connectTimeoutMs = 10000;
        int receiveTimeoutMs = 20000;
        const NetAbort* abort = nullptr;
    };

    NetConnection() = default;
    ~NetConnection();
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    void setWaits(const Waits& waits) { waits_ = waits; }
    // Every wait, read and write after this time fails as timed out, however steadily bytes
    // trickle in; the default time point means none.
    void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }
    void clearDeadline() { deadline_ = {}; }

    // Resolves host (a name or a numeric address) and connects to the first address that answers.
    Status connect(const std::string& host, uint16_t port);
    // Runs the TLS handshake over the open connection, sending serverName for name indication
    // and requiring a certificate valid for it.
    Status startTls(ssl_ctx_st* context, const std::string& serverName);

    Status writeAll(const char* data, size_t size);
    Status writeAll(const std::string& text) { return writeAll(text.data(), text.size()); }
    // Reads what has arrived, waiting at most the receive time-out for the first byte: the number
    // of bytes, 0 when the peer has closed, -1 on a failure (see lastStatus()).
    long read(char* into, size_t capacity);

    // Shuts TLS down politely and closes the socket; harmless when closed.
    void close();
    bool isOpen() const { return socket_ >= 0; }
    bool usesTls() const { return tls_ != nullptr; }
    // Open, but the peer has closed its side or sent bytes nobody asked for: not fit for reuse.
    bool isStale() const;

    Status lastStatus() const { return status_; }
    // The resolver, system or TLS error code of the last failure.
    long lastError() const { return error_; }
    // The TLS library's error code (SSL_get_error) of the last failed TLS call.
    int lastTlsCode() const { return tlsCode_; }
    // Why the last TLS call failed, in words: the certificate check's reason ("hostname
    // mismatch") or the library's reason text; empty for other failures.
    const std::string& lastTlsReason() const { return tlsReason_; }

private:
    enum class Wait { Readable, Writable };
    Status fail(Status status, long error);
    // Shortens timeoutMs (negative: no bound) to the time left before the deadline; false when
    // the deadline has passed.
    bool boundByDeadline(int& timeoutMs) const;
    Status waitFor(Wait what, int timeoutMs);
    bool deadlinePassed();
    Status connectTo(const void* address, unsigned length, int family);
    Status driveTls(int result, int timeoutMs);
    long readPlain(char* into, size_t capacity);
    long readTls(char* into, size_t capacity);

    int socket_ = -1;
    ssl_st* tls_ = nullptr;
    Waits waits_;
    Status status_ = Status::Ok;
    long error_ = 0;
    int tlsCode_ = 0;
    std::string tlsReason_;
    Clock::time_point deadline_{};
};

} // namespace terrakit
