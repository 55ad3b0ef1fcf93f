// The real program in an X session with a window manager: a window it owns stays above the main
// window when the user clicks the main window.
#include <gtest/gtest.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Live Tracking belongs to the main window: a click on the main window leaves it above, and the
// maximise button it turns off is not offered.
TEST(OwnedWindowsUnderXvfb, LiveTrackingStaysAboveTheMainWindowWhenTheMainWindowIsClicked)
{
    forms_test::application();
    if (const std::string missing = xvfb_run::missingFor(MW_XVFB_OWNED_SESSION, {"xvfb-run", "xdotool", "openbox"});
        !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "owned_under_xvfb");

    const xvfb_run::Finished session = xvfb_run::runSession(
        user.environment(), user.server(), {MW_XVFB_OWNED_SESSION, MW_PROGRAM, QString::fromStdString(user.shots)});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    EXPECT_EQ(
        xvfb_run::lineAfter(output, "step after-click: "), "live-above-main=yes maximisable=no main-maximisable=yes")
        << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output;
}

} // namespace
