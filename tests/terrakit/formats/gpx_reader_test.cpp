/*
 * Checks the GPX reader by feeding it fixture files and documents built in memory, then comparing
 * the resulting Layer with expected values. File-based cases go through readTrack_GPX, inline ones
 * through readGpxDocument, which takes the text itself and uses the path only as a label for the
 * layer. One group of cases installs the fault translator first, so that a large file is mapped
 * rather than read whole, and then checks that both routes give the same points. The last cases
 * use process-wide state, the log file and the layer list, and have to close or empty it again
 * before they end.
 */
#include "terrakit/formats/gpx_reader.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/fault/translator.h"

#include "terrakit/core/log.h"
#include "terrakit/formats/read_failure.h"
#include "terrakit/formats/xml_scanner.h"
#include "terrakit/model/format_registry.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/locale_zone.h"
#include "tests/support/recording_sink.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

using namespace terrakit;
using testing_support::writeFile;

namespace {

const std::filesystem::path kData =
    std::filesystem::path(testing_support::sourcePath("tests/terrakit/formats/data/gpx"));

// The tests inherit the setup of CommaLocaleAndZone, so the decimal values and absolute times
// expected below have to come out right under the locale and time zone it puts in place.
class GpxReader : public testing_support::CommaLocaleAndZone {
protected:
    // The result code is checked with EXPECT, so a layer comes back even after a failed read.
    // Callers therefore assert the counts before they index into waypoints or tracks.
    Layer read(const std::string& name, int expected = 0)
    {
        Layer layer;
        EXPECT_EQ(readTrack_GPX((kData / name).string(), layer), expected) << name;
        return layer;
    }
};

TEST_F(GpxReader, Gpx10AndGpx11MetadataFillTheSameFields)
{
    // Both files are held to one list of expectations, so a field that only one GPX version fills
    // shows up as a failure under that file's trace.
    for (const char* file : {"gpx10-metadata.gpx", "gpx11-metadata.gpx"}) {
        SCOPED_TRACE(file);
        const Layer layer = read(file);
        EXPECT_EQ(layer.path, (kData / file).string());
        EXPECT_EQ(layer.name, "Ridge walk");
        EXPECT_EQ(layer.desc, "Two summits & a lake");
        EXPECT_EQ(layer.author, "Anna Berg");
        EXPECT_EQ(layer.email, "anna@example.org");
        EXPECT_EQ(layer.url, "http://example.org/ridge");
        EXPECT_EQ(layer.urlname, "Ridge page");
        // 1275395445 is 2010-06-01 12:30:45 UTC, which is 14:30:45 on a clock two hours ahead.
        // Ignoring the offset would give a value 7200 too large.
        EXPECT_EQ(layer.time, 1275395445) << "the +02:00 offset is applied";
        EXPECT_EQ(layer.keywords, "hiking, alps");
        ASSERT_EQ(layer.numWaypoints(), 1);
        EXPECT_EQ(layer.waypoints[0].name.view(), "Summit") << "a waypoint's name is not the layer's";
        EXPECT_EQ(layer.numTracks(), 0);
    }
}

TEST_F(GpxReader, WaypointsWithEveryField)
{
    const Layer layer = read("waypoints.gpx");
    ASSERT_EQ(layer.numWaypoints(), 4);
    const Waypoint& w = layer.waypoints[0];
    EXPECT_NEAR(w.position.lat, 47.3769, 1e-12) << "attributes separated by a tab";
    EXPECT_NEAR(w.position.lon, 8.5417, 1e-12);
    double n = 0, e = 0;
    int zone = 0;
    // The expected position comes from the same conversion the model offers, called directly.
    // Easting and northing are then compared exactly, so the reader must hand it the very same
    // latitude and longitude, without any rounding of its own.
    latLongToUTM(kWgs84Ellipsoid, 47.3769, 8.5417, n, e, zone);
    EXPECT_EQ(w.position.easting, e);
    EXPECT_EQ(w.position.northing, n);
    EXPECT_EQ(w.position.zone, zone);
    EXPECT_EQ(w.position.ele, 408.25);
    EXPECT_EQ(w.position.time, 1275395445);
    EXPECT_FLOAT_EQ(w.position.fraction, 0.25f);
    EXPECT_EQ(w.name.view(), "Caf<e> & Bar");
    // The &amp; left in the expected text is the point of this check: a second decoding pass would
    // turn it into a bare ampersand.
    EXPECT_EQ(w.cmt.view(), "meet <here> \xC3\xA9t\xC3\xA9 &amp;") << "decoded once, left to right";
    EXPECT_EQ(w.desc, "A long description");
    EXPECT_EQ(w.url.view(), "http://example.org/a b?x=1&y=2");
    EXPECT_EQ(w.urlname.view(), "Cafe page");
    EXPECT_EQ(w.symbol.view(), "Restaurant");
    EXPECT_EQ(w.type.view(), "Food");

    const Waypoint& second = layer.waypoints[1];
    // The index is zero-based and counts named waypoints too, so the second waypoint is "1"
    // although it is the first one without a name.
    EXPECT_EQ(second.name.view(), "1") << "unnamed waypoints are named by their index";
    EXPECT_NEAR(second.position.lat, -33.8688, 1e-12) << "attributes after line ends";
    // Northings south of the equator stay negative here; the false northing of 10,000,000 m that
    // UTM coordinates often carry is not added.
    EXPECT_LT(second.position.northing, 0);
    // -1 stands for a missing elevation and for a missing time alike, so consumers must test for
    // it before using either value.
    EXPECT_EQ(second.position.ele, -1);
    EXPECT_EQ(second.position.time, -1);

    EXPECT_EQ(layer.waypoints[2].name.view(), "2") << "the self-closing waypoint before did not swallow this one";
    EXPECT_EQ(layer.waypoints[2].position.ele, -1) << "an empty ele is no elevation";
    EXPECT_EQ(layer.waypoints[3].name.view(), "Last");
    EXPECT_EQ(layer.waypoints[3].url.view(), "http://example.org/last");
    EXPECT_EQ(layer.waypoints[3].urlname.view(), "Last page");
}

// Text around a comment is joined, as XML reads it; the comment's own text is no part of it.
TEST_F(GpxReader, CommentsInsideTextsAreSkipped)
{
    // White space on both sides of a removed comment is kept as it stands: "Summit " and " Hut"
    // join with two spaces, while "Ri" and "dge" join with none.
    Layer layer;
    ASSERT_EQ(
        readGpxDocument("<gpx><wpt lat=\"47\" lon=\"8\"><name>Summit <!-- x --> Hut</name>"
                        "<desc><!-- a -->Mid<!-- b --></desc></wpt>"
                        "<trk><name>Ri<!-- c -->dge</name><trkseg><trkpt lat=\"47\" lon=\"8\"/></trkseg></trk></gpx>",
            "/t/c.gpx", layer),
        kOk);
    ASSERT_EQ(layer.numWaypoints(), 1);
    EXPECT_EQ(layer.waypoints[0].name.view(), "Summit  Hut");
    EXPECT_EQ(layer.waypoints[0].desc, "Mid");
    ASSERT_EQ(layer.numTracks(), 1);
    EXPECT_EQ(layer.tracks[0].name, "Ridge");
}

// A comment before or inside a number or a time is passed over as in any text: the value reads
// as if it were not there.
TEST_F(GpxReader, CommentsAroundNumbersAndTimesAreSkipped)
{
    const Layer layer = read("comments-in-values.gpx");
    ASSERT_EQ(layer.numWaypoints(), 1);
    EXPECT_EQ(layer.waypoints[0].position.ele, 412.5);
    EXPECT_EQ(layer.waypoints[0].position.time, 1622541600);
    ASSERT_EQ(layer.numTracks(), 2);
    // The route and the track are told apart by isRoute instead of by position, so this test does
    // not depend on the order in which they are stored.
    const Track& route = layer.tracks[0].isRoute ? layer.tracks[0] : layer.tracks[1];
    const Track& ride = layer.tracks[0].isRoute ? layer.tracks[1] : layer.tracks[0];
    ASSERT_EQ(route.list.count(), 1);
    EXPECT_EQ(route.list.points[0].ele, 512);
    EXPECT_EQ(route.list.points[0].time, 1622541900);
    ASSERT_EQ(ride.list.count(), 2);
    const TrackPoint& first = ride.list.points[0];
    EXPECT_EQ(first.ele, 412.5);
    EXPECT_EQ(first.time, 1622542200);
    EXPECT_FLOAT_EQ(first.fraction, 0.5f);
    EXPECT_EQ(first.hr, 140);
    EXPECT_EQ(ride.list.points[1].ele, 413.25);
    EXPECT_EQ(ride.list.points[1].time, 1622542260);
}

TEST_F(GpxReader, SegmentsAndSensorValues)
{
    const Layer layer = read("two-segments-with-sensors.gpx");
    ASSERT_EQ(layer.numTracks(), 1);
    const Track& t = layer.tracks[0];
    EXPECT_EQ(t.name, "Morning ride");
    EXPECT_EQ(t.cmt, "c");
    EXPECT_EQ(t.desc, "d");
    EXPECT_EQ(t.src, "s");
    EXPECT_EQ(t.url, "http://example.org/ride");
    EXPECT_EQ(t.urlname, "Ride page");
    EXPECT_EQ(t.isRoute, 0);
    const PointList& l = t.list;
    ASSERT_EQ(l.count(), 6) << "the point outside a segment is not read";
    // These flags describe the list as a whole and promise nothing about a single point: hasHr is
    // set although the second point has no heart rate.
    EXPECT_TRUE(l.hasEle && l.hasTime && l.hasHr && l.hasCad && l.hasTemp);
    EXPECT_EQ(l.hasPower, 0);
    // The two segments hold three points each, so the mark falls on index 3. The very first point
    // of the track carries no mark, since nothing comes before it to be separated from.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(l.points[i].newSegment, i == 3 ? 1 : 0) << i << ": only the first point of the second segment";
    const TrackPoint& p0 = l.points[0];
    EXPECT_EQ(p0.ele, 400);
    EXPECT_EQ(p0.time, 1588312800);
    EXPECT_EQ(p0.hr, 120);
    EXPECT_EQ(p0.cad, 80);
    EXPECT_EQ(p0.temp, 18.5f);
    EXPECT_EQ(p0.power, -1);
    const TrackPoint& p1 = l.points[1];
    EXPECT_EQ(p1.time, 1588312810);
    EXPECT_FLOAT_EQ(p1.fraction, 0.5f);
    // Cut to one byte, 300 would become 300 - 256 = 44 and 256 would become 0, both believable
    // readings. Out-of-range values must be dropped before they are narrowed.
    EXPECT_FALSE(hasHeartRate(p1)) << "300 is no heart rate, not 44";
    EXPECT_FALSE(hasCadence(p1)) << "256 is no cadence, not 0";
    EXPECT_EQ(p1.temp, 19.0f);
    const TrackPoint& p4 = l.points[4];
    // The fifth point has no values of its own and shows the marker for each missing field: -1 for
    // elevation and time, 255 for heart rate and cadence, -500 for temperature. Zero would not do,
    // as it can be a real reading.
    EXPECT_EQ(p4.ele, -1);
    EXPECT_EQ(p4.time, -1);
    EXPECT_EQ(p4.hr, 255);
    EXPECT_EQ(p4.cad, 255);
    EXPECT_EQ(p4.temp, -500);
    EXPECT_NEAR(p4.lat, 47.004, 1e-12);
}

TEST_F(GpxReader, RoutesKeepDocumentOrderAndWholeSeconds)
{
    const Layer layer = read("route.gpx");
    // The route sits between two tracks in the result, so routes and tracks share one list in
    // document order and isRoute is what tells them apart.
    ASSERT_EQ(layer.numTracks(), 3);
    EXPECT_EQ(layer.tracks[0].name, "Before");
    EXPECT_EQ(layer.tracks[2].name, "After");
    const Track& r = layer.tracks[1];
    EXPECT_EQ(r.isRoute, 1);
    EXPECT_EQ(r.name, "Ferry");
    EXPECT_EQ(r.url, "http://example.org/ferry");
    ASSERT_EQ(r.list.count(), 3);
    EXPECT_TRUE(r.list.hasEle && r.list.hasTime);
    EXPECT_EQ(r.list.points[0].time, 1435744800);
    EXPECT_EQ(r.list.points[0].fraction, 0) << "route times keep whole seconds";
    EXPECT_EQ(r.list.points[0].ele, 2);
    EXPECT_EQ(r.list.points[1].time, 1435748400) << "any separator between date and time";
    EXPECT_EQ(r.list.points[2].time, -1);
}

TEST_F(GpxReader, TrackStylesFromTheExtensions)
{
    const Layer layer = read("track-styles.gpx");
    ASSERT_EQ(layer.numTracks(), 3);
    const PointList& styled = layer.tracks[0].list;
    // Colours are stored with red in the lowest byte, the reverse of the hexadecimal text: ff0000
    // becomes 0x0000FF. In the same layout, 160 * 256 below is a green of 160 with no red or blue.
    EXPECT_EQ(styled.color, 0x0000FF) << "the later line colour ff0000 wins: red";
    EXPECT_EQ(layer.color, 0x0000FF) << "the first track's line colour is the layer's";
    EXPECT_EQ(styled.alpha, 198);
    EXPECT_EQ(styled.width, 3);
    EXPECT_EQ(styled.pattern, 1);
    const PointList& darkGreen = layer.tracks[1].list;
    EXPECT_EQ(darkGreen.color, 160 * 256);
    EXPECT_EQ(darkGreen.width, 127) << "an absurd width is kept inside the field";
    EXPECT_EQ(darkGreen.alpha, 0);
    EXPECT_EQ(darkGreen.pattern, 0) << "an unknown pattern leaves it";
    EXPECT_EQ(layer.tracks[2].list.color, 255) << "names are case-sensitive: red";
}

TEST_F(GpxReader, OwnExtensionsAndTheLayerColourOverride)
{
    const Layer layer = read("own-extensions.gpx");
    EXPECT_EQ(layer.isGraph, 1);
    EXPECT_EQ(layer.picDirectory, "/home/anna/Photos/Ridge walk");
    EXPECT_EQ(layer.picHTMLDirectory, "/home/anna/www");
    EXPECT_EQ(layer.picOffset, -3600);
    // In the stored byte order this is blue 0x80, green 0xFF and red 0. The layer's colour
    // replaces that of each track, which the loop below confirms.
    EXPECT_EQ(layer.color, 0x80FF00);
    ASSERT_EQ(layer.numTracks(), 2);
    for (const Track& t : layer.tracks)
        EXPECT_EQ(t.list.color, 0x80FF00) << t.name;
}

TEST_F(GpxReader, DeclaredLatin1IsTranscoded)
{
    const Layer layer = read("latin1.gpx");
    // Expected texts are UTF-8 whatever the file declares: the single Latin-1 byte for ü becomes
    // the pair C3 BC. The euro sign checked further down takes three bytes and has no place in ISO
    // 8859-1 itself.
    EXPECT_EQ(layer.name, "Z\xC3\xBCrich \xC3\xA0 pied");
    ASSERT_EQ(layer.numWaypoints(), 1);
    EXPECT_EQ(layer.waypoints[0].name.view(), "Caf\xC3\xA9");
    EXPECT_EQ(layer.waypoints[0].desc, "\xE2\x82\xAC 5");
}

TEST_F(GpxReader, FileMadeByAnotherProgram)
{
    const Layer layer = read("watch-export.gpx");
    EXPECT_EQ(layer.url, "https://watch.example.com");
    EXPECT_EQ(layer.urlname, "Example Watch Sync");
    EXPECT_EQ(layer.time, 1631425390);
    ASSERT_EQ(layer.numTracks(), 1);
    const PointList& l = layer.tracks[0].list;
    ASSERT_EQ(l.count(), 2);
    EXPECT_NEAR(l.points[0].lat, 47.36865, 1e-12);
    EXPECT_EQ(l.points[0].hr, 98);
    EXPECT_EQ(l.points[0].cad, 78);
    EXPECT_FLOAT_EQ(l.points[1].ele, 409.4f);
    EXPECT_EQ(l.points[1].time, 1631425393);
    // Elements are matched with their prefix included, so a heart rate under an unfamiliar prefix
    // is passed over and the field keeps its 255 marker.
    EXPECT_EQ(l.points[1].hr, 255) << "another prefix is another element";
}

TEST_F(GpxReader, CraftedAndBrokenFiles)
{
    const Layer crafted = read("crafted-segment-end-inside-point.gpx");
    ASSERT_EQ(crafted.numTracks(), 1);
    EXPECT_EQ(crafted.tracks[0].list.count(), 3);
    EXPECT_EQ(crafted.numWaypoints(), 1) << "24 attributes are allowed";

    // Only the result code matters in these three calls; read() compares it with -1 and the
    // returned layer is dropped.
    read("too-many-attributes.gpx", -1);
    read("unterminated-attribute.gpx", -1);
    read("no-such-file.gpx", -1);

    // Waypoint texts are cut to 254 bytes without splitting a character.
    std::string longName;
    // 200 characters of two bytes make 400 bytes, well over the limit. The 254 bytes kept are
    // exactly 127 whole characters; one byte more would be half of the 128th.
    for (int i = 0; i < 200; ++i)
        longName += "\xC3\xA9";
    Layer cut;
    ASSERT_EQ(
        readGpxDocument("<gpx><wpt lat='1' lon='2'><name>" + longName + "</name></wpt></gpx>", "/x/cut.gpx", cut), 0);
    ASSERT_EQ(cut.numWaypoints(), 1);
    EXPECT_EQ(cut.waypoints[0].name.view(), longName.substr(0, 254));

    Layer empty;
    // A document with an empty root is still a GPX document: it reads successfully, with no tracks
    // or waypoints, and the layer still receives its path.
    EXPECT_EQ(readGpxDocument("<gpx></gpx>", "/x/empty.gpx", empty), 0);
    EXPECT_EQ(empty.numTracks(), 0);
    EXPECT_EQ(empty.numWaypoints(), 0);
    EXPECT_EQ(empty.path, "/x/empty.gpx");
}

TEST_F(GpxReader, DocumentsThatAreNoGpxAreRefusedAndCutOnesSayWhereTheyEnded)
{
    const struct {
        const char* document;
        int result;
        const char* problem; // "" when read whole
    } cases[] = {
        {"", kFailed, ""},
        {"   \n", kFailed, ""},
        {"Things to pack: a <b>pump</b>\n", kFailed, ""},
        {"<?xml version='1.0'?><kml><Placemark/></kml>", kFailed, ""},
        {"<?xml version='1.0'?><gpx></gpx>\n<!-- done -->\n", kOk, ""},
        {"<gpx><wpt lat='1' lon='2'/>", kOk,
            "the file ends before </gpx> at line 1, column 28 (byte 27); read 0 tracks and routes with 0 points, "
            "and 1 waypoints"},
        {"<gpx>\n<trk><trkseg><trkpt lat='1' lon='2'></trkpt><trkpt lat='1.1' lon='2'><ele>4", kOk,
            "the file ends inside <trkpt> at line 2, column 76 (byte 81); read 1 tracks and routes with 2 points, and "
            "0 waypoints"},
        {"<gpx><rte><rtept lat='1' lon='2'/></rte><trk><name>x</na", kOk,
            "the file ends inside <trk> at line 1, column 57 (byte 56); read 2 tracks and routes with 1 points, and "
            "0 waypoints"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Layer layer;
        EXPECT_EQ(readGpxDocument(c.document, "/x/a.gpx", layer), c.result);
        // The problem text is compared only for documents that were accepted, so the empty strings
        // in the kFailed rows are placeholders and make no claim about readProblem.
        if (c.result == kOk) {
            EXPECT_EQ(layer.readProblem, c.problem);
        }
    }
}

TEST_F(GpxReader, RecordedSpeedsOfGpx10AndOfOurOwnExtension)
{
    Layer layer;
    ASSERT_EQ(readGpxDocument("<gpx><trk><trkseg><trkpt lat='1' lon='2'><speed>3.25</speed></trkpt>"
                              "<trkpt lat='1' lon='2'><extensions><Mapwright:speed>0</Mapwright:speed></extensions>"
                              "</trkpt><trkpt lat='1' lon='2'><speed>fast</speed></trkpt></trkseg></trk></gpx>",
                  "/x/a.gpx", layer),
        kOk);
    ASSERT_EQ(layer.numTracks(), 1);
    const PointList& list = layer.tracks[0].list;
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.points[0].hasSpeed, 1);
    EXPECT_EQ(list.points[0].speed, 3.25f);
    // A recorded speed of 0 is a real value, someone standing still, so presence is kept in
    // hasSpeed and cannot be derived from the speed itself.
    EXPECT_EQ(list.points[1].hasSpeed, 1);
    EXPECT_EQ(list.points[1].speed, 0.0f);
    EXPECT_EQ(list.points[2].hasSpeed, 0) << "a text that is no number is no speed";
}

// Long documents reserve room for points ahead from a sample of the text; a short track ahead
// of a long one (and one after it) must still read whole, every point in place and in its UTM
// position.
// A track of points at latitudes wholeLat + i/100000.
std::string generatedTrack(int points, int wholeLat)
{
    std::string text = "<trk><trkseg>\n";
    for (int i = 0; i < points; ++i) {
        // Adding 100000 and dropping the leading 1 keeps the zeros: i = 7 gives "100007", then
        // "00007", so the latitude reads 47.00007. Five digits suffice for up to 100000 points;
        // after that the latitudes would repeat. With a negative wholeLat the digits lead away
        // from the equator, as in -20.00001.
        const std::string fraction = std::to_string(100000 + i).substr(1); // i/100000 in five digits
        text +=
            "<trkpt lat=\"" + std::to_string(wholeLat) + "." + fraction + "\" lon=\"8.5\"><ele>400.5</ele></trkpt>\n";
    }
    return text + "</trkseg></trk>\n";
}

TEST_F(GpxReader, ShortAndLongTracksInALargeDocumentReadWhole)
{
    const auto track = generatedTrack;
    const std::string document = "<gpx>" + track(3, 10) + track(12000, 47) + track(2, -20) + "</gpx>";
    // Guards the premise of the test: at 57 bytes a point, the long track alone is about 684,000
    // bytes. Should the generated text shrink, this fails instead of quietly testing a short
    // document.
    ASSERT_GT(document.size(), 512u * 1024);
    Layer layer;
    ASSERT_EQ(readGpxDocument(document, "/x/long.gpx", layer), 0);
    ASSERT_EQ(layer.numTracks(), 3);
    const int expected[] = {3, 12000, 2};
    for (size_t t = 0; t < 3; ++t) {
        const auto& points = layer.tracks[t].list.points;
        ASSERT_EQ(points.size(), static_cast<size_t>(expected[t]));
        // For the track of 3 points this allows 3 + 0 + 1024 = 1027, so room reserved for the
        // 12000 points of its neighbour would be caught. For the long track it allows 12000 + 3000
        // + 1024 = 16024.
        EXPECT_LE(points.capacity(), points.size() + points.size() / 4 + 1024) << "no large spare room kept";
        // The first and last points are checked because a conversion that runs in batches or after
        // the list has grown would most likely miss the ends. The comparison is exact, as both
        // sides use the same function and inputs.
        for (const TrackPoint& p : {points.front(), points.back()}) {
            double northing = 0, easting = 0;
            int zone = 0;
            latLongToUTM(kWgs84Ellipsoid, p.lat, p.lon, northing, easting, zone);
            EXPECT_EQ(p.northing, northing);
            EXPECT_EQ(p.easting, easting);
            EXPECT_EQ(p.zone, zone);
        }
    }
    // The last point has i = 11999, hence 47 + 0.11999. It must equal the double the compiler
    // makes of this literal, with no rounding error from the parser.
    EXPECT_EQ(layer.tracks[1].list.points.back().lat, 47.11999);
}

// Threads whose faults are translated map a large file instead of reading it whole.
class GpxMappedFile : public GpxReader {
protected:
    void SetUp() override
    {
#ifdef __SANITIZE_THREAD__
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so neither the
        // translator nor the file is needed in that build.
        GTEST_SKIP() << "the fault translator is left out under ThreadSanitizer";
#endif
        // Has to come before any load in the test body, because a thread without the translator
        // reads the file whole and isMapped() would then be false.
        fault::installThreadTranslator();
        writeFile(path_, document_);
    }

