/*
 * Creates, resets and shuts down the Direct3D device and the objects that depend on it, kept
 * together in dx. InitDirectX makes the Direct3D object, has setD3DDevice create the device, then
 * records what the adapter can do. setD3DDevice serves first creation and later resets alike: it
 * lets go of device-sized objects, makes the attempt, and then revives the remaining objects or
 * makes them anew if the device was replaced. A failed attempt goes through
 * recoverFromDeviceFailure, which gives up, frees the texture pool and retries, or falls back to
 * software. shutdownDirectX drops the device after the objects made on it.
 */
#include "terrakit/view/map_device.h"

#include <utility>

#include "platform/gfx/bands.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/core/log.h"
#include "terrakit/model/exception_guard.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/view/device_guard.h"
#include "terrakit/view/font_slots.h"
#include "terrakit/view/frame_passes.h"
#include "terrakit/view/marker_frame.h"
#include "terrakit/view/master.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/surfaces.h"
#include "terrakit/view/track_plan.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

DeviceObjects dx;
// The back buffer's size while exporting() holds; presentParameters reads them, so they must be
// set before the device is reset for an export.
int32_t exportWidth = 0, exportHeight = 0;

namespace {

// Not owned here. createDeviceWith reads it, so a sink set later does not reach a device already
// made.
gfx::FrameSink* theFrameSink = nullptr;

std::function<std::unique_ptr<gfx::Direct3D>()> direct3DFactory = [] { return gfx::Direct3D::create(); };

constexpr const char* kDriversHint =
    "  Check that you have updated to DirectX 9.0c and that your video card drivers are up to date.";

// One yes-or-no line of the capability log: field picks the word of Caps and bit the flag tested
// in it. A lineCaps of 0x5 logs textured and alpha blended lines as supported and antialiased ones
// as not.
struct CapabilityLine {
    uint32_t gfx::Caps::*field;
    uint32_t bit;
    const char* whenSet;
    const char* whenClear;
};

// These rows feed the log alone; no feature is switched by them.
const CapabilityLine kCapabilityLines[] = {
    {&gfx::Caps::devCaps, 0x800, "Direct3D : Hardware supports rendering after flips (is relatively fast)\n",
        "Direct3D : Hardware doesn't support rendering after flips (is relatively slow)\n"},
    {&gfx::Caps::devCaps, 0x8000, "Direct3D : Hardware supports at least DX7\n",
        "Direct3D : Hardware doesn't support DX7 (not good)\n"},
    {&gfx::Caps::devCaps, 0x400, "Direct3D : Hardware supports at least DX9\n",
        "Direct3D : Hardware doesn't support DX9 (not good)\n"},
    {&gfx::Caps::rasterCaps, 0x20000, "Direct3D : Hardware supports anisotropic filtering.\n",
        "Direct3D : Hardware doesn't support antisotropic filtering\n"},
    {&gfx::Caps::textureCaps, 0x4, "Direct3D : Hardware supports ALPHA pixels in textures.\n",
        "Direct3D : Hardware doesn't support ALPHA pixels in textures.\n"},
    {&gfx::Caps::textureCaps, 0x2, "Direct3D : Hardware needs textures sized on powers of two.\n",
        "Direct3D : Hardware supports any sized textures.\n"},
    {&gfx::Caps::lineCaps, 0x20, "Direct3D : Hardware supports antialiased lines.\n",
        "Direct3D : Hardware doesn't support antialiased lines.\n"},
    {&gfx::Caps::lineCaps, 0x4, "Direct3D : Hardware supports alpha blended lines.\n",
        "Direct3D : Hardware doesn't support alpha blended lines.\n"},
    {&gfx::Caps::lineCaps, 0x1, "Direct3D : Hardware supports textured lines.\n",
        "Direct3D : Hardware doesn't support textured lines.\n"},
};

void logCapabilities(const gfx::Caps& caps)
{
    for (const CapabilityLine& line : kCapabilityLines)
        logText((caps.*line.field & line.bit) ? line.whenSet : line.whenClear);
}

// Every creation and reset uses these; an export makes the back buffer its size.
gfx::PresentParameters presentParameters()
{
    gfx::PresentParameters params;
    if (exporting()) {
        params.backBufferWidth = exportWidth;
        params.backBufferHeight = exportHeight;
    }
    // The depth buffer is made along with the device; applyDeviceDefaults fetches its surface
    // afterwards.
    params.enableAutoDepthStencil = true;
    params.autoDepthStencilFormat = gfx::Format::D16;
    params.lockableBackBuffer = true;
    return params;
}

gfx::HResult createDeviceWith(gfx::DeviceType type, uint32_t vertexProcessing)
{
    // The old device is let go before the new one is asked for, so after a failure there is none
    // to return to. dx.d3dObject must exist, which setD3DDevice checks.
    dx.d3dDevice.reset();
    return dx.d3dObject->createDevice(
        type, theFrameSink, vertexProcessing | gfx::CreateMultithreaded, presentParameters(), dx.d3dDevice);
}

// Has to run before a reset: Direct3D 9 refuses to reset a device while sprites, lines or fonts
// still hold its video memory. Objects not made yet are skipped.
void tellDeviceObjectsLost()
{
    if (dx.spriteBatch)
        dx.spriteBatch->onLostDevice();
    if (dx.lineDrawer)
        dx.lineDrawer->onLostDevice();
    for (auto& font : dx.labelFonts)
        if (font)
            font->onLostDevice();
}

// The counterpart for a device that survived its reset. Fonts are left out because setD3DDevice
// tells them itself, after the line defaults.
void tellDeviceObjectsBack()
{
    if (dx.spriteBatch)
        dx.spriteBatch->onResetDevice();
    if (dx.lineDrawer)
        dx.lineDrawer->onResetDevice();
}

// Lets go of surfaces and textures tied to the device's size or memory. A reference still held to
// the back buffer or another video memory surface would make a Direct3D 9 reset fail. On a first
// creation the pointers are simply empty.
void releaseDeviceSizedObjects()
{
    forgetMarkerFrame();
    release3dSceneObjects();
    dx.backBuffer.reset();
    dx.tileBufferSurface.reset();
    dx.tileBufferTexture.reset();
    dx.depthStencilSurface.reset();
    dx.reliefScratchTexture.reset();
}

bool recoverFromOutOfVideoMemory(bool resetting)
{
    logText("Out of memory on CreateDevice/Reset, releasing memory pool..\n");
    // The pool's textures go first to make room, then the attempt is repeated: a reset stays a
    // reset, while a creation now asks for software vertex processing.
    releasePoolTextures();
    gfx::HResult result = resetting ? dx.d3dDevice->reset(presentParameters())
                                    : createDeviceWith(gfx::DeviceType::Hardware, gfx::CreateSoftwareVertexProcessing);
    if (gfx::failed(result)) {
        logText("Failed to create device after freeing memory pool.\n");
        MW_DX_CHECK(result);
        return false;
    }
    // The device exists by now, but without its pool the recovery still counts as failed, and
    // setD3DDevice stops before setting any defaults.
    if (!recreateVideoMemoryPool(*dx.d3dDevice)) {
        logText("Failed to recreate video memory pool\n");
        return false;
    }
    return true;
}

// Hardware vertex processing refused: software vertex processing, then the reference device.
bool fallBackToSoftwareDevice()
{
    // A refused reset can land here too. createDeviceWith then replaces the old device, which is
    // why setD3DDevice compares the pointers afterwards.
    logText("Failed to create device, Device likely does not support T&L in hardware.  Trying software.\n");
    gfx::HResult result = createDeviceWith(gfx::DeviceType::Hardware, gfx::CreateSoftwareVertexProcessing);
    if (gfx::succeeded(result))
        return true;
    MW_DX_CHECK(result);
    logText("Failed to create hardware acclerated device. Trying software.\n");
    // The reference device rasterises on the processor and is very slow, so it is the last resort.
    result = createDeviceWith(gfx::DeviceType::Reference, gfx::CreateSoftwareVertexProcessing);
    if (gfx::succeeded(result))
        return true;
    logText("Failed to create REF software device.  No DirectX 9 Installed?!\n");
    MW_DX_CHECK(result);
    return false;
}

// Decides what a failed creation or reset is worth; true means that a usable device is in place
// after all. The order matters: failures during an export or live tracking return before the
// branches that empty the texture pool or replace the device.
bool recoverFromDeviceFailure(gfx::HResult result, bool resetting)
{
    MW_DX_CHECK(result);
    if (exporting()) {
        logText("Failed to reset D3D at requested export size.\n");
        return false;
    }
    // Both conditions are needed: while tracking, another error such as lack of video memory still
    // goes on to the recoveries below.
    if (paintInputs.livePositionActive && result == gfx::D3DERR_INVALIDCALL) {
        logText("Failed to reset d3d while live tracking.  Trying again.\n");
        return false;
    }
    // A lost device refuses a reset until the system gives it back, so recovery waits for a later
    // call.
    if (result == gfx::D3DERR_DEVICELOST)
        return false;
    if (result == gfx::D3DERR_OUTOFVIDEOMEMORY)
        return recoverFromOutOfVideoMemory(resetting);
    return fallBackToSoftwareDevice();
}

// Needed after a reset as much as after a creation, since Direct3D returns the render states to
// its own defaults both times. It also fetches again the depth surface that
// releaseDeviceSizedObjects let go.
void applyDeviceDefaults()
{
    gfx::RenderStates& states = dx.d3dDevice->renderStates();
    states.cullMode = gfx::Cull::None;
    states.lighting = false;
    states.zEnable = false;
    dx.d3dDevice->getDepthStencilSurface(dx.depthStencilSurface);
}

void applyLineDefaults()
{
    dx.lineDrawer->setWidth(4.0f);
    // With all 32 pattern bits set the line is solid; cleared bits would leave gaps.
    dx.lineDrawer->setPattern(0xFFFFFFFFu);
    dx.lineDrawer->setPatternScale(4.0f);
    dx.lineDrawer->setGLLines(true);
    dx.lineDrawer->setAntialias(true);
}

void createDefaultFontSlots()
{
    struct Slot {
        int index;
        const char* face;
        int size;
        bool bold;
        uint32_t colour;
    };
    // The index decides the slot, not the row's place: the fourth row fills slot 2.
    static const Slot kSlots[] = {
        {0, "Verdana", 12, false, 0x000000},
        {1, "Tahoma", 12, true, 0xFFFFFF},
        {3, "Courier New", 12, false, 0x000000},
        {2, "Tahoma", 12, true, 0x07D2F7},
        {4, "Arial", 20, true, 0x000000},
        {5, "Courier New", 12, false, 0x000000},
    };
    for (const Slot& slot : kSlots)
        createFontSlot(slot.index, slot.face, slot.size, slot.bold, false, slot.colour);
}

} // namespace

