// The 3-D view on a headless device: lighting of the terrain, the entry transition, track
// culling, the 2-D/3-D round trip, the draped texture's size, and a frame of a hill with its
// map and a track (saved as scene3d_hill_frame.png in the tests folder) and the relief of the
// same hill (relief_hill.png); a model without elevations at the largest exaggeration
// (scene3d_flat_exaggerated.png) and a track without elevations on the hill
// (scene3d_track_on_ground.png).
#include <algorithm>
#include <cmath>

#include "platform/gfx/image_io.h"
#include "platform/imaging/image.h"

#include "terrakit/analysis/multi_playback.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/ground_pick3d.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/map_mouse.h"
#include "terrakit/view/relief_mesh.h"
#include "terrakit/view/texture_ratio.h"

#include "tests/support/map_engine_fixture.h"
#include "tests/terrakit/view/hill_scene.h"

namespace terrakit {
namespace {

// FNV-1a over the presented frame.
uint64_t frameFingerprint(const std::vector<uint32_t>& pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels) {
        h ^= p;
        h *= 1099511628211ull;
    }
    return h;
}

using testing::paintAndCaptureMap;
using testing::placeRestingCamera;
using testing::publishHillModel;
using testing::publishHillRelief;

bool isTrackRed(uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60; }

class Scene3dTest : public testing::MapEngineTest {
protected:
    void configureAdapter() override { sink.size = {480, 320}; }
    void SetUp() override
    {
        MapEngineTest::SetUp();
        testing::startHillView();
        playback = {};
        // The control's signal, which later suites' model builds need, is put back at the end.
        savedSignal_ = setModel3dJobSignal(nullptr);
    }
    void TearDown() override
    {
        release3dResources();
        Init3dScene();
        discard3dGrid();
        layers.clear();
        playback = {};
        settings3d = Settings3d{};
        // A case may end with a button still held.
        resetInteraction();
        setModel3dJobSignal(savedSignal_);
        MapEngineTest::TearDown();
    }
    std::function<void()> savedSignal_;
    int trackPixels() const
    {
        int n = 0;
        for (uint32_t p : sink.frame)
            n += isTrackRed(p);
        return n;
    }
};

TEST_F(Scene3dTest, FlatTerrainIsAmbientPlusDiffuseTimesNDotL)
{
    ModelGrid flat;
    ModelSources s;
    s.query = [](double, double, int, int) { return 0.0f; };
    ModelBuildSettings settings;
    settings.numVertices = 2000;
    settings.unitSize = 1;
    settings.forceNasa = false;
    scene3d.area = currentModelArea();
    ASSERT_TRUE(buildModelGrid(scene3d.area, settings, s, flat));
    publishModelGrid(std::move(flat));
    dx.d3dDevice->setRenderTarget(dx.backBuffer);
    dx.d3dDevice->clear(gfx::ClearTarget, 0xFFFFFFFFu, 1.0f);
    captureMapTexture();
    camera3d.targetX = view.UTMposX;
    camera3d.targetY = view.UTMposY;
    camera3d.targetZ = 0;
    update3dCamera();
    scene3d.transitionPending = false;
    const struct {
        uint8_t ambient;
    } rows[] = {{0}, {50}, {120}};
    for (const auto& r : rows) {
        scene3d.ambientLevel = r.ambient;
        ASSERT_TRUE(Render3dScene());
        // The light falls along (0.5, -0.5, -0.5): N.L of level ground is 0.5 / sqrt(0.75).
        const double expected = std::min(1.0, r.ambient / 255.0 + 0.5 / std::sqrt(0.75)) * 255;
        const uint32_t centre = sink.pixel(240, 160);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<double>((centre >> shift) & 0xFF), expected, 1.0) << "ambient " << int(r.ambient);
    }
}

TEST_F(Scene3dTest, WithoutTheTransitionTheViewOpensAtFrame59)
{
    publishHillModel(2000);
    paintAndCaptureMap();
    const int presentsBefore = sink.presents;
    ASSERT_TRUE(Render3dScene());
    EXPECT_EQ(sink.presents, presentsBefore + 1);
    const double h = 59.0 / 60, l = 1.0 / 60;
    EXPECT_NEAR(camera3d.elevationAngle, h * 0.785 + l * 1.57, 1e-12);
    EXPECT_NEAR(camera3d.azimuth, -(l * 1.57) - h * 1.3083334, 1e-12);
    EXPECT_NEAR(camera3d.distance, h * 527.5 + l * 525, 1e-9);
    EXPECT_EQ(scene3d.ambientLevel, 122);
    EXPECT_FLOAT_EQ(settings3d.verticalExag, static_cast<float>(h * 2 + l * 0.0001));
    EXPECT_FLOAT_EQ(scene3d.ballSize, static_cast<float>(8 * h));
    EXPECT_FLOAT_EQ(scene3d.ballMaterial.diffuse.a, static_cast<float>(0.6 * h));
    EXPECT_FALSE(scene3d.transitionPending);
}

