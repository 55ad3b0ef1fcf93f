// The view export: the dispatch of exportView, the window-size export and the sized export.
// A sized export keeps the device as it is: it makes render targets of the export size and
// gives them to the frame painter in place of the back buffer and the tile buffer for as long
// as it runs, then puts the window's surfaces back.
#include "terrakit/view/view_export.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/gfx/image_io.h"
#include "platform/port/safe_file.h"

#include "terrakit/core/dx_log.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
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
constexpr const char* kExportSurfaceFailureMessage =
    "Couldn't create surfaces for export.  Try smaller sizes next time!";

bool isKmzExportName(const std::string& filename) { return filename.find(".kmz") != std::string::npos; }

imaging::FileFormat exportPictureFormatOf(const std::string& filename)
{
    if (filename.size() < 4)
        return imaging::FileFormat::Unknown;
    std::string ending = filename.substr(filename.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ending == ".bmp")
        return imaging::FileFormat::Bmp;
    if (ending == ".png")
        return imaging::FileFormat::Png;
    if (ending == ".jpg")
        return imaging::FileFormat::Jpeg;
    return imaging::FileFormat::Unknown;
}

// What a sized export changes and puts back at every ending.
struct SizedExportSavedView {
    double UTMzoom = 0, zoomLimit = 0;
    bool fontScaled = false;
    gfx::FontPtr font;
    double waypointIconSize = 0;
};

// The last frame at the window's size and the closing events of a sized export.
int16_t endSizedExport(int16_t result)
{
    paintState.suppressPresent = false;
    Paint(1);
    fireExportProgress(100);
    resetCursor();
    fireExportStatus(result == 0 ? "Exporting finished." : "Exporting failed.");
    paintInputs.logoStamp = false;
    return result;
}

class SizedExport {
public:
    explicit SizedExport(const ExportRequest& request) : request_(request) { }
    int16_t run();

private:
    void prepareView();
    void scaleFonts();
    int16_t savePictures();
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

void SizedExport::scaleFonts()
{
    const double windowWidth = dx.screenRect.width(), windowHeight = dx.screenRect.height();
    const int ratio =
        std::max(1, static_cast<int>(std::max(request_.width / windowWidth, request_.height / windowHeight)));
    if (dx.labelFonts[0]) {
        gfx::FontDesc desc = dx.labelFonts[0]->desc();
        desc.height *= ratio;
        gfx::FontPtr scaled;
        if (gfx::succeeded(EXPORT_DX_CHECK(gfx::Font::create(dx.d3dDevice, desc, scaled)))) {
            saved_.font = dx.labelFonts[0];
            dx.labelFonts[0] = scaled;
        }
    }
    saved_.fontScaled = true;
    saved_.waypointIconSize = overlaySettings.WaypointIconSize;
    overlaySettings.WaypointIconSize *= ratio;
    overlaySettings.symbolScale = ratio;
}

// Saves what was drawn while the enlarged view still describes it.
int16_t SizedExport::savePictures()
{
    const gfx::SurfacePtr picture = exportState.exportTargetSurface;
    gfx::SurfacePtr composed;
    if (request_.includeProfile)
        CreateSurfaceFromBMPResource(composed, "", picture);
    fireExportStatus("Exporting image.");
    if (exportState.exportCancel)
        return 0;
    int16_t result = 0;
    if (!saveExportPicture(composed ? *composed : *picture, request_.filename))
        result = kExportPictureNotSaved;
    composed.reset();
    if (request_.includeWorldFile && writeWorldFile(worldFileName(request_.filename)) != 0 && result == 0)
        result = kExportWorldFileNotWritten;
    // The KMZ holds the map alone: its box covers the map, not a profile below it.
    if (isKmzExportName(request_.filename) &&
        writeKmz(*picture, request_.filename, request_.drawOrder) != kKmzWritten && result == 0)
        result = kExportArchiveNotWritten;
    return result;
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
        if (saved_.fontScaled) {
            if (saved_.font)
                dx.labelFonts[0] = saved_.font;
            overlaySettings.WaypointIconSize = saved_.waypointIconSize;
            saved_ = {};
        }
        overlaySettings.symbolScale = 1.0;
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
        scaleFonts();
    if (!createExportSurfaces(request_.width, request_.height, true)) {
        failSurfaces();
        resetCursor();
        return 0;
    }
    enterExportView(request_.width, request_.height);
    waitForExportTiles("Downloading maps needed for export...", true);
    const int16_t result = savePictures();
    fireExportStatus("Resetting parameters.");
    restoreView();
    return endSizedExport(result);
}

// The 3-D view at a chosen size. The camera stays where it stands and the picture shows what the
// window shows in more pixels: the 2-D map is painted again at the picture's resolution (as far
// as the device's textures reach) and draped over the terrain, then the scene is drawn once into
// render targets of the picture's size. The terrain model itself is the window's.
class SizedSceneExport {
public:
    explicit SizedSceneExport(const ExportRequest& request) : request_(request) { }
    int16_t run();

private:
    bool drapeMapAtExportResolution();
    int16_t renderAndSaveScene();

