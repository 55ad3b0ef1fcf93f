// User maps: the transform fits (three points exact, two points a scale per axis, the singular
// cases), a new map's placeholder and the real size its texture reports, the failure box, and
// what a frame shows of a map and its calibration handles.
#include "terrakit/view/user_maps.h"

#include <cmath>
#include <fstream>
#include <variant>

#include "platform/gfx/image_io.h"
#include "platform/gfx/sprite.h"

#include "terrakit/view/device_guard.h"
#include "terrakit/view/interaction.h"

#include "tests/support/source_tree.h"
#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using testing::OverlayTest;

constexpr const char* kParkPlan = "tests/terrakit/view/fixtures/photos/park-plan-300x200.jpg";

// The list of user maps outlives a single test, so the fixture empties it on both sides of each
// one; a map left behind would add its own events, boxes and pixels to the next test's. Textures
// are loaded while a frame is drawn, so a test that needs a map's real size or its texture calls
// drawFrame first.
class UserMaps : public OverlayTest {
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        clearUserMaps();
        // Calibration handles and point numbers are looked for in point selection mode alone, so
        // the other tests start in pan mode and the one about handles switches by itself.
        paintInputs.mouseMode = kPanMode;
    }
    void TearDown() override
    {
        // The maps go first, while the device and view that the base fixture set up still stand.
        clearUserMaps();
        OverlayTest::TearDown();
    }

    // A map calibrated at three points: image pixel k to window pixel k.
    static UserMap threePointMap(const std::array<PlanePoint, 3>& image, const std::array<PlanePoint, 3>& window)
    {
        UserMap map;
        map.path = "three.png";
        map.width = 512;
        map.height = 256;
        for (size_t k = 0; k < 3; ++k) {
            // The six calibration points are two halves: 0 to 2 are positions on the ground, made
            // here from window pixels, and 3 to 5 carry the matching image pixels in easting and
            // northing. Point k always pairs with point k + 3.
            map.calPoints[k] = pixelPoint(window[k].x, window[k].y);
            map.calPoints[k + 3].easting = image[k].x;
            map.calPoints[k + 3].northing = image[k].y;
        }
        return map;
    }

    void drawFrame()
    {
        beginFrame();
        drawUserMaps();
        endFrame();
    }

    // The pointers lead into the recorded events, so they hold only until that list is cleared or
    // grows.
    std::vector<const EngineEvent*> calibrationEvents() const
    {
        std::vector<const EngineEvent*> out;
        for (const EngineEvent& e : events.events)
            if (e.id == EventId::returnCalibrationPoint)
                out.push_back(&e);
        return out;
    }

    // One colour throughout means that a sampled pixel has a known value however the picture is
    // stretched. The name is made from the size alone, so a second picture of the same size in one
    // test would overwrite the first.
    std::string writeFlatPicture(int width, int height, uint32_t colour)
    {
        imaging::Image image;
        image.width = width;
        image.height = height;
        image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
        const std::string path = dir.file("scan-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(imaging::saveImageFile(image, path));
        return path;
    }
};

// The first three coefficients give the window's y and the last three its x, hence the crossed
// order. For the "scale and shift" case they are {0, 0.5, 30, 0.5, 0, 40}: image point (512, 0)
// goes to x = 256 + 40 = 296 and y = 30.
PlanePoint userMapThrough(const std::array<double, 6>& c, PlanePoint p)
{
    return {c[3] * p.x + c[4] * p.y + c[5], c[0] * p.x + c[1] * p.y + c[2]};
}

TEST_F(UserMaps, ThreePointFitCarriesEachImagePointToItsWindowPixel)
{
    struct Case {
        const char* name;
        std::array<PlanePoint, 3> image, window;
    };
    // The mirrored case is x' = 300 - x, y' = y + 50, a fit that a scale restricted to positive
    // values could not reach.
    const std::vector<Case> cases = {
        {"scale and shift", {{{0, 0}, {512, 0}, {0, 256}}}, {{{40, 30}, {296, 30}, {40, 158}}}},
        {"turned and sheared", {{{10, 20}, {400, 30}, {50, 240}}}, {{{100, 80}, {300, 95}, {120, 250}}}},
        {"mirrored", {{{0, 0}, {100, 0}, {0, 100}}}, {{{300, 50}, {200, 50}, {300, 150}}}},
        {"first pivot zero", {{{0, 5}, {7, 0}, {3, 9}}}, {{{11, 13}, {170, 20}, {60, 210}}}},
    };
    for (const Case& c : cases) {
        UserMap map = threePointMap(c.image, c.window);
        ASSERT_EQ(fitUserMapTransform(map), 0) << c.name;
        for (size_t k = 0; k < 3; ++k) {
            const PlanePoint at = userMapThrough(map.coef, c.image[k]);
            EXPECT_NEAR(at.x, c.window[k].x, 1e-9) << c.name << " point " << k;
            EXPECT_NEAR(at.y, c.window[k].y, 1e-9) << c.name << " point " << k;
        }
        // The drawing matrix does the same.
        std::array<gfx::Vec2, 3> strip;
        for (size_t k = 0; k < 3; ++k)
            strip[k] = {static_cast<float>(c.image[k].x), static_cast<float>(c.image[k].y)};
        // The strip is transformed in place and in floats, which is why the tolerance below is
        // 1e-3 and not the 1e-9 of the double coefficients.
        transformPolyline3(strip, userMapMatrix(map));
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(strip[k].x, c.window[k].x, 1e-3) << c.name;
    }
}