TEST_F(Scene3dTest, TheTransitionPlaysSixtyFramesOncePerEntry)
{
    settings3d.showTransition = 1;
    publishHillModel(2000);
    paintAndCaptureMap();
    const int presentsBefore = sink.presents;
    ASSERT_TRUE(Render3dScene());
    EXPECT_EQ(sink.presents, presentsBefore + 60);
    ASSERT_TRUE(Render3dScene());
    EXPECT_EQ(sink.presents, presentsBefore + 61);
}

TEST_F(Scene3dTest, TracksOutsideTheViewBoxAreCulledUnlessPlaybackRuns)
{
    publishHillModel(4000);
    paintAndCaptureMap();
    placeRestingCamera();
    layers.push_back(testing::hillTrackLayer());
    ASSERT_TRUE(Render3dScene());
    const int drawn = trackPixels();
    EXPECT_GT(drawn, 500);

    // The same points with bounds a degree away: the box test leaves the track out.
    Track& track = layers[0].tracks[0];
    track.north += 1;
    track.south += 1;
    ASSERT_TRUE(Render3dScene());
    EXPECT_EQ(trackPixels(), 0);

    playback.multiPlayActive = true;
    ASSERT_TRUE(Render3dScene());
    EXPECT_EQ(trackPixels(), drawn);

    playback.multiPlayActive = false;
    settings3d.showTracks = false;
    track.north -= 1;
    track.south -= 1;
    ASSERT_TRUE(Render3dScene());
    EXPECT_EQ(trackPixels(), 0);
}

