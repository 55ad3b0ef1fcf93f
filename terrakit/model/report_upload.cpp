#include "terrakit/model/report_upload.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

namespace terrakit {
namespace {

// Gives up on a service that stops answering; a report is never worth a hung thread.
constexpr int kSocketTimeoutSeconds = 30;
constexpr size_t kMaxStatusLine = 1024;

void setTimeouts(int socket)
{
    timeval timeout{kSocketTimeoutSeconds, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool isIpLiteral(const std::string& host)
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// OpenSSL writes to the socket with write(), so a peer that has gone would raise SIGPIPE; the
// signal is held while the secure connection lives and a pending one is taken back afterwards.
class SigpipeHold {
public:
    SigpipeHold()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigpending(&pendingBefore_);
        pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
    }
    ~SigpipeHold()
    {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&pendingBefore_, SIGPIPE)) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            timespec zero{0, 0};
            sigtimedwait(&pipe, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeHold(const SigpipeHold&) = delete;
    SigpipeHold& operator=(const SigpipeHold&) = delete;

private:
    sigset_t previous_;
    sigset_t pendingBefore_;
};

} // namespace

struct ReportConnection::Tls {
    SigpipeHold hold; // destroyed last
    SSL_CTX* context = nullptr;
    SSL* session = nullptr;
    bool established = false;
    ~Tls()
    {
        if (established)
            SSL_shutdown(session);
        if (session)
            SSL_free(session);
        if (context)
            SSL_CTX_free(context);
    }
};

ReportConnection::ReportConnection() = default;

ReportConnection::~ReportConnection()
{
    tls_.reset();
    if (socket_ >= 0)
        ::close(socket_);
}

ReportConnection::Failure ReportConnection::open(const UploadEndpoint& endpoint)
{
    bool secure = endpoint.scheme == "https";
    if (!secure && endpoint.scheme != "http")
        return Failure::Scheme;
    int port = endpoint.port > 0 ? endpoint.port : (secure ? 443 : 80);

    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int resolved = getaddrinfo(endpoint.host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0 || !found) {
        error_ = resolved;
        return Failure::Resolve;
    }
    socket_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        error_ = errno;
        freeaddrinfo(found);
        return Failure::Socket;
    }
    setTimeouts(socket_);
    int connected = ::connect(socket_, found->ai_addr, found->ai_addrlen);
    error_ = connected == 0 ? 0 : errno;
    freeaddrinfo(found);
    if (connected != 0)
        return Failure::Connect;
    if (!secure)
        return Failure::None;

    tls_ = std::make_unique<Tls>();
    tls_->context = SSL_CTX_new(TLS_client_method());
    if (!tls_->context)
        return Failure::Tls;
    SSL_CTX_set_min_proto_version(tls_->context, TLS1_2_VERSION);
    SSL_CTX_set_verify(tls_->context, SSL_VERIFY_PEER, nullptr);
    bool trusted = endpoint.caFile.empty()
        ? SSL_CTX_set_default_verify_paths(tls_->context) == 1
        : SSL_CTX_load_verify_locations(tls_->context, endpoint.caFile.c_str(), nullptr) == 1;
    tls_->session = trusted ? SSL_new(tls_->context) : nullptr;
    if (!tls_->session || SSL_set_fd(tls_->session, socket_) != 1) {
        error_ = static_cast<int>(ERR_get_error());
        return Failure::Tls;
    }
    if (isIpLiteral(endpoint.host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls_->session), endpoint.host.c_str());
    } else {
        SSL_set_tlsext_host_name(tls_->session, endpoint.host.c_str());
        SSL_set1_host(tls_->session, endpoint.host.c_str());
    }
    if (SSL_connect(tls_->session) != 1) {
        long verify = SSL_get_verify_result(tls_->session);
        error_ = verify != X509_V_OK ? static_cast<int>(verify) : static_cast<int>(ERR_get_error());
        ERR_clear_error();
        return Failure::Tls;
    }
    tls_->established = true;
    return Failure::None;
}

bool ReportConnection::write(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n;
        if (tls_) {
            size_t written = 0;
            n = SSL_write_ex(tls_->session, bytes.data() + done, bytes.size() - done, &written) == 1
                ? static_cast<ssize_t>(written)
                : -1;
        } else {
            n = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
        }
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int ReportConnection::readStatus()
{
    std::string line;
    char c = 0;
    while (line.size() < kMaxStatusLine) {
        ssize_t n;
        if (tls_) {
            size_t got = 0;
            n = SSL_read_ex(tls_->session, &c, 1, &got) == 1 ? static_cast<ssize_t>(got) : -1;
        } else {
            n = ::recv(socket_, &c, 1, 0);
            if (n < 0 && errno == EINTR)
                continue;
        }
        if (n <= 0 || c == '\n')
            break;
        line += c;
    }
    // "HTTP/1.1 200 OK"
    if (line.compare(0, 5, "HTTP/") != 0)
        return -1;
    size_t space = line.find(' ');
    if (space == std::string::npos || line.size() < space + 4)
        return -1;
    int status = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return -1;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

} // namespace terrakit
