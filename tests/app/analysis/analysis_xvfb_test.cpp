// The program with the real engine in an X session of its own, three recordings of one trail
// loaded: every analysis window of the Analysis menu opens drawn, and a network is built (the
// pictures are kept as PNG).
#include <filesystem>
#include <fstream>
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

// Under a window manager: the file dialog belongs to the main window, yet once it closes the
// Power Analysis window that asked is in front again and holds the keys, so that the next click
// lands in it and not on the map.
TEST(AnalysisUnderXvfb, ThePowerWindowStaysInFrontAfterItsFileDialog)
{
    forms_test::application();
    const std::string driver = MW_XVFB_POWER_SESSION;
    if (const std::string missing = xvfb_run::missingFor(driver, {"xvfb-run", "xdotool", "openbox"}); !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "power_under_xvfb");
    const std::string gpx = xvfb_run::copyIntoFolder("tests/app/analysis/fixtures/trail-1.gpx", dir.file("tracks"));
    const std::string powerFile = dir.file("tracks/ride.csv");
    std::ofstream(powerFile) << "Minutes,Torq (N-m),Km/h,Watts,Km,Cadence,Hrate,ID\n";

    const xvfb_run::Finished session = xvfb_run::runSession(user.environment(), user.server(),
        {MW_XVFB_POWER_SESSION, MW_PROGRAM, QString::fromStdString(user.shots), QString::fromStdString(gpx),
            QString::fromStdString(powerFile)});
    ASSERT_TRUE(session.finished);
    ASSERT_EQ(session.exitCode, 0) << session.output << session.errors;
    EXPECT_EQ(stepLine(session.output, "after-dialog"), "active=power power-above-main=yes") << session.output;
    EXPECT_EQ(xvfb_run::lineAfter(session.output, "exit: "), "0") << session.output << session.errors;
}

} // namespace
