/*
 * Opens a TCP connection, can wrap it in TLS, and moves bytes over a non-blocking socket. Call
 * connect first, then startTls if wanted, then writeAll and read, which take the TLS or the plain
 * path by whether tls_ is set. An operation that cannot go on yet ends up in waitFor, which polls
 * the socket beside the NetAbort's descriptor and within the deadline; driveTls turns the TLS
 * library's requests into such waits, and the caller then repeats its call. Failures are recorded
 * by fail for lastStatus and lastError. A triggered NetAbort stays triggered until reset, so it
 * ends later waits too.
 */
#include "terrakit/core/net_connection.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "terrakit/core/name_lookup.h"

namespace terrakit {
namespace {

// The first TLS shutdown call sends our close notice; a second one looks for the peer's, without
// waiting for it.
constexpr int kShutdownAttempts = 2;

// TLS records travel through this BIO rather than a plain socket BIO so that a peer that has gone
// away answers EPIPE instead of raising SIGPIPE in the host's process.
int socketBioWrite(BIO* bio, const char* data, int size)
{
    // Flags left from an earlier call would make the library take a real failure for a wait.
    BIO_clear_retry_flags(bio);
    ssize_t sent = ::send(static_cast<int>(BIO_get_fd(bio, nullptr)), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    // A -1 without the retry flag reaches driveTls as SSL_ERROR_SYSCALL, with the reason in errno.
    return static_cast<int>(sent);
}

// A 0 from recv, the peer's end of stream, goes up without the retry flag, so the library sees an
// end and not a wait.
int socketBioRead(BIO* bio, char* into, int size)
{
    BIO_clear_retry_flags(bio);
    ssize_t got = ::recv(static_cast<int>(BIO_get_fd(bio, nullptr)), into, static_cast<size_t>(size), 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return static_cast<int>(got);
}

// The descriptor is kept as an integer in the BIO's data pointer, so nothing is allocated for it.
// Freeing the BIO leaves the socket open; NetConnection closes it.
long socketBioControl(BIO* bio, int command, long number, void* pointer)
{
    switch (command) {
    case BIO_C_SET_FD:
        BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(*static_cast<int*>(pointer))));
        // The library refuses to read or write through a BIO that is not marked initialised.
        BIO_set_init(bio, 1);
        return 1;
    case BIO_C_GET_FD: {
        int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
        if (pointer)
            *static_cast<int*>(pointer) = fd;
        return fd;
    }
    // The handshake flushes its BIO and takes 0 for a failure. Nothing is buffered here, so there
    // is nothing to do but succeed.
    case BIO_CTRL_FLUSH: return 1;
    default: (void)number; return 0;
    }
}

// Built on the first call, once even if several threads arrive together, and never freed, because
// the BIOs made from it keep pointing to it.
const BIO_METHOD* socketBioMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "terrakit socket");
        BIO_meth_set_write(made, socketBioWrite);
        BIO_meth_set_read(made, socketBioRead);
        BIO_meth_set_ctrl(made, socketBioControl);
        return made;
    }();
    return method;
}

// The caller owns the BIO until SSL_set_bio takes it over.
BIO* newSocketBio(int socket)
{
    BIO* bio = BIO_new(socketBioMethod());
    if (bio)
        BIO_ctrl(bio, BIO_C_SET_FD, 0, &socket);
    return bio;
}

// Reads the flags first so that those already set survive.
bool setNonBlocking(int socket)
{
    int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

// The counter starts at 0, which is not readable. Non-blocking mode lets reset return at once when
// nothing was triggered.
NetAbort::NetAbort() : eventFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) { }

NetAbort::~NetAbort()
{
    if (eventFd_ >= 0)
        ::close(eventFd_);
}

// Adds 1 to the counter; any value above 0 makes the descriptor readable for every connection
// polling it.
void NetAbort::trigger()
{
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(eventFd_, &one, sizeof one);
}

// One read takes the whole counter back to 0, so three triggers need only one reset.
void NetAbort::reset()
{
    uint64_t count = 0;
    [[maybe_unused]] ssize_t got = ::read(eventFd_, &count, sizeof count);
}

// Polls without reading, so that asking does not use up the stop the connections are to see.
bool NetAbort::triggered() const
{
    pollfd event{eventFd_, POLLIN, 0};
    return poll(&event, 1, 0) == 1;
}

