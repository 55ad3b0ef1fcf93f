// The trail-network methods driven through the dispatch interface as the host drives them: the
// build runs on the manager thread and its results reach the host as events and a new layer, a
// network whose file cannot be written as events alone.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "terrakit/analysis/trail_graph_file.h"
#include "terrakit/control/worker_threads.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/control_host.h"
#include "tests/support/temp_dir.h"

using namespace terrakit;
using com::Variant;

namespace {

// The methods are invoked by number here, so these values have to agree with the control's
// dispatch table. The last one is an event, matched against the ids the sink records.
constexpr com::DISPID kAddRidesTrack = 87;
constexpr com::DISPID kMakeGraph = 15;
constexpr com::DISPID kGetGraphProgress = 18;
constexpr com::DISPID kReturnMakeNetworkMessage = 38;

// Two straight rides that cross once, 600 m each, as a GPX file.
void writeCrossingRides(const std::string& path)
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n";
    // Writes one ride as seven points, k from 0 to 6, so 600 m come out in steps of 100 m. The
    // wobble pushes alternate points 3 m to either side, on the axis the ride does not travel
    // along. For the first ride n0 equals n1, so k = 2 gives easting 499900 and northing 4979997,
    // and k = 3 gives 500000 and 4980003.
    auto ride = [&](double e0, double n0, double e1, double n1) {
        out << "<trk><trkseg>\n";
        for (int k = 0; k <= 6; ++k) {
            double lat = 0, lon = 0;
            const double wobble = (k % 2) ? 3 : -3;
            const double e = e0 + (e1 - e0) * k / 6 + (e0 == e1 ? wobble : 0);
            const double n = n0 + (n1 - n0) * k / 6 + (n0 == n1 ? wobble : 0);
            // The northing goes in before the easting, the reverse of the lambda's own parameter
            // order. Eight decimals of a degree, as printed below, keep about a millimetre.
            utmToWgs84LatLon(n, e, 10, lat, lon);
            char line[160];
            std::snprintf(line, sizeof line, "<trkpt lat=\"%.8f\" lon=\"%.8f\"><ele>100</ele></trkpt>\n", lat, lon);
            out << line;
        }
        out << "</trkseg></trk>\n";
    };
    // West to east, then south to north. Both pass the middle, 500000 / 4980000, at k = 3, so the
    // crossing lies well inside each ride and not at an end.
    ride(499700, 4980000, 500300, 4980000);
    ride(500000, 4979700, 500000, 4980300);
    out << "</gpx>\n";
}

class TrailNetworkMethods : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitThreads()); }
    void TearDown() override
    {
        // The host goes first, then the state that outlives the fixture: the progress value and
        // the layer list are global, and a leftover of either would be seen by the next test.
        host.close();
        jobFlags.graphProgress = 0;
        EngineGuard guard(sceneLock);
        layers.clear();
    }
    // For methods that answer with a 16-bit integer. A failed call is recorded with EXPECT because
    // ASSERT cannot be used in a function that returns a value, so the caller still gets a number
    // back.
    int16_t callI2(com::DISPID id, std::vector<Variant> args)
    {
        com::ScopedVariant result;
        EXPECT_EQ(host.call(id, std::move(args), result.get()), com::S_OK);
        return result->i2;
    }
    // Handles the control's messages until the manager thread's last one, or gives up after
    // a minute (a stuck build, not a slow one).
    bool pumpUntilPublished(const std::string& path)
    {
        for (int round = 0; round < 1200; ++round) {
            // Messages are handled before the lock is taken, and the guard ends with each round,
            // so the manager thread can get at the layers between two looks.
            win::PumpMessagesFor(50);
            EngineGuard guard(sceneLock);
            const int index = findLayerByPath(path.c_str());
            // The network's presence in the list is not enough: the front layer must also have
            // been switched off, which happens when the network takes the place of the rides.
            if (index >= 0 && layers.size() >= 2 && !layers.front().enabled)
                return true;
        }
        return false;
    }
    // Collects the status lines in the order they arrived and leaves the sink as it is. Each one
    // must also have been delivered on the UI thread, although the build runs on another.
    std::vector<std::string> networkTexts()
    {
        std::vector<std::string> out;
        for (const auto& f : host.sink.fired)
            if (f.id == kReturnMakeNetworkMessage) {
                out.push_back(std::get<std::string>(f.args[0]));
                EXPECT_TRUE(f.onUiThread) << out.back();
            }
        return out;
    }

    shelltest::ControlHost host;
    testing_support::TempDir dir;
};

