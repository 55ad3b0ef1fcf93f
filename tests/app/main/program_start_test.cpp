// The real program with the real engine in an X session of its own: it starts, its window shows
// the map frame (the screenshot is kept as PNG), and closing the window ends it with every engine
// thread stopped; and a user's first session with a GPX file: opened from the File menu, saved
// under a new name, the tile set switched, reopened at the next start, with the file dialogs
// drawn.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A fresh user of the program in the folder: tiles come from nowhere but the disk cache, and any
// request would go to a closed local port.
QProcessEnvironment freshUser(const testing_support::TempDir& dir)
{
    const std::string data = dir.file("data"), runtime = dir.file("runtime");
    std::filesystem::create_directories(data + "/Mapwright");
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini", xvfb_run::kOfflineIni);
    return xvfb_run::programEnvironment(data, dir.file("docs"), runtime, "");
}

// The X server's arguments: one 1024x768 screen whose framebuffer the driver reads (see
// xvfb_support.h), kept in the folder the environment names.
QString serverArguments(const testing_support::TempDir& dir, QProcessEnvironment& environment)
{
    const std::string framebuffer = dir.file("framebuffer");
    std::filesystem::create_directories(framebuffer);
    environment.insert("MW_XVFB_FBDIR", QString::fromStdString(framebuffer));
    return xvfb_run::serverLine(framebuffer);
}

std::string screenshotFolder(const testing_support::TempDir& dir)
{
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    return keep ? std::string(keep) : dir.path();
}

TEST(ProgramUnderXvfb, StartsShowsTheMapAndClosesWithNoEngineThreadLeft)
{
    forms_test::application();
    if (const std::string missing = xvfb_run::missingFor(MW_XVFB_SESSION, {"xvfb-run", "xwd"}); !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const std::string png = screenshotFolder(dir) + "/program_under_xvfb.png";
    // Without a framebuffer folder the driver asks the X server for its picture of the root window.
    const xvfb_run::Finished session = xvfb_run::runSession(freshUser(dir), "-screen 0 1024x768x24 -nolisten tcp",
        {MW_XVFB_SESSION, MW_PROGRAM, QString::fromStdString(png)}, 300000);
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    const std::string& errors = session.errors;
    ASSERT_EQ(session.exitCode, 0) << output << errors;

    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output << errors;
    EXPECT_TRUE(std::filesystem::exists(png));
    const std::string running = "," + xvfb_run::lineAfter(output, "running: ") + ",";
    const std::string afterClose = "," + xvfb_run::lineAfter(output, "after-close: ") + ",";
    EXPECT_NE(running.find(",ManagerThread,"), std::string::npos) << "the engine ran: " << running;
    for (const char* engineThread :
        {"ManagerThread", "SPOTThread", "GPSThread", "AgentThread", "IdleThread", "gen3dThread", "DownloaderThread"})
        EXPECT_EQ(afterClose.find(std::string(",") + engineThread + ","), std::string::npos)
            << engineThread << " outlived the window: " << afterClose;
}

TEST(ProgramUnderXvfb, OpensAGpxFromTheFileMenuSavesItUnderANewNameAndReopensItAtTheNextStart)
{
    forms_test::application();
    if (const std::string missing = xvfb_run::missingFor(MW_XVFB_FILES_SESSION); !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const std::string tracks = dir.file("tracks");
    std::filesystem::create_directories(tracks);
    const std::string opened = tracks + "/boulder-loop.gpx", savedAs = tracks + "/renamed loop.gpx";
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", opened);
    const std::string shots = screenshotFolder(dir) + "/files_under_xvfb";
    std::filesystem::create_directories(shots);

    QProcessEnvironment environment = freshUser(dir);
    const QString server = serverArguments(dir, environment);
    const xvfb_run::Finished session = xvfb_run::runSession(environment, server,
        {MW_XVFB_FILES_SESSION, MW_PROGRAM, QString::fromStdString(shots), QString::fromStdString(opened),
            QString::fromStdString(savedAs)});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;

    EXPECT_EQ(xvfb_run::lineAfter(output, "step 2-open-dialog: "), "drawn") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 4-save-as-dialog: "), "drawn") << output;
    size_t normalEnds = 0;
    for (size_t at = output.find("exit: 0\n"); at != std::string::npos; at = output.find("exit: 0\n", at + 1))
        ++normalEnds;
    EXPECT_EQ(normalEnds, 2u) << "both runs ended normally: " << output;
    ASSERT_TRUE(std::filesystem::exists(savedAs)) << output;
    const std::string written = testing_support::readFile(savedAs);
    EXPECT_NE(written.find("<trkpt"), std::string::npos) << "the saved file holds the track";
    EXPECT_TRUE(std::filesystem::exists(opened)) << "Save As leaves the original";
    const std::string ini = testing_support::readFile(dir.file("data") + "/Mapwright/Mapwright.ini");
    EXPECT_NE(ini.find("Track0=" + savedAs), std::string::npos) << "the next start reopens the new name:\n" << ini;
    EXPECT_EQ(ini.find(opened), std::string::npos) << ini;
    EXPECT_EQ(ini.find("\nZoom=25000\n"), std::string::npos) << "the scale shown is kept:\n" << ini;
}

} // namespace
