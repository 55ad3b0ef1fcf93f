// The pane splitters of the real program dragged with the real mouse in an X session of its own:
// each bar lands where the pointer let it go, pixel for pixel, and the lower pane's height, kept
// in pixels, outlives the run.
#include <gtest/gtest.h>
#include <sstream>
#include <utility>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kPaneRise = 100, kFolderWidening = 60;
// The lower pane's height snaps to whole rows of its lists once the bar is dropped.
constexpr int kRowSnapPixels = 24;

// The two numbers a step printed; -1 for a number it did not print.
std::pair<int, int> numbersOf(const std::string& output, const std::string& step)
{
    std::istringstream line(xvfb_run::lineAfter(output, "step " + step + ": "));
    int first = -1, second = -1;
    line >> first >> second;
    return {first, second};
}

TEST(SplittersUnderXvfb, EachBarLandsWhereThePointerLetsItGoAndThePaneKeepsItsHeight)
{
    forms_test::application();
    if (const std::string missing = xvfb_run::missingFor(MW_XVFB_SPLITTERS_SESSION, {"xvfb-run", "xdotool"});
        !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "splitters");
    const xvfb_run::Finished session = xvfb_run::runSession(user.environment(), user.server(),
        {MW_XVFB_SPLITTERS_SESSION, MW_PROGRAM, QString::fromStdString(user.shots), QString::number(kPaneRise),
            QString::number(kFolderWidening)});
    ASSERT_TRUE(session.finished);
    ASSERT_EQ(session.exitCode, 0) << session.output << session.errors;
    const std::string& output = session.output;

    const auto [topBefore, topAfter] = numbersOf(output, "hsplitter");
    EXPECT_NEAR(topAfter, topBefore - kPaneRise, kRowSnapPixels) << output;
    const auto [leftBefore, leftAfter] = numbersOf(output, "v1splitter");
    EXPECT_NEAR(leftAfter, leftBefore + kFolderWidening, 1) << output;

    // The pane reaches from where the bar was dropped to the window's bottom; that height is kept
    // in pixels.
    const int windowHeight = numbersOf(output, "window").first;
    const std::string preferences = testing_support::readFile(user.preferencesFile());
    const size_t at = preferences.find("ActiveListTop=");
    ASSERT_NE(at, std::string::npos) << preferences;
    EXPECT_NEAR(std::stoi(preferences.substr(at + 14)), windowHeight - (topBefore - kPaneRise), 1) << output;
}

} // namespace
