// Entering and leaving the 3-D view, rebuilding it around the camera target, and the 2-D map
// captured as the texture draped over the terrain.
#include <algorithm>
#include <cmath>

#include "terrakit/core/dx_log.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/surfaces.h"
#include "terrakit/view/texture_ratio.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_events.h"
#include "terrakit/view/view_grid.h"
#include "terrakit/view/view_state.h"

#define SWITCH_DX_CHECK(call) ::terrakit::logDxResult("honeycomb", __LINE__, (call))

namespace terrakit {
namespace {

constexpr const char* kLargerTextureFailedText =
    "Couldn't create surfaces for increasing texture size.  Close other graphic intensitve software (e.g. Google "
    "Earth) or use a smaller texture ratio (Options->3d Settings->Texture Detail).";

// The relief setting from before the 3-D view, written on entering and put back on leaving. A
// change made to paintInputs.showRelief in between is lost.
bool savedShowRelief = false;

// The 2-D map centre and zoom of the camera target: the zone worked out afresh from the
// target's position, the easting and northing kept when it is unchanged.
void centreMapOnCameraTarget()
{
    // The position and the zoom must both be set before selectTileLevel, which picks the level for
    // them.
    view.UTMposX = camera3d.targetX;
    view.UTMposY = camera3d.targetY;
    view.UTMzoom = zoomTheViewShows(zoomOfCameraDistance(camera3d.distance));
    selectTileLevel(false);
    double lat = 0, lon = 0, northing = 0, easting = 0;
    int zone = 0;
    // The conversions take and return northing before easting, hence Y ahead of X.
    UTMToLatLong(kWgs84Ellipsoid, view.UTMposY, view.UTMposX, view.UTMzone, lat, lon);
    latLongToUTM(kWgs84Ellipsoid, lat, lon, northing, easting, zone);
    if (zone != view.UTMzone) {
        // The camera target is rewritten together with the map centre, so that both stay in the
        // zone now stored in the view.
        view.UTMposX = camera3d.targetX = easting;
        view.UTMposY = camera3d.targetY = northing;
        view.UTMzone = zone;
    }
}

// The surfaces the 2-D painter draws into, swapped for the larger ones while it paints the
// draped texture at the texture ratio.
struct PainterTargets {
    gfx::SurfacePtr backBuffer, tileBufferSurface;
    gfx::TexturePtr tileBufferTexture;
    gfx::Rect screenRect, viewRect, tileBufferRect;
    int32_t width = 0, height = 0;

