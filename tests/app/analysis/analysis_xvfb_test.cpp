// The program with the real engine in an X session of its own, three recordings of one trail
// loaded: every analysis window of the Analysis menu opens drawn, and a network is built (the
// pictures are kept as PNG).
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string stepLine(const std::string& output, const std::string& step)
{
    const std::string prefix = "step " + step + ": ";
    size_t at = output.find(prefix);
    if (at == std::string::npos)
        return "<missing>";
    at += prefix.size();
    return output.substr(at, output.find('\n', at) - at);
}

TEST(AnalysisUnderXvfb, EveryAnalysisWindowOpensDrawnAndANetworkIsBuilt)
{
    forms_test::application();
    const std::string driver = MW_XVFB_ANALYSIS_SESSION;
    if (driver.empty())
        GTEST_SKIP() << "the session drivers need libxcb";
    for (const char* tool : {"xvfb-run", "xwd", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    testing_support::TempDir dir;
    const std::string fixtures = std::string(MW_SOURCE_DIR) + "/tests/app/analysis/fixtures/";
    const std::string data = dir.file("data"), runtime = dir.file("runtime"), framebuffer = dir.file("framebuffer");
    for (const std::string& folder : {data + "/Mapwright", runtime, framebuffer})
        std::filesystem::create_directories(folder);
    chmod(runtime.c_str(), 0700);
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini",
        "[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n"
        "[Networks]\r\nNetworkLastFileName=" + dir.file("Trails.gpx") + "\r\n"
        "[Active Tracks]\r\nTrack0=" + fixtures + "trail-1.gpx\r\nTrack1=" + fixtures + "trail-2.gpx\r\nTrack2=" +
        fixtures + "trail-3.gpx\r\n");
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
    const std::string shots = (keep ? std::string(keep) : dir.path()) + "/analysis_under_xvfb";
    std::filesystem::create_directories(shots);

    QProcess session;
    session.setProcessEnvironment(environment);
    session.start("xvfb-run", {"-a", "-s",
                                  QString::fromStdString("-screen 0 1024x768x24 -nolisten tcp -fbdir " + framebuffer),
                                  MW_XVFB_ANALYSIS_SESSION, MW_PROGRAM, QString::fromStdString(shots)});
    ASSERT_TRUE(session.waitForFinished(600000));
    const std::string output = session.readAllStandardOutput().toStdString();
    ASSERT_EQ(session.exitCode(), 0) << output << session.readAllStandardError().toStdString();
    for (const char* step : {"1-climbing", "2-laps", "3-run-analysis", "4-power", "5-multi-playback"})
        EXPECT_NE(stepLine(output, step), "<missing>") << output;
    EXPECT_NE(output.find("exit: 0\n"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(dir.file("Trails.gpx"))) << "the network was built and saved\n" << output;
}

} // namespace