// Elevation tiles that hold nothing (offline, or open sea) give a model drawn flat at -1 m. The
// camera's target rests on that ground, so that the camera, its own height above the target,
// stays above the ground at every exaggeration up to the 3-D options' 50: a target 200 m under
// the ground put the camera under it from an exaggeration of about 11 on, and the frame went black
// but for the ball at the target.
TEST_F(Scene3dTest, AModelWithoutElevationsIsDrawnUpToTheLargestExaggeration)
{
    ModelSources sources = testing::hillSources();
    sources.tileElevation = [](double, double) { return kModelNoData; };
    ModelBuildSettings settings;
    settings.numVertices = 2000;
    settings.unitSize = 1;
    settings.forceNasa = true;
    scene3d.area = currentModelArea();
    ModelGrid grid;
    ASSERT_TRUE(buildModelGrid(scene3d.area, settings, sources, grid));
    publishModelGrid(std::move(grid));
    // As a build from the tiles leaves it: the grid answers the elevation queries.
    setUse3dGridForElevation(true);
    paintAndCaptureMap();
    camera3d.targetX = view.UTMposX;
    camera3d.targetY = view.UTMposY;
    camera3d.targetZ = cameraTargetElevation(camera3d.targetX, camera3d.targetY);
    applyTransitionFrame(59, 2.0);
    scene3d.transitionPending = false;
    for (double exaggeration : {1.0, 10.0, 50.0}) {
        SCOPED_TRACE(exaggeration);
        settings3d.verticalExag = static_cast<float>(exaggeration);
        update3dCamera();
        ASSERT_TRUE(Render3dScene());
        const auto ground =
            std::count_if(sink.frame.begin(), sink.frame.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
        EXPECT_GT(ground, static_cast<long>(sink.frame.size() / 10)) << "the ground below the sky, as at 1";
    }
    EXPECT_TRUE(imaging::saveImageFile(gfx::surfaceToImage(*dx.backBuffer), "scene3d_flat_exaggerated.png"));
    setUse3dGridForElevation(false);
}

// A track whose file gave no elevations lies on the ground the model draws: it crosses the hill's
// top where the camera looks, as the same track with the hill's elevations does, instead of
// running at sea level under the plain, far below the picture once the relief is exaggerated.
TEST_F(Scene3dTest, ATrackWithoutElevationsLiesOnTheDrawnGround)
{
    publishHillModel(4000);
    paintAndCaptureMap();
    placeRestingCamera();
    settings3d.verticalExag = 10;
    update3dCamera();
    // The track's pixels in the middle of the frame, around the hill's top.
    auto middlePixels = [&] {
        int n = 0;
        for (int y = 110; y < 210; ++y)
            for (int x = 170; x < 310; ++x)
                n += isTrackRed(sink.pixel(x, y));
        return n;
    };
    layers.push_back(testing::hillTrackLayer());
    ASSERT_TRUE(Render3dScene());
    const int measured = middlePixels();
    ASSERT_GT(measured, 100);

    for (TrackPoint& p : layers.back().tracks[0].list.points)
        p.ele = kNoElevation;
    layers.back().tracks[0].list.hasEle = 0;
    ASSERT_TRUE(Render3dScene());
    EXPECT_TRUE(imaging::saveImageFile(gfx::surfaceToImage(*dx.backBuffer), "scene3d_track_on_ground.png"));
    EXPECT_GT(middlePixels(), measured / 2);
}

TEST_F(Scene3dTest, RoundTripKeepsCentreZoomAndRelief)
{
    int jobs = 0;
    setModel3dJobSignal([&] { ++jobs; });
    view.UTMzoom = 2;
    paintInputs.showRelief = true;
    paintInputs.reliefSkipWhileMoving = true;
    view.viewMoving = 1; // the relief is not drawn, only remembered
    settings3d.interpolation = 3;

    toggle3dView();
    EXPECT_EQ(view.viewMode, ViewMode::Building3d);
    EXPECT_EQ(jobs, 1);
    EXPECT_FALSE(paintInputs.showRelief);
    EXPECT_TRUE(scene3d.transitionPending);
    ASSERT_TRUE(scene3d.mapTexture);
    EXPECT_EQ(scene3d.textureWidth, 480);
    EXPECT_EQ(camera3d.distance, 1000);

    toggle3dView();
    EXPECT_EQ(view.viewMode, ViewMode::Building3d) << "no switch while the model is built";

    ASSERT_TRUE(generate3dModel(nullptr));
    view.viewMode = ViewMode::View3d;
    // The view's frames drawn as the built model shows them, the entry transition first; the
    // camera is left where it rests.
    ASSERT_TRUE(Render3dScene());
    EXPECT_FALSE(scene3d.transitionPending);
    toggle3dView();
    EXPECT_EQ(view.viewMode, ViewMode::Map2d);
    EXPECT_EQ(view.UTMposX, 500240);
    EXPECT_EQ(view.UTMposY, 4000160);
    EXPECT_EQ(view.UTMzone, 12);
    EXPECT_DOUBLE_EQ(view.UTMzoom, 2) << "the zoom the map had";
    EXPECT_TRUE(paintInputs.showRelief);
    EXPECT_FALSE(use3dGridForElevation());
    std::lock_guard<std::recursive_mutex> lock(modelGridLock());
    EXPECT_TRUE(publishedModelGrid().empty());
}

TEST_F(Scene3dTest, LeavingWithTheTargetInTheNextZoneMovesTheMapThere)
{
    setModel3dJobSignal([] {});
    settings3d.interpolation = 3;
    toggle3dView();
    ASSERT_TRUE(generate3dModel(nullptr));
    view.viewMode = ViewMode::View3d;
    // 900 km east of the central meridian lies in zone 13.
    camera3d.targetX = 900000;
    toggle3dView();
    EXPECT_EQ(view.UTMzone, 13);
    EXPECT_LT(view.UTMposX, 500000);
}

TEST_F(Scene3dTest, ProgressScreenShowsTheBarOverTheLastMap)
{
    paintAndCaptureMap();
    captureProgressBackground();
    const gfx::SurfacePtr map = scene3d.progressBackground;
    ASSERT_TRUE(map);
    dx.d3dDevice->clear(gfx::ClearTarget, 0xFF000000u, 1.0f);
    modelProgress = 50;
    const int presents = sink.presents;
    draw3dProgress();
    EXPECT_EQ(sink.presents, presents + 1);
    auto blue = [](uint32_t p) { return static_cast<int>(p & 0xFF); };
    auto red = [](uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); };
    // Filled to half: 0.105 W + 0.79 W / 2 = 0.5 W.
    const int barY = static_cast<int>(0.85 * 320);
    EXPECT_GT(blue(sink.pixel(150, barY)), red(sink.pixel(150, barY)));
    EXPECT_GT(red(sink.pixel(380, barY)), blue(sink.pixel(380, barY)));
    // Away from the bar and the text the last map shows through.
    EXPECT_EQ(sink.pixel(470, 150), gfx::surfaceToImage(*map).pixels[150 * 480 + 470]);
}