    // Five tracks with 3, 0, 30000, 0 and 2 points. The two empty ones differ on purpose: one is
    // self-closing, while the other holds a point only inside a comment, which a plain search of
    // the text finds but the XML reading skips.
    const std::string document_ = "<gpx>" + generatedTrack(3, 10) + "<trk />" + generatedTrack(30000, 47) +
        "<trk><trkseg><!-- <trkpt lat=\"1\" lon=\"2\"> --></trkseg></trk>" + generatedTrack(2, -20) + "</gpx>";
    // Must stay declared before path_, whose initializer calls dir_.file(); members are
    // initialized in order of declaration.
    testing_support::TempDir dir_;
    const std::string path_ = dir_.file("long.gpx");
};

TEST_F(GpxMappedFile, ReadsLikeTheSameDocumentInMemoryWithEachListAllocatedOnce)
{
    XmlScanner scanner;
    ASSERT_EQ(scanner.loadFile(path_, XmlLoadMode::MapLarge), XmlLoadResult::Loaded);
    // Without this check the comparison below could pass while both layers came from memory and
    // the mapped route was never exercised.
    ASSERT_TRUE(scanner.isMapped()) << document_.size() << " bytes are mapped";
    EXPECT_EQ(scanner.document(), document_);

    Layer mapped, inMemory;
    ASSERT_EQ(readTrack_GPX(path_, mapped), 0);
    ASSERT_EQ(readGpxDocument(document_, path_, inMemory), 0);
    ASSERT_EQ(mapped.numTracks(), 5);
    ASSERT_EQ(inMemory.numTracks(), 5);
    const size_t counts[] = {3, 0, 30000, 0, 2};
    for (size_t t = 0; t < 5; ++t) {
        SCOPED_TRACE(t);
        const PointArray& points = mapped.tracks[t].list.points;
        ASSERT_EQ(points.size(), counts[t]);
        // The fourth track shows that points are counted by their tag text before parsing: the
        // commented-out trkpt earns room for one point, yet none is stored. The self-closing track
        // gets no room at all.
        EXPECT_EQ(points.capacity(), t == 3 ? 1u : points.size()) << "room for the counted points only";
        ASSERT_EQ(inMemory.tracks[t].list.points.size(), counts[t]);
        // Comparing raw bytes covers all fields of each point, including ones added later, but it
        // also requires any padding inside TrackPoint to be the same on both routes.
        EXPECT_EQ(std::memcmp(points.data(), inMemory.tracks[t].list.points.data(), counts[t] * sizeof(TrackPoint)), 0);
    }
}

// A file the system holds in huge pages is then mapped in them, each met once rather than 512
// small ones.
TEST_F(GpxMappedFile, StartsOnAHugePageBoundary)
{
    // 2 << 20 is 2,097,152 bytes, or 512 pages of 4096. The start address of the mapped text has
    // to be a multiple of it.
    constexpr uintptr_t kHugePage = 2u << 20;
    XmlScanner scanner;
    ASSERT_EQ(scanner.loadFile(path_, XmlLoadMode::MapLarge), XmlLoadResult::Loaded);
    ASSERT_TRUE(scanner.isMapped());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(scanner.document().data()) % kHugePage, 0u);
    EXPECT_EQ(scanner.document(), document_);
}