    const ExportRequest& request_;
};

bool SizedSceneExport::drapeMapAtExportResolution()
{
    const int w = dx.screenRect.width(), h = dx.screenRect.height();
    const double ratio = std::max(1.0,
        std::max(static_cast<double>(request_.width) / std::max(w, 1),
            static_cast<double>(request_.height) / std::max(h, 1)));
    const TextureSize size = largerTextureSize(ratio, w, h, dx.maxTextureWidth, dx.maxTextureHeight);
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
    if (made) {
        enterExportView(size.width, size.height);
        waitForExportTiles("Downloading maps needed for export...", true);
        if (!exportState.exportCancel) {
            EngineGuard lock(sceneLock);
            captureMapTexture(exportState.exportTargetSurface);
            scene3d.refillRequested = true;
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
    return made;
}

int16_t SizedSceneExport::renderAndSaveScene()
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
        return 0;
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
    int16_t result = 0;
    if (!saveExportPicture(composed ? *composed : *target, request_.filename))
        result = kExportPictureNotSaved;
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
    return result;
}

int16_t SizedSceneExport::run()
{
    if (!dx.d3dDevice)
        return 0;
    // A world file or a ground overlay would place a perspective picture on the map as if it were
    // the flat one.
    if (request_.includeWorldFile || isKmzExportName(request_.filename)) {
        hostMessageBox("Cannot export WorldFiles for 3D views, only 2D.", MB_ICONERROR);
        fireExportStatus("Exporting failed.");
        paintInputs.logoStamp = false;
        return 0;
    }
    if (HostServices* host = hostServices())
        host->setCursor(kWaitCursor);
    fireExportStatus("Resizing and creating surfaces.");
    exportState.exportCancel = false;
    int16_t result = 0;
    if (!drapeMapAtExportResolution())
        hostMessageBox(kExportSurfaceFailureMessage, MB_ICONERROR);
    else if (!exportState.exportCancel)
        result = renderAndSaveScene();
    fireExportStatus("Resetting parameters.");
    // The window's drape again, at the ratio the user chose.
    regenerateTexture();
    return endSizedExport(result);
}

int16_t windowSizeExport(const ExportRequest& request)
{
    int16_t result = 0;
    if (view.viewMode == ViewMode::View3d && request.includeWorldFile) {
        hostMessageBox("Cannot export WorldFiles for 3D views, only 2D.", MB_ICONERROR);
    } else {
        Paint(0);
        gfx::SurfacePtr composed;
        if (request.includeProfile)
            CreateSurfaceFromBMPResource(composed, "", dx.backBuffer);
        fireExportStatus("Exporting image.");
        if (!saveExportPicture(composed ? *composed : *dx.backBuffer, request.filename))
            result = kExportPictureNotSaved;
        composed.reset();
        if (request.includeWorldFile && writeWorldFile(worldFileName(request.filename)) != 0 && result == 0)
            result = kExportWorldFileNotWritten;
        if (isKmzExportName(request.filename) &&
            writeKmz(*dx.backBuffer, request.filename, request.drawOrder) != kKmzWritten && result == 0)
            result = kExportArchiveNotWritten;
    }
    fireExportStatus(result == 0 ? "Exporting finished." : "Exporting failed.");
    paintInputs.logoStamp = false;
    return result;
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
    for (;;) {
        Paint(1);
        const int32_t needed = paintState.tilesNeeded, missing = paintState.tilesMissing;
        if (reportProgress && missing > 0 && needed > 0)
            fireExportProgress(static_cast<double>(needed - missing) / needed * 100);
        if (missing <= 0 || exportState.exportCancel)
            return;
        if (downloadState().downloadingEnabled) {
            fireExportStatus(downloadingStatus);
            exportSleep(2000);
        } else {
            hostMessageBox(kExportMissingTilesMessage, MB_ICONERROR);
            exportState.exportCancel = true;
            fireExportStatus("Failed due to missing tiles and download issue.");
        }
        if (exportState.exportCancel)
            return;
    }
}

bool saveExportPicture(const gfx::Surface& picture, const std::string& filename)
{
    const imaging::FileFormat format = exportPictureFormatOf(filename);
    if (format == imaging::FileFormat::Unknown)
        return true;
    std::vector<uint8_t> bytes;
    std::string error;
    if (gfx::failed(EXPORT_DX_CHECK(gfx::saveSurfaceToMemory(format, picture, bytes))) ||
        !port::saveFileSafely(
            filename, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error)) {
        logPrintf("Export: cannot save the picture '%s' %s\n", filename.c_str(), error.c_str());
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
    if (view.viewMode != ViewMode::Map2d) {
        hostMessageBox("The 3D model is still being built; export again when it shows.", MB_ICONERROR);
        paintInputs.logoStamp = false;
        return kExportNotAvailable;
    }
    return SizedExport(request).run();
}

} // namespace terrakit
