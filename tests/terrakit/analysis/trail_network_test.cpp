/*
 * Checks how edge slots are ordered around a node and how a network is built from loaded tracks.
 * The tracks in the global layers are combined into one point list with separators, intersections
 * are found in it, and a graph is built from these and reduced. NetworkBuildTest loads tracks and
 * calls either the whole build or a single stage. Because layers, jobFlags and graphState outlive
 * a test, the fixture resets them; the progress texts are read from its recording sink.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "terrakit/analysis/network_build.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/recording_sink.h"
#include "tests/terrakit/analysis/network_fixture.h"

namespace terrakit {
namespace {

using testing::HandGraph;
using testing::metrePoint;
using testing::metreTrack;

// An edge leaving the origin at the given angle (radians, counter-clockwise from east).
EdgeRef edgeAtAngle(double angle)
{
    return makeEdge({metrePoint(0, 0), metrePoint(100 * std::cos(angle), 100 * std::sin(angle))});
}

TEST(TrailGraphSlots, NewSlotGoesBeforeTheFirstSlotOfEqualOrGreaterAngle)
{
    GraphNode node;
    GraphNode other;
    for (double angle : {-1.0, 0.5, 2.0})
        addNeighbor(node, &other, edgeAtAngle(angle), true);
    EdgeRef added = edgeAtAngle(0.5);
    addNeighbor(node, &other, added, true);
    ASSERT_EQ(node.degree, 4);
    // The two edges at 0.5 have equal angles, so only the pointer tells them apart: the new one
    // has to be at index 1, with the older one pushed to 2.
    EXPECT_EQ(node.edges[1], added);
    for (int i = 0; i + 1 < node.degree; ++i)
        EXPECT_LE(edgeAngle(*node.edges[static_cast<size_t>(i)], true),
            edgeAngle(*node.edges[static_cast<size_t>(i + 1)], true) + 1e-9);
}

// A second point lying on the first gives no direction, so the third is used, and (0, 50) gives
// pi/2. With just two equal points there is nothing further to look at, and the angle is 0.
TEST(TrailGraphSlots, AngleSkipsACoincidingSecondPointOnlyWhenThereIsAThird)
{
    PointList three;
    three.points = {metrePoint(0, 0), metrePoint(0, 0), metrePoint(0, 50)};
    EXPECT_NEAR(edgeAngle(three, true), M_PI / 2, 1e-9);
    PointList two;
    two.points = {metrePoint(0, 0), metrePoint(0, 0)};
    EXPECT_EQ(edgeAngle(two, true), 0.0);
    PointList reversed;
    reversed.points = {metrePoint(0, 50), metrePoint(0, 0), metrePoint(0, 0)};
    EXPECT_NEAR(edgeAngle(reversed, false), M_PI / 2, 1e-9) << "not owned: from the far end backwards";
}

TEST(TrailGraphSlots, ClearingASelfLoopRemovesBothSlotsAndFreesTheEdgeOnce)
{
    HandGraph g({{0, 0}, {100, 0}});
    // Weak pointers, so that the test doesn't itself keep the edges alive. The loop takes two
    // slots and the spoke one, hence degree 3; clearing node 0 also has to take the spoke's slot
    // out of node 1.
    std::weak_ptr<PointList> loop = g.link(0, 0, {{50, 50}, {0, 60}});
    std::weak_ptr<PointList> spoke = g.link(0, 1);
    EXPECT_EQ(g.node(0).degree, 3);
    clearNode(g.node(0));
    EXPECT_EQ(g.node(0).degree, 0);
    EXPECT_EQ(g.node(1).degree, 0);
    EXPECT_TRUE(loop.expired());
    EXPECT_TRUE(spoke.expired());
}

class NetworkBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layers.clear();
        jobFlags.graphCancel = false;
    }
    void TearDown() override
    {
        layers.clear();
        jobFlags.graphCancel = false;
        jobFlags.graphBuilding = false;
        graphState = TrailGraph{};
    }
    void load(std::vector<Track> tracks)
    {
        Layer layer;
        initLayer(layer);
        layer.path = "/tracks/ride.gpx";
        layer.tracks = std::move(tracks);
        layers.push_back(std::move(layer));
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& e : sink.events)
            if (e.id == EventId::returnMakeNetworkMessage)
                out.push_back(std::get<std::string>(e.args[0]));
        return out;
    }
    // Searching backwards from position 0 tries the start of the text alone, which makes this a
    // prefix test; the rest of the message may vary.
    bool sentTextStarting(const std::string& prefix) const
    {
        for (const auto& t : texts())
            if (t.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    testing_support::RecordingSink sink;
    NetworkBuildParams params;
};

TEST_F(NetworkBuildTest, TwoCrossingTracksGiveFourEndsAndOneCrossingOfDegreeFour)
{
    load({metreTrack({{-300, 10}, {-120, 5}, {90, -5}, {300, 0}}),
        metreTrack({{7, -300}, {3, -80}, {-4, 130}, {0, 300}})});
    NodeTable nodes;
    ASSERT_EQ(buildTrailNetwork(params, nodes), 0);
    // Four track ends and one crossing make five records, so ten slots. Slots without edges stay
    // in the table, so its size is not the number of nodes in the network.
    EXPECT_EQ(nodes.size(), 10u) << "two slots per intersection record";
    EXPECT_EQ(testing::liveNodes(nodes), 5);
    int fours = 0, ones = 0;
    for (const auto& node : nodes) {
        fours += node->degree == 4;
        ones += node->degree == 1;
        if (node->degree == 1) {
            EXPECT_TRUE(node->trackEnd);
        }
    }
    EXPECT_EQ(fours, 1);
    EXPECT_EQ(ones, 4);
    EXPECT_TRUE(sentTextStarting("Found 5 intersections.  Building graph..."));
    EXPECT_TRUE(sentTextStarting("Graph Reduction Complete."));
    EXPECT_EQ(jobFlags.graphProgress.load(), kGraphReduced) << "100 comes once the network is saved";
    for (const auto& node : nodes)
        for (int s = 0; s < node->degree; ++s)
            for (const TrackPoint& p : node->edges[static_cast<size_t>(s)]->points)
                EXPECT_EQ(p.time, kNoTime) << "merged passes keep no times";
}

TEST_F(NetworkBuildTest, AJumpOfFifteenHundredMetresSplitsTheTrack)
{
    load({metreTrack({{0, 0}, {100, 0}, {200, 0}, {1700, 0}, {1800, 0}, {1900, 0}})});
    const CombinedTracks combined = combineTracks();
    int separators = 0;
    for (int32_t i = 0; i < combined.count; ++i)
        separators += combined.isSeparator(static_cast<size_t>(i));
    // The point at 200 m gives way to the separator, so the pieces run from 0 to 100 m and from
    // 1700 to 1900 m: two pieces with two ends each, hence the four live nodes below.
    EXPECT_EQ(separators, 1);
    EXPECT_EQ(combined.count, 6) << "the point before the jump became the separator";
    NodeTable nodes;
    ASSERT_EQ(buildTrailNetwork(params, nodes), 0);
    EXPECT_EQ(testing::liveNodes(nodes), 4);
    for (const auto& node : nodes)
        if (node->degree > 0) {
            EXPECT_EQ(node->degree, 1);
            EXPECT_TRUE(node->trackEnd);
        }
}

TEST_F(NetworkBuildTest, CancelReturnsMinusOneBeforeTheIntersectionsAreReported)
{
    load({metreTrack({{-300, 0}, {300, 0}}), metreTrack({{0, -300}, {0, 300}})});
    jobFlags.graphCancel = true;
    NodeTable nodes;
    EXPECT_EQ(buildTrailNetwork(params, nodes), -1);
    EXPECT_TRUE(nodes.empty());
    // Combining is finished and reported before the cancel takes effect; two tracks of two points
    // and the separator between them make 5.
    EXPECT_TRUE(sentTextStarting("Combined Tracks (5 GPS points)."));
    EXPECT_FALSE(sentTextStarting("Found"));
}

TEST_F(NetworkBuildTest, NoTrackToBuildFromIsRefusedWithoutReadingPoints)
{
    // A single point makes no segment, so there is nothing to build from although a track is
    // loaded.
    load({metreTrack({{0, 0}})});
    NodeTable nodes;
    EXPECT_EQ(buildTrailNetwork(params, nodes), -1);
    EXPECT_TRUE(nodes.empty());
}

TEST_F(NetworkBuildTest, ACrossingAtASharedVertexIsRecordedOnce)
{
    // Two segments of each track meet at (0, 0), so four pairs of segments touch there, yet only
    // one record of kind 0 may come out.
    load({metreTrack({{-200, 0}, {0, 0}, {200, 0}}), metreTrack({{0, -200}, {0, 0}, {0, 200}})});
    std::vector<IntersectionRecord> records;
    ASSERT_EQ(findIntersections(combineTracks(), records), 0);
    int crossings = 0;
    for (const auto& r : records)
        crossings += r.kind == 0;
    EXPECT_EQ(crossings, 1);
}

TEST_F(NetworkBuildTest, TracksWhoseBoxesMissAreNotSearched)
{
    // Far apart: the second track's segments cannot meet the first's, and no crossing is found.
    load({metreTrack({{0, 0}, {100, 0}}), metreTrack({{5000, 5000}, {5100, 5000}}), metreTrack({{50, -50}, {50, 50}})});
    CombinedTracks combined = combineTracks();
    EXPECT_FALSE(combined.overlap(0, 1));
    // The first track's box has no height and the third's no width. They still have to count as
    // overlapping, or the crossing at (50, 0) would be missed.
    EXPECT_TRUE(combined.overlap(0, 2));
    std::vector<IntersectionRecord> records;
    ASSERT_EQ(findIntersections(combined, records), 0);
    int crossings = 0;
    for (const auto& r : records)
        crossings += r.kind == 0;
    EXPECT_EQ(crossings, 1);
}

} // namespace
} // namespace terrakit
