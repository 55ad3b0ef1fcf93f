// The export's render targets, and their standing in for the window's back buffer and tile
// buffer while an export draws.
#include "terrakit/core/dx_log.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_export.h"
#include "terrakit/view/view_state.h"

// A macro, so that __LINE__ logs the line of the failing call. The result is handed on for
// gfx::failed and gfx::succeeded to test.
#define EXPORT_SURFACE_CHECK(call) ::terrakit::logDxResult("export_surfaces", __LINE__, (call))

namespace terrakit {

// Needs a device, which is dereferenced unchecked. A false return can leave some surfaces made;
// releaseExportSurfaces drops them.
bool createExportSurfaces(int width, int height, bool tileTexture)
{
    gfx::Device& device = *dx.d3dDevice;
    gfx::DisplayMode mode;
    EXPORT_SURFACE_CHECK(device.displayMode(mode));
    paintInputs.exportBlendEnabled = false;
    // The width must be below the limit, not equal to it: with a limit of 4096, 4095 gets a
    // texture, while 4096 falls back to a plain render target and the export goes on without
    // blending.
    if (tileTexture && width < dx.maxTextureWidth) {
        if (gfx::failed(EXPORT_SURFACE_CHECK(device.createTexture(width, height, 1, gfx::UsageRenderTarget,
                gfx::Format::X8R8G8B8, gfx::Pool::Default, exportState.exportTileTexture))))
            return false;
        // The surface is the texture's own top level, so what is drawn into it can be read as a
        // texture.
        exportState.exportTileSurface = exportState.exportTileTexture->surfaceLevel(0);
        paintInputs.exportBlendEnabled = true;
    } else {
        if (tileTexture)
            logText("Maximum texture size too small for tile buffer, full map blending DISABLED for this export.\n");
        if (gfx::failed(EXPORT_SURFACE_CHECK(
                device.createRenderTarget(width, height, mode.format, false, exportState.exportTileSurface))))
            return false;
    }
    return gfx::succeeded(EXPORT_SURFACE_CHECK(
               device.createRenderTarget(width, height, mode.format, false, exportState.exportTargetSurface))) &&
        exportState.exportTileSurface && exportState.exportTargetSurface;
}

void releaseExportSurfaces()
{
    exportState.exportTargetSurface.reset();
    exportState.exportTileSurface.reset();
    exportState.exportTileTexture.reset();
    paintInputs.exportBlendEnabled = false;
}

void enterExportView(int width, int height)
{
    EngineGuard lock(sceneLock);
    // Saved on the first entry only. Entering again, for instance with another size, would
    // otherwise store the export's surfaces as the window's.
    if (!exportState.enlarged)
        exportState.window = {dx.backBuffer, dx.tileBufferSurface, dx.tileBufferTexture, dx.screenRect, dx.viewRect,
            dx.tileBufferRect, view.width, view.height};
    dx.backBuffer = exportState.exportTargetSurface;
    dx.tileBufferSurface = exportState.exportTileSurface;
    dx.tileBufferTexture = exportState.exportTileTexture;
    // The screen rectangle keeps its origin and only changes size, while the view and tile
    // rectangles start at 0, 0.
    dx.screenRect.right = dx.screenRect.left + width;
    dx.screenRect.bottom = dx.screenRect.top + height;
    dx.viewRect = dx.tileBufferRect = {0, 0, width, height};
    view.width = width;
    view.height = height;
    // leaveExportView does not reset this flag; clearExportAfterFault does.
    paintState.suppressPresent = true;
    exportState.enlarged = true;
}

void leaveExportView()
{
    EngineGuard lock(sceneLock);
    if (!exportState.enlarged)
        return;
    const WindowSurfaces& window = exportState.window;
    dx.backBuffer = window.backBuffer;
    dx.tileBufferSurface = window.tileBufferSurface;
    dx.tileBufferTexture = window.tileBufferTexture;
    dx.screenRect = window.screenRect;
    dx.viewRect = window.viewRect;
    dx.tileBufferRect = window.tileBufferRect;
    view.width = window.viewWidth;
    view.height = window.viewHeight;
    // Swapping the members does not change what the device draws to, so the window's back buffer
    // is bound again.
    if (dx.d3dDevice && dx.backBuffer)
        dx.d3dDevice->setRenderTarget(dx.backBuffer);
    exportState.window = {};
    // Lets the next enterExportView save the window's state afresh, and makes a second
    // leaveExportView do nothing.
    exportState.enlarged = false;
}

void clearExportAfterFault()
{
    // leaveExportView takes sceneLock again, so this relies on the lock being re-entrant.
    EngineGuard lock(sceneLock);
    // Has to come before the release, so that dx is back on the window's surfaces when the
    // export's are let go.
    leaveExportView();
    releaseExportSurfaces();
    paintState.exporting = false;
    paintState.suppressPresent = false;
    exportWidth = exportHeight = 0;
    paintInputs.logoStamp = false;
}

} // namespace terrakit
