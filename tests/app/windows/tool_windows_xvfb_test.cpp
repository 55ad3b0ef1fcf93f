// The real program with the real engine in an X session with a window manager: the tool windows
// its menus open on a loaded file are drawn whole at the size they open with, inside the screen,
// and closed by their close boxes.
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ToolWindowsUnderXvfb, EachOpensFromTheMenusDrawnWholeOnTheScreen)
{
    forms_test::application();
    if (const std::string missing =
            xvfb_run::missingFor(MW_XVFB_WINDOWS_SESSION, {"xvfb-run", "xwd", "xdotool", "openbox"});
        !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "tool_windows_under_xvfb");
    const std::string& shots = user.shots;
    const std::string gpx = xvfb_run::copyIntoFolder("tests/app/files/fixtures/boulder-loop.gpx", dir.file("tracks"));

    const xvfb_run::Finished session = xvfb_run::runSession(user.environment(), user.server(),
        {MW_XVFB_WINDOWS_SESSION, MW_PROGRAM, QString::fromStdString(shots), "--least", "200x120", "--open",
            QString::fromStdString(gpx), "1-view-export:ctrl+e", "2-3d-options:alt+o,3", "3-relief:alt+o,e",
            "4-geotagging:alt+a,g",
            // The About box's Shift+D puts the Debug menu on the menu bar.
            "about-debug-revealed:alt+h,a;shift+d", "5-maintenance:alt+d,Down,Return"});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    // The maintenance panel opens without an owner: its frame, title bar and all, must be on the
    // screen like the others'.
    for (const char* step : {"1-view-export", "2-3d-options", "3-relief", "4-geotagging", "5-maintenance"}) {
        EXPECT_TRUE(xvfb_run::drawnOnScreen(output, step)) << step << "\n" << output;
        EXPECT_TRUE(std::filesystem::exists(shots + "/" + step + ".png")) << step;
    }
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output;
}

} // namespace
