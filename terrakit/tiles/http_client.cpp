#include "terrakit/tiles/http_client.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <memory>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <string_view>

#include "platform/win/sync.h"

#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/http_text.h"
#include "terrakit/core/log.h"
#include "terrakit/core/net_connection.h"
#include "terrakit/tiles/foreground_download.h"
#include "terrakit/tiles/http_body.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/url_text.h"

namespace terrakit {
namespace {

constexpr size_t kReadPieceBytes = 64 * 1024;
constexpr size_t kMaxTunnelAnswer = 8 * 1024;
constexpr int kTunnelEstablished = 200;
constexpr size_t kFullPercent = 100;
// The time-out is the wait for the next bytes, so a slow link gets its answer however long it
// takes. Each byte that arrives also buys this much more time for the whole answer: a server that
// sends a byte now and then, just inside every wait, is still cut off, while a link a hundred
// times slower than a dial-up modem is not.
constexpr size_t kSlowestBytesPerSecondWorthWaitingFor = 64;
constexpr const char* kTooLargeText = "Image downloaded is too large.  Decrease resolution or increase compression.";

struct Slot {
    std::mutex busy; // the foreground slot serves several threads, one request at a time
    NetConnection connection;
    // Where the open connection leads (origin, port, scheme and route): reuse needs all equal.
    std::string routeKey;
    // Where the last request went, so that a redirect to a relative address can be resolved.
    bool lastTls = false;
    bool lastViaProxy = false;
    std::string lastHost;
    uint16_t lastPort = 0;
    std::string lastPath;
    int opened = 0;
};

struct Network {
    std::mutex mutex; // guards the fields below, never held across a request
    TlsClientContext tls;
    // Grows but never shrinks, so a slot stays where it is while a request runs on it.
    std::deque<Slot> slots;
    std::function<bool(size_t)> foregroundReadWatch;
};

Network& network()
{
    static Network state;
    return state;
}

// The download slots and the foreground slot are cut short apart: a new thread count stops the
// download threads without failing a foreground download under way.
NetAbort& downloadAbort()
{
    static NetAbort abort;
    return abort;
}

NetAbort& foregroundAbort()
{
    static NetAbort abort;
    return abort;
}

Slot* slotAt(int index)
{
    if (index < 0 || index > networkSettings().numDownloadThreads)
        return nullptr;
    Network& net = network();
    std::lock_guard<std::mutex> lock(net.mutex);
    while (static_cast<int>(net.slots.size()) <= index)
        net.slots.emplace_back();
    return &net.slots[static_cast<size_t>(index)];
}

using Clock = NetConnection::Clock;

struct RequestContext {
    int slot = 0;
    bool foreground = false;
    Clock::time_point started;
    NetworkSettings settings;
    ssl_ctx_st* tls = nullptr;
    std::function<bool(size_t)> watch;
};

RequestContext contextFor(int slot)
{
    RequestContext context;
    context.settings = networkSettings();
    context.slot = slot;
    context.foreground = slot == context.settings.numDownloadThreads;
    context.started = Clock::now();
    Network& net = network();
    std::lock_guard<std::mutex> lock(net.mutex);
    context.tls = net.tls.get();
    context.watch = net.foregroundReadWatch;
    return context;
}

bool isHostTextSafe(const std::string& host)
{
    std::string name;
    uint16_t port = 0;
    return !host.empty() && splitHostText(host.find(':') != std::string::npos ? "[" + host + "]" : host, name, port, 1);
}

void logConnectFailure(const RequestContext& context, const NetConnection& connection)
{
    long error = connection.lastError();
    switch (connection.lastStatus()) {
    case NetConnection::Status::Resolve:
        logPrintf("GetHTTP(#%d): Error using gethostbyname(), error=%ld\n", context.slot, error);
        break;
    case NetConnection::Status::Socket:
        logPrintf("GetHTTP(#%d): Error creating socket, error=%ld\n", context.slot, error);
        break;
    case NetConnection::Status::Tls:
        logPrintf("GetHTTP(#%d): Error in SSL_connect(), error=%d, %s\n", context.slot, connection.lastTlsCode(),
            connection.lastTlsReason().c_str());
        break;
    default: logPrintf("GetHTTP(#%d): Error in connect(), error=%ld\n", context.slot, error); break;
    }
}

// Asks the proxy for a tunnel to the origin; true when it answers 200.
bool openTunnel(const RequestContext& context, NetConnection& connection, const HttpTarget& target)
{
    std::string authority = hostTextOf(target.host, target.port, false);
    if (target.port == 80)
        authority += ":80";
    std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (!context.settings.proxyAuth.empty())
        request += "Proxy-Authorization: Basic " + context.settings.proxyAuth + "\r\n";
    request += "\r\n";
    if (connection.writeAll(request) != NetConnection::Status::Ok)
        return false;
    // The proxy sends nothing after its answer until the handshake starts, so reading byte by
    // byte up to the blank line leaves nothing of the tunnel behind.
    std::string answer;
    char c = 0;
    while (answer.size() < kMaxTunnelAnswer && httpHeadEnd(answer) == std::string::npos) {
        if (connection.read(&c, 1) != 1)
            break;
        answer += c;
    }
    int status = httpStatusCode(answer);
    if (status != kTunnelEstablished) {
        logPrintf(
            "GetHTTP(#%d): The proxy refused the tunnel to %s, status=%d\n", context.slot, authority.c_str(), status);
        return false;
    }
    return true;
}

bool connectSlot(const RequestContext& context, Slot& slot, const HttpTarget& target, bool viaProxy)
{
    NetConnection& connection = slot.connection;
    connection.close();
    NetAbort& abort = context.foreground ? foregroundAbort() : downloadAbort();
    connection.setWaits({context.settings.connectTimeoutMs, context.settings.httpTimeoutMs, &abort});
    const std::string& host = viaProxy ? context.settings.proxyHost : target.host;
    uint16_t port = viaProxy ? static_cast<uint16_t>(context.settings.proxyPort) : target.port;
    if (connection.connect(host, port) != NetConnection::Status::Ok) {
        logConnectFailure(context, connection);
        return false;
    }
    if (target.tls) {
        if (viaProxy && !openTunnel(context, connection, target)) {
            connection.close();
            return false;
        }
        if (connection.startTls(context.tls, target.host) != NetConnection::Status::Ok) {
            logConnectFailure(context, connection);
            connection.close();
            return false;
        }
    }
    ++slot.opened;
    return true;
}

// The path of a request's target ("/a/b?c"), from the origin form or the absolute form a proxy
// gets; "/" when the request line names none.
std::string requestPath(std::string_view request)
{
    std::string_view line = request.substr(0, request.find("\r\n"));
    size_t start = line.find(' ');
    if (start == std::string_view::npos)
        return "/";
    std::string_view target = line.substr(start + 1);
    target = target.substr(0, target.find(' '));
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.starts_with(scheme)) {
            target.remove_prefix(scheme.size());
            size_t slash = target.find('/');
            target = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
        }
    }
    return target.starts_with('/') ? std::string(target) : "/";
}

