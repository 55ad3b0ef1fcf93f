// The map-source windows (the WMS servers window also in its editing states) and a calibrated user
// map under a track, on the screen of an X session of their own with a standard window manager: the
// on-screen tests of this program run there (QT_QPA_PLATFORM=xcb, the desktop's font) and keep their
// pictures as PNG (MW_SCREENSHOT_DIR keeps them after the test).
#include <QImage>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The tests that open the windows themselves; this test's own suite is not among them.
const char* const kOnScreenTests =
    "MapSourcesOnScreen.*:UserMapUnderTrack.*:WmsServersWindow.EveryCaptionShowsWholeAtTheDefaultSize";

std::string thisProgram()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

TEST(MapSourcesUnderXvfb, EachWindowAndTheUserMapUnderATrackAreDrawnWhole)
{
    forms_test::application();
    if (const std::string missing = xvfb_run::missingFor(MW_XVFB_MAPSOURCES_SESSION, {"xvfb-run", "openbox"});
        !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    // A user with no preferences file yet.
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "mapsources_under_xvfb", "");
    const std::string& shots = user.shots;

    const xvfb_run::Finished session = xvfb_run::runSession(user.environment(), user.server(),
        {MW_XVFB_MAPSOURCES_SESSION, QString::fromStdString(shots), QString::fromStdString(thisProgram()),
            kOnScreenTests});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step window-manager: "), "up") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step tests: exit "), "0") << output << session.errors;
    EXPECT_NE(output.find("[  PASSED  ] 3 tests."), std::string::npos) << output;
    for (const char* window : {"batch-download", "wms-servers", "user-maps", "map-offset", "place-search",
             "download-disabled", "user-map-under-track", "wms-servers-request-note"}) {
        const QImage picture(QString::fromStdString(shots + "/" + window + ".png"));
        EXPECT_FALSE(picture.isNull()) << window;
        EXPECT_GE(picture.width(), 100) << window;
    }
}

} // namespace
