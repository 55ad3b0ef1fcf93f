// Long track segments are read in pieces on several threads; every layer must come out exactly as
// the one-thread reading gives it, whatever the text between, inside and around the points.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/fault/translator.h"

#include "terrakit/core/log.h"
#include "terrakit/formats/gpx_reader.h"

#include "tests/support/locale_zone.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/format_fixtures.h"

using namespace terrakit;

namespace {

// The reference for every comparison below: a piece size of zero asks for the reading without
// pieces.
constexpr GpxPieces kOneThread{.pieceBytes = 0};

// Pieces far smaller than any real file's, so that short documents are cut at many points.
std::vector<GpxPieces> smallPieces()
{
    // The order matters, since tests pick sizes by index: [3] is 100 bytes, [5] is 1000 and [6] is
    // 4096. A minimum of zero lets even the shortest segments be cut.
    std::vector<GpxPieces> sizes;
    for (size_t bytes : {1, 37, 64, 100, 333, 1000, 4096})
        sizes.push_back({.pieceBytes = bytes, .minSegmentBytes = 0, .threads = 4});
    return sizes;
}

// Every field of the layer the reader fills, every byte of every point.
void expectSameLayer(const Layer& expected, const Layer& actual, const std::string& what)
{
    SCOPED_TRACE(what);
    // The counts are fatal checks because the loops below index the actual layer by the expected
    // layer's sizes.
    ASSERT_EQ(actual.numTracks(), expected.numTracks());
    ASSERT_EQ(actual.numWaypoints(), expected.numWaypoints());
    for (size_t i = 0; i < expected.waypoints.size(); ++i) {
        SCOPED_TRACE("waypoint " + std::to_string(i));
        const Waypoint& a = actual.waypoints[i];
        const Waypoint& e = expected.waypoints[i];
        EXPECT_EQ(a.name, e.name);
        EXPECT_EQ(a.cmt, e.cmt);
        EXPECT_EQ(a.desc, e.desc);
        EXPECT_EQ(a.url, e.url);
        EXPECT_EQ(a.urlname, e.urlname);
        EXPECT_EQ(a.type, e.type);
        EXPECT_EQ(a.symbol, e.symbol);
        // Comparing bytes accepts identical NaN values, which == would call different, and takes
        // in any padding as well. Code that builds points another way must therefore leave the
        // same bytes there too.
        ASSERT_EQ(std::memcmp(&a.position, &e.position, sizeof(TrackPoint)), 0);
        EXPECT_EQ(a.popStep, e.popStep);
        EXPECT_EQ(a.thumbWidth, e.thumbWidth);
        if (i > 0) {
            // Only the step from the waypoint before is compared, so the two layers may start at
            // different ids: 50, 51, 52 matches 10, 11, 12, but 50, 52, 51 does not.
            EXPECT_EQ(a.id - actual.waypoints[i - 1].id, e.id - expected.waypoints[i - 1].id) << "ids in file order";
        }
    }
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.color, expected.color);
    for (size_t t = 0; t < expected.tracks.size(); ++t) {
        SCOPED_TRACE(t);
        const Track& a = actual.tracks[t];
        const Track& e = expected.tracks[t];
        EXPECT_EQ(a.name, e.name);
        EXPECT_EQ(a.isRoute, e.isRoute);
        const PointList& al = a.list;
        const PointList& el = e.list;
        EXPECT_EQ(al.hasEle, el.hasEle);
        EXPECT_EQ(al.hasTime, el.hasTime);
        EXPECT_EQ(al.hasHr, el.hasHr);
        EXPECT_EQ(al.hasCad, el.hasCad);
        EXPECT_EQ(al.hasTemp, el.hasTemp);
        EXPECT_EQ(al.hasPower, el.hasPower);
        EXPECT_EQ(al.color, el.color);
        EXPECT_EQ(al.width, el.width);
        // Even the reserved room must agree. Joining pieces into a list with space for 2048 points
        // fails if the one-thread reading ends with space for 2005.
        EXPECT_EQ(al.points.capacity(), el.points.capacity());
        // Fatal, as the loop reads both lists by the same index. The point check in the loop is
        // fatal too, so one shifted point does not report thousands of differences.
        ASSERT_EQ(al.points.size(), el.points.size());
        for (size_t i = 0; i < el.points.size(); ++i)
            ASSERT_EQ(std::memcmp(&al.points[i], &el.points[i], sizeof(TrackPoint)), 0) << "point " << i;
    }
}