TEST_F(UserMaps, SingularThreePointSystemsKeepThePreviousFit)
{
    // A good fit comes first, so that there is something a failed one could spoil.
    UserMap map = threePointMap({{{0, 0}, {512, 0}, {0, 256}}}, {{{40, 30}, {296, 30}, {40, 158}}});
    ASSERT_EQ(fitUserMapTransform(map), 0);
    const std::array<double, 6> good = map.coef;
    const TrackPoint goodCorner = map.topLeft;
    struct Case {
        const char* name;
        std::array<PlanePoint, 3> image;
    };
    // In each case the three image points span no area, so no single transform follows from them.
    // For the collinear one, 100 * 250 - 100 * 250 = 0.
    const std::vector<Case> cases = {
        {"collinear", {{{0, 0}, {100, 100}, {250, 250}}}},
        {"two the same", {{{10, 10}, {10, 10}, {200, 40}}}},
        {"all the same", {{{5, 5}, {5, 5}, {5, 5}}}},
        {"on one column", {{{30, 0}, {30, 90}, {30, 200}}}},
    };
    for (const Case& c : cases) {
        // Only the image half is replaced; the window points stay usable, so the refusal can come
        // from the image points alone. The same map runs through all cases, so damage by one
        // failure would also show in the next.
        for (size_t k = 0; k < 3; ++k) {
            map.calPoints[k + 3].easting = c.image[k].x;
            map.calPoints[k + 3].northing = c.image[k].y;
        }
        EXPECT_EQ(fitUserMapTransform(map), -1) << c.name;
        EXPECT_EQ(map.coef, good) << c.name;
        EXPECT_EQ(map.topLeft.easting, goodCorner.easting) << c.name;
    }
}

TEST_F(UserMaps, EliminationPivotsOnTheLargestEntry)
{
    // Without the row swap the first pivot would be 0.
    AugmentedMatrix a{};
    // Six unknowns, with the right-hand side in the seventh column. Rows 3 and 5 share two
    // unknowns, 2a + b = 7 and a + b = 4, so they need a real elimination step: half of row 3
    // taken from row 5 leaves 0.5b = 0.5, hence b = 1 and a = 3.
    const double rows[6][7] = {
        {0, 2, 0, 0, 0, 0, 4},
        {3, 0, 0, 0, 0, 0, 9},
        {0, 0, 1, 0, 0, 0, 5},
        {0, 0, 0, 2, 0, 1, 7},
        {0, 0, 0, 0, 4, 0, 8},
        {0, 0, 0, 1, 0, 1, 4},
    };
    for (size_t i = 0; i < 6; ++i)
        for (size_t j = 0; j < 7; ++j)
            a[i][j] = rows[i][j];
    // Elimination works in place, and back substitution reads the triangle it leaves, so it must
    // succeed before the next step means anything.
    ASSERT_TRUE(gaussEliminate(a));
    std::array<double, 6> c{};
    backSubstitute(a, c);
    const std::array<double, 6> expected = {3, 2, 5, 3, 2, 1};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(c[i], expected[i], 1e-12) << i;
    // The second row is twice the first, right-hand side included: the equations do not contradict
    // each other, there are just too few of them, and that alone must be refused.
    AugmentedMatrix singular{};
    singular[0] = {1, 1, 0, 0, 0, 0, 1};
    singular[1] = {2, 2, 0, 0, 0, 0, 2};
    EXPECT_FALSE(gaussEliminate(singular));
}

