#include "terrakit/tiles/download_threads.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault/translator.h"
#include "platform/port/numbers.h"
#include "platform/win/sync.h"

#include "terrakit/core/control_messages.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/http_text.h"
#include "terrakit/core/log.h"
#include "terrakit/model/exception_guard.h"
#include "terrakit/tiles/batch_download.h"
#include "terrakit/tiles/fetch_pacing.h"
#include "terrakit/tiles/given_up_tiles.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/no_data_tile.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_dxt1.h"
#include "terrakit/tiles/tile_fetch.h"
#include "terrakit/tiles/tile_grid.h"
#include "terrakit/tiles/tile_picture.h"
#include "terrakit/tiles/tile_store.h"

namespace terrakit {
namespace {

// From this many threads, threads 0 and 1 skip the tile set that failed last while another waits.
constexpr int kThreadsForOtherSetFirst = 5;
constexpr int kIdlePauseMs = 2000;
constexpr int kRestrictedPauseMs = 50;
// Failures of the current set beyond this switch downloading off.
constexpr int32_t kFailuresBeforeSwitchOff = 100;
// An answer from this status on refuses the tile: the client's fault (4xx) or the server's (5xx).
constexpr int kFirstRefusalStatus = 400;
// What of a refusal's status line the user is shown: the code and its reason, not a page.
constexpr size_t kRefusalTextBytes = 80;
// Servers that ask for few connections are fetched only by the first threads.
constexpr int kCreditedServerThreads = 2;
constexpr int kAerialThreads = 4;
constexpr int kPhotoThreads = 4;
constexpr int kFirstAerialTileSet = 100;
constexpr int kLastAerialTileSet = 105;
constexpr size_t kWmsNoticeBytes = 1000;

struct Threads {
    std::mutex mutex; // guards the thread list and the hooks
    win::Event wake{true};
    win::Event stop{true};
    std::vector<std::unique_ptr<win::Thread>> running;
    std::function<void(const TileRequest&)> reliefBuilder;
    std::function<int(const TileRequest&, int, int)> photoThumbnailer;
    bool photoSlotsReported = false;
    TileFailure switchOff;
    TileFailure exportGiveUp;
    // The notice of a custom WMS server that answered with no picture, waiting for the UI thread.
    std::string wmsNonImageNotice;
#ifdef MW_TEST_HOOKS
    std::function<void()> beforeIdlePutBack;
#endif
};

Threads& threads()
{
    static Threads state;
    return state;
}

struct ViewStore {
    std::mutex mutex;
    DownloadView view;
};

ViewStore& viewStore()
{
    static ViewStore store;
    return store;
}

bool isBuiltInAerialTileSet(int id) { return id >= kFirstAerialTileSet && id <= kLastAerialTileSet; }

bool isCreditedServerTileSet(int id)
{
    if (!isTemplateTileSet(id))
        return false;
    const TileServer& server = tileServers[static_cast<size_t>((id - kFirstTemplateTileSet) / kTemplateZooms)];
    return server.osmCredit || server.partnerCredit;
}

// Waits on the stop event instead of sleeping, so that a stopping engine is never kept waiting.
void pause(int milliseconds) { threads().stop.wait(milliseconds); }

void stampArrival() { downloadState().lastTileArrival = win::GetTickCount64(); }

TileRequest* takeNext(int thread, int count)
{
    EngineGuard lock(requestQueueLock);
    if (thread < 2 && count >= kThreadsForOtherSetFirst)
        return takeRequestOfOtherSet(downloadState().lastFailedTileSet.load());
    return takeRequest();
}

// Under requestQueueLock: the request is free to take again; one the queue no longer holds (it was
// cleared meanwhile) is this thread's to free, and false.
bool untakeIfQueued(TileRequest* request)
{
    if (!isLinked(request)) {
        delete request;
        return false;
    }
    request->taken = 0;
    return true;
}

// The request goes back to the queue for another thread or a later turn. A thread that looked
// while this one held the request found nothing and went to sleep: the wake tells it the request
// is there again.
void putBack(TileRequest* request)
{
    EngineGuard lock(requestQueueLock);
    if (untakeIfQueued(request))
        threads().wake.set();
}

// Done with the request: out of the queue and freed.
void finish(TileRequest* request)
{
    EngineGuard lock(requestQueueLock);
    removeRequest(request);
    delete request;
}

void idle(int thread, int count)
{
    if (thread < 2 && count >= kThreadsForOtherSetFirst) {
        pause(kIdlePauseMs);
        return;
    }
    if (batchHasTilesToQueue())
        postToControl(WM_NEXTBATCH);
}

void buildRelief(int thread, TileRequest* request)
{
    if (thread != 0) {
        putBack(request);
        pause(kIdlePauseMs);
        return;
    }
    std::function<void(const TileRequest&)> build;
    {
        std::lock_guard<std::mutex> lock(threads().mutex);
        build = threads().reliefBuilder;
    }
    if (build)
        build(*request);
    finish(request);
}

// True the first time after the threads started: the user hears of full photo slots once.
bool firstReportOfFullPhotoSlots()
{
    std::lock_guard<std::mutex> lock(threads().mutex);
    bool first = !threads().photoSlotsReported;
    threads().photoSlotsReported = true;
    return first;
}

void reportPhotoSlotsFull()
{
    std::string text = port::cformat("Tile Cache not large enough to display all pictures at one time.  Currently "
                                     "the maximum number of pictures displayed is %d.  Increase program memory usage "
                                     "in Options->Preferences->Tile Cache Size, or close other programs before "
                                     "opening Mapwright.\n",
        photoSlotCount());
    logText(text);
    tellOnUiThread(text, MB_OK | MB_ICONERROR);
}

// A failed thumbnail costs the request an attempt; it is tried again from the front while
// attempts remain and the failure may pass.
void photoFailed(TileRequest* request, int result)
{
    EngineGuard lock(requestQueueLock);
    if (!isLinked(request)) {
        delete request;
        return;
    }
    --request->retriesLeft;
    if (request->retriesLeft > 0 && result == -1) {
        removeRequest(request);
        request->taken = 0;
        pushFront(request);
        threads().wake.set();
        return;
    }
    removeRequest(request);
    delete request;
}

void makePhoto(int thread, TileRequest* request)
{
    std::function<int(const TileRequest&, int, int)> make;
    {
        std::lock_guard<std::mutex> lock(threads().mutex);
        make = threads().photoThumbnailer;
    }
    if (request->photoPath.empty() || !make) {
        finish(request);
        return;
    }
    int result = -2;
    bool slotsFull = false;
    {
        EngineGuard pool(poolLock);
        int slot = allocPoolSlot(0, request->x, request->y, kPhotoZone);
        if (slot == -2) {
            slotsFull = firstReportOfFullPhotoSlots();
        } else if (slot >= 0) {
            stampPoolSlot(slot, -1);
            result = make(*request, slot, thread);
            if (result == 0)
                stampPoolSlot(slot, frameStamp());
            else
                freePoolSlot(slot);
        }
    }
    if (slotsFull)
        reportPhotoSlotsFull();
    if (result != 0) {
        photoFailed(request, result);
        return;
    }
    stampArrival();
    finish(request);
}

void runBeforeIdlePutBack()
{
#ifdef MW_TEST_HOOKS
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(threads().mutex);
        hook = threads().beforeIdlePutBack;
    }
    if (hook)
        hook();
#endif
}

// A map request taken while downloading is off (or given up) goes back untaken, and the threads
// wait for new work instead of taking it again at once. The wake is reset before the request goes
// back, then looked at again: downloading switched on while the request was held woke the threads
// before the reset, and that wake is set again.
void putBackUntilDownloading(TileRequest* request)
{
    runBeforeIdlePutBack();
    EngineGuard lock(requestQueueLock);
    threads().wake.reset();
    if (untakeIfQueued(request) && downloadingInEffect())
        threads().wake.set();
}

// Photos are made by the first threads only; a map request that arrives here while downloading is
// off waits for downloading to come on.
void photoPath(int thread, TileRequest* request)
{
    if (!request->isPhoto) {
        putBackUntilDownloading(request);
        return;
    }
    if (!downloadState().showPhotos || thread >= kPhotoThreads) {
        putBack(request);
        return;
    }
    makePhoto(thread, request);
}

bool restrictedFor(int thread, const TileRequest& request)
{
    if (thread >= kCreditedServerThreads && isCreditedServerTileSet(request.tileSet))
        return true;
    return thread >= kAerialThreads && isBuiltInAerialTileSet(request.tileSet);
}

enum class Stored { Kept, Unreadable, StoreFailed };

// A map tile is kept as the pool keeps it: converted from the picture it holds, or as it arrived
// once its picture has been read; one whose picture cannot be read is not kept, whichever way.
// StoreFailed when the store could not keep it (a full disk, a read-only store).
Stored storeTile(const TileRequest& request, const std::string& response)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(response.data());
    size_t size = response.size();
    std::vector<uint8_t> dds;
    // Elevation tiles hold samples, kept as they arrived.
    const bool mapTile = !isElevationTileSet(request.tileSet);
    if (mapTile && useDXT1()) {
        if (!convertTileToDds(response, request.tileSet, dds))
            return Stored::Unreadable;
        tileFetchState().downloadFailures = 0;
        bytes = dds.data();
        size = dds.size();
    } else if (mapTile && !tilePictureReadable(bytes, size)) {
        return Stored::Unreadable;
    }
    if (appendTile(request.tileSet, request.x, request.y, request.zone, bytes, size) < 0)
        return Stored::StoreFailed;
    return Stored::Kept;
}

