#include "terrakit/control/worker_messages.h"

#include <algorithm>
#include <memory>

#include "platform/port/numbers.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/batch_download.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/master.h"
#include "terrakit/view/status_message.h"
#include "terrakit/view/tile_pass.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

constexpr size_t kMaxCrashText = 2047;
constexpr uint64_t kRedrawIntervalMs = 25;

void onLayerLoaded(win::LPARAM index)
{
    EngineGuard lock(sceneLock);
    // The list may have shrunk since the post.
    if (index >= 0 && static_cast<size_t>(index) < layers.size())
        refreshLayer(layers[static_cast<size_t>(index)]);
}

void onManagerDone()
{
    std::vector<std::string> hidden;
    {
        EngineGuard lock(sceneLock);
        for (size_t i = 0; i + 1 < layers.size(); ++i)
            hidden.push_back(layers[i].path);
    }
    for (const std::string& path : hidden)
        hideLayer(path);
    Paint(0);
}

// The batch window's line when downloading went off: the server's refusal named when it refused,
// its unreadable pictures when it sent those.
std::string batchFailureStatus(const TileFailure& failure)
{
    if (failure.kind == TileFailureKind::Refused)
        return "Error downloading from current server: it refuses the tiles (" + failure.refusal +
            ").  Retrying in 60 seconds.";
    if (failure.kind == TileFailureKind::Unreadable)
        return "Error downloading from current server: it sends tiles that cannot be read as pictures.  Retrying in "
               "60 seconds.";
    return "Error downloading from current server.  Retrying in 60 seconds.";
}

// The rest of the reaction (downloading off, the 3-D texture, the batch status and the trouble
// dialog) arrives with the download threads.
// Downloading has failed for good (too many failures, a store that cannot be written, a WMS
// server that sends no pictures): the host is told and, where the failures asked for it, offered
// its dialog.
void onDownloadFailed()
{
    raise(EventId::disableInternet);
    toggleDownloading(false);
    // Only the 3-D view's drape shows the placeholders; a 2-D frame here would stamp the paint
    // time and swallow the repaint that tiles which arrived meanwhile are waiting for.
    if (currentViewMode() == ViewMode::View3d)
        regenerateTexture();
    // The box download goes on after its rest, once downloading comes on again, whether or not
    // its tiles were all queued already.
    const TileFailure failure = switchOffFailure();
    if (batchDownloadUnderWay())
        raise(EventId::returnBatchStatus, batchFailureStatus(failure), int16_t{0});
    // The reason stands on the map until another message takes its place (switching downloading
    // back on says so), from this frame on: the notice that opens now takes long to read.
    if (const std::string why = failureStatusLine(failure); !why.empty()) {
        showStatusMessage(why, kStatusUntilReplaced);
        if (currentViewMode() != ViewMode::View3d)
            Paint(0);
    }
    if (downloadState().showDisableDialog.exchange(false))
        raise(EventId::openDLDisableDialog);
    askAboutWmsNonImageNotice();
}

// An idle download thread asks for the box download's next portion.
void onNextBatch()
{
    bool empty = false;
    {
        EngineGuard lock(requestQueueLock);
        empty = requestQueue == nullptr;
    }
    if (empty)
        queueBatchTiles();
}

// While the 3-D model is built the redraw shows its progress; in the 2-D map many frames give
// one paint per 25 ms. Frames posted faster than the map can usefully show them are dropped in
// the 2-D map; the 3-D view shows every one.
void onRedraw(win::LPARAM stamp)
{
    uint64_t now = currentTick();
    ViewMode mode = ViewMode::Map2d;
    {
        EngineGuard lock(sceneLock);
        mode = view.viewMode;
    }
    gen3dRedrawPosted = false;
    if (mode == ViewMode::Building3d) {
        draw3dProgress();
        return;
    }
    // The limit counts from the later of the last stamped paint and the last redraw painted here:
    // the simulation's frames are not stamped, and would otherwise all be drawn.
    const uint64_t last = std::max(paintState.lastPaintTick.load(), paintState.lastRedrawTick);
    if (mode != ViewMode::View3d && now - last <= kRedrawIntervalMs)
        return;
    if (mode != ViewMode::View3d)
        paintState.lastRedrawTick = now;
    Paint(stamp == 1 ? 1 : 0);
}

void onReportCrash(win::WPARAM exceptionName, win::LPARAM contextName)
{
    raise(EventId::reportCrash,
        crashReportText(reinterpret_cast<const char*>(exceptionName), reinterpret_cast<const char*>(contextName)));
}

void onHostBox(win::WPARAM style, win::LPARAM lParam)
{
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
    if (text)
        hostMessageBox(*text, static_cast<unsigned>(style));
}

void onPostedText(EventId id, win::LPARAM lParam)
{
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
    if (text)
        raise(id, *text);
}

} // namespace

bool postTextToControl(win::UINT message, const std::string& text)
{
    auto copy = std::make_unique<std::string>(text);
    if (!postToControl(message, 0, reinterpret_cast<win::LPARAM>(copy.get())))
        return false; // the copy is freed here
    copy.release();   // the message owns it now
    return true;
}

std::string crashReportText(const char* exceptionName, const char* contextName)
{
    std::string text =
        port::cformat("%s, caught in %s", exceptionName ? exceptionName : "", contextName ? contextName : "");
    if (text.size() > kMaxCrashText)
        text.resize(kMaxCrashText);
    return text;
}

bool handleWorkerMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    switch (message) {
    case WM_LAYERLOADED: onLayerLoaded(lParam); return true;
    case WM_MANAGERDONE: onManagerDone(); return true;
    case WM_DOWNLOADFAILED: onDownloadFailed(); return true;
    case WM_REDRAW: onRedraw(lParam); return true;
    case WM_REPORTCRASH: onReportCrash(wParam, lParam); return true;
    case WM_NEXTBATCH: onNextBatch(); return true;
    case WM_SPOTEVENT: onPostedText(EventId::returnSPOTEventString, lParam); return true;
    case WM_SPOTRACER: onPostedText(EventId::returnSPOTRacerString, lParam); return true;
    case WM_WORKEREVENT: handleWorkerEvent(lParam); return true;
    case WM_HOSTBOX: onHostBox(wParam, lParam); return true;
    default: return false;
    }
}

void discardWorkerMessage(win::UINT message, win::WPARAM /*wParam*/, win::LPARAM lParam)
{
    switch (message) {
    case WM_SPOTEVENT:
    case WM_SPOTRACER:
    case WM_HOSTBOX: delete reinterpret_cast<std::string*>(lParam); break;
    case WM_WORKEREVENT: discardWorkerEvent(lParam); break;
    default: break;
    }
}

} // namespace terrakit
