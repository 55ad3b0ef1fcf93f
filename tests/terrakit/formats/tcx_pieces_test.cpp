// Long activities and courses are read in pieces on several threads; every layer must come out
// exactly as the one-thread reading gives it, whatever lies at the pieces' edges: points without a
// position or with half of one, laps, several activities, courses and their points after them.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/formats/tcx_reader.h"

#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/format_fixtures.h"

using namespace terrakit;

// A namespace of its own: its helpers are named as the GPX pieces' test names its own, and the two
// may be compiled in one unit.
namespace tcx_in_pieces {
namespace {

// The reading that every other is measured against; with a piece size of zero the tests expect the
// whole document to be read on one thread.
constexpr TcxPieces kOneThread{.pieceBytes = 0};

// Pieces far smaller than any real file's, so that short documents are cut at many points.
std::vector<TcxPieces> smallPieces()
{
    std::vector<TcxPieces> sizes;
    // A whole point from point() takes a little over 320 bytes, so sizes 1, 40 and 100 put edges
    // inside its tags and values, 333 about one point apart, and 4096 leaves a dozen points to a
    // piece. The minimum track size is 0 so that short tracks are not exempt from cutting.
    for (size_t bytes : {1, 40, 100, 333, 1000, 4096})
        sizes.push_back({.pieceBytes = bytes, .minTrackBytes = 0, .threads = 4});
    return sizes;
}

// Every field of the layer the reader fills, every byte of every point.
void expectSameLayer(const Layer& expected, const Layer& actual, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(actual.name, expected.name);
    // The counts are asserted, not just expected, because the loops below index the actual layer
    // by the expected layer's sizes. A failed ASSERT leaves this helper alone; the caller goes on
    // with its next piece size.
    ASSERT_EQ(actual.numTracks(), expected.numTracks());
    ASSERT_EQ(actual.numWaypoints(), expected.numWaypoints());
    for (size_t i = 0; i < expected.waypoints.size(); ++i) {
        EXPECT_EQ(actual.waypoints[i].name, expected.waypoints[i].name) << "waypoint " << i;
        EXPECT_EQ(actual.waypoints[i].symbol, expected.waypoints[i].symbol) << "waypoint " << i;
        // Comparing bytes is stricter than comparing fields: 0.0 and -0.0 differ here, and a field
        // added to TrackPoint later is covered without a change to this test.
        EXPECT_EQ(std::memcmp(&actual.waypoints[i].position, &expected.waypoints[i].position, sizeof(TrackPoint)), 0)
            << "waypoint " << i;
    }
    for (size_t t = 0; t < expected.tracks.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const PointList& a = actual.tracks[t].list;
        const PointList& e = expected.tracks[t].list;
        EXPECT_EQ(actual.tracks[t].name, expected.tracks[t].name);
        // These flags belong to the list, not to a point, so a value seen in a single piece must
        // still reach the joined track.
        EXPECT_EQ(a.hasEle, e.hasEle);
        EXPECT_EQ(a.hasTime, e.hasTime);
        EXPECT_EQ(a.hasHr, e.hasHr);
        EXPECT_EQ(a.hasCad, e.hasCad);
        EXPECT_EQ(a.hasTemp, e.hasTemp);
        EXPECT_EQ(a.hasPower, e.hasPower);
        ASSERT_EQ(a.points.size(), e.points.size());
        // This stops at the first differing point, since one point lost or doubled would shift all
        // that follow and flood the output.
        for (size_t i = 0; i < e.points.size(); ++i)
            ASSERT_EQ(std::memcmp(&a.points[i], &e.points[i], sizeof(TrackPoint)), 0) << "point " << i;
    }
}

void expectSameInPieces(const std::string& document, const std::string& what)
{
    Layer expected;
    // The result is kept rather than required to be kOk: a document that the one-thread reading
    // refuses must be refused in pieces too, with the same layer left behind.
    const int expectedResult = readCrsDocument(document, "/x/a.tcx", expected, kOneThread);
    for (const TcxPieces& pieces : smallPieces()) {
        Layer layer;
        EXPECT_EQ(readCrsDocument(document, "/x/a.tcx", layer, pieces), expectedResult) << what;
        expectSameLayer(expected, layer, what + " in pieces of " + std::to_string(pieces.pieceBytes));
    }
}

// Five decimals are kept as long as i stays below 90000, so a larger i gives a larger latitude: 0
// gives 47.10000 and 599 gives 47.10599. The order checks further down rely on this.
std::string latitude(int i) { return "<LatitudeDegrees>47." + std::to_string(10000 + i) + "</LatitudeDegrees>"; }
std::string longitude(int i) { return "<LongitudeDegrees>8." + std::to_string(20000 + 3 * i) + "</LongitudeDegrees>"; }

// The kinds of point the pieces' edges fall between: whole, a position without one coordinate
// or with one that is no number, no position at all (dropped), an empty position.
std::string point(int i)
{
    // The values repeat with different periods (50, 100, 90, 120), so neighbouring points differ
    // in several fields and a swapped or misplaced point shows in the byte comparison. Seconds run
    // from 10 to 59, which keeps them two digits long and the time valid; they jump back after
    // every 50 points, so times here do not rise throughout.
    const std::string samples = "<Time>2021-09-12T05:43:" + std::to_string(10 + i % 50) + "Z</Time><AltitudeMeters>4" +
        std::to_string(i % 100) + ".5</AltitudeMeters><HeartRateBpm><Value>" + std::to_string(100 + i % 90) +
        "</Value></HeartRateBpm><Cadence>" + std::to_string(i % 120) + "</Cadence><Extensions><TPX><Watts>" +
        std::to_string(i * 7 % 400) + "</Watts></TPX></Extensions>";
    // Of nine points in a row, the remainders 0, 1, 3 and 8 are whole and the other five are
    // dropped. Samples stand before the position in case 2 and after it in cases 4 and 7, so an
    // edge can part a point's samples from its position in either order.
    switch (i % 9) {
    case 2: return "<Trackpoint>" + samples + "<Position>" + latitude(i) + "</Position></Trackpoint>\n";
    case 4: return "<Trackpoint><Position>" + longitude(i) + "</Position>" + samples + "</Trackpoint>\n";
    case 5: return "<Trackpoint>" + samples + "</Trackpoint>\n";
    case 6:
        return "<Trackpoint><Position><LatitudeDegrees>north</LatitudeDegrees>" + longitude(i) +
            "</Position></Trackpoint>\n";
    case 7: return "<Trackpoint><Position/>" + samples + "</Trackpoint>\n"; // read as no position
    default: return "<Trackpoint><Position>" + latitude(i) + longitude(i) + "</Position>" + samples + "</Trackpoint>\n";
    }
}

std::string track(int from, int count)
{
    std::string text = "<Track>\n";
    for (int i = from; i < from + count; ++i)
        text += point(i);
    return text + "</Track>\n";
}

// The root is closed even when the body leaves elements open, so the unclosed rows below meet the
// root's closing tag while still inside an activity.
std::string document(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TrainingCenterDatabase "
           "xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\">\n" +
        body + "</TrainingCenterDatabase>\n";
}

TEST(TcxInPieces, FixturesCorpusAndFilesOfAnotherProgramReadAsOnOneThread)
{
    std::vector<std::filesystem::path> files;
    // The iterator throws if the folder is missing, which fails the test instead of passing it
    // with no corpus read. The order of entries is unspecified and does not matter, as each file
    // is compared with itself.
    for (const auto& entry :
        std::filesystem::directory_iterator(testing_support::sourcePath("tests/fuzz/corpus/tcx_reader")))
        files.push_back(entry.path());
    files.push_back(testing_support::kOutsideFixtures / "ride-with-sensors-activity.tcx");
    files.push_back(testing_support::kOutsideFixtures / "ride-with-sensors-course.tcx");
    for (const auto& file : files)
        expectSameInPieces(testing_support::readFile(file.string()), file.filename().string());
}

TEST(TcxInPieces, PointsWithoutPositionsLapsActivitiesAndCoursesReadAsOnOneThread)
{
    struct Row {
        const char* what;
        std::string body;
    };
    // Three points that must be dropped (an empty position and two latitudes alone) come before
    // the first whole one, point(3). One row uses this text in two activities, so the second
    // begins with half positions after a whole position has already been read.
    const std::string noPositionAtFirst = "<Trackpoint><Position/></Trackpoint>\n<Trackpoint><Position>" + latitude(1) +
        "</Position></Trackpoint>\n" + point(2) + point(3);
    // The rows are chosen for what can lie at an edge. Among them are a track of one point beside
    // an empty one, a self-closed activity between long ones, and tracks made of points 5 and 14,
    // which both have remainder 5 and so no position. The commented tags would mislead a search
    // for tags that ignored comments, and the unclosed point has further start tags inside it.
    const Row rows[] = {
        {"one activity",
            "<Activities><Activity Sport=\"Biking\"><Lap>" + track(0, 60) + "</Lap></Activity></Activities>"},
        {"laps",
            "<Activities><Activity><Lap>" + track(0, 30) + "</Lap><Lap>" + track(30, 25) + "</Lap><Lap>" +
                track(55, 1) + "</Lap><Lap><Track></Track></Lap><Lap>" + track(56, 20) +
                "</Lap></Activity></Activities>"},
        {"activities",
            "<Activities><Activity><Lap>" + track(0, 40) + "</Lap></Activity><Activity><Lap>" + track(40, 5) +
                "</Lap></Activity><Activity/><Activity><Lap>" + track(45, 40) + "</Lap></Activity></Activities>"},
        {"tracks of positionless points only",
            "<Activities><Activity><Lap><Track>" + point(5) + point(5) + "</Track>" + track(0, 20) + "<Track>" +
                point(14) + "</Track></Lap></Activity></Activities>"},
        {"half positions before any whole one",
            "<Activities><Activity><Lap><Track>" + noPositionAtFirst +
                "</Track></Lap></Activity><Activity><Lap><Track>" + noPositionAtFirst +
                "</Track></Lap></Activity></Activities>"},
        {"courses and their points",
            "<Courses><Course><Name>Loop</Name><Lap/>" + track(0, 30) + "<CoursePoint><Name>Top</Name><Position>" +
                latitude(99) +
                "</Position><PointType>Summit</PointType></CoursePoint></Course></Courses>"
                "<CoursePoint><Name>After</Name></CoursePoint>"},
        {"tags in comments",
            "<Activities><Activity><Lap><Track>" + point(0) + "<!-- </Activity> -->" + point(1) +
                "<!-- <Trackpoint> -->" + point(2) + "</Track></Lap></Activity></Activities>"},
        {"an activity never closed", "<Activities><Activity><Lap>" + track(0, 30)},
        {"a point never closed",
            "<Activities><Activity><Lap><Track>" + point(0) + point(1) + "<Trackpoint><Position>" + latitude(3) +
                "</Position>" + track(4, 10) + "</Lap></Activity><Activity><Lap>" + track(20, 10) +
                "</Lap></Activity></Activities>"},
    };
    for (const Row& row : rows)
        expectSameInPieces(document(row.body), row.what);
}

// Each piece writes straight into room counted for it from its start tags; the points it drops
// leave gaps that must close up with the points after them in document order.
TEST(TcxInPieces, PointsDroppedInPiecesLeaveNoGapsAndKeepTheirOrder)
{
    std::string body = "<Activities><Activity><Lap><Track>\n";
    int kept = 0;
    // The latitude rises with i, so the order of the kept points can be checked without a second
    // list. Of the 600 points, 200 fall in the five runs and 57 more are single ones, which leaves
    // 343.
    for (int i = 0; i < 600; ++i) {
        // Runs of positionless points longer than a piece, single ones and kept points between.
        const bool dropped = (i / 40) % 3 == 1 || i % 7 == 3;
        body += dropped ? "<Trackpoint><Time>2021-09-12T05:43:10Z</Time></Trackpoint>\n"
                        : "<Trackpoint><Position>" + latitude(i) + longitude(i) + "</Position></Trackpoint>\n";
        kept += dropped ? 0 : 1;
    }
    const std::string text = document(body + "</Track></Lap></Activity></Activities>");
#ifdef MW_TEST_HOOKS
    // The counter runs on across tests in the same process, so the difference is taken instead of
    // its value.
    const size_t before = test_hooks::crsTracksReadInPieces();
#endif
    Layer layer;
    ASSERT_EQ(readCrsDocument(text, "/x/a.tcx", layer, {.pieceBytes = 1000, .minTrackBytes = 0, .threads = 4}), kOk);
#ifdef MW_TEST_HOOKS
    // Without this check the test would pass just as well if the document had quietly been read
    // whole.
    EXPECT_EQ(test_hooks::crsTracksReadInPieces() - before, 1u);
#endif
    ASSERT_EQ(layer.numTracks(), 1);
    const auto& points = layer.tracks[0].list.points;
    ASSERT_EQ(points.size(), static_cast<size_t>(kept));
    // std::is_sorted lets equal neighbours through, which is why the search for equal latitudes
    // follows. With the count above, the two rule out lost, doubled and reordered points.
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(), [](const TrackPoint& a, const TrackPoint& b) {
        return a.lat < b.lat;
    })) << "points keep their order";
    EXPECT_TRUE(std::adjacent_find(points.begin(), points.end(),
                    [](const TrackPoint& a, const TrackPoint& b) { return a.lat == b.lat; }) == points.end())
        << "no point is left twice where a gap closed";
    expectSameInPieces(text, "dropped runs");
}

