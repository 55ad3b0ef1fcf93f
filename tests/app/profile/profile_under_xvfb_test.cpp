// The real program with the real engine in an X session of its own: a ride with elevations and
// heart rates (valley-ride.gpx, below) profiled from the map, the profile window photographed,
// and the map's marker following the mouse along the chart.
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The first number after the prefix in the session's output; -1 when missing.
long numberAfter(const std::string& output, const std::string& prefix)
{
    const size_t at = output.find(prefix);
    return at == std::string::npos ? -1 : std::strtol(output.c_str() + at + prefix.size(), nullptr, 10);
}

TEST(ProfileUnderXvfb, TheProfileOpensFromTheMapAndItsCursorMovesTheMarker)
{
    forms_test::application();
    if (std::string(MW_XVFB_PROFILE_SESSION).empty())
        GTEST_SKIP() << "the session drivers need libxcb";
    for (const char* tool : {"xvfb-run", "xwd", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (Debian packages xvfb, x11-apps, xdotool)";
    testing_support::TempDir dir;
    const std::string data = dir.file("data"), runtime = dir.file("runtime");
    std::filesystem::create_directories(data + "/Mapwright");
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini",
        "[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n");
    // Made by GPSBabel 1.8 from the CSV beside it:
    //   gpsbabel -t -i unicsv -f valley-ride.csv -x transform,trk=wpt,del -o gpx,garminextensions -F valley-ride.gpx
    const std::string ride = dir.file("valley-ride.gpx");
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/profile/fixtures/valley-ride.gpx", ride);
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string shots = (keep ? std::string(keep) : dir.path()) + "/profile_under_xvfb";
    std::filesystem::create_directories(shots);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString(data));
    environment.insert("XDG_DOCUMENTS_DIR", QString::fromStdString(dir.file("docs")));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("MAPWRIGHT_CONTROL_PROGID");
    if (environment.contains("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    // Room for the profile window beside the main one; the driver reads the server's framebuffer.
    const std::string framebuffer = dir.file("framebuffer");
    std::filesystem::create_directories(framebuffer);
    environment.insert("MW_XVFB_FBDIR", QString::fromStdString(framebuffer));
    const QString server = QString::fromStdString("-screen 0 1600x900x24 -nolisten tcp -fbdir " + framebuffer);
    QProcess session;
    session.setProcessEnvironment(environment);
    session.start("xvfb-run", {"-a", "-s", server, MW_XVFB_PROFILE_SESSION,
                                  MW_PROGRAM, QString::fromStdString(shots), QString::fromStdString(ride)});
    ASSERT_TRUE(session.waitForFinished(600000));
    const std::string output = session.readAllStandardOutput().toStdString();
    const std::string errors = session.readAllStandardError().toStdString();
    ASSERT_EQ(session.exitCode(), 0) << output << errors;
    EXPECT_EQ(numberAfter(output, "exit: "), 0) << output;
    EXPECT_GT(numberAfter(output, "colours "), 20) << "a shaded chart: " << output;
    EXPECT_GT(numberAfter(output, "step 3-chart-cursor: "), 0) << output;
    EXPECT_GT(numberAfter(output, "appeared, "), 0) << "the marker moved on the map: " << output;
    EXPECT_TRUE(std::filesystem::exists(shots + "/2-profile.png"));
}

} // namespace