TEST_F(GpxMappedFile, FileCutShortUnderItsMapIsAReadFailure)
{
    // Two pages of 4096 bytes stay in the file, so the first missing byte opens a page that is
    // gone entirely. Touching a mapped page past the end of its file raises a fault, whereas the
    // rest of a partly filled last page reads as zeros.
    constexpr long kCutAt = 8192;
    ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log")));
    XmlScanner scanner;
    size_t tags = 0;
    // Loading, cutting and scanning all happen inside the guarded call. The scan runs into the
    // missing page, so the kOk at the end of the lambda is not reached and the guard supplies
    // kFailed. The checks inside use EXPECT because ASSERT returns without a value, which a lambda
    // returning a result cannot do.
    const int result = guardMappedRead("readTrack_GPX", path_, scanner, [&] {
        EXPECT_EQ(scanner.loadFile(path_, XmlLoadMode::MapLarge), XmlLoadResult::Loaded);
        EXPECT_TRUE(scanner.isMapped());
        std::filesystem::resize_file(path_, kCutAt);
        while (scanner.nextTag())
            ++tags;
        return kOk;
    });
    closeLogFile();
    EXPECT_EQ(result, kFailed);
    // About 140 points fit into the 8192 bytes left, each with at least a trkpt and an ele tag, so
    // more than 100 tags must have been seen before the fault. The counter lives outside the
    // lambda to outlast the aborted scan.
    EXPECT_GT(tags, 100u) << "what is still in the file was read";
    const std::string log = testing_support::readFile(dir_.file("Mapwright.log"));
    // The byte named is the one whose read failed: in the page the cut took away, wherever in it
    // the compiled scanner happened to read first.
    const std::string said = "readTrack_GPX: Unable to read '" + path_ + "' at byte ";
    const size_t at = log.find(said);
    ASSERT_NE(at, std::string::npos) << log;
    // strtol stops at the first character that is no digit, so whatever follows the number in the
    // log line does no harm. With 4096-byte pages the accepted range is 8192 to 12287.
    const long byte = std::strtol(log.c_str() + at + said.size(), nullptr, 10);
    EXPECT_GE(byte, kCutAt) << log;
    EXPECT_LT(byte, kCutAt + ::sysconf(_SC_PAGESIZE)) << log;
}

