#pragma once
// The engine's blocking HTTP/1.1 client. Callers write the request (request line and headers);
// the client sends it on a numbered connection slot and reads the whole response, head and body,
// into the caller's buffer. Each download thread owns one slot and keeps its connection open
// between requests to the same host; one more slot, the foreground slot, serves everything else
// one request at a time. HTTPS is verified (certificate chain and host name); through a proxy it
// runs in a CONNECT tunnel so that only the proxy's own request is ever in clear.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace terrakit {

// Results of a request, beside the positive byte count.
inline constexpr int kHttpFailed = -1;
inline constexpr int kHttpEmptyBody = -2;
inline constexpr int kHttpModelBuildCancelled = -3;
inline constexpr int kHttpDownloadCancelled = -5;
inline constexpr int kHttpTooLarge = -6;
// A data file that arrived, or was about to, but could not be written where it was to go; the
// system's reason is port::lastSaveFailure().
inline constexpr int kSiteFileNotWritten = -7;

// The largest tile response read.
inline constexpr int kTileResponseBytes = 900000;

// Where a request goes: the origin server, reached directly or through the proxy settings.
struct HttpTarget {
    std::string host; // a name or a numeric address
    uint16_t port = 80;
    bool tls = false;
    // Send to the proxy when one is set: an absolute-form request for http, a tunnel for https.
    bool viaProxy = false;
};

// Starts the network side: the TLS client context with the configured trust store. Shows the
// fatal message and answers false when it cannot be made.
bool initNetwork();
// Closes every slot's connection and frees the TLS context.
void shutdownNetwork();
// Cuts every blocking wait of every slot short (the engine is stopping); requests fail with -1
// until resumeNetwork().
void abortNetwork();
void resumeNetwork();
// The same for the download threads' slots only.
void abortDownloadSlots();
void resumeDownloadSlots();
// Waits milliseconds on a download thread, or less when its slots are aborted meanwhile.
void networkPause(int milliseconds);

// The number of slots: one per download thread plus the foreground slot (the last).
int connectionSlotCount();
int foregroundSlot();
// Connections opened on a slot since the network started; tests and benchmarks count reuse by it.
int connectionsOpened(int slot);

// Sends request to target on slot and reads the response into response (at most maxBytes
// bytes): the number of bytes, or kHttpFailed, kHttpEmptyBody (Content-Length 0; response is
// emptied), kHttpModelBuildCancelled, kHttpDownloadCancelled or kHttpTooLarge.
int getHttp(const HttpTarget& target, int slot, const std::string& request, std::string& response, int maxBytes);

// Follows 301, 302, 303, 307 and 308 answers to an absolute http or https address, never from
// https to http, at most kMaxRedirects times: the final getHttp result, or -1.
inline constexpr int kMaxRedirects = 5;
int followRedirects(int result, int slot, std::string& response);

struct HttpUrl;
// A GET request for url that closes the connection after the answer: origin form, or through
// the proxy (when viaProxy and a proxy is on) the absolute form with the proxy's authorization.
// extraHeaders are whole header lines.
std::string getRequestFor(const HttpUrl& url, bool viaProxy, const std::string& extraHeaders);

// GET of a full http:// or https:// address on slot; the getHttp result, or -1 for an address
// without a host and a path.
int GetURL(const std::string& url, int slot, std::string& response, int maxBytes);

// Downloads a data file from the maker's download host into localPath, replacing it only when the
// whole file has arrived: 0, -1, -5 (cancelled) or kSiteFileNotWritten. The name "cancel"
// cancels the download under way.
int downloadSiteFile(const std::string& name, const std::string& localPath);

// The body of a whole 200 answer: a Content-Length body that has fully arrived, a chunked body
// that reached its last chunk, or, without either, everything up to the close. False otherwise.
bool wholeOkBody(std::string_view response, std::string& body);

// The expected size of a data file, by the words of its name.
long expectedSiteFileSize(const std::string& name);

// Base64 of text into the proxy authorization.
void setBasicProxyAuth(const std::string& text);

// The host's internet settings: 0, or -1 when the download threads could not be restarted.
int applyInternetSettings(int numThreads, const std::string& proxyHost, bool useProxy, int proxyPort,
    const std::string& user, const std::string& password, int timeoutSeconds, bool keepAlive);

// Stops and starts the download threads; installed while they run, so that a new thread count
// takes effect at once. start answers false when the threads could not be started.
struct DownloadThreadControl {
    std::function<void()> stop;
    std::function<bool(int count)> start;
};
void setDownloadThreadControl(DownloadThreadControl control);
#ifdef MW_TEST_HOOKS
// Test seam: called inside applyInternetSettings once the settings are stored, before the threads
// of a new count start.
void setAfterInternetSettingsStored(std::function<void()> hook);
#endif

// Called with the body bytes read so far on the foreground slot while a 3-D model is built;
// answers false when the build was cancelled. Installed by the model build around its requests.
void setForegroundReadWatch(std::function<bool(size_t bodyBytes)> watch);

} // namespace terrakit
