// The 3-D model of the current view: its rectangle, the build on the model thread with the
// engine's elevation sources, and the progress screen shown meanwhile.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "terrakit/core/control_messages.h"
#include "terrakit/core/dx_log.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/elevation_tiles.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_grid.h"
#include "terrakit/view/view_state.h"

// Turns the rectangle the map shows now into an elevation grid for the 3-D scene. generate3dModel
// copies the view and the settings under sceneLock, lets the lock go, gives the grid builder
// callbacks into the engine, and publishes the grid once the build succeeds. Progress doesn't draw
// from the build: it goes into the atomic modelProgress and a posted WM_REDRAW, and draw3dProgress
// later reads the percentage and paints the screen under sceneLock.
#define PROGRESS_DX_CHECK(call) ::terrakit::logDxResult("honeycomb", __LINE__, (call))

namespace terrakit {

std::atomic<float> modelProgress{0};
// While this is set, postModelProgress still updates the percentage but posts no second message,
// so quick progress steps cannot fill the message queue.
std::atomic<bool> gen3dRedrawPosted{false};

namespace {

constexpr const char* kModelProgressText = "Generating 3D Model - ESC to Cancel";
constexpr const char* kTilesTimedOutText =
    "Could not download elevation data for entire scene.  The server may be temporarily busy--try again.  If you "
    "have firewall software you need to allow Mapwright http access.  If you use a proxy server you need to set "
    "Mapwright to use it in Options->Preferences->Internet.";

// The lowest elevation of the enabled tracks' points, 0 when none has one.
double lowestEnabledTrackElevation()
{
    // Locks for itself: the builder gets this as a callback, after generate3dModel has released
    // sceneLock.
    EngineGuard lock(sceneLock);
    double lowest = 0;
    // Lets the first usable point replace the starting 0. Points at 1200 and 900 give 900;
    // compared with 0 alone, neither would be taken.
    bool found = false;
    for (const Layer& layer : layers) {
        if (!layer.enabled)
            continue;
        for (const Track& track : layer.tracks)
            for (const TrackPoint& p : track.list.points)
                if (!p.isDeleted() && p.ele != kNoElevation && (!found || p.ele < lowest)) {
                    lowest = p.ele;
                    found = true;
                }
    }
    return lowest;
}

ElevationViewBox elevationBoxOf(const ModelArea& a)
{
    ElevationViewBox box;
    box.north = a.northLat;
    box.south = a.southLat;
    box.west = a.westLon;
    box.east = a.eastLon;
    // A view without width gives 0 instead of a division by zero.
    box.degreesPerPixel = a.windowWidth > 0 ? (a.eastLon - a.westLon) / a.windowWidth : 0;
    return box;
}

std::function<void()> model3dJobSignal;
#ifdef MW_TEST_HOOKS
std::function<void(ModelSources&)> modelSourceHook;
#endif

} // namespace

#ifdef MW_TEST_HOOKS
void setModelSourceHook(std::function<void(ModelSources&)> hook) { modelSourceHook = std::move(hook); }
#endif

// Returns the signal installed before, so a caller can put it back. An empty function turns
// signalling off.
std::function<void()> setModel3dJobSignal(std::function<void()> signal)
{
    return std::exchange(model3dJobSignal, std::move(signal));
}

void signalModel3dJob()
{
    if (model3dJobSignal)
        model3dJobSignal();
}

// Reads the view and the device's screen size, so the caller holds sceneLock. The grids are
// refreshed first because the degree branch takes its corner and scale from viewGrid.
ModelArea currentModelArea()
{
    ModelArea a;
    updateUtmViewGrid();
    if (view.geographicTiles)
        updateLatLonViewGrid();
    a.windowWidth = dx.screenRect.width();
    a.windowHeight = dx.screenRect.height();
    a.metresPerPixel = view.UTMzoom;
    a.zone = view.UTMzone;
    // UTMposX and UTMposY are the centre of the window. At 800 pixels and 10 metres per pixel,
    // west lies 4000 m before UTMposX and east 8000 m after west.
    a.west = view.UTMposX - a.windowWidth / 2.0 * view.UTMzoom;
    a.north = view.UTMposY + a.windowHeight / 2.0 * view.UTMzoom;
    a.east = a.west + a.windowWidth * view.UTMzoom;
    a.south = a.north - a.windowHeight * view.UTMzoom;
    a.degreeGridded = view.geographicTiles != 0;
    if (a.degreeGridded) {
        a.degreesPerPixel = viewGrid.viewDegPerPixel;
        a.westLon = viewGrid.viewLeftLon;
        a.northLat = viewGrid.viewTopLat;
        a.eastLon = a.westLon + a.windowWidth * a.degreesPerPixel;
        a.southLat = a.northLat - a.windowHeight * a.degreesPerPixel;
    } else {
        double lat = 0, lon = 0;
        // A UTM rectangle has slightly curved edges in degrees, so the degree box is an
        // approximation: the longitudes come from the two northern corners, the latitudes from the
        // middle of the top and bottom edges.
        const double middle = (a.west + a.east) / 2;
        UTMToLatLong(kWgs84Ellipsoid, a.north, a.west, a.zone, lat, lon);
        a.westLon = lon;
        UTMToLatLong(kWgs84Ellipsoid, a.north, middle, a.zone, lat, lon);
        a.northLat = lat;
        UTMToLatLong(kWgs84Ellipsoid, a.south, middle, a.zone, lat, lon);
        a.southLat = lat;
        UTMToLatLong(kWgs84Ellipsoid, a.north, a.east, a.zone, lat, lon);
        a.eastLon = lon;
        a.degreesPerPixel = a.windowWidth > 0 ? (a.eastLon - a.westLon) / a.windowWidth : 0;
    }
    return a;
}

// The view mode must already be Building3d, or postModelProgress posts nothing. False means the
// build gave no whole grid, and nothing is published.
bool generate3dModel(const std::function<bool()>& cancelled)
{
    ModelArea area;
    ModelBuildSettings settings;
    {
        // Area and settings are taken under one lock so that they belong to the same moment. The
        // lock ends before the build, so draw3dProgress can take it meanwhile.
        EngineGuard lock(sceneLock);
        area = currentModelArea();
        scene3d.area = area;
        settings.numVertices = settings3d.numVertices;
        settings.unitSize = settings3d.unitSize;
        settings.interpolation = settings3d.interpolation;
        settings.forceNasa = settings3d.forceNasa != 0;
    }
    modelProgress = 0;
    postModelProgress();
    // Stays off when the build fails; it comes back on after publishing, and then only if tiles
    // were the source.
    setUse3dGridForElevation(false);

    ModelSources sources;
    sources.query = [](double e, double n, int zone, int mode) {
        return GetElevation(e, n, static_cast<uint8_t>(zone), mode, -1);
    };
    sources.tileElevation = [](double lat, double lon) { return getViewTileElevation(true, lat, lon); };
    const ElevationViewBox box = elevationBoxOf(area);
    // Requests keep to the area copied at the start, even if the view changes during the build.
    sources.requestTiles = [box] { return static_cast<int>(requestViewElevationTiles(box)); };
    sources.downloading = [] { return downloadState().downloadingEnabled.load(); };
    sources.cancelled = cancelled;
    sources.progress = [](float percent) {
        modelProgress = percent;
        postModelProgress();
    };
    sources.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // A steady clock, so that setting the system time cannot stretch or cut short a measured wait.
    sources.secondsNow = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    sources.tilesTimedOut = [] { hostMessageBox(kTilesTimedOutText, MB_OK | MB_ICONERROR); };
    sources.lowestTrackElevation = lowestEnabledTrackElevation;
#ifdef MW_TEST_HOOKS
    // Runs after every source is filled in, so a test can replace any of them.
    if (modelSourceHook)
        modelSourceHook(sources);
#endif

    ModelGrid grid;
    const bool fromTiles = chooseModelSource(area, settings, sources) == ModelSource::Tiles;
    if (!buildModelGrid(area, settings, sources, grid))
        return false;
    publishModelGrid(std::move(grid));
    // The grid answers elevation queries only once it is whole.
    setUse3dGridForElevation(fromTiles);
    return true;
}

// True means a build is on, not that a message was posted: one may already be waiting.
bool postModelProgress()
{
    if (currentViewMode() != ViewMode::Building3d)
        return false;
    float p = modelProgress.load();
    // Keeps the bar within its track: 104 becomes 100, and -3 becomes 0.
    modelProgress = std::clamp(p, 0.0f, 100.0f);
    if (!gen3dRedrawPosted.exchange(true))
        postToControl(WM_REDRAW, 0, 1);
    return true;
}

void draw3dProgress()
{
    EngineGuard lock(sceneLock);
    if (!dx.d3dDevice || !dx.backBuffer)
        return;
    create3dResources();
    gfx::Device& device = *dx.d3dDevice;
    device.setRenderTarget(dx.backBuffer);
    PROGRESS_DX_CHECK(device.clear(gfx::ClearTarget, 0xFF000000u, 1.0f));
    // Copied over the black clear, which remains as the background when there is no picture.
    if (scene3d.progressBackground)
        PROGRESS_DX_CHECK(device.updateSurface(*scene3d.progressBackground, nullptr, *dx.backBuffer, nullptr));
    // Leaves before any drawing, so endScene is never called for a scene that did not begin.
    if (gfx::failed(PROGRESS_DX_CHECK(device.beginScene())))
        return;
    const float w = static_cast<float>(dx.screenRect.width()), h = static_cast<float>(dx.screenRect.height());
    if (scene3d.line) {
        gfx::Line& line = *scene3d.line;
        line.setWidth(0.05f * h);
        line.begin();
        const gfx::Vec2 track[] = {{0.1f * w, 0.85f * h}, {0.9f * w, 0.85f * h}};
        PROGRESS_DX_CHECK(line.draw(track, 2, 0xC8823700u));
        line.end();
        line.setWidth(0.04f * h);
        line.begin();
        // The fill is inset and thinner than the track, which leaves a rim. In a window 1000 wide,
        // 50 percent gives 395, so the bar runs from 105 to 500; at 100 percent it ends at 895,
        // inside the track's 900.
        const float fill = 0.79f * w * modelProgress.load() / 100;
        const gfx::Vec2 bar[] = {{0.105f * w, 0.85f * h}, {0.105f * w + fill, 0.85f * h}};
        PROGRESS_DX_CHECK(line.draw(bar, 2, 0x800000FFu));
        line.end();
    }
    if (scene3d.font && scene3d.sprite) {
        scene3d.sprite->begin(gfx::SpriteAlphaBlend | gfx::SpriteSortTexture);
        // Four black copies, one pixel off diagonally, outline the coloured text drawn last at 10,
        // 10. The rectangles have no size and serve as anchors, which works because of TextNoClip.
        const gfx::Point shadows[] = {{9, 9}, {11, 11}, {9, 11}, {11, 9}};
        for (gfx::Point at : shadows) {
            gfx::Rect rect{at.x, at.y, at.x, at.y};
            scene3d.font->drawText(scene3d.sprite.get(), kModelProgressText, rect, gfx::TextNoClip, 0xFF000000u);
        }
        gfx::Rect rect{10, 10, 10, 10};
        scene3d.font->drawText(scene3d.sprite.get(), kModelProgressText, rect, gfx::TextNoClip, 0xFFFF8040u);
        scene3d.sprite->end();
    }
    PROGRESS_DX_CHECK(device.endScene());
    PROGRESS_DX_CHECK(device.present());
}

} // namespace terrakit