void TlsContextDeleter::operator()(ssl_ctx_st* context) const { SSL_CTX_free(context); }

// Null rather than a context without roots: startTls refuses a null context, so the mistake shows
// before a handshake.
TlsClientContext makeTlsClientContext(const std::string& caFile)
{
    TlsClientContext context(SSL_CTX_new(TLS_client_method()));
    if (!context)
        return nullptr;
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    // On a client this makes a failed certificate check end the handshake; with no callback the
    // library's own verdict stands.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    bool trusted = caFile.empty() ? SSL_CTX_set_default_verify_paths(context.get()) == 1
                                  : SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr) == 1;
    if (!trusted)
        return nullptr;
    return context;
}

std::string tlsErrorText(unsigned long code)
{
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

namespace {

// A refused certificate names its reason through the verification result; anything else through
// the library's error queue, in words where the library has them.
std::string tlsFailureReason(long verify, unsigned long queued)
{
    if (verify != X509_V_OK)
        return X509_verify_cert_error_string(verify);
    if (queued == 0)
        return {};
    if (const char* reason = ERR_reason_error_string(queued))
        return reason;
    return tlsErrorText(queued);
}

} // namespace

NetConnection::~NetConnection() { close(); }

NetConnection::Status NetConnection::fail(Status status, long error)
{
    status_ = status;
    error_ = error;
    return status;
}

// Covers transfers whose bytes can move at once: they never reach waitFor, where the deadline is
// otherwise checked.
bool NetConnection::deadlinePassed()
{
    if (deadline_ == Clock::time_point{} || Clock::now() < deadline_)
        return false;
    fail(Status::TimedOut, ETIMEDOUT);
    return true;
}

bool NetConnection::boundByDeadline(int& timeoutMs) const
{
    if (deadline_ == Clock::time_point{})
        return true;
    // Rounded up, so that 0.4 ms left counts as 1 and not as passed. With 1500 ms left, a time-out
    // of 20000 becomes 1500, one of 1000 stays, and -1 becomes 1500.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    if (left <= 0)
        return false;
    // A negative time-out waits for ever, but not past the deadline.
    timeoutMs =
        static_cast<int>(timeoutMs < 0 ? std::min<long long>(left, INT_MAX) : std::min<long long>(timeoutMs, left));
    return true;
}

// Ok means that poll reported something on the socket, which may be an error or a hang-up; the
// caller's next call on the socket finds out which.
NetConnection::Status NetConnection::waitFor(Wait what, int timeoutMs)
{
    if (!boundByDeadline(timeoutMs))
        return fail(Status::TimedOut, ETIMEDOUT);
    pollfd waits[2] = {{socket_, static_cast<short>(what == Wait::Readable ? POLLIN : POLLOUT), 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    if (waits_.abort) {
        waits[1].fd = waits_.abort->waitHandle();
        count = 2;
    }
    for (;;) {
        int ready = poll(waits, count, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return fail(Status::Io, errno);
        if (ready == 0)
            return fail(Status::TimedOut, ETIMEDOUT);
        // Looked at before the socket, so a stop wins even when data is ready too.
        if (count == 2 && waits[1].revents)
            return fail(Status::Aborted, ECANCELED);
        return Status::Ok;
    }
}

// On a failure socket_ may still be open; connect closes it before the next address or before it
// returns.
NetConnection::Status NetConnection::connectTo(const void* address, unsigned length, int family)
{
    socket_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0)
        return fail(Status::Socket, errno);
    if (!setNonBlocking(socket_))
        return fail(Status::Socket, errno);
    int one = 1;
    // Small writes go out at once instead of waiting for earlier ones to be acknowledged.
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(socket_, static_cast<const sockaddr*>(address), length) != 0) {
        if (errno != EINPROGRESS)
            return fail(Status::Connect, errno);
        Status waited = waitFor(Wait::Writable, waits_.connectTimeoutMs);
        if (waited != Status::Ok)
            return waited;
        // Writable only says that the attempt is over. SO_ERROR tells how it ended, for example
        // with ECONNREFUSED.
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0)
            return fail(Status::Connect, error);
    }
    status_ = Status::Ok;
    return Status::Ok;
}

// The name is looked up as every other wait is bounded: a stop or the deadline ends the wait, while
// the resolver answers in its own time.
NetConnection::Status NetConnection::connect(const std::string& host, uint16_t port)
{
    // Drops the previous connection and its TLS session, so one object can connect again; the
    // waits and the deadline stay set.
    close();
    // No bound of its own for the lookup: connectTimeoutMs starts only with each address.
    int timeoutMs = -1;
    if (!boundByDeadline(timeoutMs))
        return fail(Status::TimedOut, ETIMEDOUT);
    const NameLookupAnswer lookup = lookUpName(host, port, waits_.abort ? waits_.abort->waitHandle() : -1, timeoutMs);
    switch (lookup.outcome) {
    case NameLookupAnswer::Outcome::Found: break;
    case NameLookupAnswer::Outcome::Stopped: return fail(Status::Aborted, ECANCELED);
    case NameLookupAnswer::Outcome::TimedOut: return fail(Status::TimedOut, ETIMEDOUT);
    case NameLookupAnswer::Outcome::Failed: return fail(Status::Resolve, lookup.code);
    }
    Status result = Status::Connect;
    // Each address gets the full connect time-out: three silent ones at 10000 ms may take 30
    // seconds unless the deadline comes first.
    for (addrinfo* address = lookup.addresses.get(); address; address = address->ai_next) {
        result = connectTo(address->ai_addr, address->ai_addrlen, address->ai_family);
        if (result == Status::Ok || result == Status::Aborted)
            break;
        ::close(socket_);
        socket_ = -1;
    }
    // Only a stop gets here with the socket open; the loop has closed it after any other failure.
    if (result != Status::Ok && socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    return result;
}

// Waits for what the last TLS call asked for; Ok means "call it again".
NetConnection::Status NetConnection::driveTls(int result, int timeoutMs)
{
    // Must directly follow the failed call on the same thread, as it also looks at that thread's
    // error queue.
    tlsCode_ = SSL_get_error(tls_, result);
    switch (tlsCode_) {
    // The library may need to read in the middle of a write, or the reverse, so the wait follows
    // its request and not the caller's direction.
    case SSL_ERROR_WANT_READ: return waitFor(Wait::Readable, timeoutMs);
    case SSL_ERROR_WANT_WRITE: return waitFor(Wait::Writable, timeoutMs);
    case SSL_ERROR_SYSCALL: return fail(Status::Io, errno ? errno : static_cast<long>(ERR_peek_last_error()));
    default: {
        long verify = SSL_get_verify_result(tls_);
        unsigned long queued = ERR_peek_last_error();
        tlsReason_ = tlsFailureReason(verify, queued);
        return fail(Status::Tls, verify != X509_V_OK ? verify : static_cast<long>(queued));
    }
    }
}

// Needs an open socket with no TLS session on it yet. After a failed handshake tls_ and the socket
// remain until close.
NetConnection::Status NetConnection::startTls(ssl_ctx_st* context, const std::string& serverName)
{
    tlsReason_.clear();
    if (!context || socket_ < 0)
        return fail(Status::Tls, 0);
    ERR_clear_error();
    tls_ = SSL_new(context);
    BIO* bio = tls_ ? newSocketBio(socket_) : nullptr;
    if (!bio)
        return fail(Status::Tls, static_cast<long>(ERR_get_error()));
    // The session now owns the BIO, used for both directions, and SSL_free releases it.
    SSL_set_bio(tls_, bio, bio);
    // Certificates list addresses apart from names, and name indication does not admit a numeric
    // address.
    if (isNumericAddress(serverName)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls_), serverName.c_str());
    } else {
        SSL_set_tlsext_host_name(tls_, serverName.c_str());
        SSL_set1_host(tls_, serverName.c_str());
    }
    // The handshake takes several rounds; the receive time-out bounds each wait, and only the
    // deadline bounds them together.
    for (;;) {
        int result = SSL_connect(tls_);
        if (result == 1)
            break;
        Status waited = driveTls(result, waits_.receiveTimeoutMs);
        if (waited != Status::Ok) {
            ERR_clear_error();
            return waited;
        }
    }
    status_ = Status::Ok;
    return Status::Ok;
}

