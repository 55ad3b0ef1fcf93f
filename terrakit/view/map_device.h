#pragma once
// The engine's one graphics device and everything that lives as long as it: the back buffer,
// the tile buffer the tiles are composed on, the resource textures and sheets, the sprite
// batch, the line object and the six label font slots. Created at engine start, re-created
// after a lost device or a resize, released at shutdown.
//
// Guarded by sceneLock: Paint, SizeChanged and the export hold it while they use, reset or
// re-create any of this.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gfx/device.h"
#include "platform/gfx/font.h"
#include "platform/gfx/line.h"
#include "platform/gfx/sprite.h"

#include "terrakit/core/dx_log.h"

namespace terrakit {

inline constexpr int kFontSlots = 6;

struct DeviceObjects {
    std::unique_ptr<gfx::Direct3D> d3dObject;
    gfx::DevicePtr d3dDevice;
    gfx::SurfacePtr backBuffer;
    gfx::SurfacePtr depthStencilSurface;
    gfx::TexturePtr tileBufferTexture;
    gfx::SurfacePtr tileBufferSurface;
    gfx::TexturePtr downloadTile, downloadFailTile, fuzzyTile, deprecatedTile;
    gfx::TexturePtr pointTexture, arrowTexture;
    gfx::TexturePtr spritesTexture, symbolsTexture;
    gfx::SpritePtr spriteBatch;
    gfx::LinePtr lineDrawer;
    std::array<gfx::FontPtr, kFontSlots> labelFonts;
    std::array<uint32_t, kFontSlots> fontColors{};
    gfx::TexturePtr reliefScratchTexture;
    gfx::Rect screenRect, viewRect, tileBufferRect;
    int32_t maxTextureWidth = 0, maxTextureHeight = 0;
    uint8_t fullBlendEnabled = 0;
    uint8_t backBufferInSystemMemory = 0;
    uint8_t dxt1Supported = 0;
    int32_t freeTextureMem = 0;
    // More than kLotsOfVideoRamBytes of texture memory was free at start-up.
    bool lotsOfVideoRam = false;
    uint8_t texelBytes = 4;
};

extern DeviceObjects dx;

// The host's window: where presented frames go and whose client size the back buffer takes.
void setFrameSink(gfx::FrameSink* sink);
gfx::FrameSink* frameSink();
// Export size while an export runs (0 otherwise): the back buffer takes it instead.
extern int32_t exportWidth, exportHeight;

bool InitDirectX();
bool setD3DDevice(bool reset);
void shutdownDirectX();
// Asks the device for its free texture memory (after the pools took theirs).
void probeTextureMemory();
// The window changed size: reset the device to it and make the surfaces and the pool again,
// then repaint. A lost device is left to the painter's recovery; a device that cannot be
// restored stops the engine (engineReady cleared) after a message box. Answers 0.
int SizeChanged();

// "DirectX Error [master:line]: name" for a failed call; the result passes through.
#define MW_DX_CHECK(call) ::terrakit::logDxResult("master", __LINE__, (call))

// Test seam: how InitDirectX makes the Direct3D object (adapter capabilities, injected faults).
void setDirect3DFactory(std::function<std::unique_ptr<gfx::Direct3D>()> factory);

} // namespace terrakit
