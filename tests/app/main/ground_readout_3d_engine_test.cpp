// The info bar's coordinate in the 3-D view on the real engine: the ground under the pointer as it
// moves (its elevation on the status line), the camera target while the right button drags it,
// and nothing over the sky; the zoom the map comes back at from the 3-D view. The model stands on
// a hill of a real elevation model file (tests/app/windows/fixtures/hill-boulder.dem) under the
// Boulder loop; the user's settings show coordinates as UTM.
#include <QImage>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>

#include "tests/app/support/main_window_on_engine.h"
#include "tests/support/user_input.h"

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/settings_vars.h"

namespace ground_readout_3d_engine_test {

using mapwright::frmMainForm;

// A bound only a hung engine reaches; nothing waits for a fixed time.
constexpr int kBuildBoundMs = 120000;
// The model's default budget of 40,000 vertices puts at least 200 columns across a window wider
// than it is tall: a model cell is narrower than this share of the map's width.
constexpr double kCellsAcrossAtLeast = 200;
// The right button's drag: steps of a few pixels to the east.
constexpr int kDragSteps = 5, kDragStepPixels = 8;
// The latitude of the Boulder loop's middle (tests/app/files/fixtures/boulder-loop.gpx).
constexpr double kLoopLatitude = 40.015;
// Rows of the picture's top that show only the sky once the 3-D scene is drawn.
constexpr int kSkyRows = 4;

struct Reading {
    double easting = 0, northing = 0;
};

class GroundReadoutIn3d : public apptest::MainWindowOnEngine {
protected:
    void SetUp() override
    {
        MainWindowOnEngine::SetUp();
        const std::string elevations = apptest::copyHillElevations(dir);
        // The model from the elevation files on disk, coordinates as UTM, as the user chose them.
        testing_support::writeFile(iniPath,
            testing_support::readFile(iniPath) + "[Settings]\r\nDEMDirectory=" + elevations +
                "\r\nCoordinateType=0\r\n[3d]\r\nForce Download=0\r\n");
    }

    frmMainForm* startWithLoop()
    {
        frmMainForm* form = start();
        EXPECT_TRUE(form->IsLoaded());
        apptest::showWithBoulderLoop(form);
        forms_test::pumpFor(20);
        map_ = form->GPS.widget();
        return form;
    }

    QPoint centre() const { return {map_->width() / 2, map_->height() / 2}; }

    // The pointer moved over the map and the coordinate the info bar then shows; none while it
    // shows no coordinate.
    std::optional<Reading> readingAt(frmMainForm& form, QPoint at)
    {
        testinput::pointerTo(map_, at);
        forms_test::pumpFor(5);
        return shownReading(form);
    }
    static std::optional<Reading> shownReading(const frmMainForm& form)
    {
        if (form.infoCoordText1.empty() || form.infoCoordText2.empty())
            return std::nullopt;
        EXPECT_EQ(form.infoCoordText1.substr(form.infoCoordText1.size() - 2), " E") << form.infoCoordText1;
        EXPECT_EQ(form.infoCoordText2.substr(form.infoCoordText2.size() - 2), " N") << form.infoCoordText2;
        return Reading{std::stod(form.infoCoordText1), std::stod(form.infoCoordText2)};
    }

    // The map's width in metres, read off the 2-D map at its left and right edges.
    double mapWidthMetres(frmMainForm& form)
    {
        const std::optional<Reading> left = readingAt(form, {0, map_->height() / 2});
        const std::optional<Reading> right = readingAt(form, {map_->width() - 1, map_->height() / 2});
        EXPECT_TRUE(left && right);
        return left && right ? right->easting - left->easting : 0;
    }

    // The user's Toggle 3D / 2D from the menu, then the 3-D scene drawn once its model is built:
    // the sky is black above the ground.
    bool switchTo3d(frmMainForm& form)
    {
        form.menus()[mapwright::MenuId::mnuToggle3D].action()->trigger();
        return forms_test::pumpUntil([&] { return skyAtTop(map_->grab().toImage()); }, kBuildBoundMs);
    }
    static bool skyAtTop(const QImage& picture)
    {
        for (int y = 0; y < kSkyRows; ++y)
            for (int x = 0; x < picture.width(); ++x)
                if ((picture.pixel(x, y) & 0xFFFFFFu) != 0)
                    return false;
        return true;
    }

    void keepPicture(frmMainForm& form, const std::string& name)
    {
        const char* keep = std::getenv("MW_SCREENSHOT_DIR");
        form.window()->grab().save(QString::fromStdString((keep ? keep : dir.path()) + "/" + name + ".png"));
    }