TEST_F(UserMaps, TwoPointsGiveOneScalePerAxisAndNoTurn)
{
    UserMap map;
    map.width = 1000;
    map.height = 500;
    map.calPoints[0] = pixelPoint(100, 50);
    map.calPoints[1] = pixelPoint(300, 250);
    map.calPoints[3].easting = 100;
    map.calPoints[3].northing = 100;
    map.calPoints[4].easting = 900;
    map.calPoints[4].northing = 400;
    // An image x of -1 marks the third point as not set, which selects the two-point fit.
    map.calPoints[5].easting = -1;
    ASSERT_EQ(fitUserMapTransform(map), 0);
    // 200 m over 800 image pixels across, 200 m over 300 pixels down.
    EXPECT_FLOAT_EQ(map.unitsPerPixelX, 0.25f);
    EXPECT_NEAR(map.unitsPerPixelY, 200.0 / 300, 1e-6);
    // The first point sits 100 image pixels from the left edge, 25 m at 0.25 m each, so the corner
    // lies at 100 - 25 = 75 m from the view's left. Downwards, 100 pixels are 66.67 m, which puts
    // the corner 16.67 m above the view's top. The bottom right follows likewise from the 100
    // pixels left over beyond (900, 400).
    EXPECT_NEAR(map.topLeft.easting, testing::kViewLeftX + 100 - 100 * 0.25, 1e-6);
    EXPECT_NEAR(map.topLeft.northing, testing::kViewTopY - 50 + 100 * 200.0 / 300, 1e-6);
    EXPECT_NEAR(map.bottomRight.easting, testing::kViewLeftX + 300 + 100 * 0.25, 1e-6);
    EXPECT_NEAR(map.bottomRight.northing, testing::kViewTopY - 250 - 100 * 200.0 / 300, 1e-6);
    const gfx::Matrix m = userMapMatrix(map);
    EXPECT_EQ(m.m[1][0], 0.0f) << "no shear";
    EXPECT_EQ(m.m[0][1], 0.0f) << "no turn";
    EXPECT_FLOAT_EQ(m.m[0][0], 0.25f);
    EXPECT_NEAR(m.m[1][1], 200.0 / 300, 1e-6);
    // The calibration points land on their window pixels, within the whole pixel the corner's
    // window position is truncated to.
    std::array<gfx::Vec2, 3> strip = {{{100, 100}, {900, 400}, {0, 0}}};
    // The third entry only fills the strip, since the function takes three points.
    transformPolyline3(strip, m);
    EXPECT_NEAR(strip[0].x, 100, 1);
    EXPECT_NEAR(strip[0].y, 50, 1);
    EXPECT_NEAR(strip[1].x, 300, 1);
    EXPECT_NEAR(strip[1].y, 250, 1);
}

TEST_F(UserMaps, ANewMapCoversTheWindowInsetThenReportsItsRealSize)
{
    const std::string path = writeFlatPicture(3000, 2000, 0xFF3366AAu);
    UserMap& map = addUserMapEntry(path);
    TrackPoint inset{};
    screenToPoint(inset, 50, 50);
    EXPECT_DOUBLE_EQ(map.topLeft.easting, inset.easting);
    EXPECT_DOUBLE_EQ(map.topLeft.northing, inset.northing);
    screenToPoint(inset, width() - 50, height() - 50);
    EXPECT_DOUBLE_EQ(map.bottomRight.easting, inset.easting);
    EXPECT_EQ(map.width, kUserMapPlaceholderSize);
    EXPECT_EQ(map.alpha, 200);
    EXPECT_EQ(map.enabled, 1);
    EXPECT_TRUE(calibrationEvents().empty());

    drawFrame();
    ASSERT_TRUE(map.texture);
    // The texture's sides are the next powers of two above 3000 and 2000, and the map takes its
    // size from them, not from the file.
    EXPECT_EQ(map.width, 4096);
    EXPECT_EQ(map.height, 2048);
    const auto reported = calibrationEvents();
    ASSERT_EQ(reported.size(), 3u);
    // The inset's two corners are tied to the image's opposite corners; the third point is
    // reported as not set.
    const int16_t expected[3][2] = {{0, 0}, {4096, 2048}, {-1, -1}};
    for (int k = 0; k < 3; ++k) {
        const auto& args = reported[static_cast<size_t>(k)]->args;
        ASSERT_EQ(args.size(), 6u);
        EXPECT_EQ(std::get<std::string>(args[0]), path);
        EXPECT_EQ(std::get<int16_t>(args[1]), k);
        EXPECT_EQ(std::get<int16_t>(args[2]), expected[k][0]) << k;
        EXPECT_EQ(std::get<int16_t>(args[3]), expected[k][1]) << k;
        EXPECT_DOUBLE_EQ(std::get<double>(args[4]), map.calPoints[static_cast<size_t>(k)].lat);
        EXPECT_DOUBLE_EQ(std::get<double>(args[5]), map.calPoints[static_cast<size_t>(k)].lon);
    }
    // The comparisons above would also pass if both sides were zero.
    EXPECT_NE(std::get<double>(reported[0]->args[4]), 0.0) << "map point 1 is a real position";
    // The picture now fills the inset: opaque blue-grey at 200/255 over white.
    const uint32_t inside = at(width() / 2, height() / 2);
    // Blue comes to 170 * 200 / 255 + 55, about 188.
    EXPECT_NEAR(static_cast<int>(inside & 0xFF), 0xAA * 200 / 255 + 255 * 55 / 255, 4);
    EXPECT_EQ(at(20, 20), testing::kWhitePixel) << "outside the inset";

    events.clear();
    drawFrame();
    EXPECT_TRUE(calibrationEvents().empty()) << "reported once";
}