TEST_F(GpxReader, FailuresAreLogged)
{
    testing_support::TempDir dir;
    ASSERT_TRUE(initLogFile(dir.file("Mapwright.log")));
    Layer layer;
    EXPECT_EQ(readTrack_GPX(dir.file("missing.gpx"), layer), kFailed);
    EXPECT_EQ(readTrack_GPX(dir.path(), layer), kFailed) << "a folder is no file to read";
    // The log is closed before it is read back, so the search below sees the finished file and
    // later tests do not write into a directory that is about to go.
    closeLogFile();
    const std::string log = testing_support::readFile(dir.file("Mapwright.log"));
    EXPECT_NE(log.find("readTrack_GPX: Reading '" + dir.file("missing.gpx") + "'\n"), std::string::npos) << log;
    EXPECT_NE(log.find("readTrack_GPX: Unable to open '" + dir.file("missing.gpx") + "'\n"), std::string::npos) << log;
    EXPECT_NE(log.find("readTrack_GPX: Unable to open '" + dir.path() + "'\n"), std::string::npos) << log;
}

TEST_F(GpxReader, OpensThroughTheLayerStoreWithStatistics)
{
    // The extension is given in capitals here while the file opened below ends in .gpx, so the
    // lookup must find the same reader for either spelling.
    ASSERT_EQ(formatFor(".GPX").read, &readTrack_GPX);
    // Created ahead of AddLayer so that the events raised while the layer is being added are
    // recorded.
    testing_support::RecordingSink sink;
    const std::string path = (kData / "two-segments-with-sensors.gpx").string();
    ASSERT_EQ(AddLayer(path, false, false, false), 0);
    const int index = findLayerByPath(path.c_str());
    ASSERT_GE(index, 0);
    const Layer& layer = layers[static_cast<size_t>(index)];
    EXPECT_EQ(layer.fileName, "two-segments-with-sensors.gpx");
    EXPECT_EQ(layer.stats.numPoints, 6);
    // The points span 0.005 degrees of latitude, and a degree is roughly 111 km, so the track is
    // at least some 550 m long.
    EXPECT_GT(layer.stats.length, 500);
    EXPECT_EQ(layer.stats.maxHr, 0) << "only the first point has a heart rate, and it only starts the walk";
    EXPECT_NEAR(layer.north, 47.005, 1e-6);
    EXPECT_NEAR(layer.south, 47.0, 1e-6);
    // Month first: the first point's time, 1588312800, falls on 1 May 2020.
    EXPECT_EQ(layer.date, "05-01-2020");
    bool reported = false;
    // The id is tested first, so std::get is applied only to updateLayer events; on an argument of
    // another type it would throw.
    for (const EngineEvent& e : sink.events)
        reported = reported || (e.id == EventId::updateLayer && std::get<std::string>(e.args[0]) == path);
    EXPECT_TRUE(reported);
    // The reference called layer points into the shared list and must not be used from here on.
    // Emptying that list keeps this file from turning up in tests that run later in the same
    // process.
    EXPECT_EQ(removeLayer(path), 0);
    freeAllLayers();
}

} // namespace