void setFrameSink(gfx::FrameSink* sink) { theFrameSink = sink; }

gfx::FrameSink* frameSink() { return theFrameSink; }

void setDirect3DFactory(std::function<std::unique_ptr<gfx::Direct3D>()> factory)
{
    // An empty factory brings the built-in one back, so direct3DFactory stays callable.
    direct3DFactory = factory ? std::move(factory) : [] { return gfx::Direct3D::create(); };
}

// The body answers false when the Direct3D object or the device cannot be made, and tells the user
// why. The steps after that record abilities in dx and do not fail the start; they need the
// device, so they cannot move above setD3DDevice.
bool InitDirectX()
{
    return runGuarded("InitDirectX", false, [] {
        logText("Initializing Direct3D\n");
        gfx::setRasterThreads(0); // one per core, unless MW_GFX_THREADS chooses
        dx.d3dObject = direct3DFactory();
        if (!dx.d3dObject) {
            logText("Direct3DCreate9 Failed\n");
            showDeviceMessage(std::string("Can't initialize DirectX: Direct3DCreate9 failed!") + kDriversHint);
            return false;
        }
        gfx::AdapterIdentifier id = dx.d3dObject->adapterIdentifier();
        logPrintf("Direct3D : Driver \"%s\" (%s)\n", id.description.c_str(), id.driver.c_str());
        gfx::DisplayMode mode;
        dx.d3dObject->adapterDisplayMode(mode);
        logPrintf("Direct3D : Display properties - %dx%d, Format=%d, Refresh = %d\n", mode.width, mode.height,
            static_cast<int>(mode.format), mode.refreshRate);
        if (!setD3DDevice(false)) {
            logText("Setting D3D Device Failed\n");
            showDeviceMessage(std::string("Can't initialize DirectX: setD3DDevice failed!") + kDriversHint +
                "  Also try closing any graphic intensive programs (e.g. Google Earth).");
            return false;
        }
        // The field is 32 bits wide: 6 GiB reported is stored as 2147483647 instead of wrapping
        // round.
        dx.freeTextureMem = static_cast<int32_t>(std::min<int64_t>(dx.d3dDevice->availableTextureMem(), INT32_MAX));
        logPrintf("Free Texture Memory = %d bytes\n", dx.freeTextureMem);
        dx.texelBytes = 4;
        const gfx::Caps& caps = dx.d3dDevice->caps();
        logCapabilities(caps);
        dx.maxTextureWidth = caps.maxTextureWidth;
        dx.maxTextureHeight = caps.maxTextureHeight;
        logPrintf("Direct3D : Maximum Texture Width: %d\n", dx.maxTextureWidth);
        logPrintf("Direct3D : Maximum Texture Height: %d\n", dx.maxTextureHeight);
        // Both branches pass on the display's format; they differ in the flag that says whether
        // X8R8G8B8 can be converted to it.
        if (dx.d3dObject->supportsFormatConversion(gfx::Format::X8R8G8B8, mode.format)) {
            setColorFormat(static_cast<int>(mode.format), true);
            logText("Direct3D : Hardware supports color conversion.\n");
        } else {
            logText("Direct3D : Hardware doesn't support color conversion.\n");
            setColorFormat(static_cast<int>(mode.format), false);
        }
        if (dx.d3dObject->supportsTextureFormat(gfx::Format::DXT1)) {
            dx.dxt1Supported = 1;
            logText("Direct3D : Hardware supports compressed textures DXT1.\n");
        } else {
            // Missing support switches the use of DXT1 off; support leaves that setting as it was.
            setUseDXT1(false);
            dx.dxt1Supported = 0;
            logText("Direct3D : Hardware doesn't support compressed textures DXT1.\n");
        }
        return true;
    });
}