// A tile the store cannot keep would be fetched again by every frame and never shown: downloading
// is given up as after too many failures, and nothing waits for the tiles still queued.
void storeFailed(TileRequest* request)
{
    clearQueue(false);
    giveUpDownloading();
    delete request;
}

// A "no data" answer is asked again while the request has such retries left.
bool retryNoDataTile(TileRequest* request)
{
    EngineGuard lock(requestQueueLock);
    if (request->noDataRetries <= 0)
        return false;
    --request->noDataRetries;
    if (!removeRequest(request)) {
        delete request;
        return true;
    }
    request->taken = 0;
    pushFront(request);
    threads().wake.set();
    return true;
}

std::string takeWmsNonImageNotice()
{
    std::lock_guard<std::mutex> lock(threads().mutex);
    return std::exchange(threads().wmsNonImageNotice, {});
}

// Message boxes belong to the UI thread: the notice waits there for the control's message of the
// failure, which asks it.
void reportNonImageWms(TileRequest* request, const std::string& response)
{
    {
        std::lock_guard<std::mutex> lock(threads().mutex);
        threads().wmsNonImageNotice =
            "Custom WMS server returned response that was not jpeg or gif.  Disabling internet "
            "downloading (renable on toolbar)\n First 1000 byes:\n\n " +
            response.substr(0, kWmsNoticeBytes) +
            "\n\n Continue showing this message?  (Answer NO to disable it for this session).";
    }
    if (!giveUpDownloading()) {
        // Downloading was given up already, and the message of that may have run: this answer
        // came to a request under way then, and the next such answer is told instead.
        takeWmsNonImageNotice();
        tileFetchState().wmsNonImageReported = false;
    }
    clearQueue(false);
    delete request;
}

