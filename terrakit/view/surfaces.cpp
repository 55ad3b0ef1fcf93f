/*
 * Makes the Direct3D objects in dx that depend on the window's size or on built-in images, and
 * lets them go again. CreateSurfaces measures the window or the export, releases what an earlier
 * call left, then makes the tile buffer, the resource tiles and the sprite sheets in that order,
 * stopping at the first failure. Objects made before a failure stay in dx until the next release.
 * The two sprite sheets are not part of that release: loadSpriteSheets replaces them itself.
 */
#include "terrakit/view/surfaces.h"

#include <string>

#include "platform/port/paths.h"

#include "terrakit/core/log.h"
#include "terrakit/model/exception_guard.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/view/builtin_images.h"
#include "terrakit/view/device_guard.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/marker_frame.h"
#include "terrakit/view/master.h"
#include "terrakit/view/resource_textures.h"
#include "terrakit/view/track_markers.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

// Without a frame sink the client size is 0 by 0. While exporting, the export's size takes the
// place of the client's, and view.width and view.height follow whichever was chosen.
void readScreenRect()
{
    gfx::Point client = frameSink() ? frameSink()->clientSize() : gfx::Point{};
    dx.screenRect = {0, 0, client.x, client.y};
    if (exporting()) {
        dx.screenRect.right = dx.screenRect.left + exportWidth;
        dx.screenRect.bottom = dx.screenRect.top + exportHeight;
        logText("CreateSurfaces called with exportResize = true\n");
    }
    view.width = dx.screenRect.width();
    view.height = dx.screenRect.height();
}

// Direct3D will not reset a device while objects in the default pool, such as the tile buffer, are
// still held, so resizeDevice calls this before setD3DDevice(true).
void releaseSurfacesAndResources()
{
    forgetMarkerFrame();
    dx.backBuffer.reset();
    dx.tileBufferSurface.reset();
    dx.tileBufferTexture.reset();
    dx.reliefScratchTexture.reset();
    dx.pointTexture.reset();
    dx.arrowTexture.reset();
    dx.downloadTile.reset();
    dx.downloadFailTile.reset();
    dx.fuzzyTile.reset();
    dx.deprecatedTile.reset();
}

namespace {

constexpr uint32_t kYellow = 0xFFFFFF00u; // 0x00FFFF as a Windows colour
constexpr uint32_t kBlack = 0xFF000000u;

// Below the texture width limit the tile buffer is a render-target texture, and the surface is its
// level 0. From the limit upwards it is a plain render target with no texture behind it, so
// tileBufferTexture stays empty and fullBlendEnabled is 0.
bool createTileBuffer(int width, int height)
{
    gfx::HResult result;
    if (width < dx.maxTextureWidth) {
        result = MW_DX_CHECK(dx.d3dDevice->createTexture(
            width, height, 1, gfx::UsageRenderTarget, gfx::Format::X8R8G8B8, gfx::Pool::Default, dx.tileBufferTexture));
        if (gfx::succeeded(result))
            dx.tileBufferSurface = dx.tileBufferTexture->surfaceLevel(0);
        dx.fullBlendEnabled = 1;
    } else {
        logText("Maximum texture size too small for tile buffer, full map blending DISABLED.\n");
        dx.fullBlendEnabled = 0;
        gfx::DisplayMode mode;
        dx.d3dDevice->displayMode(mode);
        result = MW_DX_CHECK(dx.d3dDevice->createRenderTarget(width, height, mode.format, false, dx.tileBufferSurface));
    }
    // The surface is tested as well as the result, because in the texture case the result speaks
    // only for the texture and not for its level.
    if (gfx::succeeded(result) && dx.tileBufferSurface)
        return true;
    showDeviceMessage(exporting() ? "Exported image size too large."
                                  : "Fatal Error: Couldn't create tile buffer; try closing other graphics intensive "
                                    "programs before running Mapwright.");
    logText("CreateSurfaces: failed to create tilebuffer\n");
    return false;
}

// The slot is a pointer to a member of dx, which lets one loop fill differently named fields; an
// empty colourKey loads the image without one.
struct ResourceTile {
    gfx::TexturePtr DeviceObjects::*slot;
    int resource;
    std::optional<uint32_t> colourKey;
    const char* failure;
};

const ResourceTile kResourceTiles[] = {
    {&DeviceObjects::pointTexture, PointSprite, kSpriteColourKey,
        "Can't initialize DirectX: Couldn't load 'point' tga."},
    {&DeviceObjects::arrowTexture, ArrowSprite, kSpriteColourKey,
        "Can't initialize DirectX: Couldn't load 'arrow' tga."},
    {&DeviceObjects::downloadTile, DownloadingTile, std::nullopt,
        "Can't initialize DirectX: Couldn't load 'download' tile"},
    {&DeviceObjects::downloadFailTile, DownloadFailedTile, std::nullopt,
        "Can't initialize DirectX: Couldn't load 'download fail' tile"},
    {&DeviceObjects::fuzzyTile, NoDataTile, std::nullopt,
        "Can't initialize DirectX: Couldn't load 'fuzzy-writing' tile"},
    {&DeviceObjects::deprecatedTile, DeprecatedTile, std::nullopt,
        "Can't initialize DirectX: Couldn't load 'deprecated' tile"},
};

// The progress dots go into `line`, which the caller logs in one call: other threads log too.
bool loadResourceTiles(std::string& line)
{
    line = "Creating Resource Tiles";
    bool first = true;
    for (const ResourceTile& tile : kResourceTiles) {
        dx.*tile.slot = loadResourceTexture(tile.resource, tile.colourKey);
        if (!(dx.*tile.slot)) {
            showDeviceMessage(tile.failure);
            return false;
        }
        // The dot goes before a tile's successor, not after the last: six tiles leave five dots
        // and CreateSurfaces adds the sixth with the line end. If the third tile fails, the line
        // holds one dot.
        if (!first)
            line += '.';
        first = false;
    }
    return true;
}

// A file in the default tracks directory wins over the built-in sheet. The built-in one is used
// when no directory is set or the file gives no texture; the result can still be null, which the
// callers test.
gfx::TexturePtr loadSheet(const char* fileName, int builtin, const char* missingLine)
{
    std::string path = port::joinPath(mapSettings.defaultTracksDir, fileName);
    gfx::TexturePtr texture;
    if (!mapSettings.defaultTracksDir.empty())
        texture = loadTextureFile(path, kSheetColourKey);
    if (texture)
        return texture;
    logText(missingLine);
    return loadResourceTexture(builtin, kSheetColourKey);
}

} // namespace