TEST(DrapedTexture, LargerTextureClampsToTheDevice)
{
    const struct {
        const char* name;
        double ratio;
        int w, h, maxW, maxH;
        int width, height;
    } rows[] = {
        {"ratio 3 on 1000 pixels, 2048 at most", 3, 1000, 600, 2048, 2048, 2048, 1228},
        {"within the limits", 2, 640, 480, 4096, 4096, 1280, 960},
        {"height clamp keeps the width", 2, 500, 1500, 4096, 2048, 1000, 2048},
    };
    for (const auto& r : rows) {
        const TextureSize size = largerTextureSize(r.ratio, r.w, r.h, r.maxW, r.maxH);
        EXPECT_EQ(size.width, r.width) << r.name;
        EXPECT_EQ(size.height, r.height) << r.name;
    }
}

// An exported picture's drape keeps the picture's proportions whichever limit it meets.
TEST(PictureDrapeSize, KeepsThePicturesProportionsWithinTheLargestTexture)
{
    const struct {
        const char* name;
        int w, h, maxW, maxH;
        int width, height;
    } rows[] = {
        {"within the limits", 960, 640, 4096, 4096, 960, 640},
        {"too wide", 8000, 2000, 4096, 4096, 4096, 1024},
        {"too high", 1000, 6000, 4096, 2048, 341, 2048},
        {"both, the height the tighter", 9000, 9000, 4096, 2048, 2048, 2048},
        {"no limits known", 5000, 3000, 0, 0, 5000, 3000},
    };
    for (const auto& r : rows) {
        const TextureSize size = pictureDrapeSize(r.w, r.h, r.maxW, r.maxH);
        EXPECT_EQ(size.width, r.width) << r.name;
        EXPECT_EQ(size.height, r.height) << r.name;
    }
}

TEST_F(Scene3dTest, RotatingKeepsTheElevationAngleWithinTheVertical)
{
    publishHillModel(2000);
    paintAndCaptureMap();
    placeRestingCamera();
    settings3d.invertMouse = false;
    camera3d.elevationAngle = 1.57;
    rotate3dCamera(0, 10);
    EXPECT_EQ(camera3d.elevationAngle, 1.57);
    const double azimuth = camera3d.azimuth;
    rotate3dCamera(100, 0);
    EXPECT_NEAR(camera3d.azimuth, azimuth + 100 * 0.017444444, 1e-12);
}

TEST_F(Scene3dTest, MouseDragsTurnTheCameraAndMoveTheTarget)
{
    publishHillModel(2000);
    paintAndCaptureMap();
    placeRestingCamera();
    view.viewMode = ViewMode::View3d;
    settings3d.invertMouse = false;

    // The left button turns: minus the horizontal movement, the vertical movement as it is.
    const double azimuth = camera3d.azimuth, angle = camera3d.elevationAngle;
    handleLeftPress(100, 100);
    handleMouseMove(110, 95);
    EXPECT_NEAR(camera3d.azimuth, azimuth - 10 * 0.017444444, 1e-12);
    EXPECT_NEAR(camera3d.elevationAngle, angle - 5 * 0.017444444, 1e-12);
    handleLeftRelease(110, 95);

    // The right button moves the target across the terrain and reports where it is; the
    // elevations come from the model (as they do for a model made from elevation tiles).
    setUse3dGridForElevation(true);
    const double x = camera3d.targetX, y = camera3d.targetY;
    events.events.clear();
    handleRightPress(200, 200);
    handleMouseMove(220, 200);
    EXPECT_NE(camera3d.targetX, x);
    EXPECT_NEAR(camera3d.targetY, y, std::abs(camera3d.targetX - x));
    EXPECT_NEAR(camera3d.targetZ, testing::hillHeight(camera3d.targetX, camera3d.targetY), 5.0);
    const std::vector<EventId> fired = events.ids();
    EXPECT_NE(std::find(fired.begin(), fired.end(), EventId::mouseMoved), fired.end());
    EXPECT_NE(std::find(fired.begin(), fired.end(), EventId::updateStatusBar), fired.end());
    // Dragged far past the model's edge, the target stops there and the scene is built anew.
    int jobs = 0;
    setModel3dJobSignal([&] { ++jobs; });
    handleMouseMove(220 + 100000, 200);
    EXPECT_EQ(camera3d.targetX, scene3d.area.east);
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(view.viewMode, ViewMode::Building3d);
}

