/*
 * Exercises the life of the Direct3D device: creation with its fallbacks, reset, shutdown, and the
 * surfaces, tiles and sprite sheets that depend on it. The fixture starts the device before a test
 * body runs, and the tests then inspect the shared dx slots, the log, the message boxes or the
 * presented pixels. Failures are produced by injecting a result code and a count into the graphics
 * object. After a reset, CreateSurfaces has to follow before the released surfaces exist again.
 */
#include "terrakit/view/map_device.h"

#include "platform/gfx/image_io.h"

#include "terrakit/tiles/download_threads.h"
#include "terrakit/view/builtin_images.h"

#include "tests/support/map_engine_fixture.h"

namespace terrakit {
namespace {

using testing::MapEngineTest;

using DeviceTest = MapEngineTest;

TEST_F(DeviceTest, StartCreatesEverySlotAndLogsTheAdapter)
{
    EXPECT_TRUE(dx.backBuffer && dx.tileBufferTexture && dx.tileBufferSurface && dx.spriteBatch && dx.lineDrawer);
    EXPECT_TRUE(dx.pointTexture && dx.arrowTexture && dx.downloadTile && dx.downloadFailTile && dx.fuzzyTile &&
        dx.deprecatedTile);
    EXPECT_TRUE(dx.spritesTexture && dx.symbolsTexture);
    for (int slot = 0; slot < kFontSlots; ++slot)
        EXPECT_TRUE(dx.labelFonts[static_cast<size_t>(slot)]) << slot;
    EXPECT_EQ(dx.fontColors[2], 0x07D2F7u);
    EXPECT_EQ(dx.fullBlendEnabled, 1);
    EXPECT_EQ(dx.lineDrawer->width(), 4.0f);
    EXPECT_TRUE(dx.lineDrawer->antialias());
    // Comparing the whole flag word also rules out extra flags, so this fails if the device was
    // made through one of the fallbacks.
    EXPECT_EQ(dx.d3dDevice->behaviour(),
        static_cast<uint32_t>(gfx::CreateHardwareVertexProcessing | gfx::CreateMultithreaded));
    std::string log = logText();
    // The newline belongs to the searched text, so a message with something added at its end would
    // not match.
    EXPECT_NE(log.find("Initializing Direct3D\n"), std::string::npos);
    EXPECT_NE(log.find("Direct3D : Maximum Texture Width: 16384\n"), std::string::npos);
    EXPECT_NE(log.find("Creating Surfaces (320 x 240)\n"), std::string::npos);
    EXPECT_NE(log.find("Creating Resource Tiles......\n"), std::string::npos);
    EXPECT_NE(log.find("No custom sprites.bmp file found in default tracks dir, using standard.\n"), std::string::npos);
    EXPECT_NE(log.find("No custom symbols.bmp file found in default tracks dir, using standard.\n"), std::string::npos);
    EXPECT_NE(log.find("Successfully Created Surfaces\n"), std::string::npos);
}

TEST_F(DeviceTest, CreationFailuresWalkDownToSoftwareAndReference)
{
    struct Case {
        const char* name;
        int failures;
        gfx::HResult result;
        bool made;
        gfx::DeviceType type;
        uint32_t vertexProcessing;
    };
    // Creation is tried with hardware vertex processing, then software vertex processing, then the
    // reference device. The failure count picks the step that succeeds: 1 lands on software
    // processing, 2 on the reference device and 3 leaves no step. Running out of video memory once
    // still yields a device, whereas a lost device ends the attempt after a single failure. The
    // type and flags of a case that makes no device are not compared.
    const Case cases[] = {
        {"hardware vertex processing refused", 1, gfx::E_FAIL, true, gfx::DeviceType::Hardware,
            gfx::CreateSoftwareVertexProcessing},
        {"software refused too", 2, gfx::E_FAIL, true, gfx::DeviceType::Reference, gfx::CreateSoftwareVertexProcessing},
        {"nothing can be made", 3, gfx::E_FAIL, false, gfx::DeviceType::Hardware, 0},
        {"out of video memory frees the pool", 1, gfx::D3DERR_OUTOFVIDEOMEMORY, true, gfx::DeviceType::Hardware,
            gfx::CreateSoftwareVertexProcessing},
        {"lost while creating", 1, gfx::D3DERR_DEVICELOST, false, gfx::DeviceType::Hardware, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault sits on the Direct3D object rather than the device, because the device is what
        // is being replaced.
        dx.d3dObject->faults().inject(gfx::FaultPoint::CreateDevice, c.result, c.failures);
        ASSERT_EQ(setD3DDevice(false), c.made);
        if (c.made) {
            EXPECT_EQ(dx.d3dDevice->type(), c.type);
            EXPECT_EQ(dx.d3dDevice->behaviour(), c.vertexProcessing | gfx::CreateMultithreaded);
        }
        // Any failures not used up would otherwise be added to the next case.
        dx.d3dObject->faults().clear();
    }
    // The log is read once after the loop, so it holds the messages of all the cases together.
    std::string log = logText();
    EXPECT_NE(log.find("Failed to create device, Device likely does not support T&L in hardware.  Trying software.\n"),
        std::string::npos);
    EXPECT_NE(log.find("Failed to create hardware acclerated device. Trying software.\n"), std::string::npos);
    EXPECT_NE(log.find("Failed to create REF software device.  No DirectX 9 Installed?!\n"), std::string::npos);
    EXPECT_NE(log.find("Out of memory on CreateDevice/Reset, releasing memory pool..\n"), std::string::npos);
    EXPECT_NE(log.find("DirectX Error [master:"), std::string::npos);
}

TEST_F(DeviceTest, StartFailuresShowTheirBoxes)
{
    // The fixture has already started Direct3D, so it is shut down first to make InitDirectX go
    // through the factory again.
    shutdownDirectX();
    setDirect3DFactory([] { return std::unique_ptr<gfx::Direct3D>(); });
    EXPECT_FALSE(InitDirectX());
    setDirect3DFactory([] {
        auto object = gfx::Direct3D::create();
        // Three failures use up hardware, software and reference creation, so the object exists
        // but no device can be made. The factory before it returns no object at all, which leads
        // to the other message.
        object->faults().inject(gfx::FaultPoint::CreateDevice, gfx::E_FAIL, 3);
        return object;
    });
    EXPECT_FALSE(InitDirectX());
    ASSERT_EQ(host.boxes.size(), 2u);
    // A reverse search limited to position 0 is a prefix test, so the rest of the message can
    // vary.
    EXPECT_EQ(host.boxes[0].text.rfind("Can't initialize DirectX: Direct3DCreate9 failed!  Check that", 0), 0u);
    EXPECT_EQ(host.boxes[1].text.rfind("Can't initialize DirectX: setD3DDevice failed!", 0), 0u);
    EXPECT_NE(host.boxes[1].text.find("(e.g. Google Earth)."), std::string::npos);
    EXPECT_EQ(host.boxes[1].style, static_cast<unsigned>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(host.boxes[1].title, "Mapwright");
    std::string log = logText();
    EXPECT_NE(log.find("Direct3DCreate9 Failed\n"), std::string::npos);
    EXPECT_NE(log.find("Setting D3D Device Failed\n"), std::string::npos);
}

TEST_F(DeviceTest, ShutdownReleasesEverything)
{
    shutdownDirectX();
    EXPECT_EQ(dx.d3dDevice, nullptr);
    EXPECT_EQ(dx.d3dObject, nullptr);
    EXPECT_EQ(dx.spritesTexture, nullptr);
    EXPECT_EQ(dx.labelFonts[5], nullptr);
    EXPECT_NE(logText().find("DirectX shutdown, resources freed.  Frames = "), std::string::npos);
    // Painting after shutdown has to return without touching the released device.
    Paint(1);
    EXPECT_EQ(sink.presents, 0) << "nothing is drawn without a Direct3D object";
}

TEST_F(DeviceTest, RefusedResetWhileLiveTrackingWaitsForTheNextPaint)
{
    paintInputs.livePositionActive = true;
    dx.d3dDevice->faults().inject(gfx::FaultPoint::Reset, gfx::D3DERR_INVALIDCALL);
    // While a live position is active, a refused reset returns false and leaves the retry to a
    // later call. The injected fault is spent here, so the second call succeeds and the surfaces
    // can be made again.
    EXPECT_FALSE(setD3DDevice(true));
    EXPECT_NE(logText().find("Failed to reset d3d while live tracking.  Trying again.\n"), std::string::npos);
    EXPECT_TRUE(setD3DDevice(true));
    EXPECT_TRUE(CreateSurfaces());
}

TEST_F(DeviceTest, ResetKeepsTheSpriteLineAndFontsAndRemakesTheSurfaces)
{
    // The raw addresses are noted before the reset so that keeping an object can be told apart
    // from making an equal new one.
    gfx::Sprite* sprite = dx.spriteBatch.get();
    gfx::Font* font = dx.labelFonts[0].get();
    ASSERT_TRUE(setD3DDevice(true));
    // Direct3D 9 refuses a reset while references to the back buffer or other default-pool
    // resources are held, so they are let go first.
    EXPECT_EQ(dx.backBuffer, nullptr) << "released until CreateSurfaces";
    ASSERT_TRUE(CreateSurfaces());
    EXPECT_EQ(dx.spriteBatch.get(), sprite);
    EXPECT_EQ(dx.labelFonts[0].get(), font);
}

TEST_F(DeviceTest, DownloadingDisabledIsWrittenOnTheDownloadTile)
{
    downloadState().downloadingEnabled = false;
    // The notice is drawn into the tile when the surfaces are made, so a change of the flag shows
    // only after CreateSurfaces runs again.
    ASSERT_TRUE(CreateSurfaces());
    imaging::Image tile = gfx::surfaceToImage(*dx.downloadTile->surfaceLevel(0));
    int yellow = 0;
    // The text is looked for in a block of the tile, columns 30 to 199 and rows 80 to 139. A count
    // over 100 proves there is lettering without fixing the glyph shapes.
    for (int y = 80; y < 140; ++y)
        for (int x = 30; x < 200; ++x)
            yellow += tile.pixels[static_cast<size_t>(y * tile.width + x)] == 0xFFFFFF00u;
    EXPECT_GT(yellow, 100);

    downloadState().downloadingEnabled = true;
    ASSERT_TRUE(CreateSurfaces());
    tile = gfx::surfaceToImage(*dx.downloadTile->surfaceLevel(0));
    // With downloading enabled the entire tile has no pixel of this yellow, so the yellow counted
    // above can come only from the notice.
    EXPECT_EQ(std::count(tile.pixels.begin(), tile.pixels.end(), 0xFFFFFF00u), 0);
}

TEST_F(DeviceTest, CustomSheetsFromTheTracksFolderWithTheirKeyTransparent)
{
    imaging::Image sheet;
    sheet.width = 932;
    sheet.height = 40;
    // The sheet has the built-in sheet's size and is all key colour except for one green pixel.
    // That pixel proves the custom file was loaded, and its neighbour proves the key was turned
    // transparent.
    sheet.pixels.assign(932 * 40, kSheetColourKey);
    sheet.pixels[0] = 0xFF00FF00u;
    ASSERT_TRUE(imaging::saveImageFile(sheet, dir.file("sprites.bmp")));
    // The folder has to be set before the sheets are loaded, since that is where the loader looks
    // for sprites.bmp.
    mapSettings.defaultTracksDir = dir.path();
    ASSERT_TRUE(loadSpriteSheets());
    imaging::Image loaded = gfx::surfaceToImage(*dx.spritesTexture->surfaceLevel(0));
    EXPECT_EQ(loaded.pixels[0], 0xFF00FF00u);
    EXPECT_EQ(loaded.pixels[1] >> 24, 0u) << "the key grey is transparent";
}

class NarrowAdapterTest : public MapEngineTest {
protected:
    void configureAdapter() override
    {
        // The window and the largest texture are both 1000 wide, which tests the boundary itself:
        // a texture limit equal to the window width already counts as too small.
        sink.size = {1000, 240};
        setDirect3DFactory([] {
            gfx::Caps caps;
            caps.maxTextureWidth = 1000; // exactly the window's width
            return gfx::Direct3D::create(gfx::DisplayMode{}, caps);
        });
    }
};

TEST_F(NarrowAdapterTest, WindowAsWideAsTheLargestTextureGetsAPlainTarget)
{
    EXPECT_EQ(dx.fullBlendEnabled, 0);
    EXPECT_EQ(dx.tileBufferTexture, nullptr);
    EXPECT_TRUE(dx.tileBufferSurface);
    EXPECT_NE(logText().find("Maximum texture size too small for tile buffer, full map blending DISABLED.\n"),
        std::string::npos);

    // The blended map then shows the first set only, with the texture-size message.
    setTileSetFlags(-1, -1, false);
    view.TileSet = kComboTileSet;
    view.UTMzoom = 4;
    // Clearing the target to white keeps pixels from an earlier frame out of the comparison.
    dx.tileBufferSurface->fill(dx.tileBufferSurface->bounds(), 0xFFFFFFFFu);
    Paint(1);
    ASSERT_EQ(sink.presents, 1);
    EXPECT_GT(sink.inkedPixels(5, 5, 1000, 30), 100);
    // The pixel comparison below holds only when the composed tiles reach the window unscaled.
    ASSERT_EQ(view.zoomRatio, 1.0);
    const imaging::Image composed = gfx::surfaceToImage(*dx.tileBufferSurface);
    int differing = 0;
    // The message is looked for in rows 5 to 29, so the comparison starts at row 40 to stay clear
    // of it.
    for (int y = 40; y < 240; ++y)
        for (int x = 0; x < 1000; ++x)
            differing += sink.pixel(x, y) != composed.pixels[static_cast<size_t>(y * composed.width + x)];
    EXPECT_EQ(differing, 0) << "below the message the frame is the first set's tiles alone";
    // Falling back to the first set is for drawing only. The user's choice of the blended map must
    // survive the paint.
    EXPECT_EQ(view.TileSet, kComboTileSet);
}

TEST(BuiltinImages, SizesAndCellsTheOverlaysAddress)
{
    struct Size {
        int resource, width, height;
    };
    // Overlays address cells by fixed pixel positions, so a sheet of another size would shift or
    // cut off what they draw.
    for (Size s : {Size{PointSprite, 21, 21}, Size{ArrowSprite, 41, 41}, Size{SpriteSheet, 932, 40},
             Size{SymbolSheet, 144, 499}, Size{DownloadingTile, 256, 256}, Size{NoDataTile, 256, 256}}) {
        const imaging::Image* image = builtinImage(s.resource);
        ASSERT_NE(image, nullptr) << s.resource;
        EXPECT_EQ(image->width, s.width);
        EXPECT_EQ(image->height, s.height);
    }
    // An unknown resource number gives null, so callers have to check the pointer.
    EXPECT_EQ(builtinImage(999), nullptr);
    // Every sprite and symbol cell holds a drawing, and the gaps between symbols stay key grey.
    const imaging::Image& sprites = *builtinImage(SpriteSheet);
    for (const SheetCell& cell : spriteCells) {
        // Counting pixels that differ from the key colour catches a cell that is empty or lies
        // over a gap in the sheet.
        int drawn = 0;
        for (int y = cell.y; y < cell.y + cell.height; ++y)
            for (int x = cell.x; x < cell.x + cell.width; ++x)
                drawn += sprites.pixels[static_cast<size_t>(y * sprites.width + x)] != kSheetColourKey;
        EXPECT_GT(drawn, 30) << cell.x;
    }
    const imaging::Image& symbols = *builtinImage(SymbolSheet);
    EXPECT_EQ(symbols.pixels[0], kSheetColourKey);
    // The bottom edge of this cell may equal the sheet's height of 499 but not pass it, or drawing
    // would read outside the sheet.
    SheetCell last = symbolCell(155);
    EXPECT_LE(last.y + last.height, 499);
    const imaging::Image& point = *builtinImage(PointSprite);
    EXPECT_EQ(point.pixels[0], kSpriteColourKey) << "corners are transparent";
    // In a 21 x 21 image, index 10 * 21 + 10 = 220 is row 10, column 10, the exact middle.
    EXPECT_NE(point.pixels[10 * 21 + 10], kSpriteColourKey) << "the centre is drawn";
}

} // namespace
} // namespace terrakit