void expectSameInPieces(const std::string& document, const std::string& what)
{
    Layer expected;
    // The result is recorded and not required to be success, because cut and malformed documents
    // come through here as well. The readings must agree on the result and on whatever was put in
    // the layer.
    const int expectedResult = readGpxDocument(document, "/x/a.gpx", expected, kOneThread);
    for (const GpxPieces& pieces : smallPieces()) {
        // A new layer for each size, so nothing left by one reading can hide a loss in the next.
        Layer layer;
        EXPECT_EQ(readGpxDocument(document, "/x/a.gpx", layer, pieces), expectedResult) << what;
        expectSameLayer(expected, layer, what + " in pieces of " + std::to_string(pieces.pieceBytes));
    }
}

// Each index used here gives its own coordinates, so a lost, doubled or swapped point shows up:
// index 7 becomes latitude 47.10007 and longitude 8.20021.
std::string point(int i, const std::string& inside = "<ele>400.5</ele><time>2021-09-12T05:43:10Z</time>")
{
    return "<trkpt lat=\"47." + std::to_string(10000 + i) + "\" lon=\"8." + std::to_string(20000 + 3 * i) + "\">" +
        inside + "</trkpt>\n";
}

// The second argument is a count, not an end: segment(2, 300) holds points 2 to 301, and the next
// one starts at 302.
std::string segment(int from, int count)
{
    std::string text = "<trkseg>\n";
    for (int i = from; i < from + count; ++i)
        text += point(i);
    return text + "</trkseg>\n";
}

class GpxInPieces : public testing_support::CommaLocaleAndZone { };

TEST_F(GpxInPieces, FixturesAndCorpusReadAsOnOneThread)
{
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"tests/terrakit/formats/data/gpx", "tests/fuzz/corpus/gpx_reader"})
        for (const auto& entry : std::filesystem::directory_iterator(testing_support::sourcePath(folder)))
            files.push_back(entry.path());
    files.push_back(testing_support::kOutsideFixtures / "ride-with-sensors.gpx");
    // Guards against folders that have been emptied or thinned out, where the loop would pass with
    // little or nothing compared.
    ASSERT_GT(files.size(), 300u);
    for (const auto& file : files)
        expectSameInPieces(testing_support::readFile(file.string()), file.filename().string());
}

