// The control's network methods: internet settings, data-file downloads and box downloads.
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/core/log.h"
#include "terrakit/tiles/batch_download.h"
#include "terrakit/tiles/foreground_download.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/tile_fetch.h"
#include "terrakit/view/master.h"
#include "terrakit/view/status_message.h"
#include "terrakit/view/tile_pass.h"

namespace terrakit {
namespace {

constexpr uint32_t kDownloadingMessageMs = 3000;

// The proxy host the settings keep, in bytes.
constexpr size_t kMaxProxyHost = 1023;

// Progress of the foreground download is shown to the host while this lives.
// A call made while a download runs (the host's cancel, from its progress handler) leaves that
// download's reports on: they are where the cancel is seen.
class ProgressShown {
public:
    ProgressShown() : before_(foregroundDownload().progressActive.exchange(true)) { }
    ~ProgressShown() { foregroundDownload().progressActive = before_; }
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

private:
    bool before_;
};

} // namespace

int16_t CTerrakitCtrl::m_setInternetSettings(com::Bool bUseProxy, const char* strProxy, int32_t lProxyPort,
    const char* strProxyName, const char* strProxyPass, int32_t lNumThreads, int32_t lTimeout, com::Bool bPersistent)
{
    logPrintf("Setting internet settings..\n");
    std::string proxyHost(strProxy);
    if (proxyHost.size() > kMaxProxyHost)
        proxyHost.resize(kMaxProxyHost);
    return static_cast<int16_t>(applyInternetSettings(lNumThreads, proxyHost, static_cast<bool>(bUseProxy), lProxyPort,
        strProxyName, strProxyPass, lTimeout, static_cast<bool>(bPersistent)));
}

int32_t CTerrakitCtrl::m_downloadFromMW(const char* filename, const char* pathtosave)
{
    ProgressShown shown;
    return downloadSiteFile(filename, pathtosave);
}

int32_t CTerrakitCtrl::m_startBoxDownload(int32_t active1, int32_t active2, int32_t /*active3*/, int16_t doElevation)
{
    return startBatchDownload(active1, active2, doElevation != 0);
}

int32_t CTerrakitCtrl::m_getBatchProgress() { return computeBatchProgress(); }

// The switch is confirmed on the map and the view drawn again even when the state did not change,
// so a user who asks twice still sees the answer. Either way the failures that switched
// downloading off are forgotten.
void CTerrakitCtrl::m_setDownloading(com::Bool downloading)
{
    const bool on = static_cast<bool>(downloading);
    toggleDownloading(on);
    tileFetchState().downloadFailures = 0;
    showStatusMessage(
        on ? "Internet map downloading enabled." : "Internet map downloading disabled.", kDownloadingMessageMs);
    Paint(1);
}

// The host's 100 ms timer: repaints while tiles of the view are still arriving.
void CTerrakitCtrl::m_checkDownloads() { pollRedraw(); }

} // namespace terrakit