// After a failure part of the data may already have been sent, and how much is not reported.
NetConnection::Status NetConnection::writeAll(const char* data, size_t size)
{
    if (socket_ < 0)
        return fail(Status::Io, EBADF);
    if (deadlinePassed())
        return status_;
    // SSL_get_error consults this queue, so an old entry would turn a plain wait into a failure.
    if (tls_)
        ERR_clear_error();
    size_t done = 0;
    while (done < size) {
        if (tls_) {
            size_t written = 0;
            // After a wait the library expects the same bytes again; done has not moved, so it
            // gets them.
            int result = SSL_write_ex(tls_, data + done, size - done, &written);
            if (result == 1) {
                done += written;
                continue;
            }
            Status waited = driveTls(result, waits_.receiveTimeoutMs);
            if (waited != Status::Ok)
                return waited;
            continue;
        }
        // May take only a part: if 4 of 10 bytes go, the next round offers the 6 from offset 4.
        ssize_t sent = ::send(socket_, data + done, size - done, MSG_NOSIGNAL);
        if (sent >= 0) {
            done += static_cast<size_t>(sent);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            Status waited = waitFor(Wait::Writable, waits_.receiveTimeoutMs);
            if (waited != Status::Ok)
                return waited;
        } else if (errno != EINTR) {
            return fail(Status::Io, errno);
        }
    }
    status_ = Status::Ok;
    return Status::Ok;
}