std::string routeKeyOf(const HttpTarget& target, bool viaProxy)
{
    return target.host + ":" + std::to_string(target.port) + (target.tls ? "s" : "") + (viaProxy ? "p" : "");
}

// Where a response stands once its head has arrived.
struct Framing {
    size_t headEnd = std::string::npos;
    long length = -1;
    bool chunked = false;
    bool closeAfter = false;
};

Framing framingOf(std::string_view response)
{
    Framing framing;
    framing.headEnd = httpHeadEnd(response);
    if (framing.headEnd == std::string::npos)
        return framing;
    std::string_view head = response.substr(0, framing.headEnd);
    framing.length = contentLength(head);
    if (auto encoding = httpHeaderValue(head, "Transfer-Encoding"))
        framing.chunked = httpValueListsToken(*encoding, "chunked");
    if (auto connection = httpHeaderValue(head, "Connection"))
        framing.closeAfter = httpValueListsToken(*connection, "close");
    if (framing.chunked)
        framing.length = -1;
    return framing;
}

bool responseComplete(std::string_view response, const Framing& framing)
{
    if (framing.headEnd == std::string::npos)
        return false;
    size_t body = response.size() - framing.headEnd;
    if (framing.chunked)
        return chunkedBodyComplete(response.substr(framing.headEnd));
    return framing.length >= 0 && body >= static_cast<size_t>(framing.length);
}