// The status line of an answer that refuses the tile ("403 Forbidden"), cut to a line's length
// and to printable characters; empty for anything else.
std::string refusalOf(const std::string& response)
{
    const int status = httpStatusCode(response);
    if (status < kFirstRefusalStatus)
        return {};
    const size_t code = response.find(' ');
    const size_t end = response.find_first_of("\r\n", code);
    std::string line = response.substr(code + 1, std::min(end, code + 1 + kRefusalTextBytes) - code - 1);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; }, ' ');
    return line;
}

// How the failed answer is told to the user.
TileFailure failureOf(bool hostSilent, const std::string& response)
{
    if (hostSilent)
        return {TileFailureKind::Unreachable, {}};
    std::string refusal = refusalOf(response);
    if (!refusal.empty())
        return {TileFailureKind::Refused, std::move(refusal)};
    return {};
}

void noteFailure(TileFailure Threads::*which, const TileFailure& failure)
{
    std::lock_guard<std::mutex> lock(threads().mutex);
    threads().*which = failure;
}

TileFailure noted(TileFailure Threads::*which)
{
    std::lock_guard<std::mutex> lock(threads().mutex);
    return threads().*which;
}

// Too many failures on the set the user looks at, or on a set a box download fetches: downloading
// goes off and the host is told; a box download comes back to it after its rest.
void switchOffAfterFailures(const TileRequest& request, const TileFailure& failure)
{
    DownloadState& state = downloadState();
    TileFetchState& fetch = tileFetchState();
    DownloadView view = downloadView();
    int32_t failures = fetch.downloadFailures.load();
    if (!state.downloadingEnabled || failures <= kFailuresBeforeSwitchOff || isUsElevationTileSet(request.tileSet) ||
        (request.tileSet != view.tileSet && !request.isBatch))
        return;
    // Two threads can pass the count together: only the one that resets it switches off.
    if (!fetch.downloadFailures.compare_exchange_strong(failures, 0))
        return;
    clearQueue(false);
    if (!view.exporting && !batchDownloadUnderWay())
        state.showDisableDialog = true;
    giveUpDownloading(failure);
}

// The tile is not asked for again: an export waits for it no longer, and the map shows it as
// failed. Elevation tiles, which the relief and the 3-D view ask for in the background, are asked
// again by a later frame.
void tileGivenUp(const TileRequest& request, const TileFailure& failure, bool exportedTile)
{
    if (exportedTile) {
        noteFailure(&Threads::exportGiveUp, failure);
        ++downloadState().exportTilesGivenUp;
    } else if (!isElevationTileSet(request.tileSet)) {
        markTileGivenUp(request, failure);
    }
}