// Creates the device, or resets the present one when reset is true; with reset true and no device
// it creates one. When the attempt itself fails, the device-sized objects are already gone and the
// sprite, line and font objects have not been revived, so nothing should be drawn until a later
// call succeeds.
bool setD3DDevice(bool reset)
{
    if (!dx.d3dObject)
        return false;
    if (reset)
        tellDeviceObjectsLost();
    releaseDeviceSizedObjects();
    gfx::DisplayMode mode;
    if (gfx::failed(dx.d3dObject->adapterDisplayMode(mode))) {
        logText("Failed to get adapter mode\n");
        return false;
    }
    const bool resetting = reset && dx.d3dDevice;
    // For the comparison below only: the device may have been released by then, so this must not
    // be dereferenced.
    const gfx::Device* deviceBefore = dx.d3dDevice.get();
    gfx::HResult result = resetting ? dx.d3dDevice->reset(presentParameters())
                                    : createDeviceWith(gfx::DeviceType::Hardware, gfx::CreateHardwareVertexProcessing);
    if (gfx::failed(result) && !recoverFromDeviceFailure(result, resetting))
        return false;
    applyDeviceDefaults();
    // A refused reset can end with a new device: objects made on the old one are made again.
    const bool sameDevice = resetting && dx.d3dDevice.get() == deviceBefore;
    if (sameDevice) {
        tellDeviceObjectsBack();
    } else {
        gfx::Sprite::create(dx.d3dDevice, dx.spriteBatch);
        gfx::Line::create(dx.d3dDevice, dx.lineDrawer);
    }
    // Runs on both paths, once the line drawer is sure to have been revived or made.
    applyLineDefaults();
    if (sameDevice) {
        for (auto& font : dx.labelFonts)
            if (font)
                font->onResetDevice();
        logText("setD3DDevice - successfully reset device.\n");
        return true;
    }
    // When reset was asked for but the device is new, the slots are made again; the default table
    // is applied only when reset is false.
    if (reset)
        recreateFontSlots();
    else
        createDefaultFontSlots();
    return true;
}

