// The main window's tile-set box against the real engine: the set it names when the 3-D view the
// user asked for cannot be built, as offline, where the elevation tiles never come.
#include <gtest/gtest.h>

#include "terrakit/terrain/model_build.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/view/view3d.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"

#ifdef MW_TEST_HOOKS

namespace main_tile_sets_test {

using mapwright::frmMainForm;

// A bound only a hung engine reaches: the build gives up on the elevation tiles at once.
constexpr int kBuildBoundMs = 120000;
// Each reading of the build's clock is a minute after the one before: the build's wait for the
// tiles runs out at its first look.
constexpr double kClockStepSeconds = 60;

class TileSetBoxWithTheEngine : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        apptest::registerEngineControl(iniPath);
        // Offline with downloading on: the model is built from elevation tiles, which never come.
        terrakit::setModelSourceHook([](terrakit::ModelSources& s) {
            s.query = [](double, double, int, int) { return terrakit::kModelNoData; };
            s.requestTiles = [] { return -1; };
            s.downloading = [] { return true; };
            s.sleep = [](int) {};
            s.secondsNow = [clock = 0.0]() mutable { return clock += kClockStepSeconds; };
        });
    }
    void TearDown() override
    {
        terrakit::setModelSourceHook(nullptr);
        MainWindowTest::TearDown();
        apptest::unregisterEngineControl();
    }
    static bool threeDPressed(frmMainForm& form)
    {
        return form.menus().ToolbarSelectShow.Buttons("Toggle3d").Value() == forms::tbrPressed;
    }
    bool toldWhyItFailed() const
    {
        for (const forms::MsgBoxRequest& box : boxes->asked())
            if (box.prompt.find("Could not download elevation data") != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(TileSetBoxWithTheEngine, AFailedThreeDBuildShowsTheCurrentSetAgain)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded()) << (boxes->asked().empty() ? std::string("no box") : boxes->asked()[0].prompt);
    form->Show();
    const std::string shown = form->cmbTileSet.Text();
    ASSERT_FALSE(shown.empty());

    // The build fails at once: the view may be 2-D again before a test could see the button down.
    form->menus()[mapwright::MenuId::mnuToggle3D].Click();
    ASSERT_TRUE(forms_test::pumpUntil([&] { return toldWhyItFailed() && !threeDPressed(*form); }, kBuildBoundMs))
        << "the build failed for want of elevation tiles, and the view is 2-D again";
    EXPECT_EQ(form->cmbTileSet.Text(), shown);
}

} // namespace main_tile_sets_test

#endif
