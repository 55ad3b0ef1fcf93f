// The frame painter: device checks and recovery, then the 2-D frame in its fixed order of
// passes, or the 3-D frame, and the follow-up frame a pass may ask for.
#include "terrakit/view/master.h"

#include <cmath>

#include "platform/gfx/math.h"
#include "platform/win/messages.h"
#include "platform/win/sync.h"

#include "terrakit/core/control_messages.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/core/log.h"
#include "terrakit/core/repaint_hook.h"
#include "terrakit/model/exception_guard.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/corner_messages.h"
#include "terrakit/view/device_guard.h"
#include "terrakit/view/font_slots.h"
#include "terrakit/view/frame_log.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/marker_frame.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/relief_mesh.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/surfaces.h"
#include "terrakit/view/tile_pass.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_export.h"
#include "terrakit/view/view_grid.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

PaintState paintState;
PaintInputs paintInputs;

namespace {

std::function<uint64_t()> tickSource;

constexpr uint32_t kOverlaySpriteFlags = gfx::SpriteAlphaBlend | gfx::SpriteSortTexture | gfx::SpriteDoNotSaveState;
constexpr gfx::Color kWhiteFrame = 0xFFFFFFFFu;
constexpr double kComboMaxZoom = 400.0;
constexpr const char* kZoomMessage = "Zoomed too far out to display maps. (Switch to Landsat)";
constexpr const char* kComboTextureMessage =
    "Maximum texture size too small on video card to support Combo mode.  Try a smaller main MW window.";

// The client area the frame is drawn for (the export size while exporting).
void refreshScreenRect()
{
    gfx::Point client = frameSink() ? frameSink()->clientSize() : gfx::Point{};
    dx.screenRect = {0, 0, client.x, client.y};
}

void syncViewSize()
{
    view.width = dx.screenRect.width();
    view.height = dx.screenRect.height();
}

// Before a frame: a missing device is made, a device that can be reset is reset with its
// surfaces and pool. False when nothing can be drawn now. The device is checked and used under
// sceneLock: another thread may release or reset it in between.
bool restoreDevice()
{
    bool surfacesMade = false;
    {
        EngineGuard lock(sceneLock);
        if (!dx.d3dDevice) {
            logText("No valid D3D device, trying to recreate..\n");
            if (!setD3DDevice(false)) {
                logText("Recreating failed.\n");
                return false;
            }
        }
        gfx::HResult level = dx.d3dDevice->testCooperativeLevel();
        if (level == gfx::D3D_OK)
            return true;
        MW_DX_CHECK(level);
        if (level == gfx::D3DERR_DEVICELOST)
            return false;
        if (level != gfx::D3DERR_DEVICENOTRESET)
            return true;
        logText("D3D: attempting to reset device.\n");
        if (!setD3DDevice(true)) {
            logText("Lost D3D device, and failed to reset, exiting...\n");
            return false;
        }
        surfacesMade = CreateSurfaces();
    }
    showPendingDeviceMessage();
    if (!surfacesMade) {
        logText("Paint: Unable to create surfaces after DEVICENOTRESET\n");
        showDeviceMessage("Fatal Error: Unable to create surfaces");
        paintState.engineReady = false;
        return false;
    }
    if (!poolReady() && !recreateVideoMemoryPool(*dx.d3dDevice)) {
        logText("Failed to recreate video memory pool.\n");
        return false;
    }
    return true;
}

void computeViewGrids()
{
    updateUtmViewGrid();
    if (view.geographicTiles)
        updateLatLonViewGrid();
}

// The first set of a blended frame is drawn first; a degree-laid set goes second when the
// other is not, so that it can be reprojected over the UTM frame.
int16_t comboFirstSet()
{
    const int16_t one = paintInputs.comboTileSet1, two = paintInputs.comboTileSet2;
    return isGeographicTileSet(one) && !isGeographicTileSet(two) ? two : one;
}

int16_t comboSecondSet()
{
    const int16_t one = paintInputs.comboTileSet1, two = paintInputs.comboTileSet2;
    return isGeographicTileSet(one) && !isGeographicTileSet(two) ? one : two;
}

void makeCurrentWithoutEvent(int16_t tileSet)
{
    view.TileSet = tileSet;
    view.geographicTiles = isGeographicTileSet(tileSet);
    selectTileLevel(false);
}

void renderRelief(bool blended)
{
    const int32_t detail = paintInputs.reliefDetail;
    if (blended && (isGeographicTileSet(paintInputs.comboTileSet1) || isGeographicTileSet(paintInputs.comboTileSet2))) {
        view.geographicTiles = 1;
        updateLatLonViewGrid();
    }
    generate3dModel_fast();
    paintInputs.reliefDetail = detail;
    setTopDownCamera();
    renderReliefTexture(dx.screenRect.width(), dx.screenRect.height());
    if (blended) {
        view.geographicTiles = isGeographicTileSet(view.TileSet);
        computeViewGrids();
    }
}

bool reliefShownThisFrame()
{
    return paintInputs.showRelief && !(paintInputs.reliefSkipWhileMoving && view.viewMoving);
}

// The part of the tile buffer stretched onto the frame: all of it, or its middle when the
// tiles are magnified.
gfx::Rect tileBufferSourceRect()
{
    gfx::Rect rect = dx.tileBufferRect;
    if (view.zoomRatio > 1) {
        const int w = dx.viewRect.width(), h = dx.viewRect.height();
        const int insetX = static_cast<int>(std::trunc((w - w / view.zoomRatio) * 0.5));
        const int insetY = static_cast<int>(std::trunc((h - h / view.zoomRatio) * 0.5));
        rect = {rect.left + insetX, rect.top + insetY, rect.right - insetX, rect.bottom - insetY};
        if (rect.width() < 1)
            rect.right = rect.left + 1;
        if (rect.height() < 1)
            rect.bottom = rect.top + 1;
    }
    return rect;
}

void stretchTileBufferOntoFrame()
{
    const gfx::Rect* source = view.zoomRatio > 1 ? &paintState.blitSourceRect : nullptr;
    gfx::HResult result = MW_DX_CHECK(
        dx.d3dDevice->stretchRect(*dx.tileBufferSurface, source, *dx.backBuffer, nullptr, gfx::TextureFilter::Linear));
    if (gfx::failed(result))
        MW_DX_CHECK(dx.d3dDevice->stretchRect(
            *dx.tileBufferSurface, source, *dx.backBuffer, nullptr, gfx::TextureFilter::None));
}

void drawMapLayer(bool fullRebuild)
{
    paintState.blitSourceRect = tileBufferSourceRect();
    if (fullRebuild) {
        if (paintInputs.showRelief && !view.geographicTiles)
            updateUtmViewGrid();
        drawTiles();
        dx.d3dDevice->setRenderTarget(dx.backBuffer);
        if (!view.viewMoving && !paintInputs.showRelief && !exporting())
            RequestViewElevationTiles();
    }
    stretchTileBufferOntoFrame();
}

// Draws the second set over the first through the sprite batch; false ends the frame.
bool blendSecondSet()
{
    if (isGeographicTileSet(paintInputs.comboTileSet1) != isGeographicTileSet(paintInputs.comboTileSet2)) {
        view.geographicTiles = 1;
        // An export composes the first set in its own picture, not in the window's.
        drawReprojectedLayer(exporting() ? exportState.exportTargetSurface.get() : nullptr);
    }
    makeCurrentWithoutEvent(comboSecondSet());
    updateZoomRatio();
    computeViewGrids();
    bool frameGoesOn = true;
    if (view.zoomRatio >= view.zoomLimit && dx.tileBufferTexture) {
        drawTiles();
        dx.d3dDevice->setRenderTarget(dx.backBuffer);
        paintState.blitSourceRect = tileBufferSourceRect();
        dx.spriteBatch->begin(kOverlaySpriteFlags);
        const bool magnified = view.zoomRatio > 1;
        const float scale = magnified ? static_cast<float>(view.zoomRatio) : 1.0f;
        dx.spriteBatch->setTransform(gfx::Matrix::scaling(scale, scale, 1));
        const auto alpha = static_cast<unsigned>(std::trunc(paintInputs.alphaBlendValue * 255));
        gfx::HResult result = MW_DX_CHECK(dx.spriteBatch->draw(
            dx.tileBufferTexture, &paintState.blitSourceRect, nullptr, nullptr, gfx::makeArgb(alpha, 255, 255, 255)));
        frameGoesOn = !(magnified && gfx::failed(result));
        dx.spriteBatch->setTransform(gfx::Matrix::identity());
        dx.spriteBatch->end();
    }
    tileSetCatalog[kComboTileSet].pixelDegrees = viewGrid.viewDegPerPixel;
    view.TileSet = kComboTileSet;
    return frameGoesOn;
}

void drawReliefOverlay()
{
    gfx::TexturePtr relief = reliefMapTexture();
    if (!relief)
        return;
    dx.spriteBatch->begin(kOverlaySpriteFlags);
    dx.spriteBatch->setTransform(gfx::Matrix::identity());
    gfx::RenderStates& states = dx.d3dDevice->renderStates();
    states.srcBlend = gfx::Blend::Zero;
    states.destBlend = gfx::Blend::SrcColor;
    MW_DX_CHECK(dx.spriteBatch->draw(relief, &dx.viewRect, nullptr, nullptr, 0xFFFFFFFFu));
    dx.spriteBatch->end();
}

void drawDraggedBox()
{
    dx.lineDrawer->setWidth(5.0f);
    dx.lineDrawer->setPattern(0x55555555u);
    dx.lineDrawer->begin();
    drawRect(paintInputs.dragRect, toDeviceColor(static_cast<uint32_t>(defaultColors[2].load())) + 0x9Fu * 0x1000000u);
    dx.lineDrawer->end();
    dx.lineDrawer->setPattern(0xFFFFFFFFu);
}

void drawOverlayBatch()
{
    dx.spriteBatch->begin(kOverlaySpriteFlags);
    dx.spriteBatch->setTransform(gfx::Matrix::identity());
    // A frame resumed from the kept pictures has the user maps in them.
    if (!resumingMarkerFrame())
        drawUserMaps();
    dx.spriteBatch->setTransform(gfx::Matrix::identity());
    drawOverlays();
    drawLiveIcons();
    if (downloadState().showPhotos) {
        dx.spriteBatch->setTransform(gfx::Matrix::identity());
        drawPhotoLayer();
    }
    if (paintInputs.boxDragging && paintInputs.leftDragging)
        drawDraggedBox();
    if (paintInputs.logoStamp)
        drawLogo();
    dx.spriteBatch->end();
}

bool noMapShown(bool blended)
{
    return view.TileSet == kNoMapTileSet ||
        (view.zoomRatio < view.zoomLimit && view.TileSet != kLandsatOverviewTileSet) ||
        (blended && view.UTMzoom > kComboMaxZoom);
}

bool zoomMessageShown(bool blended)
{
    return (view.TileSet != kNoMapTileSet && view.zoomRatio < view.zoomLimit) ||
        (blended && view.UTMzoom > kComboMaxZoom);
}

// Steps from the map layers to the present; false when a failure ends the frame early.
bool drawAndPresent(bool fullRebuild, bool blended)
{
    if (!exporting()) {
        refreshScreenRect();
        syncViewSize();
    }
    if (fullRebuild) {
        paintState.tilesNeeded = paintState.tilesMissing = 0;
        // Once for the frame, not per tile pass: a tile missing from the first set of a blended
        // map must still bring the repaint when the second set's pass found all of its own.
        paintState.viewComplete = true;
    }
    if (paintState.indexConverting) {
        MW_DX_CHECK(dx.d3dDevice->clear(gfx::ClearTarget, kWhiteFrame, 1.0f));
    } else if (resumingMarkerFrame()) {
        // The map, the relief and the user maps are in the kept pictures the track starts from.
        drawOverlayBatch();
    } else {
        if (noMapShown(blended)) {
            if (gfx::failed(MW_DX_CHECK(dx.d3dDevice->clear(gfx::ClearTarget, kWhiteFrame, 1.0f))))
                return false;
            if (blended)
                view.TileSet = kComboTileSet;
        } else {
            drawMapLayer(fullRebuild);
            const bool canBlend = exporting() ? paintInputs.exportBlendEnabled : dx.fullBlendEnabled;
            if (blended && canBlend && !blendSecondSet())
                return false;
            if (blended && !canBlend) {
                view.TileSet = kComboTileSet;
                drawCornerMessage(kComboTextureMessage);
            }
        }
        if (reliefShownThisFrame())
            drawReliefOverlay();
        drawOverlayBatch();
    }
    MW_DX_CHECK(dx.d3dDevice->endScene());
    if (paintState.indexConverting)
        drawProgressText();
    if (zoomMessageShown(blended))
        drawCornerMessage(kZoomMessage);
    if (!paintState.suppressPresent) {
        gfx::HResult result = MW_DX_CHECK(dx.d3dDevice->present());
        if (result == gfx::D3DERR_DRIVERINTERNALERROR)
            logText("Internal D3D error, exit the program.\n");
        if (gfx::failed(result))
            return false;
        logPresentedFrame(++paintState.framesPresented);
    }
    return true;
}

// A 2-D frame, with sceneLock held: the view grids and the relief brought up to date when the
// tiles are composed again, then the map, the overlays and the present under a fault guard.
void drawMapFrame(bool fullRebuild)
{
    confirmMarkerFrameMode();
    gfx::RenderStates& states = dx.d3dDevice->renderStates();
    states.cullMode = gfx::Cull::None;
    states.lighting = false;
    states.zEnable = false;
    states.specularEnable = false;
    dx.d3dDevice->setRenderTarget(dx.backBuffer);

    const bool blended = view.TileSet == kComboTileSet;
    if (blended) {
        fullRebuild = true;
        makeCurrentWithoutEvent(comboFirstSet());
    }
    if (fullRebuild)
        computeViewGrids();
    if (paintInputs.showRelief && fullRebuild && !paintState.indexConverting && reliefShownThisFrame())
        renderRelief(blended);

    MW_DX_CHECK(dx.d3dDevice->beginScene());
    if (paintState.sizeChangedPending) {
        paintState.sizeChangedPending = false;
        fullRebuild = true;
    }
    bool presented = runGuarded("Paint", false, [&] { return drawAndPresent(fullRebuild, blended); });
    if (!presented && dx.d3dDevice->inScene())
        dx.d3dDevice->endScene();
    if (blended)
        view.TileSet = kComboTileSet;
}

bool followUpFrameWanted()
{
    EngineGuard lock(sceneLock);
    return paintState.animateNextFrame && !(paintInputs.leftDragging && paintInputs.mouseMode == kPanMode) &&
        paintInputs.profileMarkerPoint == nullptr;
}

void paint3dFrame()
{
    EngineGuard lock(sceneLock);
    if (!exporting())
        refreshScreenRect();
    Render3dScene();
}

} // namespace

