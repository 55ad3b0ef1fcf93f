/*
 * Feeds small text documents to the readers and compares the resulting tracks, waypoints and
 * result codes, then writes layers out and reads them back. Reader cases mostly parse strings held
 * in the test, while writer cases go through files in a temporary directory. The layer built by
 * textLayer() feeds the writer tests, so its coordinates, quoted name and empty name are what
 * their expected texts are made from. One test opens a file through the global layer store and has
 * to empty that store again before it asserts.
 */
#include "terrakit/formats/text_formats.h"

#include <gtest/gtest.h>
#include <sstream>

#include "terrakit/formats/gpx_reader.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/format_fixtures.h"

using namespace terrakit;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

// The length of counts is itself the expected number of tracks: {} means no track at all, while
// {0} means one track that holds no points.
struct TrackShape {
    std::vector<int> counts; // points of each track
    size_t waypoints = 0;
};

TEST(TxtReader, SectionsFormsAndResults)
{
    struct Row {
        const char* name;
        std::string text;
        int result;
        TrackShape shape;
    };
    // Builds one line of twelve pairs, "47.0,8.5,47.1,8.5," and so on up to "47.11,8.5,". The
    // leading tag touches the first number, so the reader has to find the number right behind it.
    const std::string longLine = "<coordinates>" + [] {
        std::string pairs;
        for (int i = 0; i < 12; ++i)
            pairs += "47." + std::to_string(i) + ",8.5,";
        return pairs;
    }();
    // Each row gives a whole document, its result code and the shape left in the layer. A row may
    // expect a failure code and still a track: a line that yields no point leaves one empty track
    // behind, which is why those rows say {0}. In the sections row each BEGIN LINE starts a track,
    // giving 2 and 1 points, and the symbol lines become waypoints only.
    const Row rows[] = {
        {"no BEGIN line: one track of all UTM lines",
            "32T,500000.00,5200000.00\r\n32T,500010.00,5200000.00\r\n32T,500020.00,5200000.00\r\n", kOk, {{3}, 0}},
        {"sections, a symbol section with names",
            "BEGIN LINE\n9U,500000.00,5500000.00\n9U,500100.00,5500000.00\nEND LINE\nBEGIN LINE\n12S,500000.00,"
            "3500000.00\nEND LINE\nBEGIN SYMBOL\n12S,500000.00,3500000.00,Camp\n12S,500100.00,3500000.00,Hut\nEND\n",
            kOk, {{2, 1}, 2}},
        {"a later symbol section replaces the waypoints",
            "BEGIN SYMBOL\n12S,1,2,A\n12S,1,2,B\nBEGIN SYMBOL\n12S,1,2,C\n", kOk, {{}, 1}},
        {"latitude and longitude lines", "47.1,8.5,Start\n47.2,8.6,End\n", kOk, {{2}, 0}},
        {"a long line gives one point a pair", longLine + "\n", kOk, {{12}, 0}},
        {"a line without numbers ends the only track", "title\n47.1,8.5\n", kNothingInTextFile, {{0}, 0}},
        {"a zone outside the grid is no point", "99X,500000.00,5200000.00\n", kNothingInTextFile, {{0}, 0}},
        {"empty", "", kEmptyTextFile, {{}, 0}},
    };
    for (const Row& row : rows) {
        Layer layer;
        EXPECT_EQ(readTxtDocument(row.text, "/t/a.txt", layer), row.result) << row.name;
        // For an empty document only the result code is checked; the state of the layer is left
        // open.
        if (row.result == kEmptyTextFile)
            continue;
        // This has to stop the test on a mismatch, because the loop below indexes the layer's
        // tracks by the expected count.
        ASSERT_EQ(layer.tracks.size(), row.shape.counts.size()) << row.name;
        for (size_t i = 0; i < row.shape.counts.size(); ++i)
            EXPECT_EQ(layer.tracks[i].list.count(), row.shape.counts[i]) << row.name << " track " << i;
        EXPECT_EQ(layer.waypoints.size(), row.shape.waypoints) << row.name;
    }
}

