/*
 * Fetches one named data file from the configured download host and replaces the local copy only
 * after a complete OK answer has been held in memory and decoded. The expected size and the wish
 * to cancel travel through one shared ForegroundDownload object, which a running request and a
 * second call with the name "cancel" both reach. downloadSiteFile goes through its refusals first,
 * then the request, then the decoding, and writes last. GetURL is the plain route for other
 * addresses and hands back the answer as getHttp left it, without judging its status or length.
 */
#include <string_view>

#include "platform/port/safe_file.h"

#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/http_text.h"
#include "terrakit/core/log.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/foreground_download.h"
#include "terrakit/tiles/http_body.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/url_text.h"

namespace terrakit {
namespace {

constexpr int16_t kProgressComplete = 100;
constexpr long kDefaultSiteFileSize = 12000000;
// The sizes by name only scale the progress shown while the server does not say its length; a
// file that has grown since is still taken whole, up to this many bytes held in memory.
constexpr int kLargestSiteFileBytes = 256 * 1024 * 1024;

// Expected sizes of the data files by a word of their names; a later word that also occurs wins.
struct SizeByWord {
    const char* word;
    long bytes;
};
constexpr SizeByWord kSiteFileSizes[] = {
    {"wilderness", 4600000},
    {"roads-small", 7899958},
    {"roads-large", 31422262},
    {"states", 500000},
    {"city-large", 2547712},
    {"city-small", 150000},
    {"continent", 80000},
    {"exiftool", 3740832},
};

// Holds the shared expected size for the length of one request and zeroes it on every way out of
// the scope. Copying is ruled out because a copy's destructor would zero the size while the
// request still runs.
class ExpectedSize {
public:
    explicit ExpectedSize(long bytes) { foregroundDownload().expectedSize = bytes; }
    ~ExpectedSize() { foregroundDownload().expectedSize = 0; }
    ExpectedSize(const ExpectedSize&) = delete;
    ExpectedSize& operator=(const ExpectedSize&) = delete;
};

} // namespace

// Anything after the whole answer is cut off: with 1200 bytes whole and a head of 200, the body is
// the 1000 bytes between. A chunked body counts only if its decoding reports 0. When the first
// check fails, body is left as it was.
bool wholeOkBody(std::string_view response, std::string& body)
{
    size_t whole = wholeOkAnswerSize(response);
    if (whole == 0)
        return false;
    size_t headEnd = httpHeadEnd(response);
    std::string_view rest = response.substr(headEnd, whole - headEnd);
    auto encoding = httpHeaderValue(response.substr(0, headEnd), "Transfer-Encoding");
    if (encoding && httpValueListsToken(*encoding, "chunked"))
        return decodeChunkedBody(rest, body) == 0;
    body.assign(rest);
    return true;
}

ForegroundDownload& foregroundDownload()
{
    static ForegroundDownload download;
    return download;
}

// An address that can't be parsed empties response, so the caller doesn't mistake an earlier
// answer for this one.
int GetURL(const std::string& url, int slot, std::string& response, int maxBytes)
{
    HttpUrl parsed;
    if (!parseHttpUrl(url, parsed)) {
        response.clear();
        return kHttpFailed;
    }
    HttpTarget target{parsed.host, parsed.port, parsed.tls, true};
    return getHttp(target, slot, getRequestFor(parsed, true, programUserAgentLine()), response, maxBytes);
}

// The table is walked to its end, so its order decides: "states-roads-large" first matches
// roads-large (31422262), then states, and gets 500000. A name without a known word gets 12000000.
long expectedSiteFileSize(const std::string& name)
{
    long bytes = kDefaultSiteFileSize;
    for (const SizeByWord& entry : kSiteFileSizes)
        if (name.find(entry.word) != std::string::npos)
            bytes = entry.bytes;
    return bytes;
}

int downloadSiteFile(const std::string& name, const std::string& localPath)
{
    ForegroundDownload& download = foregroundDownload();
    // This name is a command, not a file. It returns before the reset below, which would otherwise
    // wipe out the very wish it sets.
    if (name == "cancel") {
        download.cancel = true;
        return 0;
    }
    removeGisLayer(localPath);
    // A cancel left over from an earlier call must not stop this download, so only one that
    // arrives after this point counts.
    download.cancel = false;
    if (HostServices* host = hostServices())
        host->setCursor(kWaitCursor);

    ServiceEndpoint site = networkSettings().downloadHost;
    HttpUrl url;
    url.tls = site.tls;
    url.host = site.host;
    url.port = site.port;
    url.hostText = hostTextOf(site.host, site.port, site.tls);
    if (!makeSafeUrlPath(name, url.path)) {
        logPrintf("downloadSiteFile: Refused the file name \"%s\"\n", name.c_str());
        return kHttpFailed;
    }
    // Data files become the user's files and feed the map: they come only over a verified
    // connection, never in clear where anyone on the way could change them.
    const std::string address = std::string(site.tls ? "https://" : "http://") + url.hostText + "/" + url.path;
    if (!site.tls) {
        logPrintf("downloadSiteFile: Refused %s: data files are downloaded over https only\n", address.c_str());
        return kHttpFailed;
    }
    // Opened before the request, so that a path that can't be written fails before a long transfer
    // rather than after it.
    port::SafeFileWriter file;
    if (!file.open(localPath)) {
        logPrintf("downloadSiteFile: Can't write %s: %s\n", localPath.c_str(), file.error().c_str());
        return kSiteFileNotWritten;
    }
    long expected = expectedSiteFileSize(name);
    std::string response;
    int result = 0;
    {
        ExpectedSize shown(expected);
        HttpTarget target{site.host, site.port, site.tls, true};
        result = getHttp(target, foregroundSlot(), getRequestFor(url, true, programUserAgentLine()), response,
            kLargestSiteFileBytes);
    }
    std::string body;
    // A positive result doesn't yet mean a usable file: the answer may be an error page or cut
    // short, and wholeOkBody sorts these out before anything is written.
    if (result > 0 && wholeOkBody(response, body)) {
        if (!file.write(body) || !file.commit()) {
            logPrintf("downloadSiteFile: Can't write %s: %s\n", localPath.c_str(), file.error().c_str());
            return kSiteFileNotWritten;
        }
        if (name.find("exiftool") != std::string::npos)
            raise(EventId::GISDownloadProgress, kProgressComplete);
        return 0;
    }
    if (result > 0)
        logPrintf(
            "downloadSiteFile: %s did not send the whole file; %s is unchanged\n", address.c_str(), localPath.c_str());
    // Only a cancel keeps its own code. Every other failure, including a positive result with an
    // incomplete body, reaches the caller as kHttpFailed.
    return result == kHttpDownloadCancelled ? kHttpDownloadCancelled : kHttpFailed;
}

} // namespace terrakit