// A tile of the map an export draws; the relief's elevations behind it go their own way.
bool isExportedTile(const TileRequest& request)
{
    const DownloadView view = downloadView();
    return view.exporting && request.tileSet == view.tileSet;
}

// A failed request is tried again until its tries run out. While a paced server cannot be reached
// at all, the request is dropped at once: a frame that still shows the tile asks for it again, and
// the server's turns space those requests, so the queue never grows with every area looked at. A
// paced server that answers with a failure waits longer after each one. An export, which waits
// for its tiles, gives up on them as the rest do, and at once on a tile whose server cannot be
// reached: with connections that time out, every tile's tries would keep it waiting for hours.
void fetchFailed(TileRequest* request, const TileFailure& failure)
{
    switchOffAfterFailures(*request, failure);
    EngineGuard lock(requestQueueLock);
    if (!removeRequest(request)) {
        delete request;
        return;
    }
    const bool paced = isPacedTileSet(request->tileSet) && !downloadView().exporting;
    const bool exportedTile = isExportedTile(*request);
    const bool hostSilent = failure.kind == TileFailureKind::Unreachable;
    if ((hostSilent && (paced || exportedTile)) || --request->retriesLeft <= 0) {
        tileGivenUp(*request, failure, exportedTile);
        delete request;
        return;
    }
    if (paced)
        request->notBefore = win::GetTickCount64() + retryDelayAfter(kTileRequestRetries - request->retriesLeft);
    downloadState().lastFailedTileSet = request->tileSet;
    request->taken = 0;
    requeueAfterRun(request);
    threads().wake.set();
}

void tileArrived(TileRequest* request, const std::string& response)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(response.data());
    if (isNoDataTile(bytes, response.size())) {
        if (retryNoDataTile(request))
            return;
        markTileMissing(request->x, request->y, request->tileSet, request->zone);
    } else if (const Stored stored = storeTile(*request, response); stored != Stored::Kept) {
        // A picture that cannot be read fails as a refusal does: asked for again with every frame,
        // it would otherwise be fetched without end.
        if (stored == Stored::Unreadable) {
            countUnreadableTile(*request);
            fetchFailed(request, {TileFailureKind::Unreadable, {}});
        } else {
            storeFailed(request);
        }
        return;
    }
    // The server works again: the tiles it failed may come now.
    forgetGivenUpTiles();
    if (request->isBatch)
        countBatchTileDownloaded();
    stampArrival();
    finish(request);
}

void fetchAndStore(int thread, TileRequest* request, std::string& response)
{
    DownloadView view = downloadView();
    int result = fetchTile(thread, *request, {view.centerLon, view.centerLat}, response);
    if (result > 0) {
        tileArrived(request, response);
    } else if (result == kFetchNoSuchTile) {
        markTileMissing(request->x, request->y, request->tileSet, request->zone);
        finish(request);
    } else if (result == kFetchNotATile) {
        // An answer that names no picture at all: asking again would bring the same.
        tileGivenUp(*request, {TileFailureKind::Unreadable, {}}, isExportedTile(*request));
        finish(request);
    } else if (result == kFetchWmsNotImage) {
        reportNonImageWms(request, response);
    } else {
        // Nothing came back at all: no connection, or a server that said nothing.
        const bool silent = result == kFetchHostSilent || ((result == kFetchFailed || result == 0) && response.empty());
        fetchFailed(request, failureOf(silent, response));
    }
}

void serveOnce(int thread, int count, std::string& response)
{
    // Given up, the threads rest at once, before the control has switched downloading off: a
    // failing server is not asked again meanwhile.
    const bool downloading = downloadingInEffect();
    if (!downloading && !downloadState().showPhotos) {
        threads().wake.reset();
        return;
    }
    TileRequest* request = takeNext(thread, count);
    if (!request) {
        // Reset first, then look again: work queued in between is never missed.
        threads().wake.reset();
        request = takeNext(thread, count);
        if (!request) {
            idle(thread, count);
            return;
        }
    }
    if (isReliefTileSet(request->tileSet))
        buildRelief(thread, request);
    else if (request->isPhoto || !downloading)
        photoPath(thread, request);
    else if (restrictedFor(thread, *request)) {
        putBack(request);
        pause(kRestrictedPauseMs);
    } else
        fetchAndStore(thread, request, response);
}

