// The real program in an X session with a window manager: the blending and GIS layers windows its
// menus open are drawn whole at their own size, on the screen, framed and closed by their close
// boxes.
#include <gtest/gtest.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(MapSourceWindowsUnderXvfb, TheGisLayersAndBlendingWindowsOpenFromTheMenusDrawnWhole)
{
    forms_test::application();
    if (const std::string missing =
            xvfb_run::missingFor(MW_XVFB_WINDOWS_SESSION, {"xvfb-run", "xwd", "xdotool", "openbox"});
        !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "blend_layers_under_xvfb");

    const xvfb_run::Finished session = xvfb_run::runSession(user.environment(), user.server(),
        {MW_XVFB_WINDOWS_SESSION, MW_PROGRAM, QString::fromStdString(user.shots), "1-gis-layers:ctrl+i",
            "2-combo-blending:alt+o,c"});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    EXPECT_TRUE(xvfb_run::drawnOnScreen(output, "1-gis-layers")) << output;
    EXPECT_TRUE(xvfb_run::drawnOnScreen(output, "2-combo-blending")) << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output;
}

} // namespace
