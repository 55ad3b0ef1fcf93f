// The real program in an X session of its own: a loaded file's own window opened from the file
// list's row menu, each of its tab pages clicked and kept as PNG, and the window closed.
#include <QImage>
#include <gtest/gtest.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(PerFileWindowUnderXvfb, OpensFromTheRowMenuAndShowsEachTab)
{
    forms_test::application();
    if (const std::string missing = xvfb_run::missingFor(MW_XVFB_TRACKWIN_SESSION); !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "trackwin_under_xvfb");
    const std::string& shots = user.shots;
    const std::string opened =
        xvfb_run::copyIntoFolder("tests/app/trackwin/fixtures/loop-and-huts.gpx", dir.file("tracks"));

    const xvfb_run::Finished session = xvfb_run::runSession(user.environment(), user.server(),
        {MW_XVFB_TRACKWIN_SESSION, MW_PROGRAM, QString::fromStdString(shots), QString::fromStdString(opened)});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step closed: "), "done") << output;
    // Each page is a drawn window of its own look.
    std::vector<QImage> pages;
    for (const char* page : {"1-properties", "2-track-points", "3-waypoints", "4-file-information"}) {
        QImage image(QString::fromStdString(shots + "/" + page + ".png"));
        ASSERT_FALSE(image.isNull()) << page;
        EXPECT_GE(image.width(), 600) << page;
        for (const QImage& earlier : pages)
            EXPECT_NE(image, earlier) << page;
        pages.push_back(image);
    }
}

} // namespace
