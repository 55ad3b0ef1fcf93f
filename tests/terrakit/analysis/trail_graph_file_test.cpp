/*
 * Exercises the TGF graph encoder and decoder, in memory and through files, and the conversion
 * between a node network and a layer's waypoints and tracks. Graphs are built by hand, encoded and
 * decoded again; the damage tests overwrite one value at a known offset in a good file and expect
 * -1. Those offsets describe one fixed file, two nodes joined by one straight edge, and fit no
 * other graph. A Python reader and seed files written from Python check the format independently
 * of the C++ encoder.
 */
#include "terrakit/analysis/trail_graph_file.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <sys/stat.h>

#include "terrakit/analysis/network_layers.h"
#include "terrakit/model/format_registry.h"

#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/terrakit/analysis/network_fixture.h"

namespace terrakit {
namespace {

using testing::HandGraph;

// Nodes 0 and 2 joined twice, a self-loop at 2, node 1 unused, node 3 a dead end off 2.
HandGraph sampleGraph()
{
    // Node 0 gets two slots, node 2 five (two edges to 0, both ends of its self-loop, one edge to
    // 3) and node 3 one: four edges and eight slots, the degree sum that the save test checks.
    HandGraph g({{0, 0}, {50, 50}, {300, 0}, {300, 200}});
    g.link(0, 2, {{150, 20}, {200, 10}});
    g.link(2, 0, {{150, -40}});
    g.link(2, 2, {{350, 50}, {250, 60}});
    g.link(3, 2);
    g.node(3).color = 0x123456;
    return g;
}

// Prints the decoded graph as text that must equal the output of read_tgf.py character for
// character, so the two have to be changed together. Edges are numbered in the order their owning
// slots are met, node by node and slot by slot.
std::string summaryOf(const std::string& bytes)
{
    Layer layer;
    if (decodeGraph_TGF(bytes, layer) != 0)
        return "unreadable";
    std::string out = "colour " + std::to_string(layer.color) + "\n";
    std::vector<const PointList*> edges;
    for (const auto& node : layer.nodes)
        for (size_t s = 0; s < static_cast<size_t>(node->degree); ++s)
            if (node->owned[s])
                edges.push_back(node->edges[s].get());
    out += "edges " + std::to_string(edges.size()) + "\n";
    char line[200];
    for (size_t i = 0; i < edges.size(); ++i) {
        const auto& p = edges[i]->points;
        std::snprintf(line, sizeof line, "edge %zu %zu %.3f %.3f\n", i, p.size(), p.empty() ? 0.0 : p[0].easting,
            p.empty() ? 0.0 : p[0].northing);
        out += line;
    }
    out += "nodes " + std::to_string(layer.nodes.size()) + "\n";
    for (size_t k = 0; k < layer.nodes.size(); ++k) {
        const GraphNode& n = *layer.nodes[k];
        std::snprintf(line, sizeof line, "node %zu %d %.3f %.3f %d\n", k, n.color, n.position.easting,
            n.position.northing, n.degree);
        out += line;
        for (size_t s = 0; s < static_cast<size_t>(n.degree); ++s) {
            // Slots hold pointers, so their numbers are found by searching. Neither loop has an
            // end check: they rely on each neighbour being in the table and each edge having an
            // owning slot.
            size_t neighbour = 0, edge = 0;
            while (layer.nodes[neighbour].get() != n.neighbors[s])
                ++neighbour;
            while (edges[edge] != n.edges[s].get())
                ++edge;
            std::snprintf(line, sizeof line, "slot %zu %d %zu\n", neighbour, n.owned[s], edge);
            out += line;
        }
    }
    return out;
}

// If the pipe can't be opened the result is empty, which fails the comparison in the caller, since
// a summary is never an empty text.
std::string runPythonReader(const std::string& path)
{
    const std::string command =
        "python3 " + testing_support::sourcePath("tests/terrakit/analysis/data/read_tgf.py") + " " + path;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Overwrites four bytes in the machine's own byte order and keeps the length. memcpy is used
// because the offsets need not be aligned: node 1's slot starts at byte 329. The caller keeps at +
// 4 within the string.
void putInt32At(std::string& bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

TEST(TrailGraphFile, WriteReadWriteGivesTheSameBytesAndPythonReadsTheSameGraph)
{
    HandGraph g = sampleGraph();
    testing_support::TempDir dir;
    const std::string first = dir.file("first.tgf");
    ASSERT_EQ(writeGraph_TGF(g.graph.nodes, 0xFFFF00, first), 0);
    Layer layer;
    ASSERT_EQ(readGraph_TGF(layer, first), 0);
    EXPECT_EQ(layer.numNodes(), 3) << "the unused node is not written";
    EXPECT_TRUE(layer.isGraph);
    EXPECT_EQ(layer.color, 0xFFFF00);
    const std::string second = dir.file("second.tgf");
    ASSERT_EQ(writeGraph_TGF(layer.nodes, layer.color, second), 0);
    const std::string bytes = testing_support::readFile(first);
    EXPECT_EQ(testing_support::readFile(second), bytes);
    EXPECT_EQ(runPythonReader(first), summaryOf(bytes));
}

// Dropping node 1 shifts the numbers behind it, so the neighbours named in the slots have to be
// renumbered too: 2 becomes 1 and 3 becomes 2.
TEST(TrailGraphFile, UnusedNodesAreLeftOutAndLaterNumbersCloseUp)
{
    HandGraph g = sampleGraph();
    Layer layer;
    ASSERT_EQ(decodeGraph_TGF(encodeGraph_TGF(g.graph.nodes, 0), layer), 0);
    ASSERT_EQ(layer.numNodes(), 3);
    // Former slot 2 is now node 1; node 0's slots all lead there.
    for (GraphNode* neighbour : layer.nodes[0]->neighbors)
        EXPECT_EQ(neighbour, layer.nodes[1].get());
    EXPECT_EQ(layer.nodes[2]->color, 0x123456);
}

TEST(TrailGraphFile, AnEmptyTableIsTwelveBytesThatTheReaderRefuses)
{
    const std::string bytes = encodeGraph_TGF({}, 0xFF);
    // Colour, edge count and node count, four bytes each, so encoding succeeds for a table that
    // cannot be read back.
    EXPECT_EQ(bytes.size(), 12u);
    Layer layer;
    EXPECT_EQ(decodeGraph_TGF(bytes, layer), -1);
}

TEST(TrailGraphFile, EveryTruncationIsRefused)
{
    const std::string bytes = encodeGraph_TGF(sampleGraph().graph.nodes, 7);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Layer layer;
        EXPECT_EQ(decodeGraph_TGF(std::string_view(bytes).substr(0, cut), layer), -1) << "cut at " << cut;
        // A refused file must not leave a half-read graph in the layer.
        EXPECT_TRUE(layer.nodes.empty());
    }
}

// Offsets in the one-edge file of two nodes: colour, E=1, edge (n=2, 144 bytes), N=2, then
// node 0 (colour, point, degree, slot) and node 1.
constexpr size_t kEdgeCountAt = 4;
constexpr size_t kPointCountAt = 8;
constexpr size_t kNodeCountAt = 12 + 144;
// The edge's two 72-byte points run from 12 to 156. Past them come the node count, node 0's
// colour, its point and its degree: 156 + 84 = 240. The degree is therefore the four bytes before
// this offset.
constexpr size_t kNode0SlotAt = kNodeCountAt + 4 + 4 + 72 + 4;
// A slot takes 9 bytes: neighbour number (4), owned flag (1) and edge number (4). Node 1's colour,
// point and degree follow, so 240 + 9 + 80 = 329, and the file ends at 338.
constexpr size_t kNode1SlotAt = kNode0SlotAt + 9 + 4 + 72 + 4;

struct DamagedCase {
    const char* what;
    size_t at;
    int32_t value;
};

TEST(TrailGraphFile, CountsAndNumbersOutOfRangeAreRefused)
{
    HandGraph g({{0, 0}, {100, 0}});
    g.link(0, 1);
    const std::string good = encodeGraph_TGF(g.graph.nodes, 0);
    // Ties the offsets to the encoder: should the layout change, the test stops here instead of
    // damaging the wrong fields.
    ASSERT_EQ(good.size(), kNode1SlotAt + 9);
    Layer check;
    ASSERT_EQ(decodeGraph_TGF(good, check), 0);
    // The small values are the first ones out of range: with two nodes the highest neighbour is 1,
    // with one edge the only edge number is 0. The huge counts ask for far more than the 338 bytes
    // there are. In the last case the slots at both ends name node 1, so they no longer point at
    // each other.
    const DamagedCase cases[] = {
        {"edge count zero", kEdgeCountAt, 0},
        {"edge count past the file", kEdgeCountAt, 0x7FFFFFFF},
        {"negative point count", kPointCountAt, -1},
        {"point count past the file", kPointCountAt, 0x7FFFFFFF},
        {"node count past the file", kNodeCountAt, 0x7FFFFFFF},
        {"negative node count", kNodeCountAt, -5},
        {"negative degree", kNode0SlotAt - 4, -1},
        {"degree past the file", kNode0SlotAt - 4, 0x7FFFFFFF},
        {"neighbour out of range", kNode0SlotAt, 2},
        {"negative neighbour", kNode0SlotAt, -1},
        {"edge out of range", kNode0SlotAt + 5, 1},
        {"slots disagree on the neighbour", kNode1SlotAt, 1},
    };
    for (const DamagedCase& c : cases) {
        std::string bytes = good;
        putInt32At(bytes, c.at, c.value);
        Layer layer;
        EXPECT_EQ(decodeGraph_TGF(bytes, layer), -1) << c.what;
    }
}

TEST(TrailGraphFile, AnEdgeOwnedByBothEndsIsRefused)
{
    HandGraph g({{0, 0}, {100, 0}});
    g.link(0, 1);
    std::string bytes = encodeGraph_TGF(g.graph.nodes, 0);
    // Byte 4 of a slot is the owned flag. Node 0 already owns the edge, so setting node 1's flag
    // gives it two owners.
    bytes[kNode1SlotAt + 4] = 1;
    Layer layer;
    EXPECT_EQ(decodeGraph_TGF(bytes, layer), -1);
}

TEST(TrailGraphFile, AnEdgeWithoutPointsIsLegal)
{
    HandGraph g({{0, 0}, {100, 0}});
    // The edge keeps its slot at both nodes; the file holds a point count of 0 followed directly
    // by the node count.
    g.link(0, 1)->points.clear();
    Layer layer;
    ASSERT_EQ(decodeGraph_TGF(encodeGraph_TGF(g.graph.nodes, 0), layer), 0);
    EXPECT_TRUE(layer.nodes[0]->edges[0]->points.empty());
}

TEST(TrailGraphFile, ALoadedNetworkLayerSavesAFileItsReaderTakes)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("net.tgf");
    ASSERT_EQ(writeGraph_TGF(sampleGraph().graph.nodes, 0xFFFF00, path), 0);
    const FormatFunctions tgf = formatFor(".TGF");
    ASSERT_TRUE(tgf.read && tgf.write);
    Layer loaded;
    initLayer(loaded);
    // Unlike readGraph_TGF, the registry's reader turns the graph into waypoints and tracks, and
    // its writer has to build a network from them again. The saved file is then read with
    // readGraph_TGF, which keeps the nodes to count.
    ASSERT_EQ(tgf.read(path, loaded), 0);
    EXPECT_TRUE(loaded.nodes.empty()) << "the graph became waypoints and tracks";
    EXPECT_EQ(loaded.numWaypoints(), 3);
    EXPECT_EQ(loaded.numTracks(), 4);
    const std::string saved = dir.file("saved.tgf");
    ASSERT_EQ(tgf.write(saved, loaded), 0);
    Layer again;
    ASSERT_EQ(readGraph_TGF(again, saved), 0);
    EXPECT_EQ(again.numNodes(), 3);
    int degrees = 0;
    for (const auto& node : again.nodes)
        degrees += node->degree;
    EXPECT_EQ(degrees, 8);
}

TEST(TrailGraphFile, ALayerWithoutANetworkIsNotSavedAsAGraph)
{
    testing_support::TempDir dir;
    Layer empty;
    initLayer(empty);
    EXPECT_LT(formatFor(".tgf").write(dir.file("empty.tgf"), empty), 0);
    EXPECT_TRUE(testing_support::readFile(dir.file("empty.tgf")).empty());
}

TEST(TrailGraphFile, AMissingFileIsRefused)
{
    Layer layer;
    EXPECT_EQ(readGraph_TGF(layer, "/nonexistent/graph.tgf"), -1);
    EXPECT_EQ(readGraph_TGF(layer, ""), -1);
}

// Only regular files are read: a named pipe would block the open, a device read for ever, and a
// folder throw out of the stream.
TEST(TrailGraphFile, OnlyRegularFilesAreRead)
{
    testing_support::TempDir dir;
    const std::string pipe = dir.file("pipe.tgf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.tgf"));
    for (const std::string& path : {pipe, dir.file("folder.tgf"), std::string("/dev/zero")}) {
        Layer layer;
        EXPECT_EQ(readGraph_TGF(layer, path), -1) << path;
        EXPECT_EQ(formatFor(".tgf").read(path, layer), kFailed) << path;
    }
}

// A graph cannot lose a point without losing its shape: a position off the earth refuses the file.
TEST(TrailGraphFile, APositionOffTheEarthIsRefused)
{
    HandGraph g({{0, 0}, {100, 0}});
    g.link(0, 1);
    const std::string good = encodeGraph_TGF(g.graph.nodes, 0);
    constexpr size_t kLatitudeInPoint = 56;
    // Byte 12 is the edge's first point and byte 164 is node 0's position, behind the node count
    // and the colour, so both places where points are read are covered.
    for (const size_t point : {size_t(12), kNodeCountAt + 8}) {
        // 91 lies just past the pole and -1e300 is far off but finite. NaN needs its own case
        // because it compares false with both limits: a check for below -90 or above 90 would let
        // it through.
        for (const double lat : {91.0, -1e300, std::nan("")}) {
            std::string bytes = good;
            std::memcpy(bytes.data() + point + kLatitudeInPoint, &lat, sizeof lat);
            Layer layer;
            EXPECT_EQ(decodeGraph_TGF(bytes, layer), -1) << point << " " << lat;
        }
    }
}

// An elevation, easting or northing that is no finite number refuses the file as well: a NaN
// elevation is no missing one, and would carry into every climb summed over its edge.
TEST(TrailGraphFile, NumbersThatAreNotFiniteAreRefused)
{
    HandGraph g({{0, 0}, {100, 0}});
    g.link(0, 1);
    const std::string good = encodeGraph_TGF(g.graph.nodes, 0);
    Layer sound;
    ASSERT_EQ(decodeGraph_TGF(good, sound), 0);
    for (const size_t point : {size_t(12), kNodeCountAt + 8}) {
        // Member offsets of TrackPoint serve as file offsets, since a point has the same layout in
        // the file as in memory.
        for (const size_t field :
            {offsetof(TrackPoint, ele), offsetof(TrackPoint, easting), offsetof(TrackPoint, northing)}) {
            for (const double value : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
                std::string bytes = good;
                std::memcpy(bytes.data() + point + field, &value, sizeof value);
                Layer layer;
                EXPECT_EQ(decodeGraph_TGF(bytes, layer), -1) << point << " " << field << " " << value;
            }
        }
    }
}

// A point's fields that the rest of the engine takes as given (the zone indexes the projection's
// tables, the fraction lies within its second, speed and temperature are numbers, a time is none
// or one whose differences to others can be reckoned, as the CSV export does) refuse the file
// when a mutated one is out of range, in an edge's points or in a node's position alike.
TEST(TrailGraphFile, FieldsOutOfRangeAreRefused)
{
    HandGraph g({{0, 0}, {100, 0}});
    g.link(0, 1);
    const std::string good = encodeGraph_TGF(g.graph.nodes, 0);
    // One edit of a point field. The bytes carry the field's own width, so one table can hold
    // values of one, four and eight bytes.
    struct Mutation {
        const char* name;
        size_t field;
        std::string bytes;
        bool refused;
    };
    // The width comes from the argument's type, so that type must match the field: 0.75f gives
    // four bytes, while a plain 0.75 would give eight and run over what lies behind.
    const auto asBytes = [](auto value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); };
    // Sharp limits are tested from both sides: zones 1 and 60 pass while 0 and 61 fail, and the
    // time 253402300799 passes while the next second fails. The values for none, kNoTime and a
    // temperature of -500, have to pass although they are no real readings.
    const Mutation mutations[] = {
        {"zone 0", offsetof(TrackPoint, zone), asBytes(uint8_t{0}), true},
        {"zone 61", offsetof(TrackPoint, zone), asBytes(uint8_t{61}), true},
        {"zone 255", offsetof(TrackPoint, zone), asBytes(uint8_t{255}), true},
        {"zone 1", offsetof(TrackPoint, zone), asBytes(uint8_t{1}), false},
        {"zone 60", offsetof(TrackPoint, zone), asBytes(uint8_t{60}), false},
        {"fraction -0.25", offsetof(TrackPoint, fraction), asBytes(-0.25f), true},
        {"fraction 1.5", offsetof(TrackPoint, fraction), asBytes(1.5f), true},
        {"fraction NaN", offsetof(TrackPoint, fraction), asBytes(std::nanf("")), true},
        {"fraction 0.75", offsetof(TrackPoint, fraction), asBytes(0.75f), false},
        {"speed NaN", offsetof(TrackPoint, speed), asBytes(std::nanf("")), true},
        {"speed infinite", offsetof(TrackPoint, speed), asBytes(HUGE_VALF), true},
        {"temperature NaN", offsetof(TrackPoint, temp), asBytes(std::nanf("")), true},
        {"temperature none", offsetof(TrackPoint, temp), asBytes(-500.0f), false},
        {"time -2^63", offsetof(TrackPoint, time), asBytes(std::numeric_limits<int64_t>::min()), true},
        {"time -2", offsetof(TrackPoint, time), asBytes(int64_t{-2}), true},
        {"time past the year 9999", offsetof(TrackPoint, time), asBytes(int64_t{253'402'300'800}), true},
        {"time 2^63 - 1", offsetof(TrackPoint, time), asBytes(std::numeric_limits<int64_t>::max()), true},
        {"time none", offsetof(TrackPoint, time), asBytes(kNoTime), false},
        {"time 0", offsetof(TrackPoint, time), asBytes(int64_t{0}), false},
        {"time in 2024", offsetof(TrackPoint, time), asBytes(int64_t{1'717'243'200}), false},
        {"last second of the year 9999", offsetof(TrackPoint, time), asBytes(int64_t{253'402'300'799}), false},
    };
    // Bytes 12, 164 and 253; the last is node 1's position, behind node 0's slot and node 1's
    // colour (240 + 9 + 4).
    const size_t edgePoint = 12, firstNodePoint = kNodeCountAt + 8, secondNodePoint = kNode0SlotAt + 9 + 4;
    for (const Mutation& m : mutations) {
        for (const size_t point : {edgePoint, firstNodePoint, secondNodePoint}) {
            std::string bytes = good;
            // The replacement is as long as what it replaces, so nothing but this value can cause
            // a refusal.
            bytes.replace(point + m.field, m.bytes.size(), m.bytes);
            Layer layer;
            EXPECT_EQ(decodeGraph_TGF(bytes, layer), m.refused ? -1 : 0) << m.name << " at " << point;
            EXPECT_EQ(layer.numNodes(), m.refused ? 0 : 2) << m.name << " at " << point;
        }
    }
}

// Seeds written by tests/terrakit/analysis/data/make_tgf_seeds.py with Python's struct.
struct SeedCase {
    const char* name;
    int result;
    int nodes;
};

// Seeds that the C++ encoder did not write can catch a mistake that encoder and decoder share,
// which a round trip cannot show.
TEST(TrailGraphFile, FilesWrittenByAnotherProgramAreReadOrRefused)
{
    for (const SeedCase c :
        {SeedCase{"two_nodes.tgf", 0, 2}, SeedCase{"self_loop.tgf", 0, 2}, SeedCase{"empty_edge.tgf", 0, 2},
            SeedCase{"twice_owned.tgf", -1, 0}, SeedCase{"huge_counts.tgf", -1, 0}, SeedCase{"truncated.tgf", -1, 0}}) {
        Layer layer;
        EXPECT_EQ(
            readGraph_TGF(layer, testing_support::sourcePath(std::string("tests/fuzz/corpus/tgf_reader/") + c.name)),
            c.result)
            << c.name;
        EXPECT_EQ(layer.numNodes(), c.nodes) << c.name;
    }
}

// Nodes 1 and 3 have no edges and give no waypoint. The names count the waypoints, not the places
// in the table, so node 4 becomes "2".
TEST(NetworkLayers, NodesWithEdgesBecomeWaypointsNamedInTableOrder)
{
    HandGraph g({{0, 0}, {10, 0}, {100, 0}, {20, 0}, {200, 0}});
    g.link(0, 2);
    g.link(2, 4);
    g.link(4, 4, {{250, 50}, {200, 60}});
    Layer layer;
    initLayer(layer);
    layer.nodes = g.graph.nodes;
    networkToLayer(layer);
    ASSERT_EQ(layer.numWaypoints(), 3);
    EXPECT_EQ(layer.waypoints[0].name.view(), "0");
    EXPECT_EQ(layer.waypoints[2].name.view(), "2");
    EXPECT_EQ(layer.waypoints[1].position.easting, g.node(2).position.easting);
    EXPECT_EQ(layer.waypoints[1].position.time, kNoTime);
    ASSERT_EQ(layer.numTracks(), 3);
    const auto& loop = layer.tracks[2].list.points;
    EXPECT_EQ(loop.front().easting, loop.back().easting) << "the self-loop starts and ends at its node";
    EXPECT_EQ(layer.tracks[0].list.color, 0xFFFF00);
    EXPECT_GT(layer.tracks[0].list.length, 99);
    EXPECT_TRUE(layer.nodes.empty());
}

TEST(NetworkLayers, TracksBecomeEdgesBetweenTheirNearestWaypoints)
{
    Layer layer;
    initLayer(layer);
    for (auto [e, n] : std::vector<std::pair<double, double>>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}) {
        Waypoint w;
        initWaypoint(w);
        w.position = testing::metrePoint(e, n);
        layer.waypoints.push_back(w);
    }
    // The waypoints are the corners of a 100 m square and the track ends lie a few metres off
    // them: four sides, the diagonal from 0 to 2, and a track that leaves corner 0 and comes back.
    // Its middle point (50, 50) has no say in the choice of nodes. Six edges with two slots each
    // give the degree sum of 12.
    layer.tracks = {testing::metreTrack({{1, 1}, {99, 2}}), testing::metreTrack({{99, 1}, {98, 99}}),
        testing::metreTrack({{101, 99}, {2, 98}}), testing::metreTrack({{1, 99}, {0, 1}}),
        testing::metreTrack({{2, 2}, {97, 97}}), testing::metreTrack({{3, 3}, {50, 50}, {1, 2}})};
    layerToNetwork(layer);
    ASSERT_EQ(layer.numNodes(), 4);
    int degrees = 0;
    for (const auto& node : layer.nodes)
        degrees += node->degree;
    EXPECT_EQ(degrees, 12);
    // The last track starts and ends nearest waypoint 0: a self-loop, owned once.
    const GraphNode& first = *layer.nodes[0];
    int loops = 0, ownedLoops = 0;
    for (size_t s = 0; s < static_cast<size_t>(first.degree); ++s)
        if (first.neighbors[s] == &first) {
            ++loops;
            // Both ends of the loop sit at this node, but only one of the two slots may own the
            // edge.
            ownedLoops += first.owned[s];
        }
    EXPECT_EQ(loops, 2);
    EXPECT_EQ(ownedLoops, 1);
}

} // namespace
} // namespace terrakit