TEST_F(TrailNetworkMethods, MakeGraphPublishesTheNetworkAndSavesItAsATrailGraphFile)
{
    const std::string rides = dir.file("rides.gpx");
    writeCrossingRides(rides);
    shelltest::Bstr ridesArg(rides);
    ASSERT_EQ(callI2(kAddRidesTrack, {ridesArg.arg(), Variant::fromI2(0), Variant::fromI2(0)}), 0);
    const std::string network = dir.file("trails.TGF");
    shelltest::Bstr networkArg(network);
    // The 0 only says that the build was started; its outcome comes later, through the messages
    // pumped below.
    ASSERT_EQ(callI2(kMakeGraph,
                  {Variant::fromI4(0), Variant::fromI4(0), Variant::fromI4(0), networkArg.arg(), Variant::fromI2(0),
                      Variant::fromI2(0)}),
        0);
    ASSERT_TRUE(pumpUntilPublished(network));
    EXPECT_EQ(callI2(kGetGraphProgress, {}), 100);
    {
        EngineGuard guard(sceneLock);
        // findLayerByPath gives a negative index for an unknown path, which this cast would turn
        // into a huge one. The assertion on pumpUntilPublished rules that out.
        const Layer& net = layers[static_cast<size_t>(findLayerByPath(network.c_str()))];
        EXPECT_TRUE(net.isGraph);
        EXPECT_EQ(net.color, 0xFFFF00);
        // The four ride ends and the crossing make 5 waypoints; the crossing cuts each of the 2
        // rides in two, which makes 4 tracks.
        EXPECT_EQ(net.numWaypoints(), 5);
        EXPECT_EQ(net.numTracks(), 4);
        EXPECT_TRUE(net.nodes.empty());
    }
    Layer saved;
    ASSERT_EQ(readGraph_TGF(saved, network), 0);
    // The file holds the five places as nodes, while the published layer carries them as waypoints
    // and has an empty node list.
    EXPECT_EQ(saved.numNodes(), 5);
    const auto texts = networkTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "4 tracks intersect, 2 total tracks");
    bool found = false, complete = false;
    for (const auto& t : texts) {
        // The lines may come anywhere among the others. The second is matched by its beginning
        // alone, since more text may follow it.
        found |= t == "Found 5 intersections.  Building graph...";
        complete |= t.rfind("Graph Reduction Complete.", 0) == 0;
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(complete);
}

TEST_F(TrailNetworkMethods, MakeGraphWithShowConstructionMinusOneOnlyCancels)
{
    // Cleared first, so that finding it set afterwards can only be the call's doing.
    jobFlags.graphCancel = false;
    shelltest::Bstr none("");
    EXPECT_EQ(callI2(kMakeGraph,
                  {Variant::fromI4(0), Variant::fromI4(0), Variant::fromI4(0), none.arg(), Variant::fromI2(-1),
                      Variant::fromI2(0)}),
        0);
    EXPECT_TRUE(jobFlags.graphCancel.load());
    // The flag is global; left set, it would reach into the tests that run later.
    jobFlags.graphCancel = false;
}

// A network whose file cannot be written is not published: the build ends with the progress that
// says so, its last status line names the file and the system's reason, and no layer claims it.
TEST_F(TrailNetworkMethods, MakeGraphThatCannotWriteItsFilePublishesNothingAndSaysWhy)
{
    const std::string rides = dir.file("rides.gpx");
    writeCrossingRides(rides);
    shelltest::Bstr ridesArg(rides);
    ASSERT_EQ(callI2(kAddRidesTrack, {ridesArg.arg(), Variant::fromI2(0), Variant::fromI2(0)}), 0);
    for (const char* name : {"taken.gpx", "taken.tgf"}) {
        SCOPED_TRACE(name);
        const std::string network = dir.file(name);
        // A directory already standing at the target path makes opening it for writing fail,
        // whatever rights the test runs with.
        std::filesystem::create_directory(network);
        // Forgets the previous round's events, so that the last status line read below belongs to
        // this file name.
        host.sink.fired.clear();
        shelltest::Bstr networkArg(network);
        ASSERT_EQ(callI2(kMakeGraph,
                      {Variant::fromI4(0), Variant::fromI4(0), Variant::fromI4(0), networkArg.arg(), Variant::fromI2(0),
                          Variant::fromI2(0)}),
            0);
        int progress = 0;
        // Stops on either final value, so a build that wrongly succeeds fails the check below at
        // once instead of using up all 1200 rounds.
        for (int round = 0; round < 1200 && progress != kGraphNotSaved && progress != kGraphDone; ++round) {
            win::PumpMessagesFor(50);
            progress = callI2(kGetGraphProgress, {});
        }
        EXPECT_EQ(progress, kGraphNotSaved);
        // The progress value can be seen before the last status line has been delivered, so the
        // messages get one more turn.
        win::PumpMessagesFor(50);
        const auto texts = networkTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), "Error writing to \"" + network + "\": Is a directory");
        EngineGuard guard(sceneLock);
        EXPECT_LT(findLayerByPath(network.c_str()), 0);
        EXPECT_EQ(layers.size(), 1u) << "only the rides";
        EXPECT_TRUE(layers.front().enabled) << "the rides stay shown";
    }
}

} // namespace
