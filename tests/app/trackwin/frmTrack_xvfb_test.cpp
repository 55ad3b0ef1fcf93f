// The real program in an X session of its own: a loaded file's own window opened from the file
// list's row menu, each of its tab pages clicked and kept as PNG, and the window closed.
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A fresh user whose tiles come from nowhere but the disk cache.
QProcessEnvironment freshUser(const testing_support::TempDir& dir)
{
    const std::string data = dir.file("data"), runtime = dir.file("runtime");
    std::filesystem::create_directories(data + "/Mapwright");
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini", xvfb_run::kOfflineIni);
    return xvfb_run::programEnvironment(data, dir.file("docs"), runtime, "");
}

TEST(PerFileWindowUnderXvfb, OpensFromTheRowMenuAndShowsEachTab)
{
    forms_test::application();
    if (const std::string missing = xvfb_run::missingFor(MW_XVFB_TRACKWIN_SESSION); !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const std::string opened = dir.file("loop-and-huts.gpx");
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/trackwin/fixtures/loop-and-huts.gpx", opened);
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string shots = (keep ? std::string(keep) : dir.path()) + "/trackwin_under_xvfb";
    std::filesystem::create_directories(shots);

    QProcessEnvironment environment = freshUser(dir);
    const std::string framebuffer = dir.file("framebuffer");
    std::filesystem::create_directories(framebuffer);
    environment.insert("MW_XVFB_FBDIR", QString::fromStdString(framebuffer));
    const xvfb_run::Finished session = xvfb_run::runSession(environment, xvfb_run::serverLine(framebuffer),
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