TEST_F(GpxInPieces, AwkwardSegmentsReadAsOnOneThread)
{
    // The default text of point() has no extensions, so mixing the two kinds makes the sensor
    // flags of the list depend on points that may fall in different pieces.
    const std::string sensors =
        "<ele>401</ele><time>2021-09-12T05:43:11.25Z</time><extensions><gpxtpx:TrackPointExtension>"
        "<gpxtpx:hr>131</gpxtpx:hr><gpxtpx:cad>88</gpxtpx:cad><gpxtpx:atemp>21.5</gpxtpx:atemp>"
        "</gpxtpx:TrackPointExtension></extensions>";
    struct Case {
        const char* name;
        // Starts at the track and may leave it open; the loop below puts the same head and end
        // around every case.
        std::string track;
    };
    const std::vector<Case> cases = {
        {"short and long segments", "<trk>" + segment(0, 2) + segment(2, 300) + segment(302, 1) + "</trk>"},
        {"sensors in every point", "<trk><trkseg>" + point(0, sensors) + point(1, sensors) + segment(2, 100).substr(8)},
        {"sensors from the middle on",
            "<trk>" + segment(0, 100).substr(0, 3000) + "\n" + point(500, sensors) + point(501, sensors) +
                "</trkseg></trk>"},
        {"a long point among short ones",
            "<trk><trkseg>" + point(0) + point(1, std::string(5000, ' ') + sensors) + point(2) + "</trkseg></trk>"},
        {"self-closing points",
            "<trk><trkseg><trkpt lat='1' lon='2'/><trkpt lat='3' lon='4' />" + point(7) +
                "<trkpt lat='5' lon='6'/></trkseg></trk>"},
        {"a commented-out point",
            "<trk><trkseg>" + point(0) + "<!-- " + point(1) + " -->" + point(2) +
                "<!-- <trkpt lat=\"9\" lon=\"9\"> -->" + point(3) + "</trkseg></trk>"},
        {"a segment end in a comment",
            "<trk><trkseg>" + point(0) + "<!-- </trkseg> -->" + point(1) + "</trkseg><trkseg>" + point(2) +
                "</trkseg></trk>"},
        {"a segment end inside a point",
            "<trk><trkseg>" + point(0, "<ele>3</ele></trkseg>") + point(1) + "</trkseg></trk>"},
        {"a point without its end",
            "<trk><trkseg>" + point(0) + "<trkpt lat='1' lon='1'><ele>5</ele>" + point(2) + point(3) +
                "</trkseg></trk>"},
        {"a point inside a point",
            "<trk><trkseg><trkpt lat='1' lon='1'>" + point(1) + "<ele>4</ele></trkpt>" + point(2) + "</trkseg></trk>"},
        {"CDATA values",
            "<trk><trkseg>" + point(0) + "<trkpt lat=\"<![CDATA[47.5]]>\" lon='8'><ele>1</ele></trkpt>" + point(2) +
                "</trkseg></trk>"},
        {"text and tags before the first point",
            "<trk><trkseg><extensions><x>a</x></extensions>text" + point(0) + point(1) + "</trkseg></trk>"},
        {"a point before the segment", "<trk>" + point(9) + segment(0, 20) + "</trk>"},
        {"a point between segments", "<trk>" + segment(0, 20) + point(50) + segment(20, 20) + "</trk>"},
        {"points after the track's end", "<trk>" + segment(0, 20) + "</trk>" + point(50) + "</trkseg>"},
        {"an end that is another name",
            "<trk><trkseg>" + point(0) + point(1) + "</trksegment>" + point(2) + "</trkseg></trk>"},
        {"an unterminated attribute",
            "<trk><trkseg>" + point(0) + "<trkpt lat='1 lon='2'>" + point(2) + "</trkseg></trk>"},
        {"an unterminated value attribute",
            "<trk><trkseg>" + point(0) + "<trkpt lat='1' lon='2'><ele a='3>4</ele>" + point(2) + "</trkseg></trk>"},
        {"a track without a segment end",
            "<trk><trkseg>" + point(0) + point(1) + point(2) + "</trk>" + "<trk>" + segment(5, 10) + "</trk>"},
        {"an empty segment among long ones",
            "<trk>" + segment(0, 30) + "<trkseg></trkseg><trkseg/>" + segment(30, 30) + "</trk>"},
        {"two tracks", "<trk>" + segment(0, 30) + "</trk><trk><name>b</name>" + segment(30, 30) + "</trk>"},
        {"a route after", "<trk>" + segment(0, 30) + "</trk><rte><rtept lat='1' lon='2'><ele>3</ele></rtept></rte>"},
    };
    for (const Case& c : cases) {
        // For a document of 700 characters the cuts made below fall at 233, 334, 435, 536 and 637,
        // so at least about a third of the text is left each time.
        const std::string document = "<gpx><metadata><name>m</name></metadata>" + c.track + "</gpx>";
        expectSameInPieces(document, c.name);
        // Cut short anywhere: inside a point, a tag, a segment's end.
        for (size_t cut = document.size() / 3; cut < document.size(); cut += document.size() / 7 + 1)
            expectSameInPieces(document.substr(0, cut), std::string(c.name) + " cut at " + std::to_string(cut));
    }
}