TEST(TxtReader, PointValues)
{
    Layer layer;
    ASSERT_EQ(readTxtDocument("BEGIN LINE\n9U,500000.00,5500000.00\n12S,500000.00,3500000.00\nEND LINE\n"
                              "BEGIN SYMBOL\n12S,500000.00,3500000.00,Camp site\n",
                  "/t/a.txt", layer),
        kOk);
    const auto& points = layer.tracks.at(0).list.points;
    // The two lines stand in one section but in different zones, so the zone has to be kept for
    // each point and not for the track.
    EXPECT_EQ(points.at(0).zone, 9);
    EXPECT_EQ(points.at(1).zone, 12);
    EXPECT_EQ(points[0].ele, kNoElevation);
    EXPECT_EQ(points[0].time, kNoTime) << "a UTM line holds no time";
    // An easting of 500000 lies on the central meridian of its zone, which is 6 * zone - 183
    // degrees: 6 * 12 - 183 = -111.
    EXPECT_NEAR(points[1].lon, -111, 1e-9) << "the central meridian of zone 12";
    EXPECT_EQ(layer.waypoints.at(0).name.view(), "Camp") << "a name ends at a space";

    Layer named;
    ASSERT_EQ(readTxtDocument("47.5,-122.25,Summit\n", "/t/b.txt", named), kOk);
    const TrackPoint& p = named.tracks.at(0).list.points.at(0);
    // Both numbers have an exact binary form, so they can be compared without a tolerance.
    EXPECT_EQ(p.lat, 47.5);
    EXPECT_EQ(p.lon, -122.25);
    // The zone is worked out from the longitude: (-122.25 + 180) / 6 = 9.625, which falls in the
    // tenth zone.
    EXPECT_EQ(p.zone, 10);
    EXPECT_EQ(p.time, kNoTime);
}

// short-ride-waypoints.txt: gpsbabel -i gpx -f short-ride.gpx -o csv -F short-ride-waypoints.txt
// (lines "lat, lon, name" with a blank after each comma), opened as the user opens it: every line
// a point of the one track, at the positions of the GPX it came from.
TEST(TxtReader, CsvOfGpsBabelReadsEveryLine)
{
    Layer gpx;
    ASSERT_EQ(readTrack_GPX((testing_support::kReaderFixtures / "short-ride.gpx").string(), gpx), kOk);
    // The expected positions are the GPX waypoints followed by the points of its first track. The
    // comparison below goes index by index, so this order must match the order of the lines in the
    // text file.
    std::vector<TrackPoint> source;
    for (const Waypoint& w : gpx.waypoints)
        source.push_back(w.position);
    for (const TrackPoint& p : gpx.tracks.at(0).list.points)
        source.push_back(p);
    const int opened =
        AddLayer((testing_support::kReaderFixtures / "short-ride-waypoints.txt").string(), false, false, true);
    // A failed open may leave the store empty, so the counts fall back to 0 here and the
    // assertions below report the failure instead of an index out of range.
    const size_t tracks = layers.empty() ? 0 : layers[0].tracks.size();
    std::vector<TrackPoint> points;
    if (tracks > 0)
        points.assign(layers[0].tracks[0].list.points.begin(), layers[0].tracks[0].list.points.end());
    // The points are copied out before this call because it empties the store. It also comes
    // before the assertions: a failing ASSERT returns at once and would leave the layer in the
    // global store for the tests that follow.
    freeAllLayers();
    ASSERT_EQ(opened, kOk);
    ASSERT_EQ(tracks, 1u);
    ASSERT_EQ(points.size(), source.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].lat, source[i].lat, 1e-5) << i;
        EXPECT_NEAR(points[i].lon, source[i].lon, 1e-5) << i;
    }

    // The same blank after each comma inside a symbol section: the blank does not become part of
    // the name, and a line whose name is missing still gives a waypoint.
    Layer named;
    ASSERT_EQ(
        readTxtDocument("BEGIN SYMBOL\n-33.45000, -70.66000, Plaza\n-33.44200, -70.65100, \n", "/t/c.txt", named), kOk);
    ASSERT_EQ(named.waypoints.size(), 2u);
    EXPECT_EQ(named.waypoints[0].name.view(), "Plaza");
    EXPECT_NEAR(named.waypoints[1].position.lon, -70.651, 1e-9);
}