void logReadFailure(const RequestContext& context, const NetConnection& connection)
{
    int timeout = context.settings.httpTimeoutMs;
    if (connection.lastStatus() == NetConnection::Status::TimedOut)
        logPrintf("GetHTTP(#%d): Timed Out (timeout=%d)\n", context.slot, timeout);
    else
        logPrintf("%llu: GetHTTP(#%d): Error in recv(), (timeout=%d), error=%ld\n",
            static_cast<unsigned long long>(win::GetTickCount64()), context.slot, timeout, connection.lastError());
}

// The bytes the whole answer will have: what its head announces, else what the download expects.
size_t answerBytesToCome(const Framing& framing, long expected)
{
    if (framing.length >= 0)
        return framing.headEnd + static_cast<size_t>(framing.length);
    return static_cast<size_t>(expected);
}

// The foreground slot's reports while a body arrives: 0 to read on, or the result to end with.
int reportForegroundProgress(const RequestContext& context, const Framing& framing, size_t received)
{
    if (context.watch && !context.watch(received - framing.headEnd))
        return kHttpModelBuildCancelled;
    ForegroundDownload& download = foregroundDownload();
    long expected = download.expectedSize.load();
    if (!download.progressActive.load() || expected <= 0)
        return 0;
    if (download.cancel.load())
        return kHttpDownloadCancelled;
    // A file larger than expected must not take the bar past its end.
    size_t whole = std::max<size_t>(answerBytesToCome(framing, expected), 1);
    raise(EventId::GISDownloadProgress, static_cast<int16_t>(std::min<size_t>(received * 100 / whole, kFullPercent)));
    return 0;
}

// Until the answer starts, the time-out bounds the name lookup, the connection and the handshake
// together; from then on the request ends when no byte comes within the time-out, or when what has
// come is too little to count as an answer under way.
Clock::time_point requestDeadline(const RequestContext& context, Clock::time_point from, size_t received)
{
    auto allowance = std::chrono::milliseconds(std::max(context.settings.httpTimeoutMs, 0)) +
        std::chrono::milliseconds(received * 1000 / kSlowestBytesPerSecondWorthWaitingFor);
    return from + allowance;
}

// A redirect says everything in its head; an empty body is the rule there, not a fault.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether a connection ended before any byte of the answer came: the peer had closed it, or
// reset it, rather than failing to answer in time.
bool closedBeforeAnswering(NetConnection& connection, const std::string& response)
{
    if (!response.empty())
        return false;
    NetConnection::Status status = connection.lastStatus();
    bool closed = status == NetConnection::Status::Ok || status == NetConnection::Status::Io;
    if (closed)
        connection.close();
    return closed;
}

int receiveResponse(
    const RequestContext& context, NetConnection& connection, std::string& response, size_t maxBytes, bool& closeAfter)
{
    char piece[kReadPieceBytes];
    Framing framing;
    const Clock::time_point sent = Clock::now();
    connection.setDeadline(requestDeadline(context, sent, 0));
    for (;;) {
        size_t room = std::min(maxBytes - response.size(), sizeof piece);
        long got = connection.read(piece, room);
        if (got < 0) {
            logReadFailure(context, connection);
            return kHttpFailed;
        }
        if (got == 0) {
            closeAfter = true;
            return static_cast<int>(response.size());
        }
        response.append(piece, static_cast<size_t>(got));
        connection.setDeadline(requestDeadline(context, sent, response.size()));
        if (framing.headEnd == std::string::npos) {
            framing = framingOf(response);
            if (framing.length == kConflictingContentLength) {
                logPrintf("GetHTTP(#%d): Conflicting Content-Length headers\n", context.slot);
                return kHttpFailed;
            }
        }
        if (framing.headEnd == std::string::npos && response.size() < maxBytes)
            continue;
        if (framing.headEnd != std::string::npos && context.foreground) {
            int stop = reportForegroundProgress(context, framing, response.size());
            if (stop != 0)
                return stop;
        }
        if (framing.length == 0 && !isRedirectStatus(httpStatusCode(response))) {
            logPrintf("GetHTTP(#%d): Bad Content Length (=0)\n", context.slot);
            response.clear();
            return kHttpEmptyBody;
        }
        if (responseComplete(response, framing)) {
            closeAfter = framing.closeAfter;
            return static_cast<int>(response.size());
        }
        if (response.size() >= maxBytes) {
            logPrintf("%s", kTooLargeText);
            return kHttpTooLarge;
        }
    }
}

} // namespace

