// The real program with the real engine in an X session with a window manager: the windows its
// menus open are drawn whole at the size they open with, inside the screen, framed and closed by
// their close boxes. One case a room: the tool windows on a loaded file, the GPS windows, and the
// map-source windows.
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

struct MenuWindows {
    const char* name;
    // The folder of the session's pictures, under MW_SCREENSHOT_DIR when that is set.
    const char* shots;
    // The least size of a window the keys open ("" for the driver's own) and whether the program
    // starts on a GPX file.
    const char* least;
    bool onAFile;
    // "<name>:<keys>[;<keys> inside the window]", as the driver takes them.
    std::vector<QString> steps;
    // The steps whose windows must be drawn whole on the screen and kept as PNG.
    std::vector<std::string> shown;
};

const MenuWindows kRooms[] = {
    {"ToolWindows", "tool_windows_under_xvfb", "200x120", true,
        {"1-view-export:ctrl+e", "2-3d-options:alt+o,3", "3-relief:alt+o,e", "4-geotagging:alt+a,g",
            // The About box's Shift+D puts the Debug menu on the menu bar.
            "about-debug-revealed:alt+h,a;shift+d", "5-maintenance:alt+d,Down,Return"},
        // The maintenance panel opens without an owner: its frame, title bar and all, must be on
        // the screen like the others'.
        {"1-view-export", "2-3d-options", "3-relief", "4-geotagging", "5-maintenance"}},
    {"GpsWindows", "gps_under_xvfb", "", false, {"1-gps-transfer:ctrl+g", "2-live-tracking:alt+g,l"},
        {"1-gps-transfer", "2-live-tracking"}},
    {"MapSourceWindows", "blend_layers_under_xvfb", "", false, {"1-gis-layers:ctrl+i", "2-combo-blending:alt+o,c"},
        {"1-gis-layers", "2-combo-blending"}},
};

// A case shows by its name in the test's listing.
void PrintTo(const MenuWindows& room, std::ostream* out) { *out << room.name; }

class WindowsUnderXvfb : public ::testing::TestWithParam<MenuWindows> { };

TEST_P(WindowsUnderXvfb, EachOpensFromTheMenusDrawnWholeOnTheScreen)
{
    const MenuWindows& room = GetParam();
    forms_test::application();
    if (const std::string missing =
            xvfb_run::missingFor(MW_XVFB_WINDOWS_SESSION, {"xvfb-run", "xwd", "xdotool", "openbox"});
        !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), room.shots);
    QStringList driver = {MW_XVFB_WINDOWS_SESSION, MW_PROGRAM, QString::fromStdString(user.shots)};
    if (*room.least)
        driver << "--least" << room.least;
    if (room.onAFile)
        driver << "--open"
               << QString::fromStdString(
                      xvfb_run::copyIntoFolder("tests/app/files/fixtures/boulder-loop.gpx", dir.file("tracks")));
    for (const QString& step : room.steps)
        driver << step;

    const xvfb_run::Finished session = xvfb_run::runSession(user.environment(), user.server(), driver);
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    for (const std::string& step : room.shown) {
        EXPECT_TRUE(xvfb_run::drawnOnScreen(output, step)) << step << "\n" << output;
        EXPECT_TRUE(std::filesystem::exists(user.shots + "/" + step + ".png")) << step;
    }
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output;
}

INSTANTIATE_TEST_SUITE_P(Rooms, WindowsUnderXvfb, ::testing::ValuesIn(kRooms),
    [](const ::testing::TestParamInfo<MenuWindows>& info) { return std::string(info.param.name); });

} // namespace
