// The real program with the real engine in an X session of its own: it starts, its window shows
// the map frame (the screenshot is kept as PNG), and closing the window ends it with every engine
// thread stopped.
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

TEST(ProgramUnderXvfb, StartsShowsTheMapAndClosesWithNoEngineThreadLeft)
{
    forms_test::application();
    if (std::string(MW_XVFB_SESSION).empty())
        GTEST_SKIP() << "the session driver needs libxcb";
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty() || QStandardPaths::findExecutable("xwd").isEmpty())
        GTEST_SKIP() << "xvfb-run or xwd is not installed (Debian packages xvfb and x11-apps)";

    testing_support::TempDir dir;
    const std::string data = dir.file("data"), runtime = dir.file("runtime");
    std::filesystem::create_directories(data + "/Mapwright");
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    // Tiles come from nowhere but the disk cache, and any request would go to a closed local port.
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini",
        "[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n");
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string png = (keep ? std::string(keep) : dir.path()) + "/program_under_xvfb.png";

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
    QProcess session;
    session.setProcessEnvironment(environment);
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

} // namespace
