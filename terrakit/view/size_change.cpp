// The window's new size: the device is reset to it and everything window-sized is made again.
#include "platform/gfx/result.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/view/device_guard.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/surfaces.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

namespace {

enum class Resize { Unchanged, DeviceLost, Restored, Failed };

// The message boxes wait until both locks are left: a box runs a nested loop that may paint.
Resize resizeDevice(const char*& fatalText)
{
    EngineGuard scene(sceneLock);
    gfx::Point client = frameSink() ? frameSink()->clientSize() : gfx::Point{};
    dx.screenRect = {0, 0, client.x, client.y};
    // A host that reports no area (or a negative one) is taken as minimised.
    if (client.x <= 0 || client.y <= 0 || (client.x == dx.viewRect.width() && client.y == dx.viewRect.height()))
        return Resize::Unchanged;
    resetCursor();
    paintState.sizeChangedPending = true;
    if (dx.d3dDevice && dx.d3dDevice->testCooperativeLevel() == gfx::D3DERR_DEVICELOST) {
        logText("SizeChanged: device lost\n");
        return Resize::DeviceLost;
    }
    EngineGuard pool(poolLock);
    logText("Releasing other Surfaces\n");
    releaseSurfacesAndResources();
    if (!setD3DDevice(true)) {
        logText("Fatal Error! Setting D3D Device Failed\n");
        fatalText = "Fatal Error: Reseting D3D Device failed!  Try closing other graphics intensive software before "
                    "running Mapwright.";
        return Resize::Failed;
    }
    if (!CreateSurfaces()) {
        logText("sizeChanged: Unable to create surfaces, freeing memory pool.\n");
        releasePoolTextures();
        if (!CreateSurfaces()) {
            fatalText = "Fatal Error: Unable to create surfaces after freeing pool.";
            paintState.engineReady = false;
            return Resize::Failed;
        }
        recreateVideoMemoryPool(*dx.d3dDevice);
    }
    if (poolReady() || recreateVideoMemoryPool(*dx.d3dDevice))
        return Resize::Restored;
    logText("Failed to recreate video memory pool\n");
    paintState.engineReady = false;
    return Resize::Failed;
}

// The 3-D scene drapes the 2-D map: it is drawn once, unseen, at the new size and captured. The
// mode, the frame and the capture share sceneLock with every other user of the device.
void recaptureMapTexture()
{
    EngineGuard lock(sceneLock);
    if (view.viewMode != ViewMode::View3d)
        return;
    view.viewMode = ViewMode::Map2d;
    paintState.suppressPresent = true;
    Paint(1);
    paintState.suppressPresent = false;
    captureMapTexture();
    view.viewMode = ViewMode::View3d;
}

} // namespace

int SizeChanged()
{
    if (!paintState.engineReady) {
        logText("SizeChanged : Not initialized, aborting\n");
        return 0;
    }
    const char* fatalText = nullptr;
    Resize outcome = resizeDevice(fatalText);
    showPendingDeviceMessage();
    if (fatalText)
        hostMessageBox(fatalText, MB_OK | MB_ICONERROR);
    if (outcome != Resize::Restored)
        return 0;
    recaptureMapTexture();
    return Paint(1);
}

} // namespace terrakit
