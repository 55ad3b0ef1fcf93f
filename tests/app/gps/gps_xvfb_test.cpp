// The real program in an X session with a window manager: the GPS windows its menus open are
// drawn whole, framed and closed by their close boxes.
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string gpsSessionLine(const std::string& output, const std::string& prefix)
{
    size_t at = output.find(prefix);
    if (at == std::string::npos)
        return "<missing>";
    at += prefix.size();
    return output.substr(at, output.find('\n', at) - at);
}

TEST(GpsWindowsUnderXvfb, TheTransferAndLiveTrackingWindowsOpenFromTheMenusDrawnWhole)
{
    forms_test::application();
    if (std::string(MW_XVFB_GPS_SESSION).empty())
        GTEST_SKIP() << "the session drivers need libxcb";
    for (const char* tool : {"xvfb-run", "xwd", "xdotool", "openbox"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    testing_support::TempDir dir;
    const std::string data = dir.file("data"), runtime = dir.file("runtime"), framebuffer = dir.file("fb");
    for (const std::string& folder : {data + "/Mapwright", runtime, framebuffer})
        std::filesystem::create_directories(folder);
    chmod(runtime.c_str(), 0700);
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini",
        "[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString(data));
    environment.insert("XDG_DOCUMENTS_DIR", QString::fromStdString(dir.file("docs")));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.insert("MW_XVFB_FBDIR", QString::fromStdString(framebuffer));
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("MAPWRIGHT_CONTROL_PROGID");
    if (environment.contains("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string shots = (keep ? std::string(keep) : dir.path()) + "/gps_under_xvfb";
    std::filesystem::create_directories(shots);

    QProcess session;
    session.setProcessEnvironment(environment);
    session.start("xvfb-run",
        {"-a", "-s", QString::fromStdString("-screen 0 1024x768x24 -nolisten tcp -fbdir " + framebuffer),
            MW_XVFB_GPS_SESSION, MW_PROGRAM, QString::fromStdString(shots)});
    ASSERT_TRUE(session.waitForFinished(600000));
    const std::string output = session.readAllStandardOutput().toStdString();
    ASSERT_EQ(session.exitCode(), 0) << output << session.readAllStandardError().toStdString();
    EXPECT_NE(gpsSessionLine(output, "step 1-gps-transfer: ").find(" drawn on-screen"), std::string::npos) << output;
    EXPECT_NE(gpsSessionLine(output, "step 2-live-tracking: ").find(" drawn on-screen"), std::string::npos) << output;
    EXPECT_EQ(gpsSessionLine(output, "exit: "), "0") << output;
}

} // namespace