#ifdef MW_TEST_HOOKS
TEST_F(GpxInPieces, LongSegmentsAreReadInPieces)
{
    // At 100 bytes a piece even the first segment is long enough to be cut: five points with their
    // tags take 489 characters.
    const std::string document = "<gpx><trk>" + segment(0, 5) + segment(5, 2000) + "</trk></gpx>";
    // The counter runs on from reading to reading, so only its growth across one call means
    // anything.
    const size_t before = test_hooks::gpxSegmentsReadInPieces();
    Layer layer;
    ASSERT_EQ(readGpxDocument(document, "/x/a.gpx", layer, smallPieces()[3]), 0);
    // Comparing layers alone could not show this: a reader that never used pieces would pass every
    // comparison.
    EXPECT_EQ(test_hooks::gpxSegmentsReadInPieces() - before, 2u);
    ASSERT_EQ(layer.tracks.size(), 1u);
    EXPECT_EQ(layer.tracks[0].list.points.size(), 2005u);
    // Points 0 to 4 belong to the first segment, so point 5 is the first of the second and must
    // carry the mark.
    EXPECT_EQ(layer.tracks[0].list.points[5].newSegment, 1);

    // A commented-out point in a segment leaves that segment to the one-thread reading.
    const std::string commented = "<gpx><trk>" + segment(0, 50) + "<trkseg>" + point(0) + "<!--" + point(1) + "-->" +
        point(2) + "</trkseg>" + "</trk></gpx>";
    const size_t beforeCommented = test_hooks::gpxSegmentsReadInPieces();
    // Reuses the filled layer. The 52 points expected below, 50 and the two outside the comment,
    // also show that the earlier 2005 are not kept.
    ASSERT_EQ(readGpxDocument(commented, "/x/a.gpx", layer, smallPieces()[3]), 0);
    // Only the first segment counts; the one with the comment adds nothing.
    EXPECT_EQ(test_hooks::gpxSegmentsReadInPieces() - beforeCommented, 1u);
    EXPECT_EQ(layer.tracks[0].list.points.size(), 52u);
}
#endif

// Uses other whole degrees than point(), so a waypoint never shares its place with a track point.
std::string waypoint(int i, const std::string& inside)
{
    return "<wpt lat=\"46." + std::to_string(10000 + i) + "\" lon=\"7." + std::to_string(20000 + 7 * i) + "\">" +
        inside + "</wpt>\n";
}

std::string waypoints(int from, int count)
{
    std::string text;
    for (int i = from; i < from + count; ++i) {
        const std::string n = std::to_string(i);
        std::string inside =
            "<ele>" + std::to_string(300 + i) + "</ele><time>2021-09-12T05:43:10Z</time><name>WPT" + n + "</name>";
        // Every third waypoint is longer and holds an entity to decode, so the lengths vary and
        // cuts fall at different places within them.
        if (i % 3 == 0)
            inside += "<cmt>c &amp; " + n + "</cmt><desc>a longer description " + n + "</desc>";
        inside += "<sym>Flag, Blue</sym><link href=\"http://example.org/" + n +
            "\"><text>a link text longer than fifteen</text></link>";
        text += waypoint(i, inside);
    }
    return text;
}

// A file's waypoints are read in pieces too, each exactly as on one thread, whatever stands
// around and between them.
TEST_F(GpxInPieces, WaypointsReadAsOnOneThread)
{
    const std::string head = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n<metadata><name>n</name></metadata>\n";
    // In the case of unnamed and empty ones, the self-closing waypoint takes the place of number
    // 11, which is why the numbering goes on at 12. The case cut short stops inside a name, with
    // neither the waypoint nor the document closed.
    const struct {
        const char* name;
        std::string document;
    } cases[] = {
        {"waypoints only", head + waypoints(0, 60) + "</gpx>\n"},
        {"then a track", head + waypoints(0, 40) + "<trk><name>t</name>" + segment(0, 30) + "</trk>\n</gpx>\n"},
        {"a track between",
            head + waypoints(0, 20) + "<trk>" + segment(0, 5) + "</trk>\n" + waypoints(20, 20) + "</gpx>\n"},
        {"a commented waypoint",
            head + waypoints(0, 20) + "<!-- <wpt lat=\"1\" lon=\"2\"></wpt> -->\n" + waypoints(20, 20) + "</gpx>\n"},
        {"unnamed and empty ones",
            head + waypoints(0, 10) + waypoint(10, "") + "<wpt lat=\"1\" lon=\"2\"/>\n" + waypoints(12, 10) +
                "</gpx>\n"},
        {"cut short", head + waypoints(0, 30) + "<wpt lat=\"1\" lon=\"2\"><name>cut"},
        {"an unknown element between", head + waypoints(0, 10) + "<foo>bar</foo>\n" + waypoints(10, 10) + "</gpx>\n"},
    };
#ifdef MW_TEST_HOOKS
    const size_t before = test_hooks::gpxWaypointRunsReadInPieces();
#endif
    for (const auto& c : cases)
        expectSameInPieces(c.document, c.name);
#ifdef MW_TEST_HOOKS
    // With seven sizes this asks for at least 21 runs. It is a lower bound because the other cases
    // may add runs of their own.
    EXPECT_GE(test_hooks::gpxWaypointRunsReadInPieces() - before, 3 * smallPieces().size())
        << "at least the runs of the first three cases are read in pieces at every size";
#endif
}