TEST(TcxInPieces, LongActivitiesAreReadInPiecesFromTheFile)
{
    std::string body = "<Activities>";
    // Each activity starts 3000 numbers after the one before, so no point of one activity repeats
    // in another. Even the shortest kind of point is over 100 bytes, which puts each activity far
    // above the 64 KiB minimum passed below.
    for (int activity = 0; activity < 3; ++activity)
        body += "<Activity><Lap>" + track(activity * 3000, 2000) + "</Lap><Lap>" + track(activity * 3000 + 2000, 1000) +
            "</Lap></Activity>";
    const std::string text = document(body + "</Activities>");
    testing_support::TempDir dir;
    const std::string path = dir.file("long.tcx");
    testing_support::writeFile(path, text);

    Layer expected, layer;
    ASSERT_EQ(readCrsFile(path, expected, kOneThread), kOk);
#ifdef MW_TEST_HOOKS
    const size_t before = test_hooks::crsTracksReadInPieces();
#endif
    ASSERT_EQ(readCrsFile(path, layer, {.pieceBytes = 4096, .minTrackBytes = 64 << 10, .threads = 4}), kOk);
#ifdef MW_TEST_HOOKS
    EXPECT_EQ(test_hooks::crsTracksReadInPieces() - before, 3u);
#endif
    expectSameLayer(expected, layer, "long.tcx");
    ASSERT_EQ(layer.numTracks(), 3);
    // 2997 of the 3000 points form 333 full rounds with 4 whole points each, 1332 in all; of the
    // remaining three, with remainders 0, 1 and 2, the first two are whole, which makes 1334.
    EXPECT_EQ(layer.tracks[0].list.count(), 1334) << "points without both coordinates (5 kinds in 9) are dropped";
    const auto& points = layer.tracks[0].list.points;
    // Point 2000 opens the second lap but has remainder 2 and is dropped, so the mark must pass to
    // point 2001, the next one kept. The track's very first point does not count as a segment
    // start.
    EXPECT_EQ(std::count_if(points.begin(), points.end(), [](const TrackPoint& p) { return p.newSegment != 0; }), 1)
        << "the second lap starts a segment";

#ifdef MW_TEST_HOOKS
    const size_t beforeOneCore = test_hooks::crsTracksReadInPieces();
    Layer oneThread;
    // Just the thread count is set; piece size and minimum keep their defaults, so it is the
    // single thread that rules out pieces here.
    ASSERT_EQ(readCrsFile(path, oneThread, {.threads = 1}), kOk);
    EXPECT_EQ(test_hooks::crsTracksReadInPieces(), beforeOneCore) << "one thread reads it whole";
#endif
}

} // namespace
} // namespace tcx_in_pieces
