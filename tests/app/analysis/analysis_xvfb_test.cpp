// The program with the real engine in an X session of its own, three recordings of one trail
// loaded: every analysis window of the Analysis menu opens drawn, and a network is built (the
// pictures are kept as PNG).
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string stepLine(const std::string& output, const std::string& step)
{
    return xvfb_run::lineAfter(output, "step " + step + ": ");
}

TEST(AnalysisUnderXvfb, EveryAnalysisWindowOpensDrawnAndANetworkIsBuilt)
{
    forms_test::application();
    const std::string driver = MW_XVFB_ANALYSIS_SESSION;
    if (const std::string missing = xvfb_run::missingFor(driver); !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const std::string fixtures = std::string(MW_SOURCE_DIR) + "/tests/app/analysis/fixtures/";
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "analysis_under_xvfb",
        std::string(xvfb_run::kOfflineIni) + "[Networks]\r\nNetworkLastFileName=" + dir.file("Trails.gpx") +
            "\r\n"
            "[Active Tracks]\r\nTrack0=" +
            fixtures + "trail-1.gpx\r\nTrack1=" + fixtures + "trail-2.gpx\r\nTrack2=" + fixtures + "trail-3.gpx\r\n");

    const xvfb_run::Finished session = xvfb_run::runSession(user.environment(), user.server(),
        {MW_XVFB_ANALYSIS_SESSION, MW_PROGRAM, QString::fromStdString(user.shots),
            QString::fromStdString(dir.file("Trails.gpx"))});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    for (const char* step : {"1-climbing", "2-laps", "3-run-analysis", "4-power", "5-multi-playback"})
        EXPECT_NE(stepLine(output, step), "<missing>") << output;
    EXPECT_NE(output.find("exit: 0\n"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(dir.file("Trails.gpx"))) << "the network was built and saved\n" << output;
}

} // namespace
