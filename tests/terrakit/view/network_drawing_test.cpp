// The network under construction on a white, map-less frame through Paint: its owned edges in
// the network colour and its nodes as point symbols in their own colours, saved as
// network_drawing.png in the test's working directory.
#include "terrakit/view/network_drawing.h"

#include "terrakit/analysis/trail_network.h"
#include "terrakit/core/job_flags.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/view_state.h"

#include "tests/support/pixel_probes.h"
#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using testing::kViewLeftX;
using testing::kViewTopY;
using testing_support::rgb;

// Paints through the whole Paint path instead of the base class's beginFrame and endFrame, so the
// view's own centre has to agree with the corner that pixelPoint measures from.
class NetworkDrawingTest : public testing::OverlayTest {
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        layers.clear();
        view.TileSet = kNoMapTileSet;
        // Half the 400 by 300 window from the top-left corner puts the centre at 500200, 3999850,
        // so pixelPoint(x, y) lands on window pixel (x, y).
        view.UTMposX = kViewLeftX + width() / 2.0;
        view.UTMposY = kViewTopY - height() / 2.0;
        selectTileLevel(false);
        networkDrawing.drawNetwork = drawNetwork;
    }
    // The flag, graph and drawing hook are globals; they are put back so that a later test's frame
    // shows no network.
    void TearDown() override
    {
        jobFlags.graphBuilding = false;
        graphState = TrailGraph{};
        networkDrawing = {};
        OverlayTest::TearDown();
    }
    void paint()
    {
        Paint(1);
        ASSERT_GE(sink.presents, 1);
        frame.width = sink.frameWidth;
        frame.height = sink.frameHeight;
        frame.pixels = sink.frame;
    }
    uint32_t colourAt(int x, int y) const { return rgb(at(x, y)); }
    GraphNode& node(size_t i) { return *graphState.nodes[i]; }
    // The edge begins and ends exactly on the two nodes, with the via pixels between them, so both
    // nodes need their positions before this is called.
    void link(size_t a, size_t b, const std::vector<std::pair<double, double>>& via)
    {
        std::vector<TrackPoint> points{node(a).position};
        for (auto [x, y] : via)
            points.push_back(pixelPoint(x, y));
        points.push_back(node(b).position);
        connectNodes(node(a), node(b), makeEdge(std::move(points)), true);
    }
};

TEST_F(NetworkDrawingTest, EdgesAndNodesOfTheNetworkBeingBuiltAreAllTheFrameShows)
{
    // A layer track that the frame leaves out while the network is built.
    Layer& other = layers.emplace_back();
    other.tracks.push_back(Track{});
    other.tracks[0].list = pixelTrack({{20, 280}, {380, 280}});
    other.tracks[0].list.color = 0x0000FF;
    const std::vector<std::pair<double, double>> at = {{60, 60}, {200, 150}, {340, 60}, {200, 260}, {330, 250}};
    // Two slots more than nodes; nodeCount tells the drawing how many are in use.
    graphState.nodes = makeNodeTable(at.size() + 2);
    for (size_t i = 0; i < at.size(); ++i)
        node(i).position = pixelPoint(at[i].first, at[i].second);
    graphState.nodeCount = static_cast<int32_t>(at.size());
    link(0, 1, {{120, 80}, {150, 130}});
    link(1, 2, {{260, 140}, {300, 80}});
    link(1, 3, {{190, 200}});
    link(3, 4, {{260, 275}});
    node(1).color = 0x0000FF; // a red junction, as the construction display marks it
    jobFlags.graphBuilding = true;
    paint();
    ASSERT_TRUE(imaging::saveImageFile(frame, "network_drawing.png"));

    const uint32_t centre = colourAt(200, 150);
    // Node colours keep red in the low byte, while frame pixels have it in bits 16 to 23, so
    // 0x0000FF shows up as a high third byte.
    EXPECT_GT((centre >> 16) & 0xFF, 0xC0u) << std::hex << centre << ": the red node";
    EXPECT_LT(centre & 0xFF, 0x60u);
    // (190, 200) is a via point of the edge from node 1 to node 3, so the line surely passes
    // there.
    const uint32_t edge = colourAt(190, 200);
    EXPECT_LT((edge >> 16) & 0xFF, 0x80u) << std::hex << edge << ": the cyan edge (COLORREF 0xFFFF00)";
    EXPECT_GT(edge & 0xFF, 0xC0u);
    // The stretch from x 100 to 180 lies on the track's line at y 280 and clear of the edge that
    // dips to 275 near x 260.
    EXPECT_EQ(inkedIn(0, 276, 20, 285) + inkedIn(100, 276, 180, 285), 0) << "the layer's track is not drawn";
}

TEST_F(NetworkDrawingTest, UnusedSlotsAndSlotsPastTheBuiltNodesAreNotDrawn)
{
    graphState.nodes = makeNodeTable(3);
    node(0).position = pixelPoint(100, 100);
    node(1).position = pixelPoint(300, 100);
    node(2).position = pixelPoint(200, 200);
    link(0, 1, {});
    // Slot 2 has a position but lies past the count. The edge runs along y 100, so ink near (200,
    // 200) could come from that node alone.
    graphState.nodeCount = 2;
    jobFlags.graphBuilding = true;
    paint();
    EXPECT_GT(inkedIn(95, 95, 105, 105), 0);
    EXPECT_EQ(inkedIn(190, 190, 210, 210), 0) << "slot 2 is unused";
}

} // namespace
} // namespace terrakit
