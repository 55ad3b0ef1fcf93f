// The speed-zone check of a race folder through the debug command channel, as the organisers'
// host runs it: three reference files and three riders made by a Python generator, the reports
// parsed by Python's html.parser and their numbers recomputed from the riders' logs.
#include <gtest/gtest.h>
#include <string>

#include "terrakit/control/dispatch_map.h"

#include "tests/support/control_host.h"
#include "tests/support/source_tree.h"
#include "tests/terrakit/formats/outside_tool.h"

namespace terrakit {
namespace {

using com::Variant;

constexpr int16_t kCheckSpeedZones = 702;

TEST(PenaltyReportFolder, ThreeRidersCheckedAgainstTheCourse)
{
    const std::string python = testing_support::findTool("python3");
    if (python.empty())
        GTEST_SKIP() << "python3 is not installed";
    const std::string script = testing_support::sourcePath("tests/terrakit/control/penalty_report_fixture.py");
    shelltest::ScratchDir dir;
    auto made = testing_support::runTool({python, script, "make", dir.path()});
    ASSERT_EQ(made.status, 0) << made.output;

    shelltest::ControlHost host;
    shelltest::Bstr folder(dir.path()), unused("");
    com::ScopedVariant result;
    ASSERT_EQ(
        host.call(dispatchMap().idOfName("cmdDebug"),
            {Variant::fromI2(kCheckSpeedZones), folder.arg(), unused.arg(), Variant::fromR8(0), Variant::fromR8(0)},
            result.get()),
        com::S_OK);
    EXPECT_EQ(result->r8, 0);
    EXPECT_TRUE(host.site.boxes.empty()) << host.site.boxes[0].text;

    auto checked = testing_support::runTool({python, script, "check", dir.path()});
    EXPECT_EQ(checked.status, 0) << checked.output;
}

} // namespace
} // namespace terrakit
