// The real program with the real engine in an X session of its own: Ctrl+R opens the Options
// dialog, every page is photographed, metric units and the "Blue" shading reach the file
// list and the map, and both come back at the next start.
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace optionsxvfb {
namespace {

std::string valueAfter(const std::string& output, const std::string& prefix)
{
    size_t at = output.find(prefix);
    if (at == std::string::npos)
        return "<missing>";
    at += prefix.size();
    return output.substr(at, output.find_first_of(" \n", at) - at);
}

TEST(OptionsUnderXvfb, PreferencesReachTheMapAndTheFileListAndSurviveARestart)
{
    forms_test::application();
    if (const std::string missing = xvfb_run::missingFor(MW_XVFB_OPTIONS_SESSION); !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "options_under_xvfb");
    const std::string& shots = user.shots;
    const std::string gpx = xvfb_run::copyIntoFolder("tests/app/files/fixtures/boulder-loop.gpx", dir.file("tracks"));

    const xvfb_run::Finished session = xvfb_run::runSession(user.environment(), user.server(),
        {MW_XVFB_OPTIONS_SESSION, MW_PROGRAM, QString::fromStdString(shots), QString::fromStdString(gpx)});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    const std::string& errors = session.errors;
    ASSERT_EQ(session.exitCode, 0) << output << errors;

    for (int page = 1; page <= 8; ++page)
        EXPECT_TRUE(std::filesystem::exists(shots + "/page-" + std::to_string(page) + ".png")) << page;
    // The default ramp ends in red; the "Blue" preset has none.
    const int started = std::stoi(valueAfter(output, "step 1-started: red="));
    const int applied = std::stoi(valueAfter(output, "step 2-applied: red="));
    const int restarted = std::stoi(valueAfter(output, "step 3-restarted: red="));
    EXPECT_GT(started, 30) << "the track is drawn with the default ramp: " << output;
    EXPECT_LT(applied * 4, started) << "the track shows the new ramp: " << output;
    EXPECT_LT(restarted * 4, started) << "and does again after a restart: " << output;
    EXPECT_EQ(valueAfter(output, "list-changed="), "1") << "the file list shows the new units: " << output;

    const std::string ini = testing_support::readFile(user.preferencesFile());
    EXPECT_NE(ini.find("\nUnits=1"), std::string::npos) << ini;
    // "Blue" from low to high (0x00BBGGRR).
    for (const char* color :
        {"Color5=8388608", "Color6=8404992", "Color7=16711680", "Color8=12615680", "Color9=16776960"})
        EXPECT_NE(ini.find(color), std::string::npos) << color << "\n" << ini;
}

} // namespace
} // namespace optionsxvfb