void resetPaintState()
{
    paintState.lastPaintTick = 0;
    downloadState().lastTileArrival = 0;
    downloadState().showPhotos = false;
    paintState.viewComplete = true;
    paintState.animateNextFrame = false;
    paintState.sizeChangedPending = false;
    paintState.suppressPresent = false;
    paintState.exporting = false;
    paintState.indexConverting = false;
    paintState.progressText.clear();
    paintState.blitSourceRect = {};
    paintState.tilesNeeded = paintState.tilesMissing = 0;
    paintState.engineReady = false;
    paintState.framesPresented = 0;
    paintState.lastRedrawTick = 0;
    paintInputs = PaintInputs{};
}

uint64_t currentTick() { return tickSource ? tickSource() : win::GetTickCount64(); }

void setTickSource(std::function<uint64_t()> source) { tickSource = std::move(source); }

namespace {

// One frame; true when a pass asked for a follow-up frame.
bool paintFrame(uint8_t stampTick)
{
    {
        EngineGuard lock(sceneLock);
        paintState.animateNextFrame = false;
    }
    if (!paintState.engineReady || !dx.d3dObject)
        return false;
    if (!restoreDevice())
        return false;
    // The 3-D model thread changes the mode under sceneLock.
    ViewMode mode = ViewMode::Map2d;
    bool buildFailed = false;
    {
        EngineGuard lock(sceneLock);
        buildFailed = view.viewMode == ViewMode::Build3dFailed;
        if (buildFailed)
            view.viewMode = ViewMode::Map2d;
        mode = view.viewMode;
    }
    if (mode == ViewMode::Building3d)
        return false;
    if (buildFailed)
        raise(EventId::setViewMode, false);
    if (mode == ViewMode::View3d) {
        paint3dFrame();
        return false;
    }
    if (stampTick)
        paintState.lastPaintTick = currentTick();
    bool sizeChanged = false;
    {
        EngineGuard lock(sceneLock);
        resetCursor();
        sizeChanged = dx.screenRect.width() != dx.viewRect.width() || dx.screenRect.height() != dx.viewRect.height();
        if (sizeChanged)
            logText("Screen width != Back buffer width, calling SizeChanged\n");
        else if (dx.d3dDevice || setD3DDevice(true))
            drawMapFrame(stampTick != 0);
    }
    if (sizeChanged) {
        SizeChanged();
        return false;
    }
    showPendingDeviceMessage();
    return followUpFrameWanted();
}

} // namespace

