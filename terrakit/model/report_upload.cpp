/*
 * Makes one HTTP or HTTPS connection to an endpoint, sends raw bytes over it and reads back the
 * response's status code. Call open() first and go on to write() and then readStatus() only when
 * it answers None. Network failures inside open() pass through failWith(), which records the
 * connection's error number.
 */
#include "terrakit/model/report_upload.h"

#include "terrakit/core/http_text.h"

namespace terrakit {
namespace {

// Gives up on a service that stops answering; a report is never worth a hung thread.
constexpr int kReportTimeoutMs = 30000;
// Bounds readStatus() when a server sends bytes but never a newline.
constexpr size_t kMaxStatusLine = 1024;

ReportConnection::Failure failureOf(NetConnection::Status status)
{
    switch (status) {
    case NetConnection::Status::Ok: return ReportConnection::Failure::None;
    case NetConnection::Status::Resolve: return ReportConnection::Failure::Resolve;
    case NetConnection::Status::Socket: return ReportConnection::Failure::Socket;
    case NetConnection::Status::Tls: return ReportConnection::Failure::Tls;
    // A status without its own case, including one added later, is reported as Connect.
    default: return ReportConnection::Failure::Connect;
    }
}

} // namespace

ReportConnection::ReportConnection() { connection_.setWaits({kReportTimeoutMs, kReportTimeoutMs, nullptr}); }

ReportConnection::~ReportConnection() = default;

ReportConnection::Failure ReportConnection::failWith(Failure failure)
{
    error_ = static_cast<int>(connection_.lastError());
    return failure;
}

ReportConnection::Failure ReportConnection::open(const UploadEndpoint& endpoint)
{
    bool secure = endpoint.scheme == "https";
    if (!secure && endpoint.scheme != "http")
        return Failure::Scheme;
    uint16_t port = static_cast<uint16_t>(endpoint.port > 0 ? endpoint.port : (secure ? 443 : 80));
    NetConnection::Status status = connection_.connect(endpoint.host, port);
    if (status != NetConnection::Status::Ok)
        return failWith(failureOf(status));
    if (!secure)
        return Failure::None;
    // Kept in a member because startTls() is handed only a raw pointer.
    context_ = makeTlsClientContext(endpoint.caFile);
    if (!context_)
        return failWith(Failure::Tls);
    status = connection_.startTls(context_.get(), endpoint.host);
    return status == NetConnection::Status::Ok ? Failure::None : failWith(Failure::Tls);
}

bool ReportConnection::write(const std::string& bytes)
{
    return connection_.writeAll(bytes) == NetConnection::Status::Ok;
}

int ReportConnection::readStatus()
{
    std::string line;
    char c = 0;
    // Reading one byte at a time consumes nothing past the newline. A failed or ended read also
    // stops the loop, and whatever arrived is parsed.
    while (line.size() < kMaxStatusLine && connection_.read(&c, 1) == 1 && c != '\n')
        line += c;
    return httpStatusCode(line);
}

} // namespace terrakit