void DownloaderThread(int thread, int count)
{
    fault::installThreadTranslator();
    std::string response;
    Threads& t = threads();
    for (;;) {
        // A request that waits for its time is taken once it is due, even when nothing else
        // wakes the threads meanwhile.
        const uint64_t dueIn = nextRequestDueIn();
        const int timeout = dueIn == 0 ? win::kInfinite : static_cast<int>(std::min<uint64_t>(dueIn, kIdlePauseMs));
        const int signalled = win::WaitForAny({&t.stop, &t.wake}, timeout);
        if (signalled != 1 && !(signalled == win::kWaitTimeout && dueIn != 0))
            return;
        runGuarded("DownloaderThread", [&] { serveOnce(thread, count, response); });
    }
}

} // namespace

DownloadState& downloadState()
{
    static DownloadState state;
    return state;
}

bool downloadingInEffect() { return downloadState().downloadingEnabled && !downloadState().gaveUp; }

void askAboutWmsNonImageNotice()
{
    const std::string notice = takeWmsNonImageNotice();
    if (notice.empty())
        return;
    if (hostMessageBox(notice, MB_YESNO | MB_ICONERROR) == IDYES)
        tileFetchState().wmsNonImageReported = false;
}

std::string tileFailureText(const TileFailure& failure)
{
    switch (failure.kind) {
    case TileFailureKind::Unreachable: return "the map server cannot be reached";
    case TileFailureKind::Refused: return "the map server refuses them (" + failure.refusal + ")";
    case TileFailureKind::Unreadable: return "the map server sends tiles that cannot be read as pictures";
    case TileFailureKind::Other: break;
    }
    return "the map server keeps failing";
}

std::string failureStatusLine(const TileFailure& failure)
{
    if (failure.kind == TileFailureKind::Refused)
        return "The map server refuses the tiles: " + failure.refusal + ".";
    if (failure.kind == TileFailureKind::Unreadable)
        return "The map server sends tiles that cannot be read as pictures.";
    return {};
}

TileFailure switchOffFailure() { return noted(&Threads::switchOff); }

TileFailure exportGiveUpFailure() { return noted(&Threads::exportGiveUp); }

bool giveUpDownloading(const TileFailure& why)
{
    if (downloadState().gaveUp.exchange(true))
        return false;
    noteFailure(&Threads::switchOff, why);
    postToControl(WM_DOWNLOADFAILED);
    return true;
}

void publishDownloadView(const DownloadView& view)
{
    std::lock_guard<std::mutex> lock(viewStore().mutex);
    viewStore().view = view;
}

DownloadView downloadView()
{
    std::lock_guard<std::mutex> lock(viewStore().mutex);
    return viewStore().view;
}

void wakeDownloadThreads() { threads().wake.set(); }

bool startDownloadThreads()
{
    Threads& t = threads();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.running.empty())
        return true;
    int count = networkSettings().numDownloadThreads;
    resumeDownloadSlots();
    t.stop.reset();
    t.photoSlotsReported = false;
    // Threads that start anew ask again for what earlier ones gave up.
    forgetGivenUpTiles();
    for (int thread = 0; thread < count; ++thread) {
        t.running.push_back(std::make_unique<win::Thread>(
            "DownloaderThread", [thread, count] { DownloaderThread(thread, count); }, win::ThreadPriority::Lowest));
        if (!t.running.back()->joinable())
            return false;
    }
    setDownloadThreadControl({[] { stopDownloadThreads(); },
        [](int) {
            bool started = startDownloadThreads();
            wakeDownloadThreads();
            return started;
        }});
    return true;
}

void stopDownloadThreads()
{
    Threads& t = threads();
    std::vector<std::unique_ptr<win::Thread>> stopping;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        stopping = std::move(t.running);
        t.running.clear();
    }
    setDownloadThreadControl({});
    t.stop.set();
    abortDownloadSlots();
    stopping.clear(); // joins
    resumeDownloadSlots();
}

bool downloadThreadsRunning()
{
    std::lock_guard<std::mutex> lock(threads().mutex);
    return !threads().running.empty();
}

void setReliefBuilder(std::function<void(const TileRequest& request)> build)
{
    std::lock_guard<std::mutex> lock(threads().mutex);
    threads().reliefBuilder = std::move(build);
}

void setPhotoThumbnailer(std::function<int(const TileRequest& request, int slot, int thread)> make)
{
    std::lock_guard<std::mutex> lock(threads().mutex);
    threads().photoThumbnailer = std::move(make);
}

#ifdef MW_TEST_HOOKS
void setBeforeIdlePutBack(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(threads().mutex);
    threads().beforeIdlePutBack = std::move(hook);
}
#endif

} // namespace terrakit