TEST(TxtDispatcher, NmeaBeforeAnyBeginLine)
{
    // The altitude field of 410.0 tells which reader took the document, because a UTM line carries
    // no elevation.
    const std::string gga = "$GPGGA,060000.00,4722.200,N,00832.400,E,1,08,0.9,410.0,M,,,,\n";
    struct Row {
        const char* name;
        std::string text;
        double ele;
    };
    // Dropping the first three characters of the sentence leaves "GGA,...", so the second row
    // begins with "$GNGGA". In the last row the BEGIN LINE comes first and decides, although a GGA
    // sentence follows.
    const Row rows[] = {
        {"GPGGA first: an NMEA log", gga, 410.0},
        {"GNGGA first: an NMEA log too", "$GN" + gga.substr(3), 410.0},
        {"BEGIN LINE first: UTM lines", "BEGIN LINE\n32T,500000.00,5200000.00\n" + gga, kNoElevation},
    };
    for (const Row& row : rows) {
        Layer layer;
        ASSERT_EQ(readTextDocument(row.text, "/t/a.txt", layer), kOk) << row.name;
        EXPECT_EQ(layer.tracks.at(0).list.points.at(0).ele, row.ele) << row.name;
    }
}

Layer textLayer()
{
    Layer layer;
    initLayer(layer);
    layer.path = "/home/me/ride.txf";
    for (int t = 0; t < 2; ++t) {
        Track track;
        initTrack(track);
        for (int i = 0; i < 3; ++i)
            setPointPosition(appendNoSamplePoint(track.list), -33.5 + 0.01 * i, 151.2 + t);
        layer.tracks.push_back(track);
    }
    for (const char* name : {"Camp \"north\"", ""}) {
        Waypoint& w = layer.waypoints.emplace_back();
        initWaypoint(w);
        w.name = name;
        w.cmt = "By the river";
        setPointPosition(w.position, 47.25, 8.5);
    }
    return layer;
}

TEST(TextWriters, TxtRoundTrip)
{
    TempDir dir;
    const Layer layer = textLayer();
    ASSERT_EQ(writeTrack_TXT(dir.file("a.txt"), layer), kOk);
    const std::string text = readFile(dir.file("a.txt"));
    EXPECT_EQ(text.substr(0, 12), "BEGIN LINE\r\n");
    EXPECT_NE(text.find("56H,"), std::string::npos) << text;
    Layer back;
    ASSERT_EQ(readTextFile(dir.file("a.txt"), back), kOk);
    ASSERT_EQ(back.tracks.size(), 2u);
    // The source layer has two waypoints, but this writer puts out tracks only.
    EXPECT_TRUE(back.waypoints.empty());
    for (size_t t = 0; t < 2; ++t)
        for (size_t i = 0; i < 3; ++i) {
            const TrackPoint& a = layer.tracks[t].list.points[i];
            const TrackPoint& b = back.tracks[t].list.points.at(i);
            // Rounding to a hundredth of a metre moves a coordinate by at most 0.005, so 0.006
            // leaves a little room for floating point error.
            EXPECT_NEAR(b.easting, a.easting, 0.006);
            EXPECT_NEAR(b.northing, a.northing, 0.006);
            EXPECT_EQ(b.zone, a.zone);
            EXPECT_EQ(b.ele, kNoElevation);
            EXPECT_EQ(b.time, kNoTime);
        }
    // The directory "missing" was not created, so the file cannot be opened for writing.
    EXPECT_EQ(writeTrack_TXT(dir.file("missing/a.txt"), layer), kFailed);
}