void probeTextureMemory()
{
    // 50 MiB: enough texture memory for the larger caches.
    constexpr int64_t kLotsOfVideoRamBytes = 0x3200000;
    // Cleared first, so that without a device the answer is false; freeTextureMem then keeps its
    // last value.
    dx.lotsOfVideoRam = false;
    if (!dx.d3dDevice)
        return;
    int64_t available = dx.d3dDevice->availableTextureMem();
    dx.freeTextureMem = static_cast<int32_t>(std::min<int64_t>(available, INT32_MAX));
    logPrintf("Free Texture Memory = %d bytes\n", dx.freeTextureMem);
    // Compares the full 64-bit figure, not the clamped field. Exactly 52428800 bytes is not
    // enough.
    if (available > kLotsOfVideoRamBytes) {
        logText("Setting gbLotsOfVideoRam\n");
        dx.lotsOfVideoRam = true;
    }
}

// Releases in order of dependence: textures, surfaces, fonts, line drawer and sprite batch first,
// then the device, and last the Direct3D object that made it.
void shutdownDirectX()
{
    forgetMarkerFrame();
    forgetTrackPlans();
    dx.backBuffer.reset();
    dx.downloadTile.reset();
    dx.downloadFailTile.reset();
    dx.pointTexture.reset();
    dx.arrowTexture.reset();
    dx.fuzzyTile.reset();
    dx.deprecatedTile.reset();
    dx.depthStencilSurface.reset();
    // Emptied slots make drawLabel return 0 instead of drawing.
    for (auto& font : dx.labelFonts)
        font.reset();
    dx.symbolsTexture.reset();
    dx.spritesTexture.reset();
    dx.lineDrawer.reset();
    dx.spriteBatch.reset();
    dx.tileBufferSurface.reset();
    dx.tileBufferTexture.reset();
    dx.reliefScratchTexture.reset();
    dx.d3dDevice.reset();
    dx.d3dObject.reset();
    // The window's rectangles go with the device: a later start reads them from its own window,
    // and until then the view has no size (a file opened is fitted as without a map).
    dx.screenRect = dx.viewRect = dx.tileBufferRect = gfx::Rect{};
    view.width = view.height = 0;
    logPrintf("DirectX shutdown, resources freed.  Frames = %d\n", frameStamp());
}

} // namespace terrakit