// Files: the zero byte that ends the text, and (with faults translated) a large mapped file.
TEST_F(GpxInPieces, FilesReadAsOnOneThread)
{
    testing_support::TempDir dir;
    // About 750,000 characters, which is below the size the mapped-file test insists on.
    std::string track = "<gpx><trk>" + segment(0, 3) + segment(3, 4000) + segment(4003, 4000) + "</trk></gpx>";
    // The middle falls just before the end of the second segment, so the whole third one stands
    // behind the zero; reading in pieces must not pick up points there that the one-thread reading
    // leaves out. The zero needs the counted constructor, since a literal "\0" would be appended
    // as an empty string.
    const std::string withZero =
        track.substr(0, track.size() / 2) + std::string(1, '\0') + track.substr(track.size() / 2);
    for (const auto& [name, text] : {std::pair{"whole.gpx", track}, std::pair{"zero.gpx", withZero}}) {
        const std::string path = dir.file(name);
        testing_support::writeFile(path, text);
        Layer expected, layer;
        ASSERT_EQ(readGpxFile(path, expected, kOneThread), 0);
        ASSERT_EQ(readGpxFile(path, layer, smallPieces()[5]), 0);
        expectSameLayer(expected, layer, name);
    }
}

#ifndef __SANITIZE_THREAD__
// Not built where __SANITIZE_THREAD__ is defined, as GCC does under its thread sanitizer.
TEST_F(GpxInPieces, MappedFileReadsAsOnOneThread)
{
    // Must come before the reads below, which are meant to run with faults translated.
    fault::installThreadTranslator();
    testing_support::TempDir dir;
    std::string text = "<gpx><trk>" + segment(0, 3);
    // The segments carry the numbering on, 3 to 4002, then from 4003, and so forth, so all 16,003
    // points differ and a piece put in the wrong segment is noticed.
    for (int s = 0; s < 4; ++s)
        text += segment(3 + 4000 * s, 4000);
    text += "</trk></gpx>";
    // Without this a shorter point text could quietly turn the test into a repeat of the one
    // above.
    ASSERT_GT(text.size(), 1u << 20) << "large enough to be mapped";
    const std::string path = dir.file("long.gpx");
    testing_support::writeFile(path, text);
    Layer expected, layer, byDefault;
    ASSERT_EQ(readGpxFile(path, expected, kOneThread), 0);
    ASSERT_EQ(readGpxFile(path, layer, smallPieces()[6]), 0);
    expectSameLayer(expected, layer, "small pieces");
    // At 65,536 bytes a piece, each long segment of about 376,000 characters spans six pieces. The
    // thread count is left at its default here.
    ASSERT_EQ(readGpxFile(path, byDefault, GpxPieces{.pieceBytes = 64u << 10, .minSegmentBytes = 0}), 0);
    expectSameLayer(expected, byDefault, "pieces of 64 KiB");

    const std::string places = dir.file("places.gpx");
    // Six thousand waypoints of more than 200 characters each put this file above 1 MiB too.
    testing_support::writeFile(places, "<gpx>" + waypoints(0, 6000) + "<trk>" + segment(0, 10) + "</trk></gpx>");
    Layer expectedPlaces, placesInPieces;
    ASSERT_EQ(readGpxFile(places, expectedPlaces, kOneThread), 0);
    // Unlike the call above, this one keeps the default minimum segment size.
    ASSERT_EQ(readGpxFile(places, placesInPieces, GpxPieces{.pieceBytes = 64u << 10}), 0);
    // An absolute count, since comparing the two layers would not notice waypoints that both
    // readings lost.
    ASSERT_EQ(placesInPieces.numWaypoints(), 6000);
    expectSameLayer(expectedPlaces, placesInPieces, "waypoints in pieces of 64 KiB");
}
#endif

} // namespace