namespace {

// Workers' frame requests waiting for the UI thread.
std::atomic<bool> framesOnUiThreadOnly{false};
std::atomic<bool> askedFramePosted{false};
std::atomic<uint8_t> askedFrameStamp{0};

// The mouse, the keys and the host's setters change what a frame reads on the UI thread, often
// without a lock: a frame drawn there cannot meet them half-way.
bool askUiThreadForFrame(uint8_t stampTick)
{
    if (!framesOnUiThreadOnly.load() || win::IsUiThread())
        return false;
    askedFrameStamp.fetch_or(stampTick ? 1 : 0);
    if (!askedFramePosted.exchange(true) && !postToControl(WM_WORKERPAINT)) {
        askedFramePosted = false;
        return false;
    }
    return true;
}

} // namespace

void setFramesOnUiThreadOnly(bool onUiThreadOnly)
{
    framesOnUiThreadOnly = onUiThreadOnly;
    askedFramePosted = false;
    askedFrameStamp = 0;
}

void paintAskedFrame()
{
    askedFramePosted = false;
    Paint(askedFrameStamp.exchange(0));
}

int32_t Paint(uint8_t stampTick)
{
    if (askUiThreadForFrame(stampTick))
        return 0;
    // Follow-up frames run one after another, never nested: an animation that asks for many
    // frames must not deepen the stack.
    for (bool again = paintFrame(stampTick); again;)
        again = paintFrame(0);
    return 0;
}

namespace {
// The layer store and point editing reach painting through the repaint hook.
const bool repaintHookInstalled = [] {
    installRepaintHook({
        .repaint = [](uint8_t stampTick) { Paint(stampTick); },
        .fitToLayer = [](const std::string& path) { moveMapTo(0, 0, 0, false, path); },
        .pingModelProgress = [] { postModelProgress(); },
    });
    return true;
}();
} // namespace

} // namespace terrakit
