// The real program in an X session with a window manager: the GPS windows its menus open are
// drawn whole, framed and closed by their close boxes.
#include <gtest/gtest.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(GpsWindowsUnderXvfb, TheTransferAndLiveTrackingWindowsOpenFromTheMenusDrawnWhole)
{
    forms_test::application();
    if (const std::string missing =
            xvfb_run::missingFor(MW_XVFB_WINDOWS_SESSION, {"xvfb-run", "xwd", "xdotool", "openbox"});
        !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "gps_under_xvfb");

    const xvfb_run::Finished session = xvfb_run::runSession(user.environment(), user.server(),
        {MW_XVFB_WINDOWS_SESSION, MW_PROGRAM, QString::fromStdString(user.shots), "1-gps-transfer:ctrl+g",
            "2-live-tracking:alt+g,l"});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    EXPECT_TRUE(xvfb_run::drawnOnScreen(output, "1-gps-transfer")) << output;
    EXPECT_TRUE(xvfb_run::drawnOnScreen(output, "2-live-tracking")) << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output;
}

} // namespace
