// The view export: the dispatch of exportView, the window-size export and the sized export.
// A sized export keeps the device as it is: it makes render targets of the export size and
// gives them to the frame painter in place of the back buffer and the tile buffer for as long
// as it runs, then puts the window's surfaces back.
#include "terrakit/view/view_export.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "platform/gfx/image_io.h"
#include "platform/port/paths.h"
#include "platform/port/safe_file.h"
#include "platform/port/safe_file_set.h"

#include "terrakit/core/dx_log.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/view/export_writers.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/image_surfaces.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/texture_ratio.h"
#include "terrakit/view/tiled_kmz.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

#define EXPORT_DX_CHECK(call) ::terrakit::logDxResult("view_export", __LINE__, (call))

namespace terrakit {

ExportState exportState;

namespace {

std::function<void(uint32_t)> exportSleeper;

constexpr const char* kExportMissingTilesMessage =
    "Map tiles are missing on disk cache and map downloading is disabled.  Please enable it on the toolbar and "
    "export again to auto-download the needed tiles.";
constexpr const char* kExportMissingTilesStatus = "Failed due to missing tiles and download issue.";
constexpr const char* kExportSurfaceFailureMessage =
    "Couldn't create surfaces for export.  Try smaller sizes next time!";

bool isKmzExportName(const std::string& filename) { return filename.find(".kmz") != std::string::npos; }

// The picture format of a name's ending, letter case ignored; a JPEG goes by either of its
// endings.
imaging::FileFormat exportPictureFormatOf(const std::string& filename)
{
    if (port::endsWithNoCase(filename, ".bmp"))
        return imaging::FileFormat::Bmp;
    if (port::endsWithNoCase(filename, ".png"))
        return imaging::FileFormat::Png;
    if (port::endsWithNoCase(filename, ".jpg") || port::endsWithNoCase(filename, ".jpeg"))
        return imaging::FileFormat::Jpeg;
    return imaging::FileFormat::Unknown;
}

// The label font of slot 0, the waypoint icons and the line widths as the window has them, while
// an export asked with scaleFont draws them larger.
struct ScaledFonts {
    bool scaled = false;
    gfx::FontPtr font;
    double waypointIconSize = 0;
};

// What a sized export changes and puts back at every ending.
struct SizedExportSavedView {
    double UTMzoom = 0, zoomLimit = 0;
    ScaledFonts fonts;
};

// Scales them by how many times the picture is larger than the window (the larger of the two
// sides' ratios, as a whole number).
void scaleFontsWithPicture(int width, int height, ScaledFonts& saved)
{
    const double windowWidth = dx.screenRect.width(), windowHeight = dx.screenRect.height();
    const int ratio = std::max(1, static_cast<int>(std::max(width / windowWidth, height / windowHeight)));
    if (dx.labelFonts[0]) {
        gfx::FontDesc desc = dx.labelFonts[0]->desc();
        desc.height *= ratio;
        gfx::FontPtr scaled;
        if (gfx::succeeded(EXPORT_DX_CHECK(gfx::Font::create(dx.d3dDevice, desc, scaled)))) {
            saved.font = dx.labelFonts[0];
            dx.labelFonts[0] = scaled;
        }
    }
    saved.scaled = true;
    saved.waypointIconSize = overlaySettings.WaypointIconSize;
    overlaySettings.WaypointIconSize *= ratio;
    overlaySettings.symbolScale = ratio;
}

// Caller holds sceneLock.
void restoreScaledFonts(ScaledFonts& saved)
{
    if (saved.scaled) {
        if (saved.font)
            dx.labelFonts[0] = saved.font;
        overlaySettings.WaypointIconSize = saved.waypointIconSize;
        saved = {};
    }
    overlaySettings.symbolScale = 1.0;
}

// The first file of the running export that could not be written, and why as the system said it;
// told to the user when the export has ended and the view is back.
struct UnwrittenExportFile {
    std::string path;
    std::string reason;
};
UnwrittenExportFile firstUnwritten;

// Notes the file as unwritten, with the system's reason, unless an earlier one of this export is;
// answers written.
bool noteWritten(bool written, const std::string& path, const std::string& reason)
{
    if (!written && firstUnwritten.path.empty())
        firstUnwritten = {path, reason};
    return written;
}

bool noteWritten(bool written, const std::string& path) { return noteWritten(written, path, port::lastSaveFailure()); }

// Why the export's tiles could not be had: the user's switch is named only when the user turned
// downloading off; otherwise what the map server did.
std::string missingExportTilesMessage()
{
    const DownloadState& state = downloadState();
    if (state.gaveUp)
        return "Map tiles are missing on disk cache and map downloading was switched off after repeated failures: " +
            tileFailureText(switchOffFailure()) +
            ".  Please enable it on the toolbar and export again to auto-download the needed tiles.";
    if (!state.downloadingEnabled)
        return kExportMissingTilesMessage;
    return "Map tiles are missing on disk cache and could not be downloaded: " +
        tileFailureText(exportGiveUpFailure()) + ".";
}

// Every ordinary ending of an export answers 0, whether or not its files were written; the host
// learns from the last status which it was. An export that wrote less than it was asked to
// ends with "Exporting failed." rather than "Exporting finished.", and a box names the file and
// the system's reason, so that nobody takes a picture for saved that is not on disk. A cancelled
// export says so, or that its tiles were missing.
void fireExportEnd(bool everythingWritten)
{
    if (exportState.exportCancel)
        fireExportStatus(exportState.tilesMissing ? kExportMissingTilesStatus : "Exporting cancelled.");
    else
        fireExportStatus(everythingWritten ? "Exporting finished." : "Exporting failed.");
    paintInputs.logoStamp = false;
    const UnwrittenExportFile unwritten = std::exchange(firstUnwritten, {});
    if (!everythingWritten && !unwritten.path.empty())
        hostMessageBox(port::writeFailureMessage(unwritten.path, unwritten.reason), MB_ICONERROR);
}

// The last frame at the window's size and the closing events of a sized export.
int16_t endSizedExport(bool everythingWritten)
{
    paintState.suppressPresent = false;
    Paint(1);
    fireExportProgress(100);
    resetCursor();
    fireExportEnd(everythingWritten);
    return 0;
}

// The picture by its file name's ending, the world file and the KMZ when asked for, saved as one
// set: every file's copy is written first and the files are replaced one right after another, so
// that a failure or a kill leaves the old set whole and no picture lies beside another picture's
// world file. The KMZ holds the map alone: its box covers the map, not a profile below it. False
// when the set could not be written.
bool savePictureFiles(const gfx::Surface& picture, const gfx::Surface& map, const ExportRequest& request)
{
    port::SafeFileSet files;
    if (!addExportPicture(files, picture, request.filename))
        return noteWritten(false, request.filename);
    if (request.includeWorldFile)
        addWorldFiles(files, worldFileName(request.filename));
    if (isKmzExportName(request.filename) &&
        writeKmz(map, files.add(request.filename), request.drawOrder) != kKmzWritten) {
        files.abandon();
        return noteWritten(false, request.filename);
    }
    return files.commit() || noteWritten(false, files.failedTarget(), files.error());
}

class SizedExport {
public:
    explicit SizedExport(const ExportRequest& request) : request_(request) { }
    int16_t run();

private:
    void prepareView();
    bool savePictures();
    void restoreView();
    void failSurfaces();

