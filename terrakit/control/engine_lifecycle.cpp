/*
 * Brings the engine up in a fixed order and takes it down again, after a failed start as well as
 * at a normal stop. The start helpers note in one shared set of flags what they have begun; if a
 * step fails, startEngine calls shutdownEngine, which uses those flags to decide what to release
 * and then clears them. paintState.engineReady becomes true only after the last step and is the
 * first thing a stop takes back.
 */
#include "terrakit/control/engine_lifecycle.h"

#include <optional>
#include <sys/utsname.h>

#include "platform/fault/translator.h"

#include "terrakit/control/worker_threads.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/devices/gps_state.h"
#include "terrakit/formats/linked_document.h"
#include "terrakit/model/crash_report.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/dem_query.h"
#include "terrakit/terrain/elevation_tiles.h"
#include "terrakit/terrain/relief_tiles.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/frame_log.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/surfaces.h"
#include "terrakit/view/tile_pass.h"
#include "terrakit/view/view_grid.h"
#include "terrakit/view/view_state.h"

namespace terrakit {
namespace {

constexpr int kStarted = 2;
constexpr int kStartFailed = -1;
// A shift by 20 multiplies by 1,048,576, so 64 megabytes become 67,108,864 bytes.
constexpr int kDemCacheShift = 20; // the host gives megabytes
constexpr int kStartTileScreenSize = 200;
// Easting, northing and zone belong together: the same two numbers name a different place in
// another UTM zone.
constexpr double kStartEasting = 494714.44;
constexpr double kStartNorthing = 3560850.84;
constexpr uint8_t kStartZone = 12;
// What the platform reports as the family of the system the engine runs on.
constexpr int kPlatformId = 2;

// What each start step began, so that a failed start and the stop end exactly that.
struct Started {
    bool network = false;
    bool device = false;
    bool pool = false;
    bool requestQueue = false;
    bool threads = false;
    bool indexFile = false;
    // True while anything is left to release; startEngine refuses to run in that state. A new flag
    // must be added here and cleared in shutdownEngine.
    bool any() const { return network || device || pool || requestQueue || threads || indexFile; }
};

Started started;

#ifdef MW_TEST_HOOKS
// Holds at most one step; a later request replaces an earlier one.
std::optional<StartStep> injectedFailure;
#endif

// A step's own result, unless a test asked this step to fail.
bool stepSucceeded(StartStep step, bool result)
{
#ifdef MW_TEST_HOOKS
    // The real step has already run when this is reached, and its flag is set, so an injected
    // failure makes the teardown release real resources. The reset lets the next start succeed.
    if (injectedFailure == step) {
        injectedFailure.reset();
        return false;
    }
#else
    (void)step;
#endif
    return result;
}

// The system lines of the log: kernel release numbers in place of the version numbers.
void logSystemVersion()
{
    // Zeroed first, so that if uname fails the release is an empty text and the three numbers
    // below stay 0.
    utsname name{};
    uname(&name);
    int major = 0, minor = 0, build = 0;
    // A release of "5.15.0-91-generic" gives 5, 15 and 0; parts that are absent keep their 0.
    std::sscanf(name.release, "%d.%d.%d", &major, &minor, &build);
    logPrintf("Windows Major Version: %d\n", major);
    logPrintf("Windows Minor Version: %d\n", minor);
    logPrintf("Windows Build Number : %d\n", build);
    logPrintf("Windows Platform ID  : %d\n", kPlatformId);
    logPrintf("Windows CSD Version  : %s\n", name.version);
}

void startInteractionEmpty()
{
    paintInputs.leftDragging = false;
    clearPointSelection();
    clearCrossings();
    paintInputs.statusText.clear();
    paintState.progressText.clear();
}

// Needs the tile set catalogue, because the zoom ratio comes from the current row: 4 metres per
// pixel give 0.25.
void startView(int16_t memPercent)
{
    view.UTMzoom = 1.0;
    view.zoomRatio = 1.0 / currentTileSetRow().metresPerPixel;
    viewGrid.tileScreenSize = kStartTileScreenSize;
    if (memPercent < 0)
        setUseDXT1(false);
}

bool startNetworkAndDevice()
{
    logText("Initializing Winsock\n");
    started.network = initNetwork();
    if (!stepSucceeded(StartStep::network, started.network))
        return false;
    started.device = InitDirectX();
    // CreateSurfaces runs only if the device step succeeded. It has no flag of its own; what
    // follows a failure here is governed by the device flag.
    return stepSucceeded(StartStep::device, started.device) && stepSucceeded(StartStep::surfaces, CreateSurfaces());
}

bool startPools(int16_t memPercent)
{
    logText("Initializing Memory Pool\n");
    // Dereferences the device, so this step must come after InitDirectX has succeeded.
    started.pool = initMemoryPool(*dx.d3dDevice, memPercent);
    return stepSucceeded(StartStep::pool, started.pool);
}

void placeViewAtStart(win::HWND controlWindow)
{
    view.UTMposX = kStartEasting;
    view.UTMposY = kStartNorthing;
    view.UTMzone = kStartZone;
    setMouseCursor(0);
    win::DragAcceptFiles(controlWindow, true);
}

bool startThreadsAndStore()
{
    // The queue is set up before the threads start. Its flag is set without a test because this
    // step reports no result.
    initRequestQueue();
    started.requestQueue = true;
    logText("Initializing Threads\n");
    started.threads = InitThreads();
    if (!stepSucceeded(StartStep::threads, started.threads))
        return false;
    logText("Initializing Index File\n");
    started.indexFile = initIndexFile();
    return stepSucceeded(StartStep::indexFile, started.indexFile);
}

// What lower rooms call in the rooms above them: the elevation tiles the tile pass keeps, the
// relief tiles the terrain builds for the download threads, the view a receiver's position
// follows, the HTTP client for the documents a KML file links to.
void connectRooms()
{
    // Installed before InitThreads runs, so that worker threads find these functions in place from
    // their first moment.
    setElevationTileGetter(getDemTile);
    setReliefBuilder(buildReliefTile);
    installGpsViewHook({.autoFollow = [] { return profileSettings.autoFollow; },
        .centreMap =
            [](double easting, double northing, int zone) {
                // The three values change under one lock, so that a reader holding sceneLock
                // cannot pair a new easting with an old zone.
                EngineGuard lock(sceneLock);
                view.UTMposX = easting;
                view.UTMposY = northing;
                view.UTMzone = zone;
            }});
    installLinkedDocumentFetch([](const std::string& url, std::string& response, int maxBytes) {
        return GetURL(url, foregroundSlot(), response, maxBytes);
    });
}

int runStartSequence(const StartParameters& p)
{
    logText("Terrakit.ocx, Initialize...\n");
    installCrashReporting();
    logSystemVersion();
    startInteractionEmpty();
    if (!stepSucceeded(StartStep::catalogue, initTileSetCatalog()))
        return kStartFailed;
    startView(p.memPercent);
    // Widened to 64 bits before the shift: 4096 megabytes are 4,294,967,296 bytes, more than 32
    // bits hold.
    setDemCacheBytes(static_cast<int64_t>(p.demCacheMegabytes) << kDemCacheShift);
    setMapDataDir(p.mapDataDir);
    if (!startNetworkAndDevice() || !startPools(p.memPercent))
        return kStartFailed;
    updateDemIndex(p.demDir);
    connectRooms();
    probeTextureMemory();
    placeViewAtStart(p.controlWindow);
    if (!startThreadsAndStore())
        return kStartFailed;
    paintInputs.mouseMode = kPanMode;
    updateLatLonViewGrid();
    updateUtmViewGrid();
    openFrameLog();
    // Set last, when each step above has succeeded.
    paintState.engineReady = true;
    logText("Initialization Complete\n\n");
    return kStarted;
}

} // namespace

int startEngine(const StartParameters& parameters)
{
    // A second start would overwrite the flags of the running engine, and the cleanup after its
    // failure would tear that engine down.
    if (paintState.engineReady || started.any())
        return kStartFailed;
    int result = runStartSequence(parameters);
    // Afterwards all flags are false again, so the host may try another start.
    if (result != kStarted)
        shutdownEngine();
    return result;
}

bool engineResourcesStarted() { return started.any() || paintState.engineReady; }

// Also serves a start that got only part of the way, hence the tests of the flags. The order is
// roughly the reverse of the start: threads end before the files, pool and device are released.
void shutdownEngine()
{
    paintState.engineReady = false;
    // A worker blocked on a slow server lets go at once instead of waiting out its time-out.
    abortNetwork();
    stopWorkerThreads();
    started.threads = false;
    if (started.indexFile)
        closeIndexFiles();
    started.indexFile = false;
    clearDemList();
    // The pool was created on the device, so it goes first.
    if (started.pool)
        freeMemoryPool();
    started.pool = false;
    if (started.device) {
        // Scene objects are released while the device still exists.
        release3dSceneObjects();
        shutdownDirectX();
    }
    started.device = false;
    shutdownNetwork();
    started.network = false;
    if (started.requestQueue) {
        freeAllLayers();
        destroyRequestQueue();
        clearPointSelection();
        clearCrossings();
    }
    started.requestQueue = false;
}

#ifdef MW_TEST_HOOKS
void test_hooks::failNextStartAt(StartStep step) { injectedFailure = step; }
#endif

} // namespace terrakit