// The pointer over the frame stands over the ground the frame shows there: the point found lies on
// the drawn surface and is drawn at that very pixel; over the sky there is none. The middle pixel
// stands over the camera's target.
TEST_F(Scene3dTest, ThePointerFindsTheGroundTheFrameShowsThereAndNoneOverTheSky)
{
    publishHillModel(2000);
    paintAndCaptureMap();
    placeRestingCamera();
    view.viewMode = ViewMode::View3d;
    ASSERT_TRUE(Render3dScene());
    const gfx::Matrix toScreen =
        dx.d3dDevice->transform(gfx::TransformKind::View) * dx.d3dDevice->transform(gfx::TransformKind::Projection);
    const int w = sink.size.x, h = sink.size.y;
    auto terrainAt = [&](int x, int y) { return (sink.pixel(x, y) & 0xFFFFFFu) != 0; };
    constexpr int kLattice = 8;
    int ground = 0, sky = 0;
    for (int y = kLattice / 2; y < h - 1; y += kLattice)
        for (int x = kLattice / 2; x < w - 1; x += kLattice) {
            const bool terrain = terrainAt(x, y);
            // On the terrain's outline a pixel's neighbours differ: the ray there may graze it.
            if (terrainAt(x - 1, y) != terrain || terrainAt(x + 1, y) != terrain || terrainAt(x, y - 1) != terrain ||
                terrainAt(x, y + 1) != terrain)
                continue;
            const std::optional<TrackPoint> p = groundUnderPixel(x, y);
            ASSERT_EQ(p.has_value(), terrain) << x << ", " << y;
            if (!p) {
                ++sky;
                continue;
            }
            ++ground;
            std::optional<double> height;
            {
                std::lock_guard<std::recursive_mutex> lock(modelGridLock());
                height = drawnSurfaceHeight(publishedModelGrid(), p->easting, p->northing);
            }
            ASSERT_TRUE(height);
            const gfx::Vec3 drawn =
                gfx::transformCoord({static_cast<float>(p->easting), static_cast<float>(p->northing),
                                        static_cast<float>(*height * settings3d.verticalExag)},
                    toScreen);
            EXPECT_NEAR((drawn.x + 1) / 2 * w, x + 0.5, 1.0) << x << ", " << y;
            EXPECT_NEAR((1 - drawn.y) / 2 * h, y + 0.5, 1.0) << x << ", " << y;
        }
    EXPECT_GT(ground, 200);
    EXPECT_GT(sky, 1000);
    const std::optional<TrackPoint> middle = groundUnderPixel(w / 2, h / 2);
    ASSERT_TRUE(middle);
    std::lock_guard<std::recursive_mutex> lock(modelGridLock());
    EXPECT_NEAR(middle->easting, camera3d.targetX, publishedModelGrid().cellWidth);
    EXPECT_NEAR(middle->northing, camera3d.targetY, publishedModelGrid().cellHeight);
}

// A plain move over the 3-D view tells the host the ground under the pointer and its elevation
// without drawing a frame; over the sky it tells of no position and no elevation, so the last ones
// are not shown on.
TEST_F(Scene3dTest, APlainMoveReportsTheGroundWithoutAFrameAndNoPositionOverTheSky)
{
    publishHillModel(2000);
    paintAndCaptureMap();
    placeRestingCamera();
    view.viewMode = ViewMode::View3d;
    ASSERT_TRUE(Render3dScene());
    const int w = sink.size.x, h = sink.size.y;
    const std::vector<uint32_t> frame = sink.frame;
    const auto presented = paintState.framesPresented;
    events.events.clear();
    handleMouseMove(w / 2, h * 3 / 4);
    handleMouseMove(w / 2, 2);
    ASSERT_EQ(events.ids(),
        (std::vector<EventId>{
            EventId::mouseMoved, EventId::updateStatusBar, EventId::mouseMoved, EventId::updateStatusBar}));
    const TrackPoint ground = *groundUnderPixel(w / 2, h * 3 / 4);
    const TrackPoint expected = wgs84todisplay(ground);
    EXPECT_DOUBLE_EQ(std::get<double>(events.events[0].args[0]), expected.easting);
    EXPECT_DOUBLE_EQ(std::get<double>(events.events[0].args[1]), expected.northing);
    EXPECT_EQ(std::get<std::string>(events.events[1].args[0]),
        groundElevationText(groundElevation(ground.easting, ground.northing, ground.zone)));
    EXPECT_NE(std::get<std::string>(events.events[1].args[0]), "Elevation: NO DATA") << "the hill has one there";
    EXPECT_TRUE(std::isnan(std::get<double>(events.events[2].args[0]))) << "over the sky";
    EXPECT_TRUE(std::isnan(std::get<double>(events.events[2].args[1]))) << "over the sky";
    EXPECT_EQ(std::get<std::string>(events.events[3].args[0]), "Elevation: NO DATA") << "over the sky";
    EXPECT_EQ(paintState.framesPresented, presented);
    EXPECT_EQ(sink.frame, frame);
}