    const ExportRequest& request_;
    SizedExportSavedView saved_;
};

void SizedExport::prepareView()
{
    paintState.exporting = true;
    exportWidth = request_.width;
    exportHeight = request_.height;
    saved_.UTMzoom = view.UTMzoom;
    saved_.zoomLimit = view.zoomLimit;
    const double windowWidth = dx.screenRect.width(), windowHeight = dx.screenRect.height();
    view.UTMzoom *= std::max(windowWidth / request_.width, windowHeight / request_.height);
    if (request_.tileset == 0)
        view.zoomLimit = 0.2;
    selectTileLevel(true);
}

// Saves what was drawn while the enlarged view still describes it; false when a file that was
// asked for could not be written.
bool SizedExport::savePictures()
{
    const gfx::SurfacePtr picture = exportState.exportTargetSurface;
    gfx::SurfacePtr composed;
    if (request_.includeProfile)
        CreateSurfaceFromBMPResource(composed, "", picture);
    fireExportStatus("Exporting image.");
    if (exportState.exportCancel)
        return true;
    return savePictureFiles(composed ? *composed : *picture, *picture, request_);
}

void SizedExport::restoreView()
{
    {
        EngineGuard lock(sceneLock);
        paintState.exporting = false;
        exportWidth = exportHeight = 0;
        leaveExportView();
        view.UTMzoom = saved_.UTMzoom;
        view.zoomLimit = saved_.zoomLimit;
        restoreScaledFonts(saved_.fonts);
        selectTileLevel(false);
        releaseExportSurfaces();
    }
}

void SizedExport::failSurfaces()
{
    logText("Couldn't create surfaces for export.\n");
    hostMessageBox(kExportSurfaceFailureMessage, MB_ICONERROR);
    restoreView();
    paintInputs.logoStamp = false;
    Paint(1);
}

int16_t SizedExport::run()
{
    if (HostServices* host = hostServices())
        host->setCursor(kWaitCursor);
    prepareView();
    fireExportStatus("Resizing and creating surfaces.");
    exportState.exportCancel = false;
    gfx::DisplayMode mode;
    if (gfx::failed(EXPORT_DX_CHECK(dx.d3dDevice->displayMode(mode)))) {
        logText("Create surfaces: Failed to get adapter mode\n");
        restoreView();
        paintInputs.logoStamp = false;
        resetCursor();
        return 0;
    }
    if (request_.scaleFont)
        scaleFontsWithPicture(request_.width, request_.height, saved_.fonts);
    if (!createExportSurfaces(request_.width, request_.height, true)) {
        failSurfaces();
        resetCursor();
        return 0;
    }
    enterExportView(request_.width, request_.height);
    waitForExportTiles("Downloading maps needed for export...", true);
    const bool written = savePictures();
    fireExportStatus("Resetting parameters.");
    restoreView();
    return endSizedExport(written);
}

// The 3-D view at a chosen size. The 2-D map is painted again over the ground the picture covers
// (the window's ground, more of it along the axis the picture is wider in) at the picture's
// resolution as far as the device's textures reach, the terrain model is built anew for that
// ground, and the scene is drawn once into render targets of the picture's size with the camera
// where it stands: its distance is in metres, so it frames the same ground whatever the picture's
// size. The window's model and drape come back afterwards.
class SizedSceneExport {
public:
    explicit SizedSceneExport(const ExportRequest& request) : request_(request) { }
    int16_t run();

private:
    TextureSize drapeSize() const;
    bool drapeMapAtExportResolution();
    bool buildModelForPicture();
    bool renderAndSaveScene();
    void keepWindowModel();
    void restoreWindowModel();

