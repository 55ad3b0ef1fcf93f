// Every analysis, job and batch method called through the dispatch interface in one host session,
// as one table: each call's answer, the events it fires and the boxes it shows. The session has
// one real GPS file loaded the way the host loads it.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "terrakit/control/dispatch_map.h"
#include "terrakit/core/events.h"

#include "tests/support/source_tree.h"
#include "tests/terrakit/control/engine_session.h"
#include "tests/terrakit/control/method_table.h"
#include "tests/terrakit/terrain/dem_files_answer.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;
using shelltest::Value;
using namespace method_table;

namespace analysis_group_test {

// A GPS file made by GPSBabel from a recorded loop (see tests/app/files/fixtures/README.md).
const std::string kRide = testing_support::sourcePath("tests/app/files/fixtures/boulder-loop.gpx");

struct Row {
    const char* method;
    std::vector<Arg> args;
    Value answer;                  // monostate: the method answers nothing
    std::vector<EventId> mustFire; // among the events fired during the call
    const char* box = nullptr;     // the message box the call shows, if any
    bool positive = false;         // a measured value: any real above 0 will do
};

using AnalysisGroup = engine_session::EngineSession;

TEST_F(AnalysisGroup, EveryMethodAnswersAHost)
{
    // Elevations from the (empty) DEM folder: nothing waits for elevation tiles.
    const terrakit::testing::DemFilesAnswer demFiles;
    const std::string ride = dir.file("boulder-loop.gpx");
    std::filesystem::copy_file(kRide, ride);
    Bstr rideText(ride);
    ASSERT_EQ(callI2(dispatchMap().idOfName("addTrack"), {rideText.arg(), Variant::fromI2(0), Variant::fromI2(0)}), 0);
    const std::string missing = dir.file("missing.gpx");
    const std::string rides = dir.file("rides");
    std::filesystem::create_directory(rides);
    std::filesystem::copy_file(kRide, rides + "/boulder-loop.gpx");

    const std::vector<Row> rows = {
        {"makeGraph", {i4(30), i4(30), i4(30), text(dir.file("net.mwn")), i2(-1), i2(0)}, int16_t(0), {}},
        {"getGraphProgress", {}, int16_t(0), {}},
        {"doSnakes", {text(ride), i2(3), r8(0.5), r8(0.5), r8(0.5)}, int16_t(0), {}},
        {"setSimAnimation", {i4(0), i4(4)}, {}, {}},
        {"startSimulation", {i2(2), i4(0)}, int16_t(0), {}},
        {"getSimStatus", {r8ref(), i4ref(), i4ref(), i4ref(), r8ref()}, int16_t(0), {}},
        {"doSpline", {text(ride), i4(0), i2(4), i4(50), r8(1)}, int16_t(0), {}},
        {"Geosnap", {text(missing), text(dir.file("page")), i4(120), i4(90)}, int32_t(-1), {}},
        {"setPicProps", {text(ride), text(""), text(""), i4(0), i2(0), i2(0), text(""), i2(0)}, int32_t(0), {}},
        {"setPicProps", {text(missing), text(dir.path()), text(""), i4(0), i2(0), i2(0), text(""), i2(0)}, int32_t(-1),
            {}},
        {"doMultiPlay", {i2(0), r8(0)}, std::string(), {}},
        {"requestClimbingStats", {text(ride), i4(0), i2(0), r8(10), r8(0), r8(0), r8(0), i2(0), i2(0)}, int32_t(0),
            {EventId::returnClimbingStats}},
        {"requestLapAnalysis", {text(ride), i4(0), yes(false), text(""), r8(1000), r8(0), r8(0), r8(0)}, int32_t(0),
            {}},
        {"findTrails",
            {text(""), text(""), text(""), text(""), i4(0), i4(0), i4(0), i4(0), i4(0), r8(0), r8(0), r8(0), i4(0),
                i4(0), i4(0)},
            int32_t(0), {}},
        {"setAthleteStats",
            {text("Rider"), r4(40), i2(0), r4(1.8), r4(72), i2(0), text(""), r4(10), r4(0.05), i4(1800), r4(50),
                r4(185), r4(0), r4(0), text("")},
            int16_t(0), {}},
        {"computeGOVSS", {text(ride), r8(0), text("")}, 0.0, {}, nullptr, true},
        {"attachPower", {i2(0), text(ride), text(dir.file("missing.csv")), r8(0)}, -1.0, {},
            "Error reading power tap file."},
        {"attachPower", {i2(0), text(missing), text(dir.file("missing.csv")), r8(0)}, 0.0, {}},
        {"cmdDebug", {i2(10010), text(""), text(""), r8(1), r8(0)}, 0.0, {}},
        {"spotReplay", {i2(6), text("names")}, int16_t(0), {}},
        {"nimbo", {i2(2), text(dir.file("area.txt")), text(rides), text(""), text(""), i4(0), r8(0)}, int16_t(0), {}},
    };
    for (const Row& row : rows) {
        host.site.boxes.clear();
        std::vector<com::DISPID> fired;
        const Value answer = method_table::callByName(host, row.method, row.args, fired);
        if (row.positive)
            EXPECT_GT(std::get<double>(answer), 0) << row.method;
        else
            EXPECT_EQ(answer, row.answer) << row.method;
        for (EventId id : row.mustFire)
            EXPECT_NE(std::find(fired.begin(), fired.end(), static_cast<com::DISPID>(id)), fired.end())
                << row.method << " fires event " << static_cast<int>(id);
        if (row.box) {
            ASSERT_EQ(host.site.boxes.size(), 1u) << row.method;
            EXPECT_EQ(host.site.boxes[0].text, row.box);
        } else {
            EXPECT_TRUE(host.site.boxes.empty()) << row.method << ": " << host.site.boxes[0].text;
        }
    }

    std::set<std::string> called;
    for (const Row& row : rows)
        called.insert(row.method);
    EXPECT_EQ(called.size(), 19u) << "each method of the group has its row";
}

} // namespace analysis_group_test