// Draws into the download tile's own pixels, so the tile must be loaded first, and the text stays
// until the tile is loaded again.
bool writeDownloadDisabledText()
{
    gfx::SurfacePtr level = dx.downloadTile ? dx.downloadTile->surfaceLevel(0) : nullptr;
    gfx::FontPtr font;
    // A missing tile becomes an error code here, so that it passes over the drawing steps and
    // leaves through the same failure exit as they do.
    gfx::HResult result = level ? gfx::Font::create(dx.d3dDevice, gfx::FontDesc{}, font) : gfx::D3DERR_INVALIDCALL;
    if (gfx::succeeded(result))
        result = font->drawTextOnSurface(*level, 30, 80, "Downloading Disabled", kYellow, kBlack);
    if (gfx::succeeded(result))
        result = font->drawTextOnSurface(*level, 35, 120, "Re-enable on Toolbar", kYellow, kBlack);
    if (gfx::failed(result)) {
        MW_DX_CHECK(result);
        logText("Unable to get DC for download tile\n");
        return false;
    }
    return true;
}

bool loadSpriteSheets()
{
    profileMarker.profileMarkerHeading = 0;
    // Both sheets are dropped before either is loaded: when the sprites fail, the symbols are left
    // empty too, rather than kept from an earlier call.
    dx.symbolsTexture.reset();
    dx.spritesTexture.reset();
    dx.spritesTexture = loadSheet(
        "sprites.bmp", SpriteSheet, "No custom sprites.bmp file found in default tracks dir, using standard.\n");
    if (!dx.spritesTexture) {
        logText("Unable to create sprite surface\n");
        showDeviceMessage("Can't initialize DirectX: Loading the 'bike' tile failed!");
        return false;
    }
    dx.symbolsTexture = loadSheet(
        "symbols.bmp", SymbolSheet, "No custom symbols.bmp file found in default tracks dir, using standard.\n");
    if (!dx.symbolsTexture) {
        logText("Unable to load symbol texture\n");
        MW_DX_CHECK(gfx::E_FAIL);
        showDeviceMessage("Can't initialize DirectX: Loading the symbols texture failed!");
        return false;
    }
    return true;
}

// May be called again after a failure: resizeDevice frees the pool textures and tries a second
// time.
bool CreateSurfaces()
{
    return runGuarded("CreateSurfaces", false, [] {
        if (!dx.d3dDevice)
            return false;
        readScreenRect();
        const int width = dx.screenRect.width(), height = dx.screenRect.height();
        logPrintf("Creating Surfaces (%d x %d)\n", width, height);
        gfx::DisplayMode mode;
        if (gfx::failed(MW_DX_CHECK(dx.d3dDevice->displayMode(mode)))) {
            logText("Create surfaces: Failed to get adapter mode\n");
            return false;
        }
        // windowWidth and windowHeight read viewRect, so from here on positions are measured
        // against the new size, or the export's.
        dx.tileBufferRect = dx.viewRect = {0, 0, width, height};
        dx.backBufferInSystemMemory = 0;
        // createTileBuffer counts on empty slots: a surface left from before would pass its test,
        // and a texture left from before would outlive a change to the plain render target.
        releaseSurfacesAndResources();
        if (gfx::failed(dx.d3dDevice->getBackBuffer(dx.backBuffer))) {
            logText("Can't initialize DirectX: couldn't get back buffer\n");
            showDeviceMessage("Can't initialize DirectX: Couldn't create back buffer");
            return false;
        }
        if (dx.backBuffer->pool() == gfx::Pool::SystemMem) {
            logText("Back Buffer Created in System memory.\n");
            dx.backBufferInSystemMemory = 1;
        }
        if (!createTileBuffer(width, height))
            return false;
        std::string line;
        // The order matters: the text is drawn on the download tile just loaded, and only when
        // downloading is disabled. The line is logged before the result is tested, so a failed
        // load still shows how far it came.
        bool tilesMade = loadResourceTiles(line) && (downloadState().downloadingEnabled || writeDownloadDisabledText());
        logText(line + (tilesMade ? ".\n" : "\n"));
        if (!tilesMade)
            return false;
        logText("Creating Sprites\n");
        if (!loadSpriteSheets())
            return false;
        logText("Successfully Created Surfaces\n");
        return true;
    });
}

} // namespace terrakit
