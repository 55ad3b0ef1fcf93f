// The real program in an X session with a window manager: the blending and GIS layers windows its
// menus open are drawn whole at their own size, on the screen, framed and closed by their close
// boxes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(MapSourceWindowsUnderXvfb, TheGisLayersAndBlendingWindowsOpenFromTheMenusDrawnWhole)
{
    forms_test::application();
    if (const std::string missing =
            xvfb_run::missingFor(MW_XVFB_BLEND_LAYERS_SESSION, {"xvfb-run", "xwd", "xdotool", "openbox"});
        !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const std::string data = dir.file("data"), runtime = dir.file("runtime"), framebuffer = dir.file("fb");
    for (const std::string& folder : {data + "/Mapwright", runtime, framebuffer})
        std::filesystem::create_directories(folder);
    chmod(runtime.c_str(), 0700);
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini", xvfb_run::kOfflineIni);
    const QProcessEnvironment environment = xvfb_run::programEnvironment(data, dir.file("docs"), runtime, framebuffer);
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string shots = (keep ? std::string(keep) : dir.path()) + "/blend_layers_under_xvfb";
    std::filesystem::create_directories(shots);

    const xvfb_run::Finished session = xvfb_run::runSession(environment, xvfb_run::serverLine(framebuffer),
        {MW_XVFB_BLEND_LAYERS_SESSION, MW_PROGRAM, QString::fromStdString(shots)});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    EXPECT_NE(xvfb_run::lineAfter(output, "step 1-gis-layers: ").find(" drawn on-screen"), std::string::npos)
        << output;
    EXPECT_NE(xvfb_run::lineAfter(output, "step 2-combo-blending: ").find(" drawn on-screen"), std::string::npos)
        << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output;
}

} // namespace
