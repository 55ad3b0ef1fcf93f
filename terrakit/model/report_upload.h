#pragma once
// The crash report's one connection to the crash-report service: plain HTTP, or HTTPS with the
// server's certificate and name verified, over the engine's one network connection. The report is
// sent with its own trust store so that it works before the engine's network is started.
#include <string>

#include "terrakit/core/net_connection.h"

namespace terrakit {

struct UploadEndpoint {
    std::string scheme; // "https" or "http"
    std::string host;
    int port = 0;       // 0: 443 for https, 80 for http
    std::string caFile; // PEM file of trusted CAs; empty: the system's
};

class ReportConnection {
public:
    enum class Failure { None, Scheme, Resolve, Socket, Connect, Tls };

    ReportConnection();
    ~ReportConnection();
    ReportConnection(const ReportConnection&) = delete;
    ReportConnection& operator=(const ReportConnection&) = delete;

    // Resolves the host, connects to its first address and, for https, completes a verified
    // handshake. On failure, error() holds the resolver, system or TLS error.
    Failure open(const UploadEndpoint& endpoint);
    int error() const { return error_; }
    // Why the secure connection failed, in words ("hostname mismatch"); empty when it did not.
    const std::string& tlsReason() const { return connection_.lastTlsReason(); }
    // Writes all of bytes; false when the connection failed.
    bool write(const std::string& bytes);
    // Reads the response's status line and answers its status code; -1 when none arrives.
    int readStatus();

private:
    Failure failWith(Failure failure);

    NetConnection connection_;
    TlsClientContext context_;
    int error_ = 0;
};

} // namespace terrakit
