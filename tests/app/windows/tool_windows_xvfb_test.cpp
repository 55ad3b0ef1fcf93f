// The real program with the real engine in an X session with a window manager: the tool windows
// its menus open on a loaded file are drawn whole at the size they open with, inside the screen,
// and closed by their close boxes.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ToolWindowsUnderXvfb, EachOpensFromTheMenusDrawnWholeOnTheScreen)
{
    forms_test::application();
    if (const std::string missing =
            xvfb_run::missingFor(MW_XVFB_TOOL_WINDOWS_SESSION, {"xvfb-run", "xwd", "xdotool", "openbox"});
        !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const std::string data = dir.file("data"), runtime = dir.file("runtime"), framebuffer = dir.file("fb");
    for (const std::string& folder : {data + "/Mapwright", runtime, framebuffer, dir.file("tracks")})
        std::filesystem::create_directories(folder);
    chmod(runtime.c_str(), 0700);
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini", xvfb_run::kOfflineIni);
    const std::string gpx = dir.file("tracks") + "/boulder-loop.gpx";
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", gpx);
    const QProcessEnvironment environment = xvfb_run::programEnvironment(data, dir.file("docs"), runtime, framebuffer);
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string shots = (keep ? std::string(keep) : dir.path()) + "/tool_windows_under_xvfb";
    std::filesystem::create_directories(shots);

    const xvfb_run::Finished session = xvfb_run::runSession(environment, xvfb_run::serverLine(framebuffer),
        {MW_XVFB_TOOL_WINDOWS_SESSION, MW_PROGRAM, QString::fromStdString(shots), QString::fromStdString(gpx)});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    // The maintenance panel opens without an owner: its frame, title bar and all, must be on the
    // screen like the others'.
    for (const char* step : {"1-view-export", "2-3d-options", "3-relief", "4-geotagging", "5-maintenance"}) {
        EXPECT_NE(xvfb_run::lineAfter(output, std::string("step ") + step + ": ").find(" drawn on-screen"),
            std::string::npos)
            << step << "\n" << output;
        EXPECT_TRUE(std::filesystem::exists(shots + "/" + step + ".png")) << step;
    }
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output;
}

} // namespace