    QWidget* map_ = nullptr;
};

TEST_F(GroundReadoutIn3d, ThePointerReadsTheGroundUnderItAndNothingOverTheSky)
{
    frmMainForm* form = startWithLoop();
    const double cell = mapWidthMetres(*form) / kCellsAcrossAtLeast;
    ASSERT_GT(cell, 0);
    // The middle of the 2-D map, where the 3-D camera looks; the pointer then leaves it, so that
    // a reading kept from the 2-D map is not the middle's.
    const std::optional<Reading> middle = readingAt(*form, centre());
    ASSERT_TRUE(middle);
    ASSERT_TRUE(readingAt(*form, {map_->width() / 8, map_->height() / 8}));
    ASSERT_TRUE(switchTo3d(*form));

    // Lower on the screen lies ground nearer the camera, which stands south of its target.
    const QPoint nearer(map_->width() / 2, map_->height() * 7 / 8);
    const std::optional<Reading> nearGround = readingAt(*form, nearer);
    const std::string nearElevation = form->StatusBar1.SimpleText();
    const std::optional<Reading> target = readingAt(*form, centre());
    const std::string targetElevation = form->StatusBar1.SimpleText();
    // The status line tells the elevation of the ground under the pointer, as it does of the
    // target while the right button drags it; the ground nearer the camera lies lower on the hill.
    for (const std::string& told : {nearElevation, targetElevation})
        EXPECT_TRUE(told.rfind("Elevation: ", 0) == 0 && told.find(" feet") != std::string::npos) << told;
    EXPECT_NE(nearElevation, targetElevation);
    keepPicture(*form, "ground_readout_3d_centre");
    ASSERT_TRUE(nearGround && target);
    EXPECT_NEAR(target->easting, middle->easting, cell) << "the camera's target under the middle pixel";
    EXPECT_NEAR(target->northing, middle->northing, cell) << "the camera's target under the middle pixel";
    EXPECT_LT(nearGround->northing, target->northing - 10 * cell) << "the ground nearer the camera";

    // The top rows of the view showed the sky (switchTo3d), and no move has drawn a frame since.
    EXPECT_FALSE(readingAt(*form, {map_->width() / 2, 1})) << "over the sky no coordinate is shown";
    EXPECT_TRUE(form->infoZoneText.empty()) << form->infoZoneText;
    EXPECT_EQ(form->StatusBar1.SimpleText(), "Elevation: NO DATA") << "no ground, no elevation of it";
    keepPicture(*form, "ground_readout_3d_sky");

    // One notch of the wheel moves the camera: the still pointer stands over other ground.
    const std::optional<Reading> beforeWheel = readingAt(*form, nearer);
    testinput::wheel(map_, 1, nearer);
    forms_test::pumpFor(5);
    const std::optional<Reading> afterWheel = shownReading(*form);
    ASSERT_TRUE(beforeWheel && afterWheel);
    EXPECT_GT(
        std::hypot(afterWheel->easting - beforeWheel->easting, afterWheel->northing - beforeWheel->northing), cell)
        << "the wheel moved the camera over the ground under the pointer";
}

// The right button drags the camera's target, a UTM position, and the info bar follows it. The
// ball at the target then stands in the middle of the view over the draped map, which is laid in
// degrees (the Landsat maps of a fresh start): east and west, a degree of the map spans what a
// degree of latitude does, so the place it shows under the ball lies nearer the middle than the
// target's position, by the cosine of the latitude.
TEST_F(GroundReadoutIn3d, DraggingWithTheRightButtonReadsTheTargetAndThenThePointerTheMapUnderIt)
{
    frmMainForm* form = startWithLoop();
    const double cell = mapWidthMetres(*form) / kCellsAcrossAtLeast;
    const std::optional<Reading> middle = readingAt(*form, centre());
    ASSERT_TRUE(middle);
    ASSERT_TRUE(switchTo3d(*form));

    QWindow* window = testinput::windowOf(map_);
    const QPoint start = testinput::inWindow(map_, centre());
    QTest::mouseMove(window, start);
    QTest::mousePress(window, Qt::RightButton, {}, start);
    std::optional<Reading> dragged = middle;
    for (int step = 1; step <= kDragSteps; ++step) {
        QTest::mouseMove(window, start + QPoint(kDragStepPixels * step, 0));
        forms_test::pumpFor(5);
        const std::optional<Reading> now = shownReading(*form);
        ASSERT_TRUE(now) << step;
        EXPECT_GT(now->easting, dragged->easting) << "step " << step << " takes the target east";
        dragged = now;
    }
    QTest::mouseRelease(window, Qt::RightButton, {}, start + QPoint(kDragStepPixels * kDragSteps, 0));

    const std::optional<Reading> aside = readingAt(*form, {map_->width() / 4, map_->height() * 3 / 4});
    ASSERT_TRUE(aside);
    EXPECT_GT(std::hypot(aside->easting - dragged->easting, aside->northing - dragged->northing), 10 * cell)
        << "the ground the pointer stands over, not the target";
    const std::optional<Reading> underBall = readingAt(*form, centre());
    keepPicture(*form, "ground_readout_3d_dragged");
    ASSERT_TRUE(underBall);
    const double shrink = std::cos(kLoopLatitude * std::numbers::pi / 180);
    EXPECT_NEAR(underBall->easting - middle->easting, (dragged->easting - middle->easting) * shrink, cell);
    EXPECT_NEAR(underBall->northing, dragged->northing, cell);
}

// Toggle 3D / 2D and back, the 3-D scene drawn each time (its entry transition run), with the
// camera left as the view put it: the map comes back at the zoom it had, visit after visit.
TEST_F(GroundReadoutIn3d, EachRoundTripTo3dAndBackWithTheCameraUntouchedKeepsTheZoom)
{
    frmMainForm* form = startWithLoop();
    const double zoom = mapwright::MapZoom;
    const std::string scale = form->infoScaleText;
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        ASSERT_TRUE(switchTo3d(*form));
        form->menus()[mapwright::MenuId::mnuToggle3D].action()->trigger();
        ASSERT_TRUE(forms_test::pumpUntil([&] { return !skyAtTop(map_->grab().toImage()); }, kBuildBoundMs))
            << "the 2-D map is drawn again";
        EXPECT_NEAR(mapwright::MapZoom, zoom, zoom * 1e-9);
        EXPECT_EQ(form->infoScaleText, scale);
    }
}

} // namespace ground_readout_3d_engine_test