long NetConnection::readPlain(char* into, size_t capacity)
{
    for (;;) {
        ssize_t got = ::recv(socket_, into, capacity, 0);
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(Status::Io, errno);
            return -1;
        }
        if (waitFor(Wait::Readable, waits_.receiveTimeoutMs) != Status::Ok)
            return -1;
    }
}

long NetConnection::readTls(char* into, size_t capacity)
{
    ERR_clear_error();
    for (;;) {
        size_t got = 0;
        int result = SSL_read_ex(tls_, into, capacity, &got);
        if (result == 1)
            return static_cast<long>(got);
        // Asking here does not consume the error, so driveTls reads the same code again below.
        int code = SSL_get_error(tls_, result);
        // A peer that closes without the TLS close exchange has still ended its answer.
        if (code == SSL_ERROR_ZERO_RETURN || (code == SSL_ERROR_SYSCALL && errno == 0 && ERR_peek_error() == 0) ||
            (code == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)) {
            ERR_clear_error();
            return 0;
        }
        if (driveTls(result, waits_.receiveTimeoutMs) != Status::Ok)
            return -1;
    }
}

long NetConnection::read(char* into, size_t capacity)
{
    if (socket_ < 0) {
        fail(Status::Io, EBADF);
        return -1;
    }
    // Answered here because 0 from recv would look like a closed peer.
    if (capacity == 0)
        return 0;
    if (deadlinePassed())
        return -1;
    // Lets the caller tell a closed peer, 0 with Ok, from an earlier failure's status.
    status_ = Status::Ok;
    return tls_ ? readTls(into, capacity) : readPlain(into, capacity);
}

bool NetConnection::isStale() const
{
    if (socket_ < 0)
        return true;
    pollfd probe{socket_, POLLIN | POLLRDHUP, 0};
    // Nothing has arrived and the peer has not closed: the idle connection is fit.
    if (poll(&probe, 1, 0) <= 0)
        return false;
    if (probe.revents & (POLLRDHUP | POLLHUP | POLLERR))
        return true;
    if (!tls_)
        return true; // bytes nobody asked for
    // A TLS server may send session tickets after the handshake: those leave the connection fit.
    char byte = 0;
    size_t got = 0;
    // Peeking works through records such as tickets but leaves application bytes in place; even
    // one such byte was not asked for.
    if (SSL_peek_ex(tls_, &byte, 1, &got) == 1)
        return true;
    // Wanting more input means that what arrived held no application data.
    bool fit = SSL_get_error(tls_, 0) == SSL_ERROR_WANT_READ;
    ERR_clear_error();
    return !fit;
}

void NetConnection::close()
{
    if (tls_) {
        // SSL_shutdown answers 0 while only our notice is out; any other result ends the loop.
        // This comes before the socket is closed because the notice travels over it.
        if (socket_ >= 0)
            for (int attempt = 0; attempt < kShutdownAttempts && SSL_shutdown(tls_) == 0; ++attempt) { }
        ERR_clear_error();
        SSL_free(tls_);
        tls_ = nullptr;
    }
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

} // namespace terrakit