    const ExportRequest& request_;
    ScaledFonts fonts_;
    ModelGrid windowGrid_;
    ModelArea windowArea_;
    bool windowGridAnswersElevations_ = false;
};

void SizedSceneExport::keepWindowModel()
{
    EngineGuard lock(sceneLock);
    {
        std::lock_guard<std::recursive_mutex> gridLock(modelGridLock());
        windowGrid_ = publishedModelGrid();
    }
    windowArea_ = scene3d.area;
    windowGridAnswersElevations_ = use3dGridForElevation();
}

void SizedSceneExport::restoreWindowModel()
{
    EngineGuard lock(sceneLock);
    scene3d.area = windowArea_;
    publishModelGrid(std::move(windowGrid_));
    setUse3dGridForElevation(windowGridAnswersElevations_);
}

// Runs while the enlarged flat view is in place, so the model covers the picture's ground. The
// build runs here on the user-interface thread, which waits for the export anyway; a cancelled
// export stops it.
bool SizedSceneExport::buildModelForPicture()
{
    const bool built = generate3dModel([] { return exportState.exportCancel.load(); });
    if (built)
        return true;
    logText("Regenerating 3d model failed or quit.\n");
    if (!exportState.exportCancel)
        hostMessageBox("Regenerating 3d model failed -- likely unable to connect to Nasa server.", MB_ICONERROR);
    return false;
}

// The picture's size as far as the device's textures reach.
TextureSize SizedSceneExport::drapeSize() const
{
    return pictureDrapeSize(request_.width, request_.height, dx.maxTextureWidth, dx.maxTextureHeight);
}

bool SizedSceneExport::drapeMapAtExportResolution()
{
    const int w = dx.screenRect.width(), h = dx.screenRect.height();
    const TextureSize size = drapeSize();
    const double keptZoom = view.UTMzoom, keptLimit = view.zoomLimit;
    const bool keptLogo = paintInputs.logoStamp;
    // The map is drawn flat first; the logo belongs on the picture, not on the ground.
    view.viewMode = ViewMode::Map2d;
    paintInputs.logoStamp = false;
    paintState.exporting = true;
    exportWidth = size.width;
    exportHeight = size.height;
    view.UTMzoom *= std::max(static_cast<double>(w) / size.width, static_cast<double>(h) / size.height);
    if (request_.tileset == 0)
        view.zoomLimit = 0.2;
    selectTileLevel(true);
    const bool made = createExportSurfaces(size.width, size.height, true);
    bool built = false;
    if (made) {
        enterExportView(size.width, size.height);
        waitForExportTiles("Downloading maps needed for export...", true);
        if (!exportState.exportCancel) {
            {
                EngineGuard lock(sceneLock);
                captureMapTexture(exportState.exportTargetSurface);
                scene3d.refillRequested = true;
            }
            built = buildModelForPicture();
        }
    }
    EngineGuard lock(sceneLock);
    leaveExportView();
    releaseExportSurfaces();
    paintState.exporting = false;
    exportWidth = exportHeight = 0;
    view.UTMzoom = keptZoom;
    view.zoomLimit = keptLimit;
    selectTileLevel(false);
    view.viewMode = ViewMode::View3d;
    paintInputs.logoStamp = keptLogo;
    if (dx.d3dDevice)
        dx.d3dDevice->setDepthStencilSurface(dx.depthStencilSurface);
    if (!made)
        hostMessageBox(kExportSurfaceFailureMessage, MB_ICONERROR);
    return made && built;
}

// False when the picture could not be made or written.
bool SizedSceneExport::renderAndSaveScene()
{
    gfx::Device& device = *dx.d3dDevice;
    const int width = request_.width, height = request_.height;
    gfx::DisplayMode mode;
    gfx::SurfacePtr target, depth;
    if (gfx::failed(EXPORT_DX_CHECK(device.displayMode(mode))) ||
        gfx::failed(EXPORT_DX_CHECK(device.createRenderTarget(width, height, mode.format, false, target))) ||
        gfx::failed(EXPORT_DX_CHECK(device.createDepthStencilSurface(width, height, gfx::Format::D16, depth)))) {
        logText("Couldn't create surfaces for export.\n");
        hostMessageBox(kExportSurfaceFailureMessage, MB_ICONERROR);
        return false;
    }
    gfx::SurfacePtr windowBackBuffer, windowDepth;
    gfx::Rect windowScreen, windowView;
    int32_t windowWidth = 0, windowHeight = 0;
    {
        EngineGuard lock(sceneLock);
        windowBackBuffer = dx.backBuffer;
        windowDepth = dx.depthStencilSurface;
        windowScreen = dx.screenRect;
        windowView = dx.viewRect;
        windowWidth = view.width;
        windowHeight = view.height;
        dx.backBuffer = target;
        dx.depthStencilSurface = depth;
        dx.screenRect.right = dx.screenRect.left + width;
        dx.screenRect.bottom = dx.screenRect.top + height;
        dx.viewRect = {0, 0, width, height};
        view.width = width;
        view.height = height;
        paintState.exporting = true;
        paintState.suppressPresent = true;
        exportWidth = width;
        exportHeight = height;
    }
    Paint(1);
    gfx::SurfacePtr composed;
    if (request_.includeProfile)
        CreateSurfaceFromBMPResource(composed, "", target);
    fireExportStatus("Exporting image.");
    const bool written =
        noteWritten(saveExportPicture(composed ? *composed : *target, request_.filename), request_.filename);
    composed.reset();
    EngineGuard lock(sceneLock);
    dx.backBuffer = windowBackBuffer;
    dx.depthStencilSurface = windowDepth;
    dx.screenRect = windowScreen;
    dx.viewRect = windowView;
    view.width = windowWidth;
    view.height = windowHeight;
    paintState.exporting = false;
    exportWidth = exportHeight = 0;
    device.setRenderTarget(dx.backBuffer);
    device.setDepthStencilSurface(dx.depthStencilSurface);
    return written;
}

int16_t SizedSceneExport::run()
{
    if (!dx.d3dDevice)
        return 0;
    // A world file or a ground overlay would place a perspective picture on the map as if it were
    // the flat one, so they are refused at any size, as the window-size export refuses the world
    // file.
    if (request_.includeWorldFile || isKmzExportName(request_.filename)) {
        hostMessageBox("Cannot export WorldFiles for 3D views, only 2D.", MB_ICONERROR);
        fireExportEnd(true);
        return 0;
    }
    if (HostServices* host = hostServices())
        host->setCursor(kWaitCursor);
    fireExportStatus("Resizing and creating surfaces.");
    exportState.exportCancel = false;
    keepWindowModel();
    // Labels, icons and lines are drawn into the drape: they grow with the drape as drawn, which
    // the device's textures may keep smaller than the picture, so that they keep their size on
    // the map.
    if (request_.scaleFont) {
        const TextureSize drape = drapeSize();
        scaleFontsWithPicture(drape.width, drape.height, fonts_);
    }
    bool written = true;
    if (drapeMapAtExportResolution() && !exportState.exportCancel)
        written = renderAndSaveScene();
    fireExportStatus("Resetting parameters.");
    {
        EngineGuard lock(sceneLock);
        restoreScaledFonts(fonts_);
    }
    restoreWindowModel();
    // The window's drape again, at the ratio the user chose.
    regenerateTexture();
    return endSizedExport(written);
}

int16_t windowSizeExport(const ExportRequest& request)
{
    bool written = true;
    if (view.viewMode == ViewMode::View3d && request.includeWorldFile) {
        hostMessageBox("Cannot export WorldFiles for 3D views, only 2D.", MB_ICONERROR);
    } else {
        Paint(0);
        gfx::SurfacePtr composed;
        if (request.includeProfile)
            CreateSurfaceFromBMPResource(composed, "", dx.backBuffer);
        fireExportStatus("Exporting image.");
        written = savePictureFiles(composed ? *composed : *dx.backBuffer, *dx.backBuffer, request);
    }
    fireExportEnd(written);
    return 0;
}

} // namespace

void fireExportStatus(const std::string& status) { raise(EventId::returnExportStatus, status); }

void fireExportProgress(double percent) { raise(EventId::exportProgress, static_cast<int16_t>(percent)); }

void exportSleep(uint32_t milliseconds)
{
    if (exportSleeper)
        exportSleeper(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void setExportSleep(std::function<void(uint32_t)> sleeper) { exportSleeper = std::move(sleeper); }

void waitForExportTiles(const std::string& downloadingStatus, bool reportProgress)
{
    // A tile given up for good would only be asked for again by the next frame, in vain.
    const uint64_t givenUpBefore = downloadState().exportTilesGivenUp.load();
    for (;;) {
        Paint(1);
        const int32_t needed = paintState.tilesNeeded, missing = paintState.tilesMissing;
        if (reportProgress && missing > 0 && needed > 0)
            fireExportProgress(static_cast<double>(needed - missing) / needed * 100);
        if (missing <= 0 || exportState.exportCancel)
            return;
        if (downloadingInEffect() && downloadState().exportTilesGivenUp.load() == givenUpBefore) {
            fireExportStatus(downloadingStatus);
            exportSleep(2000);
        } else {
            hostMessageBox(missingExportTilesMessage(), MB_ICONERROR);
            exportState.exportCancel = true;
            exportState.tilesMissing = true;
            fireExportStatus(kExportMissingTilesStatus);
        }
        if (exportState.exportCancel)
            return;
    }
}

bool encodeExportPicture(const gfx::Surface& picture, const std::string& filename, std::vector<uint8_t>& bytes)
{
    const imaging::FileFormat format = exportPictureFormatOf(filename);
    if (format != imaging::FileFormat::Unknown &&
        gfx::succeeded(EXPORT_DX_CHECK(gfx::saveSurfaceToMemory(format, picture, bytes))))
        return true;
    logPrintf("Export: cannot make the picture '%s'\n", filename.c_str());
    return false;
}

bool addExportPicture(port::SafeFileSet& files, const gfx::Surface& picture, const std::string& filename)
{
    if (exportPictureFormatOf(filename) == imaging::FileFormat::Unknown)
        return true;
    std::vector<uint8_t> bytes;
    if (!encodeExportPicture(picture, filename, bytes))
        return false;
    files.add(filename).write(bytes.data(), bytes.size());
    return true;
}

bool saveExportPicture(const gfx::Surface& picture, const std::string& filename)
{
    port::SafeFileSet files;
    if (!addExportPicture(files, picture, filename))
        return false;
    if (!files.commit()) {
        logPrintf("Export: cannot save the picture '%s' %s\n", filename.c_str(), files.error().c_str());
        return false;
    }
    return true;
}

int16_t exportView(const ExportRequest& request)
{
    if (request.width == -1 && request.height == -1) {
        exportState.exportCancel = true;
        return 0;
    }
    fireExportProgress(0);
    firstUnwritten = {};
    port::forgetLastSaveFailure();
    const bool countOnly = request.exporttileset >= 0 && request.tileset == -99;
    // A new export starts uncancelled; counting the pictures of a tiled one is no export.
    if (!countOnly) {
        exportState.exportCancel = false;
        exportState.tilesMissing = false;
    }
    if (request.exporttileset >= 0)
        return exportTiledKmz(request.exporttileset, request.filename, request.drawOrder, request.tileset == -99);
    if (request.includeProfile >= 100) {
        gfx::SurfacePtr none;
        return static_cast<int16_t>(CreateSurfaceFromBMPResource(none, request.filename, nullptr));
    }
    if (static_cast<uint32_t>(request.width) > kMaxExportSide ||
        static_cast<uint32_t>(request.height) > kMaxExportSide) {
        hostMessageBox("Invalid image size.", MB_ICONERROR);
        return 0;
    }
    paintInputs.statusText.clear();
    logPrintf("Exporting image, (%dx%d)\n", request.width, request.height);
    const bool large = request.width >= 4000 || request.height >= 3000;
    if ((dx.backBufferInSystemMemory || large) && !exportState.exportWarned) {
        if (hostMessageBox("Warning, export may be slow or fail, depending on video hardware and driver.",
                MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL)
            return 0;
        exportState.exportWarned = true;
    }
    paintInputs.logoStamp = request.includeLogo != 0;
    if (request.width == 0 && request.height == 0)
        return windowSizeExport(request);
    if (view.viewMode == ViewMode::View3d)
        return SizedSceneExport(request).run();
    // While the model is being built nothing is drawn: the picture would be empty.
    if (view.viewMode != ViewMode::Map2d) {
        hostMessageBox("The 3D model is still being built; export again when it shows.", MB_ICONERROR);
        fireExportEnd(false);
        return 0;
    }
    return SizedExport(request).run();
}

} // namespace terrakit