std::string getRequestFor(const HttpUrl& url, bool viaProxy, const std::string& extraHeaders)
{
    NetworkSettings settings = networkSettings();
    const bool absoluteForm = viaProxy && settings.proxyOn && !url.tls;
    std::string request = std::string("GET ") + (absoluteForm ? "http://" + url.hostText : "") + "/" + url.path +
        " HTTP/1.1\r\n" + extraHeaders + "Host: " + url.hostText + "\r\nConnection: Close\r\n";
    if (absoluteForm && !settings.proxyAuth.empty())
        request += "Proxy-Authorization: Basic " + settings.proxyAuth + "\r\n";
    return request + "\r\n";
}

bool initNetwork()
{
    Network& net = network();
    std::string caFile = networkSettings().caFile;
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    TlsClientContext context = makeTlsClientContext(caFile);
    if (!context) {
        hostMessageBox("Fatal Error: Can't initialize SSL_CTX_new!", MB_OK | MB_ICONERROR);
        return false;
    }
    std::lock_guard<std::mutex> lock(net.mutex);
    net.tls = std::move(context);
    for (Slot& slot : net.slots)
        slot.opened = 0;
    resumeNetwork();
    return true;
}

void shutdownNetwork()
{
    Network& net = network();
    abortNetwork();
    for (int index = 0;; ++index) {
        Slot* slot = nullptr;
        {
            std::lock_guard<std::mutex> lock(net.mutex);
            if (index >= static_cast<int>(net.slots.size()))
                break;
            slot = &net.slots[static_cast<size_t>(index)];
        }
        std::lock_guard<std::mutex> busy(slot->busy);
        slot->connection.close();
        slot->routeKey.clear();
    }
    std::lock_guard<std::mutex> lock(net.mutex);
    net.tls.reset();
    resumeNetwork();
}

void abortNetwork()
{
    downloadAbort().trigger();
    foregroundAbort().trigger();
}

void resumeNetwork()
{
    downloadAbort().reset();
    foregroundAbort().reset();
}

void abortDownloadSlots() { downloadAbort().trigger(); }

void resumeDownloadSlots() { downloadAbort().reset(); }

void networkPause(int milliseconds)
{
    pollfd abort{downloadAbort().waitHandle(), POLLIN, 0};
    while (poll(&abort, 1, milliseconds) < 0 && errno == EINTR) { }
}

int connectionSlotCount() { return networkSettings().numDownloadThreads + 1; }

int foregroundSlot() { return networkSettings().numDownloadThreads; }

void setForegroundReadWatch(std::function<bool(size_t bodyBytes)> watch)
{
    std::lock_guard<std::mutex> lock(network().mutex);
    network().foregroundReadWatch = std::move(watch);
}

int connectionsOpened(int slot)
{
    Slot* found = slotAt(slot);
    if (!found)
        return 0;
    std::lock_guard<std::mutex> busy(found->busy);
    return found->opened;
}

