// The real program with the real engine in an X session of its own: it starts, its window shows
// the map frame (the screenshot is kept as PNG), and closing the window ends it with every engine
// thread stopped; and a user's first session with a GPX file: opened from the File menu, saved
// under a new name, the tile set switched, reopened at the next start, with the file dialogs
// drawn.
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string lineStartingWith(const std::string& output, const std::string& prefix)
{
    size_t at = output.find(prefix);
    if (at == std::string::npos)
        return "<missing>";
    at += prefix.size();
    return output.substr(at, output.find('\n', at) - at);
}

// Why the X session cannot run here, or empty when it can.
std::string sessionMissing(const std::string& driver)
{
    forms_test::application();
    if (driver.empty())
        return "the session drivers need libxcb";
    for (const char* tool : {"xvfb-run", "xwd"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return std::string(tool) + " is not installed (Debian packages xvfb and x11-apps)";
    return {};
}

// A fresh user of the program in the folder: tiles come from nowhere but the disk cache, and any
// request would go to a closed local port.
QProcessEnvironment freshUser(const testing_support::TempDir& dir)
{
    const std::string data = dir.file("data"), runtime = dir.file("runtime");
    std::filesystem::create_directories(data + "/Mapwright");
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini",
        "[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString(data));
    environment.insert("XDG_DOCUMENTS_DIR", QString::fromStdString(dir.file("docs")));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("MAPWRIGHT_CONTROL_PROGID");
    // The X keyboard library reads fixed-length atom names with strndup, which the strict string
    // check takes for an overflow; the program's own strings stay checked by the other tests.
    if (environment.contains("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    return environment;
}

// The X server's arguments: one 1024x768 screen whose framebuffer the driver reads (see
// xvfb_support.h), kept in the folder the environment names.
QString serverArguments(const testing_support::TempDir& dir, QProcessEnvironment& environment)
{
    const std::string framebuffer = dir.file("framebuffer");
    std::filesystem::create_directories(framebuffer);
    environment.insert("MW_XVFB_FBDIR", QString::fromStdString(framebuffer));
    return QString::fromStdString("-screen 0 1024x768x24 -nolisten tcp -fbdir " + framebuffer);
}

std::string screenshotFolder(const testing_support::TempDir& dir)
{
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    return keep ? std::string(keep) : dir.path();
}

TEST(ProgramUnderXvfb, StartsShowsTheMapAndClosesWithNoEngineThreadLeft)
{
    if (const std::string missing = sessionMissing(MW_XVFB_SESSION); !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const std::string png = screenshotFolder(dir) + "/program_under_xvfb.png";
    QProcess session;
    session.setProcessEnvironment(freshUser(dir));
    session.start("xvfb-run",
        {"-a", "-s", "-screen 0 1024x768x24 -nolisten tcp", MW_XVFB_SESSION, MW_PROGRAM, QString::fromStdString(png)});
    ASSERT_TRUE(session.waitForFinished(300000));
    const std::string output = session.readAllStandardOutput().toStdString();
    const std::string errors = session.readAllStandardError().toStdString();
    ASSERT_EQ(session.exitCode(), 0) << output << errors;

    EXPECT_EQ(lineStartingWith(output, "exit: "), "0") << output << errors;
    EXPECT_TRUE(std::filesystem::exists(png));
    const std::string running = "," + lineStartingWith(output, "running: ") + ",";
    const std::string afterClose = "," + lineStartingWith(output, "after-close: ") + ",";
    EXPECT_NE(running.find(",ManagerThread,"), std::string::npos) << "the engine ran: " << running;
    for (const char* engineThread :
        {"ManagerThread", "SPOTThread", "GPSThread", "AgentThread", "IdleThread", "gen3dThread", "DownloaderThread"})
        EXPECT_EQ(afterClose.find(std::string(",") + engineThread + ","), std::string::npos)
            << engineThread << " outlived the window: " << afterClose;
}

TEST(ProgramUnderXvfb, OpensAGpxFromTheFileMenuSavesItUnderANewNameAndReopensItAtTheNextStart)
{
    if (const std::string missing = sessionMissing(MW_XVFB_FILES_SESSION); !missing.empty())
        GTEST_SKIP() << missing;
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    testing_support::TempDir dir;
    const std::string tracks = dir.file("tracks");
    std::filesystem::create_directories(tracks);
    const std::string opened = tracks + "/boulder-loop.gpx", savedAs = tracks + "/renamed loop.gpx";
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", opened);
    const std::string shots = screenshotFolder(dir) + "/files_under_xvfb";
    std::filesystem::create_directories(shots);

    QProcessEnvironment environment = freshUser(dir);
    const QString server = serverArguments(dir, environment);
    QProcess session;
    session.setProcessEnvironment(environment);
    session.start("xvfb-run",
        {"-a", "-s", server, MW_XVFB_FILES_SESSION, MW_PROGRAM, QString::fromStdString(shots),
            QString::fromStdString(opened), QString::fromStdString(savedAs)});
    ASSERT_TRUE(session.waitForFinished(600000));
    const std::string output = session.readAllStandardOutput().toStdString();
    const std::string errors = session.readAllStandardError().toStdString();
    ASSERT_EQ(session.exitCode(), 0) << output << errors;

    EXPECT_EQ(lineStartingWith(output, "step 2-open-dialog: "), "drawn") << output;
    EXPECT_EQ(lineStartingWith(output, "step 4-save-as-dialog: "), "drawn") << output;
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
