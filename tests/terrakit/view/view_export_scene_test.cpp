// The 3-D view exported at a chosen size: the terrain built anew for the picture's ground, the map
// draped again at the picture's resolution, the scene drawn once into render targets of the
// picture's size with the camera where it stands. The picture (scene_export.png beside the test,
// or MW_KEEP_EXPORT_PICTURE) is the window's frame in more pixels. The terrain comes from the
// synthetic hill through the model builder's test seam.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/imaging/image.h"

#include "terrakit/model/layer_store.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/view_export.h"

#include "tests/terrakit/view/export_fixture.h"
#include "tests/terrakit/view/hill_scene.h"

#ifdef MW_TEST_HOOKS

namespace terrakit {
namespace {

bool isSceneSky(uint32_t p) { return (p & 0xFFFFFFu) == 0; }
bool isSceneTrackRed(uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60; }

constexpr int kHillVertices = 4000;

class SceneExport : public testing::MapEngineTest {
protected:
    void configureAdapter() override { sink.size = {480, 320}; }
    void SetUp() override
    {
        MapEngineTest::SetUp();
        testing::startHillView();
        exportState.exportWarned = true;
        testing::publishHillModel(kHillVertices);
        // A model built for the export samples the same hill with the same budget.
        settings3d.numVertices = kHillVertices;
        settings3d.unitSize = 1;
        settings3d.interpolation = 0;
        settings3d.forceNasa = 0;
        setModelSourceHook([](ModelSources& sources) {
            const ModelSources hill = testing::hillSources();
            sources.query = hill.query;
            sources.tileElevation = hill.tileElevation;
            sources.requestTiles = hill.requestTiles;
        });
        layers.push_back(testing::hillTrackLayer());
        testing::placeRestingCamera();
        view.viewMode = ViewMode::View3d;
        // The drape as the switch to 3-D makes it: the 2-D map with its track.
        ASSERT_TRUE(regenerateTexture());
    }
    void TearDown() override
    {
        setModelSourceHook(nullptr);
        view.viewMode = ViewMode::Map2d;
        release3dResources();
        Init3dScene();
        discard3dGrid();
        layers.clear();
        settings3d = Settings3d{};
        MapEngineTest::TearDown();
    }
    std::vector<std::string> statuses() const { return testing::exportStatuses(events); }
};

TEST_F(SceneExport, TwiceTheWindowShowsTheWindowsFrameInFourTimesThePixels)
{
    Paint(1);
    ASSERT_EQ(sink.frameWidth, 480);
    const std::vector<uint32_t> window = sink.frame;
    const double distance = camera3d.distance;

    ExportRequest request;
    request.filename = dir.file("scene_export.png");
    request.width = 960;
    request.height = 640;
    ASSERT_EQ(exportView(request), 0);
    EXPECT_EQ(statuses().back(), "Exporting finished.");
    auto picture = imaging::loadImageFile(request.filename);
    ASSERT_TRUE(picture);
    const char* keep = std::getenv("MW_KEEP_EXPORT_PICTURE");
    std::filesystem::copy_file(
        request.filename, keep ? keep : "scene_export.png", std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(picture->width, 960);
    ASSERT_EQ(picture->height, 640);

    // Sky against ground pixel for pixel, the picture's 2 x 2 blocks against the window's pixels:
    // only the horizon's edge may differ.
    int agree = 0, sky = 0, red = 0, windowRed = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 480; ++x) {
            int skyInBlock = 0;
            for (int k = 0; k < 4; ++k)
                skyInBlock += isSceneSky(picture->pixels[static_cast<size_t>((2 * y + k / 2) * 960 + 2 * x + k % 2)]);
            const bool windowSky = isSceneSky(window[static_cast<size_t>(y * 480 + x)]);
            agree += (skyInBlock >= 2) == windowSky;
            sky += windowSky;
            windowRed += isSceneTrackRed(window[static_cast<size_t>(y * 480 + x)]);
        }
    for (uint32_t p : picture->pixels)
        red += isSceneTrackRed(p);
    EXPECT_GT(sky, 480 * 10) << "the frame shows sky above the hill";
    EXPECT_LT(sky, 480 * 300) << "and ground below it";
    EXPECT_GT(agree, 480 * 320 * 98 / 100);
    EXPECT_GT(red, windowRed) << "the track is there, longer in pixels";

    // The window and the scene as they were.
    EXPECT_EQ(view.viewMode, ViewMode::View3d);
    EXPECT_EQ(dx.screenRect.width(), 480);
    EXPECT_EQ(dx.backBuffer->width(), 480);
    EXPECT_DOUBLE_EQ(camera3d.distance, distance);
    EXPECT_DOUBLE_EQ(view.UTMzoom, 1);
    EXPECT_FALSE(paintState.exporting);
    Paint(1);
    EXPECT_EQ(sink.frame, window) << "the window's frame comes back";
}

// Asked to scale its fonts, the export draws its picture (the draped map and the scene, whose model
// is built meanwhile) with line widths, icons and the label font as many times larger as the
// picture is larger than the window; the window's come back after.
TEST_F(SceneExport, ScaledFontsAreInPlaceWhileThePictureIsMadeAndComeBack)
{
    const double iconSize = overlaySettings.WaypointIconSize;
    const int fontHeight = dx.labelFonts[0] ? dx.labelFonts[0]->desc().height : 0;
    for (int scaleFont = 0; scaleFont < 2; ++scaleFont) {
        SCOPED_TRACE(scaleFont);
        double scaleSeen = 0, iconSeen = 0;
        int fontSeen = 0;
        setModelSourceHook([&](ModelSources& sources) {
            scaleSeen = overlaySettings.symbolScale;
            iconSeen = overlaySettings.WaypointIconSize;
            fontSeen = dx.labelFonts[0] ? dx.labelFonts[0]->desc().height : 0;
            const ModelSources hill = testing::hillSources();
            sources.query = hill.query;
            sources.tileElevation = hill.tileElevation;
            sources.requestTiles = hill.requestTiles;
        });
        ExportRequest request;
        request.filename = dir.file("scene_fonts.png");
        request.width = 960;
        request.height = 640;
        request.scaleFont = scaleFont;
        ASSERT_EQ(exportView(request), 0);
        EXPECT_EQ(statuses().back(), "Exporting finished.");
        const double ratio = scaleFont ? 2 : 1;
        EXPECT_EQ(scaleSeen, ratio);
        EXPECT_EQ(iconSeen, iconSize * ratio);
        EXPECT_EQ(fontSeen, fontHeight * static_cast<int>(ratio));
        EXPECT_EQ(overlaySettings.symbolScale, 1.0);
        EXPECT_EQ(overlaySettings.WaypointIconSize, iconSize);
        EXPECT_EQ(dx.labelFonts[0] ? dx.labelFonts[0]->desc().height : 0, fontHeight);
    }
}

// Labels are drawn into the drape, which the device's largest texture may keep smaller than the
// picture: asked to scale its fonts, the export makes them as many times larger as the drape it
// draws, so that against the map they are as large at any size. Measured on the pictures: the
// pixels a waypoint's name changes.
TEST_F(SceneExport, LabelsGrowWithTheDrapeDrawnNotWithThePicture)
{
    // Textures reach twice the window: a picture four times the window is draped at twice.
    dx.maxTextureWidth = 960;
    dx.maxTextureHeight = 640;
    const bool background = overlaySettings.waypointFontBackground;
    overlaySettings.waypointFontBackground = false;
    Waypoint label;
    label.position.easting = view.UTMposX;
    label.position.northing = view.UTMposY - 0.1 * dx.screenRect.height() * view.UTMzoom;
    label.position.zone = static_cast<uint8_t>(view.UTMzone);
    UTMToLatLong(kWgs84Ellipsoid, label.position.northing, label.position.easting, view.UTMzone, label.position.lat,
        label.position.lon);
    layers.back().waypoints.push_back(label);
    computeLayerBounds(layers.back());
    const auto pixelsTheNameChanges = [&](int width, int height) {
        std::vector<uint32_t> pictures[2];
        for (int named = 0; named < 2; ++named) {
            layers.back().waypoints[0].name = named ? "WMWMWM" : "";
            ExportRequest request;
            request.filename = dir.file("scene_label.png");
            request.width = width;
            request.height = height;
            request.scaleFont = 1;
            EXPECT_EQ(exportView(request), 0);
            EXPECT_EQ(statuses().back(), "Exporting finished.");
            auto picture = imaging::loadImageFile(request.filename);
            EXPECT_TRUE(picture);
            if (picture)
                pictures[named] = picture->pixels;
            if (const char* keep = std::getenv("MW_KEEP_EXPORT_PICTURE"))
                std::filesystem::copy_file(request.filename,
                    std::string(keep) + "-" + std::to_string(width) + "-" + std::to_string(named) + ".png",
                    std::filesystem::copy_options::overwrite_existing);
        }
        size_t changed = 0;
        for (size_t i = 0; i < std::min(pictures[0].size(), pictures[1].size()); ++i)
            changed += pictures[0][i] != pictures[1][i];
        return changed;
    };
    const size_t small = pixelsTheNameChanges(960, 640);
    const size_t large = pixelsTheNameChanges(1920, 1280);
    overlaySettings.waypointFontBackground = background;
    ASSERT_GT(small, 50u) << "the name shows";
    // The same drape in four times the pixels; a label drawn four times larger in it would cover
    // sixteen times as many.
    EXPECT_NEAR(static_cast<double>(large) / small, 4, 1.5) << small << " " << large;
}

TEST_F(SceneExport, AWorldFileOrAGroundOverlayOfThe3dViewIsRefused)
{
    ExportRequest request;
    request.filename = dir.file("scene.png");
    request.width = 960;
    request.height = 640;
    request.includeWorldFile = 1;
    EXPECT_EQ(exportView(request), 0);
    request.includeWorldFile = 0;
    request.filename = dir.file("scene.kmz");
    EXPECT_EQ(exportView(request), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("scene.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("scene.pgw")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("scene.kmz")));
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].text, "Cannot export WorldFiles for 3D views, only 2D.");
    EXPECT_EQ(statuses().back(), "Exporting finished.") << "refused with a message, as the window-size export";
}

} // namespace
} // namespace terrakit

#endif