int getHttp(const HttpTarget& target, int slotIndex, const std::string& request, std::string& response, int maxBytes)
{
    response.clear();
    Slot* slot = slotAt(slotIndex);
    if (!slot) {
        logPrintf("GetHTTP(#%d): No such connection slot\n", slotIndex);
        return kHttpFailed;
    }
    std::lock_guard<std::mutex> busy(slot->busy);
    RequestContext context = contextFor(slotIndex);
    NetConnection& connection = slot->connection;
    if (!isHostTextSafe(target.host) || (target.tls && !context.tls)) {
        logPrintf("GetHTTP(#%d): Error using gethostbyname(), error=%d\n", slotIndex, 0);
        return kHttpFailed;
    }
    if (maxBytes <= 0) {
        logPrintf("%s", kTooLargeText);
        connection.close();
        return kHttpTooLarge;
    }
    const bool viaProxy = target.viaProxy && context.settings.proxyOn;
    const std::string routeKey = routeKeyOf(target, viaProxy);
    const bool canReuse =
        !context.foreground && slot->routeKey == routeKey && connection.isOpen() && !connection.isStale();
    int result = kHttpFailed;
    bool closeAfter = false;
    slot->lastHost = target.host;
    slot->lastPort = target.port;
    slot->lastPath = requestPath(request);
    connection.setDeadline(requestDeadline(context, context.started, 0));
    for (bool reused = canReuse;; reused = false) {
        if (!reused) {
            slot->routeKey.clear();
            slot->lastTls = target.tls;
            slot->lastViaProxy = target.viaProxy;
            if (!connectSlot(context, *slot, target, viaProxy))
                return kHttpFailed;
            slot->routeKey = routeKey;
        }
        if (connection.writeAll(request) != NetConnection::Status::Ok) {
            if (reused && closedBeforeAnswering(connection, response))
                continue;
            logPrintf("GetHTTP(#%d): Error in send(), error=%ld\n", slotIndex, connection.lastError());
            connection.close();
            return kHttpFailed;
        }
        response.reserve(std::min<size_t>(static_cast<size_t>(maxBytes), kReadPieceBytes));
        result = receiveResponse(context, connection, response, static_cast<size_t>(maxBytes), closeAfter);
        // A kept connection that the server closed while it was idle answers nothing; the request
        // is sent again, once, on a new one.
        if (reused && result <= 0 && closedBeforeAnswering(connection, response))
            continue;
        break;
    }
    connection.clearDeadline();
    // The request asks to keep the connection with the exact word "Keep-Alive"; the browser-like
    // header blocks' "keep-alive" does not count.
    if (result < 0 || closeAfter || request.find("Keep-Alive") == std::string::npos)
        connection.close();
    return result;
}

int followRedirects(int result, int slotIndex, std::string& response)
{
    Slot* slot = slotAt(slotIndex);
    if (!slot)
        return kHttpFailed;
    bool fromTls = false;
    bool viaProxy = false;
    std::string from;
    {
        std::lock_guard<std::mutex> busy(slot->busy);
        fromTls = slot->lastTls;
        viaProxy = slot->lastViaProxy;
        from = std::string(fromTls ? "https://" : "http://") + hostTextOf(slot->lastHost, slot->lastPort, fromTls) +
            slot->lastPath;
    }
    for (int followed = 0;; ++followed) {
        int status = httpStatusCode(response);
        if (result <= 0 || !isRedirectStatus(status))
            return result;
        if (followed == kMaxRedirects) {
            logPrintf("followRedirects(#%d): More than %d redirects\n", slotIndex, kMaxRedirects);
            return kHttpFailed;
        }
        auto location = httpHeaderValue(response, "Location");
        HttpUrl url;
        // A relative address is taken from the address that answered with it.
        if (!location || !parseHttpUrl(resolveUrlReference(from, std::string(*location)), url)) {
            logPrintf("followRedirects(#%d): No usable Location in the answer\n", slotIndex);
            return kHttpFailed;
        }
        if (fromTls && !url.tls) {
            logPrintf("followRedirects(#%d): Refused a redirect from https to http\n", slotIndex);
            return kHttpFailed;
        }
        HttpTarget target{url.host, url.port, url.tls, viaProxy};
        result = getHttp(target, slotIndex, getRequestFor(url, viaProxy, ""), response, kTileResponseBytes);
        fromTls = url.tls;
        from = std::string(url.tls ? "https://" : "http://") + url.hostText + "/" + url.path;
    }
}

} // namespace terrakit
