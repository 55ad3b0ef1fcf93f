// The real program with the real engine in an X session of its own: a ride with elevations and
// heart rates (valley-ride.gpx, below) profiled from the map, the profile window photographed,
// and the map's marker following the mouse along the chart; the view export with the profile
// under a window manager.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The first number after the prefix in the session's output; -1 when missing.
long numberAfter(const std::string& output, const std::string& prefix)
{
    const size_t at = output.find(prefix);
    return at == std::string::npos ? -1 : std::strtol(output.c_str() + at + prefix.size(), nullptr, 10);
}

// A fresh user of the real program, offline, with the ride (valley-ride.gpx, below) in the folder,
// run through a driver under xvfb-run on a screen with room for the profile window beside the main
// one; the driver reads the server's framebuffer.
struct RideSession {
    explicit RideSession(const std::string& shotsName)
    {
        std::filesystem::create_directories(data + "/Mapwright");
        std::filesystem::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        testing_support::writeFile(data + "/Mapwright/Mapwright.ini", xvfb_run::kOfflineIni);
        // Made by GPSBabel 1.8 from the CSV beside it:
        //   gpsbabel -t -i unicsv -f valley-ride.csv -x transform,trk=wpt,del -o gpx,garminextensions -F valley-ride.gpx
        std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/profile/fixtures/valley-ride.gpx", ride);
        const char* keep = std::getenv("MW_SCREENSHOT_DIR");
        shots = (keep ? std::string(keep) : dir.path()) + "/" + shotsName;
        std::filesystem::create_directories(shots);
        std::filesystem::create_directories(framebuffer);
    }
    // The driver with the program, the screenshot folder, the ride and the arguments given.
    xvfb_run::Finished run(const char* driver, const QStringList& more = {}) const
    {
        const QProcessEnvironment environment =
            xvfb_run::programEnvironment(data, dir.file("docs"), runtime, framebuffer);
        QStringList arguments{driver, MW_PROGRAM, QString::fromStdString(shots), QString::fromStdString(ride)};
        arguments += more;
        return xvfb_run::runSession(environment, xvfb_run::serverLine(framebuffer, "1600x900x24"), arguments);
    }

    testing_support::TempDir dir;
    const std::string data = dir.file("data"), runtime = dir.file("runtime"), ride = dir.file("valley-ride.gpx"),
                      framebuffer = dir.file("framebuffer");
    std::string shots;
};

TEST(ProfileUnderXvfb, TheProfileOpensFromTheMapAndItsCursorMovesTheMarker)
{
    forms_test::application();
    if (const std::string missing = xvfb_run::missingFor(MW_XVFB_PROFILE_SESSION); !missing.empty())
        GTEST_SKIP() << missing;
    const RideSession ride("profile_under_xvfb");
    const xvfb_run::Finished session = ride.run(MW_XVFB_PROFILE_SESSION);
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    EXPECT_EQ(numberAfter(output, "exit: "), 0) << output;
    EXPECT_GT(numberAfter(output, "colours "), 20) << "a shaded chart: " << output;
    EXPECT_GT(numberAfter(output, "step 3-chart-cursor: "), 0) << output;
    EXPECT_GT(numberAfter(output, "appeared, "), 0) << "the marker moved on the map: " << output;
    EXPECT_TRUE(std::filesystem::exists(ride.shots + "/2-profile.png"));
}

// The frame the session printed for a step ("step placed: frame 240,396 700x380"); empty when
// missing.
std::string frameAfter(const std::string& output, const std::string& step)
{
    const std::string prefix = "step " + step + ": frame ";
    const size_t at = output.find(prefix);
    return at == std::string::npos ? std::string()
                                   : output.substr(at + prefix.size(), output.find('\n', at) - at - prefix.size());
}

// Export Current View with "Include profile" at a size wider than the screen, under a window
// manager that keeps windows on the screen: the profile window is widened only for the copy of
// its chart and stands where the user put it, as wide as it was, whether the save dialog was
// cancelled or answered.
TEST(ProfileUnderXvfb, TheViewExportLeavesTheProfileWindowWhereTheUserPutIt)
{
    forms_test::application();
    if (const std::string missing = xvfb_run::missingFor(MW_XVFB_PROFILE_EXPORT_SESSION); !missing.empty())
        GTEST_SKIP() << missing;
    const RideSession ride("profile_export_under_xvfb");
    const xvfb_run::Finished session =
        ride.run(MW_XVFB_PROFILE_EXPORT_SESSION, {QString::fromStdString(ride.dir.file("view-with-profile.png"))});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    const std::string placed = frameAfter(output, "placed");
    ASSERT_FALSE(placed.empty()) << output;
    EXPECT_EQ(frameAfter(output, "cancelled"), placed) << output;
    EXPECT_EQ(frameAfter(output, "answered"), placed) << output;
}

} // namespace
