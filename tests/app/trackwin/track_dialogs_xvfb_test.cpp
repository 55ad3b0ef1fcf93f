// The real program in an X session of its own: the go-to dialog from the Goto menu, the waypoint
// dialog from its "Place Waypoint" button and the advanced track tools from the Analysis menu,
// each photographed (kept as PNG under MW_SCREENSHOT_DIR when it is set).
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string sessionLine(const std::string& output, const std::string& prefix)
{
    size_t at = output.find(prefix);
    if (at == std::string::npos)
        return "<missing>";
    at += prefix.size();
    return output.substr(at, output.find('\n', at) - at);
}

TEST(TrackDialogsUnderXvfb, TheGotoWaypointAndAdvancedToolDialogsOpenFromTheirMenus)
{
    forms_test::application();
    if (std::string(MW_XVFB_TRACK_DIALOGS_SESSION).empty())
        GTEST_SKIP() << "the session drivers need libxcb";
    for (const char* tool : {"xvfb-run", "xwd", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (Debian packages xvfb, x11-apps, xdotool)";
    testing_support::TempDir dir;
    const std::string data = dir.file("data"), runtime = dir.file("runtime"), framebuffer = dir.file("framebuffer");
    for (const std::string& folder : {data + "/Mapwright", runtime, framebuffer})
        std::filesystem::create_directories(folder);
    chmod(runtime.c_str(), 0700);
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini",
        "[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n");
    const std::string gpx = dir.file("loop.gpx");
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", gpx);
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string shots = (keep ? std::string(keep) : dir.path()) + "/track_dialogs_under_xvfb";
    std::filesystem::create_directories(shots);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString(data));
    environment.insert("XDG_DOCUMENTS_DIR", QString::fromStdString(dir.file("docs")));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.insert("MW_XVFB_FBDIR", QString::fromStdString(framebuffer));
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("MAPWRIGHT_CONTROL_PROGID");
    // The X keyboard library's fixed-length atom names trip the strict string check.
    if (environment.contains("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    QProcess session;
    session.setProcessEnvironment(environment);
    session.start("xvfb-run",
        {"-a", "-s", QString::fromStdString("-screen 0 1024x768x24 -nolisten tcp -fbdir " + framebuffer),
            MW_XVFB_TRACK_DIALOGS_SESSION, MW_PROGRAM, QString::fromStdString(shots), QString::fromStdString(gpx)});
    ASSERT_TRUE(session.waitForFinished(600000));
    const std::string output = session.readAllStandardOutput().toStdString();
    ASSERT_EQ(session.exitCode(), 0) << output << session.readAllStandardError().toStdString();
    EXPECT_EQ(sessionLine(output, "step 1-goto: ").substr(0, 5), "drawn") << output;
    EXPECT_EQ(sessionLine(output, "step 2-waypoint-dialog: ").substr(0, 5), "drawn") << output;
    EXPECT_EQ(sessionLine(output, "step 2b-waypoint-closed: "), "done") << output;
    EXPECT_EQ(sessionLine(output, "step 3-advanced-track-tools: ").substr(0, 5), "drawn") << output;
    EXPECT_EQ(sessionLine(output, "exit: "), "0") << output;
}

} // namespace
