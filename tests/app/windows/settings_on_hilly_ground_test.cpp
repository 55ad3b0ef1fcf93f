// The 3-D options reaching the picture through the real engine, over a hill of a real elevation
// model file (fixtures/hill-boulder.dem, made by fixtures/make_hill_dem.sh with GDAL): the same
// view exported in 3-D before and after a change of the window's settings.
#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/windows/frm3d.h"

namespace {

using mapwright::frm3d;
using mapwright::frmMainForm;

// A picture small enough to render quickly and large enough to show the hill's shape.
constexpr int kPictureWidth = 480, kPictureHeight = 360;
// The grey levels between the sky and the lit plain.
constexpr int kSkyShade = 40, kLitShade = 235;
// A bound only a hung engine reaches; nothing waits for a fixed time.
constexpr int kSwitchBoundMs = 120000;

class SettingsOnHillyGround : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        apptest::registerEngineControl(iniPath);
        const std::string elevations = apptest::copyHillElevations(dir);
        testing_support::writeFile(
            iniPath, testing_support::readFile(iniPath) + "[Settings]\r\nDEMDirectory=" + elevations + "\r\n");
    }
    void TearDown() override
    {
        if (forms::IsFormLoaded(frm3d))
            forms::Unload(*frm3d);
        MainWindowTest::TearDown();
        apptest::unregisterEngineControl();
    }
    frmMainForm* startWithTrack()
    {
        frmMainForm* form = start();
        EXPECT_TRUE(form->IsLoaded()) << (boxes->asked().empty() ? std::string("no box") : boxes->asked()[0].prompt);
        return apptest::showWithBoulderLoop(form);
    }
    // The user's Toggle 2D/3D, then the control's word that the view is 3-D.
    bool switchTo3d(frmMainForm& form)
    {
        form.menus()[mapwright::MenuId::mnuToggle3D].Click();
        return forms_test::pumpUntil(
            [&] { return form.menus().ToolbarSelectShow.Buttons("Toggle3d").Value() == forms::tbrPressed; },
            kSwitchBoundMs);
    }
    double exportView(const std::string& path, int width, int height)
    {
        return mapwright::CallControl("exportView",
            {mapwright::TextArg(path), mapwright::I4Arg(width), mapwright::I4Arg(height), mapwright::I4Arg(0),
                mapwright::I4Arg(0), mapwright::I2Arg(-1), mapwright::I4Arg(0), mapwright::I4Arg(0),
                mapwright::I4Arg(-1), mapwright::I4Arg(0)});
    }
    // The view as a picture of the given size. While the 3-D model is being built the control
    // refuses with a box that asks to export again once it shows, which is what a user does.
    QImage exported(const std::string& name, int width, int height)
    {
        const std::string path = dir.file(name + ".png");
        double status = -1;
        forms_test::pumpUntil(
            [&] {
                boxes->clear();
                status = exportView(path, width, height);
                return boxes->asked().empty() ||
                    boxes->asked()[0].prompt.find("still being built") == std::string::npos;
            },
            kSwitchBoundMs);
        EXPECT_EQ(status, 0) << name;
        EXPECT_TRUE(boxes->asked().empty()) << name << ": " << boxes->asked()[0].prompt;
        EXPECT_TRUE(std::filesystem::exists(path)) << name;
        if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"); keep && std::filesystem::exists(path))
            std::filesystem::copy_file(
                path, std::string(keep) + "/" + name + ".png", std::filesystem::copy_options::overwrite_existing);
        return QImage(QString::fromStdString(path));
    }
    // The view once two pictures in a row agree. Offline, the download threads' late notice that
    // downloading failed makes the ground's texture again after the model is built; a picture
    // taken before it differs from one taken after for that reason alone.
    QImage settled(const std::string& name, int width, int height)
    {
        QImage last = exported(name, width, height);
        QImage picture = last;
        forms_test::pumpUntil(
            [&] {
                picture = exported(name, width, height);
                const bool same = picture == last;
                last = picture;
                return same;
            },
            kSwitchBoundMs);
        return picture;
    }
    // Pixels of the shaded ground: grey, neither the white of the lit plain nor black sky.
    static int greyPixels(const QImage& picture)
    {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                count += qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > kSkyShade && qRed(p) < kLitShade;
            }
        return count;
    }
    static int differingPixels(const QImage& a, const QImage& b) { return differingPixels(a, b, a.rect()); }
    static int differingPixels(const QImage& a, const QImage& b, const QRect& within)
    {
        int differing = 0;
        for (int y = within.top(); y <= within.bottom(); ++y)
            for (int x = within.left(); x <= within.right(); ++x)
                differing += a.pixel(x, y) != b.pixel(x, y);
        return differing;
    }
};

TEST_F(SettingsOnHillyGround, TheVerticalExaggerationRaisesTheHillAndTheMouseSettingChangesNothing)
{
    frmMainForm* form = startWithTrack();
    // The ground alone, without map tiles (none are stored), which a picture of a chosen size
    // would wait for.
    form->menus()[mapwright::MenuId::mnuShowTiles].Click();
    frm3d->Show();
    // The model from the elevation files on disk, not from downloaded elevations.
    frm3d->cmb3dSource.ListIndex(0);
    frm3d->sldVerticalExag.Value(4);
    ASSERT_TRUE(switchTo3d(*form));
    auto turnMouse = [] {
        frm3d->chkInvertMouse.Value(
            frm3d->chkInvertMouse.Value() == forms::vbChecked ? forms::vbUnchecked : forms::vbChecked);
    };
    turnMouse();
    // The ground's texture may still be made again late (see settled()): the mouse setting is
    // judged between two pictures with the same setting that agree, so that nothing else changed
    // while it was turned.
    QImage plain, mouseTurned;
    forms_test::pumpUntil(
        [&] {
            plain = settled("hill_3d_exaggeration_1", kPictureWidth, kPictureHeight);
            turnMouse();
            mouseTurned = settled("hill_3d_mouse_inverted", kPictureWidth, kPictureHeight);
            turnMouse();
            return settled("hill_3d_exaggeration_1", kPictureWidth, kPictureHeight) == plain;
        },
        kSwitchBoundMs);
    turnMouse();
    frm3d->sldVerticalExag.Value(12);
    const QImage raised = exported("hill_3d_exaggeration_3", kPictureWidth, kPictureHeight);
    ASSERT_FALSE(plain.isNull());
    ASSERT_EQ(plain.size(), QSize(kPictureWidth, kPictureHeight));
    ASSERT_EQ(raised.size(), plain.size());
    ASSERT_EQ(mouseTurned.size(), plain.size());
    // The hill stands out of the plain in shades of grey.
    EXPECT_GT(greyPixels(plain), kPictureWidth * kPictureHeight / 20);
    EXPECT_GT(differingPixels(plain, raised), kPictureWidth * kPictureHeight / 10)
        << "three times the height changes much of the picture";
    EXPECT_GT(greyPixels(raised), greyPixels(plain)) << "the raised hill covers more of the picture";
    EXPECT_EQ(differingPixels(plain, mouseTurned), 0) << "the mouse's direction is not in the picture";
}

} // namespace