TEST_F(Scene3dTest, WheelNotchesUpdateTheCameraEachTime)
{
    placeRestingCamera();
    const gfx::Vec3 eye = camera3d.eye;
    scale3dCameraDistance(1 / 1.2);
    EXPECT_NE(camera3d.eye.z, eye.z);
    EXPECT_NEAR(camera3d.distance, 0.983333 * 527.5 / 1.2 + 525 / 60.0 / 1.2, 0.01);
}

// The camera rests 527.5 m per metre of zoom from its target with a 90-degree field, so a view
// of 1280 pixels fills the frame.
class Scene3dWideTest : public Scene3dTest {
protected:
    void configureAdapter() override { sink.size = {1280, 720}; }
    void SetUp() override
    {
        Scene3dTest::SetUp();
        view.UTMposX = 500640;
        view.UTMposY = 4000360;
    }
};

TEST_F(Scene3dWideTest, HillFrameWithDrapedMapAndTrack)
{
    settings3d.showBall = 1;
    settings3d.showWayPoints = true;
    publishHillModel(8000);
    paintAndCaptureMap();
    placeRestingCamera();
    Layer layer = testing::hillTrackLayer();
    Waypoint summit;
    summit.name = "Summit";
    summit.position = layer.tracks[0].list.points[60];
    layer.waypoints.push_back(summit);
    layers.push_back(std::move(layer));
    ASSERT_TRUE(Render3dScene());

    const imaging::Image frame = gfx::surfaceToImage(*dx.backBuffer);
    ASSERT_TRUE(imaging::saveImageFile(frame, "scene3d_hill_frame.png"));
    EXPECT_GT(trackPixels(), 2000);
    // Below the hill's top the middle of the frame is all terrain; above it lies the sky.
    int black = 0;
    for (int y = 400; y < 720; ++y)
        black += (sink.pixel(480, y) & 0xFFFFFF) == 0;
    EXPECT_EQ(black, 0);
    EXPECT_EQ(sink.pixel(640, 100) & 0xFFFFFF, 0u);
    EXPECT_EQ(frameFingerprint(sink.frame), 10827593918330239082ull);
}

TEST_F(Scene3dTest, ReliefOfTheHillKeepsTrueHeightsForTheQuery)
{
    paintInputs.reliefExaggeration = 5;
    paintInputs.reliefAlpha = 100;
    paintInputs.reliefAngle = 5.497787f;
    publishHillRelief(2);
    setUse3dGridForElevation(true);
    const double top = testing::hillHeight(view.UTMposX, view.UTMposY);
    EXPECT_NEAR(GetElevation(view.UTMposX, view.UTMposY, 12, 0, -1), top, 2.0);
    setTopDownCamera();
    ASSERT_TRUE(renderReliefTexture(480, 320));
    gfx::SurfacePtr level = scene3d.mapTexture->surfaceLevel(0);
    const imaging::Image relief = gfx::surfaceToImage(*level);
    ASSERT_TRUE(imaging::saveImageFile(relief, "relief_hill.png"));
    // Lit from the north-west: the hill's north-west flank is brighter than its south-east one.
    auto grey = [&](int x, int y) { return relief.pixels[static_cast<size_t>(y) * 480 + x] & 0xFF; };
    EXPECT_GT(grey(240 - 60, 160 - 60), grey(240 + 60, 160 + 60) + 40);
    EXPECT_EQ(frameFingerprint(relief.pixels), 9986024209824608779ull);
}

} // namespace
} // namespace terrakit