TEST_F(UserMaps, DuringItsOwnCalibrationTheMapIsOpaqueAndUpright)
{
    const std::string path = writeFlatPicture(64, 64, 0xFF3366AAu);
    UserMap& map = addUserMapEntry(path);
    // This frame loads the texture at the map's normal alpha, before the calibration begins.
    drawFrame();
    calibration.calibrating = 1;
    calibration.calibrationClickPending = 1;
    calibration.calibrationUserMap = &map;
    drawFrame();
    const uint32_t centre = at(width() / 2, height() / 2);
    // At the normal alpha of 200 blue would be about 188 and red about 95, both well outside the
    // tolerance.
    EXPECT_NEAR(static_cast<int>(centre & 0xFF), 0xAA, 4) << "opaque: no white shows through";
    EXPECT_NEAR(static_cast<int>((centre >> 16) & 0xFF), 0x33, 4);
    // Ground units per image pixel over ground units per window pixel gives window pixels per
    // image pixel: the window less 50 pixels at either side, spread over 64.
    const float scaleX = map.unitsPerPixelX / static_cast<float>(view.UTMzoom);
    EXPECT_NEAR(scaleX, (width() - 100) / 64.0, 1e-4);
}

TEST_F(UserMaps, PointSelectionModeShowsHandlesAndNumberedPoints)
{
    UserMap& map = addUserMapEntry(testing_support::sourcePath(kParkPlan));
    paintInputs.mouseMode = kPointSelectMode;
    drawFrame();
    ASSERT_TRUE(map.texture);
    auto green = [this](int x, int y) {
        const uint32_t p = at(x, y);
        return ((p >> 8) & 0xFF) > 200 && ((p >> 16) & 0xFF) < 90 && (p & 0xFF) < 90;
    };
    int greenAtCorner = 0, greenAtCentre = 0;
    for (int y = 45; y < 56; ++y)
        for (int x = 45; x < 120; ++x)
            greenAtCorner += green(x, y);
    for (int y = height() / 2 - 3; y < height() / 2 + 3; ++y)
        for (int x = width() / 2 - 30; x < width() / 2 + 30; ++x)
            greenAtCentre += green(x, y);
    EXPECT_GT(greenAtCorner, 40);
    EXPECT_GT(greenAtCentre, 20);

    // While a calibration waits for its click, neither handles nor numbers are drawn.
    calibration.calibrating = 1;
    calibration.calibrationClickPending = 1;
    calibration.calibrationUserMap = &map;
    drawFrame();
    // Without the reset the first frame's count would remain and the check for zero could not
    // pass.
    greenAtCorner = 0;
    for (int y = 45; y < 56; ++y)
        for (int x = 45; x < 120; ++x)
            greenAtCorner += green(x, y);
    // Zero also shows that the photo has no such green here, so the earlier count came from what
    // was drawn over it.
    EXPECT_EQ(greenAtCorner, 0);
}

TEST_F(UserMaps, AnUnreadablePictureDisablesItsMapWithOneBox)
{
    UserMap& broken = addUserMapEntry(dir.file("missing.png"));
    const std::string garbage = dir.file("garbage.jpg");
    {
        // The inner scope closes the file, so its text is on disk before the frame tries to read
        // it.
        std::ofstream out(garbage);
        out << "this is no picture";
    }
    // The first map's reference is still used after this call, so adding an entry must not move
    // the earlier ones.
    UserMap& second = addUserMapEntry(garbage);
    drawFrame();
    EXPECT_EQ(broken.enabled, 0);
    EXPECT_EQ(second.enabled, 1) << "a box is already asked for: only logged, tried again later";
    EXPECT_FALSE(second.texture);
    EXPECT_NE(logText().find("Opening user map " + dir.file("missing.png")), std::string::npos);
    EXPECT_NE(logText().find("Error loading user map " + dir.file("missing.png") + ", this map has been disabled."),
        std::string::npos);
    // The box waits until no engine lock is held; the painter shows it after the frame.
    showPendingDeviceMessage();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
        "Error loading user map " + dir.file("missing.png") +
            ", this map has been disabled.  To try again, re-enable the map in the User Map window.\n");
    // The second map's retry depends on a later frame, and the count is advanced by hand here.
    // With the first box already shown, this failure can now disable its map too.
    ++paintState.framesPresented;
    drawFrame();
    EXPECT_EQ(second.enabled, 0);
}

} // namespace
} // namespace terrakit