TEST(TextWriters, TxfRunsAndRoundTrip)
{
    Layer runs;
    // A track in TXF is a run of neighbouring lines with the same name. The name A returns after B
    // and therefore starts a third track instead of adding to the first; the line without a point
    // is passed over.
    ASSERT_EQ(readTxfDocument("47.1,8.5, \"A\", ff\n47.2,8.5, \"A\", ff\n47.3,8.5, \"B\", ff\nnot a point\n"
                              "47.4,8.5, \"A\", ff\n",
                  "/t/r.txf", runs),
        kOk);
    ASSERT_EQ(runs.tracks.size(), 3u) << "A, A, B, A";
    EXPECT_EQ(runs.tracks[0].list.count(), 2);
    EXPECT_EQ(runs.tracks[1].name, "B");
    EXPECT_EQ(runs.tracks[2].list.points.at(0).time, kNoTime);
    Layer none;
    EXPECT_EQ(readTxfDocument("nothing\n", "/t/n.txf", none), kNothingInTextFile);

    TempDir dir;
    Layer layer = textLayer();
    // The sign of the easting is the mark, while latitude and longitude stay as they were. A
    // writer that puts out degrees still has to look at the easting to leave the point out.
    layer.tracks[0].list.points[1].easting = -layer.tracks[0].list.points[1].easting; // deleted
    ASSERT_EQ(writeTrack_TXF(dir.file("r.txf"), layer), kOk);
    // A track without a name is written under the layer's path and its index counted from 0, so
    // the second track ends in "-1".
    EXPECT_NE(readFile(dir.file("r.txf")).find(", \"/home/me/ride.txf-1\", ff\r\n"), std::string::npos);
    Layer back;
    ASSERT_EQ(readTrack_TXF(dir.file("r.txf"), back), kOk);
    ASSERT_EQ(back.tracks.size(), 2u);
    EXPECT_EQ(back.tracks[0].list.count(), 2) << "the deleted point is left out";
    EXPECT_EQ(back.tracks[1].name, "/home/me/ride.txf-1");
    EXPECT_NEAR(back.tracks[1].list.points.at(2).lat, -33.48, 1e-6);

    // Named tracks keep their names; a second track of the same name next to it keeps its own points.
    layer.tracks[0].name = "Ridge \"top\"";
    // Two neighbouring runs of one name would be read back as a single track. The writer avoids
    // this by giving the second track the path and index name, as the checks below expect.
    layer.tracks[1].name = layer.tracks[0].name;
    ASSERT_EQ(writeTrack_TXF(dir.file("named.txf"), layer), kOk);
    Layer named;
    ASSERT_EQ(readTrack_TXF(dir.file("named.txf"), named), kOk);
    ASSERT_EQ(named.tracks.size(), 2u);
    // Double quotes delimit the name field, so those inside a name come back as single quotes.
    EXPECT_EQ(named.tracks[0].name, "Ridge 'top'");
    EXPECT_EQ(named.tracks[1].name, "/home/me/ride.txf-1");
    EXPECT_EQ(named.tracks[1].list.count(), back.tracks[1].list.count());
}

TEST(TextWriters, MxfNamesAndRoundTrip)
{
    TempDir dir;
    ASSERT_EQ(writeWaypoints_MXF(dir.file("w.mxf"), textLayer()), kOk);
    // The comment field stands before the name field, and both are written even when empty.
    const std::string text = readFile(dir.file("w.mxf"));
    EXPECT_EQ(text,
        "47.250000,8.500000, \"By the river\", \"Camp 'north'\" ff\r\n"
        "47.250000,8.500000, \"By the river\", \"\" ff\r\n")
        << "a quote in a text cannot end its field";
    Layer back;
    ASSERT_EQ(readWaypoints_MXF(dir.file("w.mxf"), back), kOk);
    ASSERT_EQ(back.waypoints.size(), 2u);
    EXPECT_EQ(back.waypoints[0].name.view(), "Camp 'north'");
    EXPECT_EQ(back.waypoints[0].cmt.view(), "By the river");
    EXPECT_EQ(back.waypoints[1].name.view(), "1") << "an empty name is the waypoint's index";
    EXPECT_NEAR(back.waypoints[1].position.lat, 47.25, 1e-9);
    EXPECT_EQ(back.waypoints[1].position.ele, kNoElevation);

    // The index counts from 0, so a nameless waypoint on the first line is called "0".
    Layer first;
    ASSERT_EQ(readMxfDocument("1,2, \"c\", \"\" ff\n", "/t/w.mxf", first), kOk);
    EXPECT_EQ(first.waypoints.at(0).name.view(), "0");

    // A waypoint without a comment keeps its name, and gets no comment made up.
    Layer uncommented = textLayer();
    // With an empty comment the line still has two quoted fields, and the reader must not take the
    // name for the comment.
    uncommented.waypoints[0].cmt = "";
    ASSERT_EQ(writeWaypoints_MXF(dir.file("u.mxf"), uncommented), kOk);
    Layer named;
    ASSERT_EQ(readWaypoints_MXF(dir.file("u.mxf"), named), kOk);
    ASSERT_EQ(named.waypoints.size(), 2u);
    EXPECT_EQ(named.waypoints[0].name.view(), "Camp 'north'");
    EXPECT_EQ(named.waypoints[0].cmt.view(), "");
    Layer none;
    EXPECT_EQ(readMxfDocument("x\n", "/t/w.mxf", none), kNothingInTextFile);
    Layer missing;
    // A file that cannot be opened gives kFailed, unlike a readable document without waypoints,
    // which gives kNothingInTextFile.
    EXPECT_EQ(readWaypoints_MXF(dir.file("none.mxf"), missing), kFailed);
}

} // namespace