    static PainterTargets current()
    {
        // Filled by position, so the order must match the declarations above. A field added to the
        // struct has to be added here and in install as well.
        return {dx.backBuffer, dx.tileBufferSurface, dx.tileBufferTexture, dx.screenRect, dx.viewRect,
            dx.tileBufferRect, view.width, view.height};
    }
    void install() const
    {
        // Changes only the engine's records. The device keeps the render target it has until
        // someone sets another, as captureLargerTexture does at its end.
        dx.backBuffer = backBuffer;
        dx.tileBufferSurface = tileBufferSurface;
        dx.tileBufferTexture = tileBufferTexture;
        dx.screenRect = screenRect;
        dx.viewRect = viewRect;
        dx.tileBufferRect = tileBufferRect;
        view.width = width;
        view.height = height;
    }
};

// The export surfaces of the larger texture; false (logged) when one cannot be made.
bool makeLargerTextureTargets(const gfx::DisplayMode& mode, const TextureSize& size, PainterTargets& out)
{
    gfx::Device& device = *dx.d3dDevice;
    out.tileBufferTexture.reset();
    out.tileBufferSurface.reset();
    // The tile buffer must be a texture for the full map blending. largerTextureSize cuts an
    // excessive width to exactly the maximum, so a width that was cut fails this test and gets a
    // plain render target without blending.
    if (size.width < dx.maxTextureWidth) {
        if (gfx::succeeded(SWITCH_DX_CHECK(device.createTexture(size.width, size.height, 1, gfx::UsageRenderTarget,
                gfx::Format::X8R8G8B8, gfx::Pool::Default, out.tileBufferTexture))))
            out.tileBufferSurface = out.tileBufferTexture->surfaceLevel(0);
        paintInputs.exportBlendEnabled = true;
    } else {
        logText("Maximum texture size too small for tile buffer, full map blending DISABLED for this export.\n");
        SWITCH_DX_CHECK(device.createRenderTarget(size.width, size.height, mode.format, false, out.tileBufferSurface));
        paintInputs.exportBlendEnabled = false;
    }
    SWITCH_DX_CHECK(device.createRenderTarget(size.width, size.height, mode.format, false, out.backBuffer));
    // The screen rectangle keeps the window's origin and takes the new size, while the other two
    // start at 0. It reads dx.screenRect, so this has to run before the targets are installed.
    out.screenRect = {
        dx.screenRect.left, dx.screenRect.top, dx.screenRect.left + size.width, dx.screenRect.top + size.height};
    out.viewRect = out.tileBufferRect = {0, 0, size.width, size.height};
    out.width = size.width;
    out.height = size.height;
    // The creation calls above are not tested one by one; a failed one leaves its pointer empty
    // and is caught here.
    return out.tileBufferSurface && out.backBuffer;
}

// Paints the 2-D map at the texture ratio into surfaces of their own and captures it. False
// when the surfaces cannot be made (the user is told); the view is as before either way.
bool captureLargerTexture(const gfx::DisplayMode& mode)
{
    const int w = dx.screenRect.width(), h = dx.screenRect.height();
    const TextureSize size = largerTextureSize(paintInputs.textureRatio, w, h, dx.maxTextureWidth, dx.maxTextureHeight);
    const double keptZoom = view.UTMzoom, keptLimit = view.zoomLimit;
    paintState.exporting = true;
    exportWidth = size.width;
    exportHeight = size.height;
    // The zoom is ground per pixel, so it shrinks as the pixels grow: a window 1000 wide painted
    // at 2000 gets half the value and shows the same ground. When the two axes differ, the larger
    // factor is taken so that the window's whole area still fits.
    view.UTMzoom *= std::max(static_cast<double>(h) / size.height, static_cast<double>(w) / size.width);
    selectTileLevel(false);

    // Besides being the values to restore, this copy holds references to the window's surfaces
    // while the engine's records point elsewhere.
    const PainterTargets window = PainterTargets::current();
    PainterTargets larger;
    const bool made = makeLargerTextureTargets(mode, size, larger);
    if (made) {
        larger.install();
        // Left set on success. regenerateTexture clears it after painting once more in the mode it
        // restores.
        paintState.suppressPresent = true;
        Paint(1);
        captureMapTexture(larger.backBuffer);
        scene3d.refillRequested = true;
    } else {
        hostMessageBox(kLargerTextureFailedText, MB_OK | MB_ICONERROR);
    }
    // Zoom and sizes go back first, then the tile level and the grids are computed again from
    // them. This part runs whether or not the surfaces could be made.
    view.UTMzoom = keptZoom;
    view.zoomLimit = keptLimit;
    paintState.exporting = false;
    exportWidth = exportHeight = 0;
    window.install();
    selectTileLevel(false);
    updateUtmViewGrid();
    if (view.geographicTiles)
        updateLatLonViewGrid();
    // Installing the records did not touch the device, so the window's surfaces are bound again
    // before the larger ones are released at the end of the function.
    dx.d3dDevice->setRenderTarget(dx.backBuffer);
    dx.d3dDevice->setDepthStencilSurface(dx.depthStencilSurface);
    return made;
}

} // namespace

// The height is scaled before the width is overwritten, because the factor needs the old width. A
// ratio of 4 on a 2048 x 1024 window asks for 8192 x 4096; with a maximum of 4096 both ways the
// factor is 0.5 and the result 4096 x 2048. A maximum of 0 or less sets no limit.
TextureSize largerTextureSize(double ratio, int windowWidth, int windowHeight, int maxWidth, int maxHeight)
{
    TextureSize size{static_cast<int>(ratio * windowWidth), static_cast<int>(ratio * windowHeight)};
    if (maxWidth > 0 && size.width >= maxWidth) {
        size.height = static_cast<int>(size.height * (static_cast<double>(maxWidth) / size.width));
        size.width = maxWidth;
    }
    if (maxHeight > 0 && size.height >= maxHeight)
        size.height = maxHeight;
    return size;
}

// Shrinks both sides by one factor and never enlarges. The second factor is taken from the full
// height and replaces the first, and being smaller it keeps the width within its limit: 8192 x
// 16384 with a maximum of 4096 goes from 0.5 to 0.25 and gives 2048 x 4096. The floor of 1 keeps
// very thin pictures from losing a side.
TextureSize pictureDrapeSize(int pictureWidth, int pictureHeight, int maxWidth, int maxHeight)
{
    double scale = 1;
    if (maxWidth > 0 && pictureWidth > maxWidth)
        scale = static_cast<double>(maxWidth) / pictureWidth;
    if (maxHeight > 0 && pictureHeight * scale > maxHeight)
        scale = static_cast<double>(maxHeight) / pictureHeight;
    return {std::max(1, static_cast<int>(pictureWidth * scale)), std::max(1, static_cast<int>(pictureHeight * scale))};
}

// Does nothing while a model is being built. sceneLock is held through the whole switch, and
// regenerateTexture takes it again inside, so the lock has to be re-entrant.
void toggle3dView()
{
    {
        EngineGuard lock(sceneLock);
        if (view.viewMode == ViewMode::Building3d)
            return;
        if (view.viewMode == ViewMode::Map2d) {
            paintInputs.statusText.clear();
            // Relief is turned off before the paint, so the picture captured for draping is the
            // map without it.
            savedShowRelief = paintInputs.showRelief;
            paintInputs.showRelief = false;
            Paint(0);
            // Set before the textures are made: regenerateTexture refuses to work in the 2-D mode.
            view.viewMode = ViewMode::Building3d;
            create3dResources();
            scene3d.transitionPending = true;
            // Both captures read the back buffer that Paint has just filled, so they come before
            // regenerateTexture paints into it again.
            captureProgressBackground();
            captureMapTexture();
            if (paintInputs.textureRatio > 1)
                regenerateTexture();
            view.viewMode = ViewMode::Building3d;
            raise(EventId::setViewMode, true);
            // Progress and camera are reset before the model thread is woken, so that the new
            // build starts from zero.
            modelProgress = 0;
            init3dCamera();
            interaction.rightDragging = false;
            signalModel3dJob();
        } else if (view.viewMode == ViewMode::View3d) {
            view.viewMode = ViewMode::Map2d;
            raise(EventId::setViewMode, false);
            paintInputs.showRelief = savedShowRelief;
            // Takes the camera's position and distance over into the 2-D view. The zoom and tile
            // set events come after it, so they report the new values.
            centreMapOnCameraTarget();
            FireUpdateZoom();
            raise(EventId::updateTileSet, static_cast<int32_t>(view.TileSet));
            free3dGrid();
            setUse3dGridForElevation(false);
        }
    }
    // Outside the block, so this function's hold on sceneLock has ended before the paint.
    Paint(1);
}

// Switches the view to the 2-D mode for a moment, so that Paint draws the flat map, captures the
// result and restores the mode it found. Returns false without capturing when the view is 2-D,
// when there is no device or when the display mode cannot be read. If the larger surfaces cannot
// be made it falls back to the window's size and still returns true.
bool regenerateTexture()
{
    paintState.lastPaintTick = currentTick();
    EngineGuard lock(sceneLock);
    if (view.viewMode == ViewMode::Map2d || !dx.d3dDevice)
        return false;
    const ViewMode kept = view.viewMode;
    view.viewMode = ViewMode::Map2d;
    bool largerFailed = false;
    if (paintInputs.textureRatio > 1) {
        gfx::DisplayMode mode;
        if (gfx::failed(dx.d3dDevice->displayMode(mode))) {
            logText("Regenerate Texture: Failed to get adapter mode\n");
            view.viewMode = kept;
            return false;
        }
        if (captureLargerTexture(mode)) {
            // The mode is restored before this paint, which brings the back buffer back to the
            // caller's view without presenting it.
            view.viewMode = kept;
            Paint(1);
            paintState.suppressPresent = false;
            return true;
        }
        largerFailed = true;
    }
    // Keeps the flat map, painted only to be captured, off the screen.
    paintState.suppressPresent = true;
    Paint(1);
    view.viewMode = ViewMode::Building3d;
    paintState.suppressPresent = false;
    captureMapTexture();
    view.viewMode = kept;
    if (!largerFailed)
        Paint(1);
    return true;
}

// Gives up the old grid and starts a build around the point the camera now looks at. It acts only
// in the finished 3-D view, so calls during a build are ignored.
void rebuild3dScene()
{
    EngineGuard lock(sceneLock);
    if (view.viewMode != ViewMode::View3d)
        return;
    free3dGrid();
    setUse3dGridForElevation(false);
    // Must precede regenerateTexture, which paints the flat map over the back buffer.
    captureProgressBackground();
    modelProgress = 0;
    // May move the camera target into another zone, so the camera is updated after it.
    centreMapOnCameraTarget();
    update3dCamera();
    FireUpdateZoom();
    raise(EventId::updateTileSet, static_cast<int32_t>(view.TileSet));
    paintState.suppressPresent = true;
    // regenerateTexture keeps the mode it finds, so setting it here makes its last paint one of
    // the building state and not of the scene whose grid is gone.
    view.viewMode = ViewMode::Building3d;
    regenerateTexture();
    view.viewMode = ViewMode::Building3d;
    paintState.suppressPresent = false;
    // Comes after the mode change, since it posts a redraw only while building. The model thread
    // is woken last, when the view it builds from is settled.
    postModelProgress();
    signalModel3dJob();
}

void captureMapTexture() { captureMapTexture(dx.backBuffer); }

// Copies in two steps through system memory: the render target is read back into a plain surface
// of the same size and format, and that surface is uploaded into the draped texture.
void captureMapTexture(const gfx::SurfacePtr& surface)
{
    if (!surface || !dx.d3dDevice)
        return;
    gfx::Device& device = *dx.d3dDevice;
    scene3d.capturedSurface = surface;
    scene3d.capturedWidth = surface->width();
    scene3d.capturedHeight = surface->height();
    gfx::DisplayMode mode;
    if (gfx::failed(device.displayMode(mode))) {
        logText("Failed to get adapter mode\n");
        return;
    }
    const int w = scene3d.capturedWidth, h = scene3d.capturedHeight;
    // The texture is reused while the size stays the same. Otherwise the old one is released
    // first, so the two do not take video memory together; if creation then fails, the empty
    // pointer makes the next call try again.
    if (!scene3d.mapTexture || scene3d.textureWidth != w || scene3d.textureHeight != h) {
        scene3d.mapTexture.reset();
        if (gfx::failed(SWITCH_DX_CHECK(device.createTexture(
                w, h, 1, gfx::UsageRenderTarget, mode.format, gfx::Pool::Default, scene3d.mapTexture))))
            return;
    }
    scene3d.textureWidth = w;
    scene3d.textureHeight = h;
    gfx::SurfacePtr copy;
    if (gfx::failed(
            SWITCH_DX_CHECK(device.createOffscreenPlainSurface(w, h, surface->format(), gfx::Pool::SystemMem, copy))))
        return;
    SWITCH_DX_CHECK(device.getRenderTargetData(*surface, *copy));
    gfx::SurfacePtr level = scene3d.mapTexture->surfaceLevel(0);
    if (level)
        SWITCH_DX_CHECK(device.updateSurface(*copy, nullptr, *level, nullptr));
    // The surface is not kept: a default-pool surface held here would stop the next device reset.
    scene3d.capturedSurface.reset();
}

// Drops the previous picture first. If the new surface cannot be made the pointer stays empty and
// the copy is skipped.
void captureProgressBackground()
{
    if (!dx.d3dDevice || !dx.backBuffer)
        return;
    scene3d.progressBackground.reset();
    SWITCH_DX_CHECK(dx.d3dDevice->createOffscreenPlainSurface(dx.backBuffer->width(), dx.backBuffer->height(),
        gfx::Format::X8R8G8B8, gfx::Pool::SystemMem, scene3d.progressBackground));
    if (scene3d.progressBackground)
        SWITCH_DX_CHECK(dx.d3dDevice->getRenderTargetData(*dx.backBuffer, *scene3d.progressBackground));
}

} // namespace terrakit
