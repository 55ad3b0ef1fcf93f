// The real program in an X session of its own: the go-to dialog from the Goto menu (its warning
// shown for an eastern longitude), the waypoint dialog from its "Place Waypoint" button and the
// advanced track tools from the Analysis menu, each photographed (kept as PNG under
// MW_SCREENSHOT_DIR when it is set).
#include <gtest/gtest.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(TrackDialogsUnderXvfb, TheGotoWaypointAndAdvancedToolDialogsOpenFromTheirMenus)
{
    forms_test::application();
    if (const std::string missing = xvfb_run::missingFor(MW_XVFB_TRACK_DIALOGS_SESSION); !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "track_dialogs_under_xvfb");
    const std::string gpx = dir.file("loop.gpx");
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", gpx);

    const xvfb_run::Finished session = xvfb_run::runSession(user.environment(), user.server(),
        {MW_XVFB_TRACK_DIALOGS_SESSION, MW_PROGRAM, QString::fromStdString(user.shots), QString::fromStdString(gpx)});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 1-goto: ").substr(0, 5), "drawn") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 1b-goto-warning: "), "shown") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 1c-goto-warned: ").substr(0, 5), "drawn") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 2-waypoint-dialog: ").substr(0, 5), "drawn") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 2b-waypoint-closed: "), "done") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 3-advanced-track-tools: ").substr(0, 5), "drawn") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output;
}

} // namespace
